#include "charts/ChartHint.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>

namespace {

// Pixels below the cursor's hot spot that the pointer's image covers.
constexpr int kPointerHeight = 32;

}  // namespace

// On X the platform adds "stay on top" to a tool tip's flags; without it here, it makes the
// native window anew at the first show and leaves the new one taking pointer input.
ChartHint::ChartHint(QWidget* chart, QWidget* area)
    : QLabel(chart, Qt::ToolTip | Qt::WindowStaysOnTopHint | Qt::BypassGraphicsProxyWidget |
                        Qt::WindowTransparentForInput),
      chart_(chart),
      area_(area) {
    setObjectName("ChartHint");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    ensurePolished();
    setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
    setFrameStyle(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft);
    setIndent(1);
    setTextFormat(Qt::PlainText);
}

ChartHint::~ChartHint() {
    qApp->removeEventFilter(this);
}

void ChartHint::ShowAt(const QString& text, QPoint cursor, QPoint offset) {
    offset_ = offset;
    if (text != this->text()) {
        setText(text);
        resize(sizeHint());
    }
    Place(cursor);
    show();
    raise();
}

void ChartHint::Follow(QPoint cursor) {
    if (isVisible()) Place(cursor);
}

// At its offset from the cursor. Where that leaves the screen above or below, it goes to the
// other side of the cursor, below it clear of the pointer's image; sideways it is moved back onto
// the screen.
void ChartHint::Place(QPoint cursor) {
    QRect r(cursor + offset_, frameSize());
    if (const QScreen* screen = QGuiApplication::screenAt(cursor)) {
        const QRect g = screen->geometry();
        const bool above = offset_.y() < 0;
        if (above && r.top() < g.top())
            r.moveTop(cursor.y() + std::max(cursor.y() - r.bottom(), kPointerHeight));
        else if (!above && r.bottom() > g.bottom())
            r.moveBottom(cursor.y() - std::max(r.top() - cursor.y(), 1));
        r.moveLeft(std::max(g.left(), std::min(r.left(), g.right() + 1 - r.width())));
        r.moveTop(std::max(g.top(), std::min(r.top(), g.bottom() + 1 - r.height())));
    }
    move(r.topLeft());
}

// While on show it watches the whole program for what puts it away.
void ChartHint::setVisible(bool visible) {
    QLabel::setVisible(visible);
    if (visible)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool ChartHint::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::WindowDeactivate:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            hide();
            break;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            // Any key but the modifiers and the locks, as the toolkit's own tips.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key < Qt::Key_Shift || key > Qt::Key_ScrollLock) hide();
            break;
        }
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == chart_->window()) hide();
            break;
        case QEvent::Leave:
            if (watched == area_) hide();
            break;
        case QEvent::Hide:
            if (watched == chart_) hide();
            break;
        default:
            break;
    }
    return false;
}

void ChartHint::paintEvent(QPaintEvent* event) {
    {
        QStylePainter p(this);
        QStyleOptionFrame opt;
        opt.initFrom(this);
        p.drawPrimitive(QStyle::PE_PanelTipLabel, opt);
    }
    QLabel::paintEvent(event);
}
