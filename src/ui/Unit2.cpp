#include "ui/Unit2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <thread>

#include "ui/WindowPlacement.h"

namespace {

constexpr int kClientWidth = 611;
constexpr int kClientHeight = 51;
constexpr double kOpacity = 220.0 / 255.0;
constexpr int kDesignPosition = 50;
const char* const kDesignCaption = "Запись/Writing";
constexpr int kMapWaitMs = 500;
constexpr int kMapPollMs = 5;

}  // namespace

// The bar as the exchange sees it: positions are kept within the range, and the window is
// repainted whenever the shown percentage moves, since the exchange blocks the event loop.
class TForm2::BarAdapter : public IProgressBar {
public:
    BarAdapter(TForm2* form, QProgressBar* bar) : form_(form), bar_(bar) {}

    void SetMinimum(int v) override { bar_->setMinimum(v); }
    void SetMaximum(int v) override { bar_->setMaximum(v); }
    void SetPosition(int v) override {
        bar_->setValue(std::clamp(v, bar_->minimum(), std::max(bar_->minimum(), bar_->maximum())));
        const int percent = Percent();
        if (percent == painted_ || !form_->isVisible()) return;
        painted_ = percent;
        form_->PaintNow();
    }
    int Minimum() const override { return bar_->minimum(); }
    int Maximum() const override { return bar_->maximum(); }
    // A bar reset by a range change reads as standing at its minimum.
    int Position() const override { return std::max(bar_->value(), bar_->minimum()); }

private:
    int Percent() const {
        const int span = bar_->maximum() - bar_->minimum();
        return span > 0 ? (Position() - bar_->minimum()) * 100 / span : 0;
    }

    TForm2* form_;
    QProgressBar* bar_;
    int painted_ = -1;
};

TForm2::TForm2(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("Form2");
    setWindowTitle(QString::fromUtf8(kDesignCaption));
    setFixedSize(kClientWidth, kClientHeight);
    setWindowOpacity(kOpacity);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(kDesignPosition);
    ProgressBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ProgressBar1);

    bar_ = std::make_unique<BarAdapter>(this, ProgressBar1);
}

TForm2::~TForm2() = default;

IProgressBar* TForm2::Bar() {
    return bar_.get();
}

void TForm2::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

void TForm2::Repaint() {
    if (isVisible()) PaintNow();
}

void TForm2::Show() {
    CentreOnOwner(this);
    show();
    CentreOnOwner(this);
    raise();
    WaitUntilMapped();
    PaintNow();
}

void TForm2::Hide() {
    hide();
}

bool TForm2::IsVisible() const {
    return isVisible();
}

// The window system exposes a new window some time after show() (a window manager maps it
// first); what is painted before reaches no screen. The exchange that follows blocks the event
// loop, so the exposure is awaited here, for a bounded time and with user input kept queued.
void TForm2::WaitUntilMapped() {
    QElapsedTimer waited;
    waited.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (!testAttribute(Qt::WA_Mapped) && waited.elapsed() < kMapWaitMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kMapPollMs));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// User input stays queued, so nothing the user does can run inside the exchange.
void TForm2::PaintNow() {
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm2::closeEvent(QCloseEvent* event) {
    event->ignore();
}
