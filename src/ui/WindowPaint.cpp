#include "ui/WindowPaint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <thread>

namespace {

constexpr int kExposeWaitMs = 500;
constexpr int kExposePollMs = 5;

// Notes the window system's exposures of a native window while it lives.
class ExposureWatch : public QObject {
public:
    explicit ExposureWatch(QWindow* window) : window_(window) {
        if (window_) window_->installEventFilter(this);
    }
    ~ExposureWatch() override {
        if (window_) window_->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose) exposed_ = true;
        return false;
    }
    bool Exposed() const { return exposed_; }

private:
    QWindow* window_;
    bool exposed_ = false;
};

}  // namespace

// User input stays queued, so nothing the user does can run inside the work that follows.
void PaintNow(QWidget* window) {
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A new window is exposed some time after show() (a window manager maps it first); a window under
// a dialog that has closed is exposed once the window manager has taken the dialog's frame away.
// What is painted before then reaches no screen, or is covered.
void PaintOnceExposed(QWidget* window) {
    const ExposureWatch watch(window->windowHandle());
    const bool wasMapped = window->testAttribute(Qt::WA_Mapped);
    auto exposed = [&] {
        return wasMapped ? watch.Exposed() : window->testAttribute(Qt::WA_Mapped);
    };
    QElapsedTimer waited;
    waited.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (!exposed() && waited.elapsed() < kExposeWaitMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kExposePollMs));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    PaintNow(window);
}
