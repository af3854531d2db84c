#include "ui/Unit2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/WindowHints.h"
#include "ui/WindowPaint.h"
#include "ui/WindowPlacement.h"

namespace {

constexpr int kClientWidth = 611;
constexpr int kClientHeight = 51;
constexpr double kOpacity = 220.0 / 255.0;
constexpr int kDesignPosition = 50;
const char* const kDesignCaption = "Запись/Writing";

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
        PaintNow(form_);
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
    if (isVisible()) PaintNow(this);
}

// Each exchange shows the window in its normal state: a window the window manager minimized in an
// earlier exchange keeps that state while hidden and would map minimized, taking the main window
// with it.
void TForm2::Show() {
    QWidget* owner = Owner();
    ownerWasMinimized_ = owner && owner->isMinimized();
    AskForTitleBarOnly(this);
    CentreOnOwner(this);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    CentreOnOwner(this);
    raise();
    PaintOnceExposed(this);
}

// A window manager that draws a minimize button all the same may minimize the main window with
// this one; the main window comes back when the exchange ends.
void TForm2::Hide() {
    const bool wasVisible = isVisible();
    hide();
    QWidget* owner = Owner();
    if (!wasVisible || !owner) return;
    // The window manager's word that it minimized the main window may still wait in the queue.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (owner->isMinimized() && !ownerWasMinimized_)
        owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
}

bool TForm2::IsVisible() const {
    return isVisible();
}

QWidget* TForm2::Owner() const {
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void TForm2::closeEvent(QCloseEvent* event) {
    event->ignore();
}
