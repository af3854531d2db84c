/*
 * Counts seconds down in a modal window. RunCountdown seeds Count and total_, starts Timer1 and
 * blocks in exec(); each timeout then lowers Count and redraws the number and the ring until zero
 * ends the dialog. An active Timer1 also serves as the lock that refuses dismissal, so it is
 * stopped before the dialog is closed.
 */
#include "ui/Unit3.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTimer>

#include "ui/WindowPlacement.h"

namespace {

constexpr int kClientSize = 110;
constexpr int kMargin = 5;
constexpr int kCircleSize = 100;
constexpr int kDefaultStepMs = 1000;
constexpr int kRingWidth = 8;
constexpr int kNumberPixels = 27;
const QColor kTrackColour(0xE4, 0xD8, 0xF0);
const QColor kArcColour(0x8E, 0x5C, 0xC4);
const QColor kDiscColour(0xFB, 0xF9, 0xFD);

// The circular picture: a disc with a ring whose coloured part shows the share of time left.
QPixmap CirclePicture(double share) {
    QPixmap picture(kCircleSize, kCircleSize);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles this rectangle's edge by 4 pixels each way: it starts at 5 and is 90 wide,
    // so the stroke covers 1 to 99 and stays inside the 100-pixel picture.
    const QRectF ring(kRingWidth / 2.0 + 1, kRingWidth / 2.0 + 1, kCircleSize - kRingWidth - 2,
                      kCircleSize - kRingWidth - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kDiscColour);
    p.drawEllipse(ring);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kTrackColour, kRingWidth));
    p.drawEllipse(ring);
    // The arc starts at twelve o'clock and its negative span runs clockwise: a share of 0.5 gives
    // -2880, half a turn.
    p.setPen(QPen(kArcColour, kRingWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
    p.drawArc(ring, 90 * 16, static_cast<int>(-360 * 16 * share));
    return picture;
}

}  // namespace

TCalibrationOverlayForm::TCalibrationOverlayForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("CalibrationOverlayForm");
    setFixedSize(kClientSize, kClientSize);
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    ImageCircle = new QLabel(this);
    ImageCircle->setObjectName("ImageCircle");
    ImageCircle->setGeometry(kMargin, kMargin, kCircleSize, kCircleSize);
    ImageCircle->setAlignment(Qt::AlignCenter);

    // Created after ImageCircle, so the number is stacked above the picture.
    LabelTimer = new QLabel("15", this);
    LabelTimer->setObjectName("LabelTimer");
    LabelTimer->setGeometry(0, 0, kClientSize, kClientSize);
    LabelTimer->setAlignment(Qt::AlignCenter);
    QFont font("Arial");
    font.setBold(true);
    font.setPixelSize(kNumberPixels);
    LabelTimer->setFont(font);
    QPalette red = LabelTimer->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LabelTimer->setPalette(red);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kDefaultStepMs);
    Timer1->stop();
    connect(Timer1, &QTimer::timeout, this, &TCalibrationOverlayForm::Timer1Timer);

    DrawCircle();
    FormCreate();
}

void TCalibrationOverlayForm::FormCreate() {
    MakeLayered();
}

// Only the circle of the picture is part of the window; the white square around it is cut away.
void TCalibrationOverlayForm::MakeLayered() {
    setMask(QRegion(kMargin, kMargin, kCircleSize, kCircleSize, QRegion::Ellipse));
}

void TCalibrationOverlayForm::SetStepMs(int ms) {
    // A zero interval would fire on every pass of the event loop, so 1 ms is the floor.
    Timer1->setInterval(ms > 0 ? ms : 1);
}

void TCalibrationOverlayForm::RunCountdown(int seconds) {
    if (seconds <= 0) return;  // nothing to count: 0 is never shown
    Count = seconds;
    total_ = seconds;
    LabelTimer->setText(QString::number(Count));
    DrawCircle();
    Timer1->start();
    // Frameless and of fixed size, the window has a known frame before exec() shows it.
    CentreOnOwner(this);
    exec();
    // Still needed when exec() returns before the count reaches zero, as when the application
    // quits.
    Timer1->stop();
}

void TCalibrationOverlayForm::Timer1Timer() {
    Count = Count - 1;
    // RunCountdown(3) shows 3, 2 and 1 for one step each and closes on the third timeout.
    if (Count <= 0) {
        Timer1->stop();
        done(QDialog::Accepted);
        return;
    }
    LabelTimer->setText(QString::number(Count));
    DrawCircle();
}

void TCalibrationOverlayForm::reject() {
    if (!Timer1->isActive()) QDialog::reject();
}

void TCalibrationOverlayForm::closeEvent(QCloseEvent* event) {
    if (Timer1->isActive()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TCalibrationOverlayForm::DrawCircle() {
    // The constructor draws before a countdown has set total_; a full ring then avoids dividing by
    // zero.
    const double share = total_ > 0 ? static_cast<double>(Count) / total_ : 1.0;
    ImageCircle->setPixmap(CirclePicture(share));
}
