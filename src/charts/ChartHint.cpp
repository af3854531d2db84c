#include "charts/ChartHint.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>

ChartHint::ChartHint(QWidget* chart, QWidget* area)
    : QLabel(chart, Qt::ToolTip | Qt::BypassGraphicsProxyWidget | Qt::WindowTransparentForInput),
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

// At its offset from the cursor, moved back onto the screen where it would leave it.
void ChartHint::Place(QPoint cursor) {
    QRect r(cursor + offset_, frameSize());
    if (const QScreen* screen = QGuiApplication::screenAt(cursor)) {
        const QRect g = screen->geometry();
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
