#pragma once
// The contactless-sensor settings of the connection page: the read-back after connecting to the
// contactless model, the calibration with its countdown, and the sensor type change. Works on the
// window's controls, found by their object names under the window's root widget.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

#include "link/ContactlessSensor.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;
class TCalibrationOverlayForm;
class TRXTX;
struct TDeviceInfo;

class ContactlessSettingsPanel : public QObject {
    Q_OBJECT
public:
    // Makes the countdown window of one calibration, owned by the main window.
    using OverlayFactory = std::function<TCalibrationOverlayForm*(QWidget* owner)>;

    // Finds the controls under root (throws std::invalid_argument naming a missing one), fills
    // the combo boxes, hides the group box and the two identity labels, and wires the handlers.
    ContactlessSettingsPanel(TRXTX* link, QWidget* root, OverlayFactory overlay = {});

    // After a successful identity query: hides the identity labels, then reads the sensor
    // settings back. A failure of the port propagates (the port choice reports it).
    void OnConnected(const TDeviceInfo& identity);
    // The read-back: only for the contactless model (device code 2).
    void ReadKmaSettings(const TDeviceInfo& identity);
    // Sends the chosen settings and shows the countdown; reports its own failures.
    void ButtonCalibrateKMAClick();
    // The user picked or typed a sensor type: every choice back to its default.
    void ComboBoxKmaSensorTypeChange();
    // Where the calibration finds the converter's device code: the main table's identity, which
    // a cut identity reply may have changed after the last connection.
    void SetDeviceCodeSource(std::function<int()> source) { deviceCodeSource_ = std::move(source); }
    // Pause between a command and its next step (200 ms; tests may shorten it).
    void SetPause(std::chrono::milliseconds pause) { pause_ = pause; }

    // The settings last read back or sent.
    TKmaSettings Kma;

private:
    template <class T>
    T* Find(const char* name, bool required = true) const;
    void FillComboBoxes();
    void Wire();
    void SelectNearestAngle(int angle);
    int ChosenAngle() const;
    void ShowIdentity(const TDeviceInfo& identity);
    void ShowSettings();
    void RunCountdown();
    void Calibrate();

    TRXTX* link_;
    QWidget* root_;
    OverlayFactory overlay_;
    std::chrono::milliseconds pause_ = kKmaPause;
    int deviceCode_ = 0;  // of the identity last connected to, when no source is set
    std::function<int()> deviceCodeSource_;

    QGroupBox* group_;
    QComboBox* sensorType_;
    QCheckBox* idleSwitch_;
    QCheckBox* fullSwitch_;
    QComboBox* angle_;
    QComboBox* direction_;
    QComboBox* calibrationEnd_;
    QAbstractButton* calibrate_;
    QLabel* hwVersion_;
    QLabel* fOsc_;
    QLabel* invertSwitches_;  // optional
};
