#pragma once
// The round countdown shown while the converter calibrates its contactless sensor: a frameless,
// stay-on-top modal window cut to a circle, with the seconds left in red.
#include <QDialog>

class QCloseEvent;
class QLabel;
class QTimer;

class TCalibrationOverlayForm : public QDialog {
    Q_OBJECT
public:
    explicit TCalibrationOverlayForm(QWidget* owner = nullptr);

    // Frameless, on top, cut to the circle of the picture.
    void FormCreate();
    void MakeLayered();
    // Shows the window modally, centred on its owner, and returns when the count has run out.
    void RunCountdown(int seconds);
    // Length of one countdown step (1000 ms; tests shorten it).
    void SetStepMs(int ms);

    QLabel* ImageCircle = nullptr;
    QLabel* LabelTimer = nullptr;
    QTimer* Timer1 = nullptr;
    int Count = 0;  // seconds left

public slots:
    void Timer1Timer();
    // The countdown cannot be dismissed (Escape, a close request): only its end closes it.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void DrawCircle();

    int total_ = 0;  // seconds the running countdown began with
};
