/*
 * Fills and wires the contactless sensor's controls, reads the sensor's settings after a
 * connection and sends new ones for a calibration. The constructor looks up its controls before it
 * fills, hides or connects anything, so a missing one stops it early. OnConnected leads through
 * ReadKmaSettings to ShowSettings, which reveals the group; a click leads through Calibrate to
 * RunCountdown. Both paths leave their settings in Kma.
 */
#include "ui/ContactlessSettingsPanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/Messages.h"
#include "link/Errors.h"
#include "link/Rxtx.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/Unit3.h"

namespace {

// Only the first entry stays in the box after a successful read-back, as ShowSettings removes the
// others.
const char* const kSensorTypes[] = {"VAF airflowmeter",          "3 pin Pajero 4M40 Standard",
                                    "4 pin Pajero 4M40 EFI !!!", "3-4 Pin Isuzu",
                                    "3 pin Mazda WL-T",          "6 pin Nissan"};
// The order matters: Calibrate passes the chosen index on as the direction, and DirectionItemFor
// must give an index into the same order.
const char* const kDirections[] = {"←", "→"};
// Calibrate tests for index 1, the maximum; swapping the entries would select the opposite end.
const char* const kCalibrationEnds[] = {"Min. α", "Max. α"};
const char* const kChooseAngleText =
    "Choose the working angle from the list\nВыберите рабочий угол из списка";

}  // namespace

// root_ is declared before the control pointers, so it is already set when the Find calls in this
// list use it. The panel is a child of root and is deleted with it.
ContactlessSettingsPanel::ContactlessSettingsPanel(TRXTX* link, QWidget* root,
                                                   OverlayFactory overlay)
    : QObject(root),
      link_(link),
      root_(root),
      overlay_(std::move(overlay)),
      group_(Find<QGroupBox>("GroupBoxContactlessSettings")),
      sensorType_(Find<QComboBox>("ComboBoxKmaSensorType")),
      idleSwitch_(Find<QCheckBox>("CheckBoxIdleSwitch")),
      fullSwitch_(Find<QCheckBox>("CheckBoxFullSwitch")),
      angle_(Find<QComboBox>("ComboBoxKmaAngleDegrees")),
      direction_(Find<QComboBox>("ComboBoxKmaDirection")),
      calibrationEnd_(Find<QComboBox>("ComboBoxKmaCalAtMinOrMaxAngle")),
      calibrate_(Find<QAbstractButton>("ButtonCalibrateKMA")),
      hwVersion_(Find<QLabel>("LabelHwVersion")),
      fOsc_(Find<QLabel>("LabelFOsc")),
      invertSwitches_(Find<QLabel>("LabelInvertSwitches", false)) {
    FillComboBoxes();
    group_->hide();
    hwVersion_->hide();
    fOsc_->hide();
    Wire();
}

template <class T>
T* ContactlessSettingsPanel::Find(const char* name, bool required) const {
    // A null root finds nothing, so the first required control then throws and the rest of the
    // class can rely on root_.
    T* control = root_ ? root_->findChild<T*>(name) : nullptr;
    if (!control && required) {
        throw std::invalid_argument(std::string("Contactless settings: no control ") + name);
    }
    return control;
}

void ContactlessSettingsPanel::FillComboBoxes() {
    sensorType_->clear();
    for (const char* type : kSensorTypes) sensorType_->addItem(QString::fromUtf8(type));
    sensorType_->setCurrentIndex(0);

    // A typed angle must never become an item without its value.
    angle_->setInsertPolicy(QComboBox::NoInsert);
    angle_->clear();
    // The number travels as item data beside its text: 90 would show as "90°" and be read back as
    // 90, without parsing the degree sign.
    for (int a : kKmaAngles) angle_->addItem(QString::number(a) + QString::fromUtf8("°"), a);
    angle_->setCurrentIndex(0);

    direction_->clear();
    for (const char* d : kDirections) direction_->addItem(QString::fromUtf8(d));
    direction_->setCurrentIndex(0);

    calibrationEnd_->clear();
    for (const char* end : kCalibrationEnds) calibrationEnd_->addItem(QString::fromUtf8(end));
    calibrationEnd_->setCurrentIndex(0);
}

// Only the user's own changes run the handlers, as the program fills and selects items itself.
void ContactlessSettingsPanel::Wire() {
    connect(calibrate_, &QAbstractButton::clicked, this,
            &ContactlessSettingsPanel::ButtonCalibrateKMAClick);
    connect(sensorType_, &QComboBox::activated, this,
            &ContactlessSettingsPanel::ComboBoxKmaSensorTypeChange);
    // A box that is not editable has no line edit; typed text is then impossible and needs no
    // handler.
    if (QLineEdit* edit = sensorType_->lineEdit()) {
        connect(edit, &QLineEdit::textEdited, this,
                &ContactlessSettingsPanel::ComboBoxKmaSensorTypeChange);
    }
}

// The labels are hidden first because ReadKmaSettings stops early for other models, which would
// otherwise keep the previous converter's texts on screen.
void ContactlessSettingsPanel::OnConnected(const TDeviceInfo& identity) {
    hwVersion_->hide();
    fOsc_->hide();
    ReadKmaSettings(identity);
}

void ContactlessSettingsPanel::ReadKmaSettings(const TDeviceInfo& identity) {
    // Stored before the model check, so that Calibrate's fallback code follows the last connection
    // whatever the model.
    deviceCode_ = identity.DeviceCode;
    if (identity.DeviceCode != kContactlessDeviceCode) return;
    ShowIdentity(identity);
    if (invertSwitches_) invertSwitches_->hide();
    idleSwitch_->hide();
    fullSwitch_->hide();
    if (!link_) throw EComPort("Port not open");
    const std::optional<TKmaSettings> read = QueryKmaSettings(*link_, pause_);
    if (!read) return;  // a short or missing reply changes nothing
    Kma = *read;
    ShowSettings();
}

void ContactlessSettingsPanel::ShowIdentity(const TDeviceInfo& identity) {
    hwVersion_->setText("HW_Version: " + identity.HwVersionText);
    fOsc_->setText("F_OSC: " + identity.FOscText);
    hwVersion_->show();
    fOsc_->show();
}

void ContactlessSettingsPanel::ShowSettings() {
    group_->show();
    // Removing from the end keeps the remaining indices valid: of six items, 5 down to 1 go and
    // item 0 stays. A later read-back finds one item and removes nothing.
    for (int i = sensorType_->count() - 1; i >= 1; --i) sensorType_->removeItem(i);
    SelectNearestAngle(Kma.KmaAngle);
    direction_->setCurrentIndex(DirectionItemFor(Kma.KmaDirection));
    // A calibration value without a matching item leaves the current choice alone.
    if (const std::optional<int> item = CalibrationItemFor(Kma.KmaCalibration)) {
        calibrationEnd_->setCurrentIndex(*item);
    }
}

void ContactlessSettingsPanel::SelectNearestAngle(int angle) {
    std::vector<int> values;
    // Values are collected in item order, so the index found among them is also the index in the
    // box.
    for (int i = 0; i < angle_->count(); ++i) values.push_back(angle_->itemData(i).toInt());
    const int index = NearestAngleIndex(values, angle);
    if (index >= 0) angle_->setCurrentIndex(index);
}

// The angle of the chosen item; a text typed into the box is no choice.
int ContactlessSettingsPanel::ChosenAngle() const {
    const int index = angle_->currentIndex();
    // An editable box can keep its current index while the user types something else. With "90°"
    // selected and "85" typed the two texts differ, and the choice is refused.
    const bool typed = angle_->isEditable() && angle_->currentText() != angle_->itemText(index);
    if (index < 0 || typed) throw std::out_of_range(kChooseAngleText);
    return angle_->itemData(index).toInt();
}

void ContactlessSettingsPanel::ButtonCalibrateKMAClick() {
    // Any failure, the port's own included, shows in the default exception box.
    RunGuarded([this] { Calibrate(); });
}

// The fields are set even when the port is closed; then nothing is sent and nothing counted.
void ContactlessSettingsPanel::Calibrate() {
    // Read first because it may throw; Kma then still holds its earlier settings.
    const int angle = ChosenAngle();
    Kma =
        CalibrationSettings(angle, direction_->currentIndex(), calibrationEnd_->currentIndex() == 1,
                            deviceCodeSource_ ? deviceCodeSource_() : deviceCode_);
    if (!link_ || !SendKmaCalibration(*link_, Kma, pause_)) return;
    RunCountdown();
}

// Each calibration shows a countdown window of its own and frees it afterwards.
void ContactlessSettingsPanel::RunCountdown() {
    QWidget* owner = root_->window();
    // The pointer turns null if the form is destroyed during the countdown, for example together
    // with its owner, and deleting null does nothing. A factory that returns null skips the
    // countdown.
    QPointer<TCalibrationOverlayForm> overlay =
        overlay_ ? overlay_(owner) : new TCalibrationOverlayForm(owner);
    if (!overlay) return;
    overlay->RunCountdown(kKmaCalibrationSeconds);
    delete overlay.data();
}

// setCurrentIndex does not emit activated, so these resets do not call this handler again.
void ContactlessSettingsPanel::ComboBoxKmaSensorTypeChange() {
    direction_->setCurrentIndex(0);
    calibrationEnd_->setCurrentIndex(0);
    SelectNearestAngle(90);
}
