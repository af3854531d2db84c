#include "ui/WindowPaint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <thread>

namespace {

constexpr int kExposePollMs = 5;

}  // namespace

// Notes the window system's exposures of a native window while it lives.
class ExposureWait::Watch : public QObject {
public:
    explicit Watch(QWindow* window) : window_(window) {
        if (window_) window_->installEventFilter(this);
    }
    ~Watch() override {
        if (window_) window_->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose) exposed_ = true;
        return false;
    }
    bool Exposed() const { return exposed_; }

private:
    QPointer<QWindow> window_;
    bool exposed_ = false;
};

// User input stays queued, so nothing the user does can run inside the work that follows.
void PaintNow(QWidget* window) {
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

ExposureWait::ExposureWait(QWidget* window)
    : window_(window),
      wasMapped_(window->testAttribute(Qt::WA_Mapped)),
      watch_(std::make_unique<Watch>(window->windowHandle())) {}

ExposureWait::~ExposureWait() = default;

// A new window is exposed some time after show() (a window manager maps it first); a window under
// a dialog that has closed is exposed once the window manager has taken the dialog's frame away.
// What is painted before then reaches no screen, or is covered.
void ExposureWait::PaintOnceExposed(int longestWaitMs) {
    auto exposed = [&] {
        return wasMapped_ ? watch_->Exposed() : window_->testAttribute(Qt::WA_Mapped);
    };
    QElapsedTimer waited;
    waited.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (!exposed() && waited.elapsed() < longestWaitMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kExposePollMs));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    PaintNow(window_);
}

void PaintOnceExposed(QWidget* window, int longestWaitMs) {
    ExposureWait(window).PaintOnceExposed(longestWaitMs);
}
