// The main window's road to the converter: the port choice, reading and writing the table,
// starting and stopping logging, the bus receiver and the firmware update.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/FailureReport.h"
#include "common/Messages.h"
#include "common/Progress.h"
#include "link/Errors.h"
#include "link/Firmware.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/ContactlessSettingsPanel.h"
#include "ui/FileDialogs.h"
#include "ui/Saveloadprogramstate.h"
#include "ui/Unit1.h"
#include "ui/WindowPaint.h"

namespace {

const char* const kTryAgainText = "Try again!\nПопробуйте еще раз!";
const char* const kChoosePortText =
    "Please choose right COM port\n\n Пожалуйста выберите правильный COM порт";
const char* const kFirmwareVersionCaption = "FW_Version:";

// The whole number a forced-idle edit holds; a text that is none fails the start.
int WholeNumber(const QLineEdit* edit) {
    const std::optional<int> value = DecimalTextValue(edit->text());
    if (!value) throw std::runtime_error(NotAnIntegerMessage(edit->text()).toStdString());
    return *value;
}

void SetPlain(QLabel* label) {
    QFont font = label->font();
    font.setBold(false);
    font.setItalic(false);
    label->setFont(font);
}

// The firmware bar of the settings page as the update drives it; it paints at once, as the update
// keeps the event loop busy.
class WidgetProgressBar : public IProgressBar {
public:
    explicit WidgetProgressBar(QProgressBar* bar) : bar_(bar) {}
    void SetMinimum(int v) override { bar_->setMinimum(v); }
    void SetMaximum(int v) override { bar_->setMaximum(v); }
    void SetPosition(int v) override {
        bar_->setValue(std::clamp(v, bar_->minimum(), std::max(bar_->minimum(), bar_->maximum())));
        if (bar_->isVisible()) PaintNow(bar_);
    }
    int Minimum() const override { return bar_->minimum(); }
    int Maximum() const override { return bar_->maximum(); }
    int Position() const override { return std::max(bar_->value(), bar_->minimum()); }

private:
    QProgressBar* bar_;
};

}  // namespace

// ---- port choice ----

// The boxes of the choice's steps wait for its outcome. A failed choice tells in one box what its
// steps met (a silent converter, say), what befell the port if that is news, and "Try again!"; a
// choice that worked shows the steps' boxes as they came.
void TForm1::ComComboBox1Change() {
    HeldMessages held;
    bool tell = true;  // the failure is news in this action
    QString portText;
    try {
        ConnectToChosenPort();
        held.ShowEach();
        return;
    } catch (const EComPort& e) {
        tell = FailureReport::Of(e).Claim();
        portText = QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        tell = FailureReport::Of(e).Claim();
    } catch (...) {
    }
    ForgetPortThatNeverOpened();
    QStringList texts = held.TakeTexts();
    if (tell && !portText.isEmpty()) texts.append(portText);
    if (!tell && texts.isEmpty()) return;  // a box of this action has told it
    texts.append(QString::fromUtf8(kTryAgainText));
    Messages().ShowMessage(texts.join("\n\n"));
}

// A name typed into the port box stays in its list only once it has opened; it is left in the
// edit field, to be corrected.
void TForm1::ForgetPortThatNeverOpened() {
    const int index = ComComboBox1->currentIndex();
    if (index < 0 || ComComboBox1->itemData(index, kPortKeptRole).toBool()) return;
    const QString typed = ComComboBox1->itemText(index);
    QSignalBlocker quiet(ComComboBox1);
    ComComboBox1->removeItem(index);
    ComComboBox1->setCurrentIndex(-1);
    ComComboBox1->setEditText(typed);
}

void TForm1::ConnectToChosenPort() {
    // A run reads the port that is about to change under it: it ends first.
    if (!MainLog->NotLogging) ActionStopExecute();
    TMsgSetComPort choice;
    choice.Port = ComComboBox1->currentText().trimmed();
    Bus->Broadcast(choice);
    ListOpenedPort(choice.Port);
    if (CheckBoxFirmwareRecovery->isChecked()) {
        // The converter waits in its loader: nothing is read.
        Pause(ConnectPauseMs);
        Link->ClearInOut();
        return;
    }
    ActionReadCoverterExecute();
    Pause(ConnectPauseMs);
    Link->ClearInOut();
    const TDeviceInfo identity = MainTable->QueryDeviceInfo();
    LabelFirmware->setText(QString::fromLatin1(kFirmwareVersionCaption) + identity.FwVersionText);
    LabelHwVersion->hide();
    LabelFOsc->hide();
    Contactless->OnConnected(identity);
    ActionReadCoverter->setEnabled(true);
    ActionWriteConverter->setEnabled(true);
    if (Link->Opened) {
        SpeedButtonReconnect->setEnabled(true);
        MainPageControl->setCurrentIndex(kDashboardPage);
    }
}

// The port that has opened is listed and chosen, however its name came (Enter, a pick from the
// list, Reconnect with a name in the edit field), so that the box shows the port in use and Start
// finds it chosen. The entry Enter inserted for this choice gives way to the name as opened.
void TForm1::ListOpenedPort(const QString& name) {
    QSignalBlocker quiet(ComComboBox1);
    const int typed = ComComboBox1->currentIndex();
    if (typed >= 0 && !ComComboBox1->itemData(typed, kPortKeptRole).toBool())
        ComComboBox1->removeItem(typed);
    int index = ComComboBox1->findText(name);
    if (index < 0) {
        ComComboBox1->addItem(name);
        index = ComComboBox1->count() - 1;
    }
    ComComboBox1->setItemData(index, true, kPortKeptRole);
    ComComboBox1->setCurrentIndex(index);
}

bool TForm1::PortChosen() const {
    return ComComboBox1->currentIndex() >= 0;
}

// ---- table exchange ----

void TForm1::ActionReadCoverterExecute() {
    ActionStopExecute();
    MainTable->ReadFromConverter();
    TrackBarMafNach->setValue(MainTable->LearnedBegin);
    ReapplyLearnedBegin(MainTable->LearnedBegin);
    MainTable->RelinkHistoryAfterRead();
}

void TForm1::ActionWriteConverterExecute() {
    MainTable->WriteToConverter();
}

void TForm1::ReapplyLearnedBegin(int index) {
    MainTable->SetBeginAsLearned(index, 0, false);
    UpDownCorrection->setValue(0);
    MainTable->UploadToRam();
}

// ---- logging ----

void TForm1::ActionStopExecute() {
    if (!PortChosen()) {
        Messages().ShowMessage(QString::fromUtf8(kChoosePortText));
        return;
    }
    if (SpeedButtonAutocorr->isChecked()) {
        SetDownAndClick(SpeedButtonAutocorr, false);
        SetDownAndClick(LockLogLimitSpeedButton, true);
    }
    TMsgLogStop stop;
    Bus->Broadcast(stop);
}

void TForm1::ActionStartExecute() {
    if (!PortChosen()) {
        Messages().ShowMessage(QString::fromUtf8(kChoosePortText));
        return;
    }
    // One run at a time: a start while one runs (the factory-test button) is ignored.
    if (!MainLog->NotLogging) return;
    MaxMafSeen = 0;
    MaxOut = SpeedButtonToyota->isChecked() ? 255 : 0;
    ReapplyLearnedBegin(MainTable->LearnedBegin);
    CopyLiveSettingsToLog();
    TMsgLogStart start;
    start.O2SensorType = LambdaSensorIndex(SelectedLambdaSensor());
    try {
        Bus->Broadcast(start);
    } catch (...) {
        // The log did not start (a closed port, say): the window does not pretend it runs.
        if (MainLog->NotLogging) SetLoggingState(false);
        throw;
    }
}

// The live settings, all read before the log takes them; a forced-idle text that is no whole
// number leaves the log's settings as they were.
void TForm1::CopyLiveSettingsToLog() {
    LiveSettings settings;
    settings.MafDelta = UpDown1->value();
    settings.Toyota = SpeedButtonToyota->isChecked() ? 1 : 0;
    settings.AutocorrOn = SpeedButtonAutocorr->isChecked() ? 1 : 0;
    settings.ForcedIdleRpm = WholeNumber(MaskEditForcedIdleRpm);
    settings.ForcedIdleTps = WholeNumber(MaskEditForcedIdleTps);
    settings.SetFastInterval(TrackBarValue(TrackBarB));
    settings.SetFineInterval(TrackBarValue(TrackBarT));
    settings.AutocorrTarget = TrackBarValue(TrackBarRefO2);
    MainLog->SetLiveSettings(settings);
}

void TForm1::SetLoggingState(bool logging) {
    ActionReadCoverter->setEnabled(!logging);
    ActionWriteConverter->setEnabled(!logging);
    ActionStart->setEnabled(!logging);
    ComboBoxO2->setEnabled(!logging);
    ActionStop->setEnabled(logging);
}

// ---- bus receiver ----

void TForm1::Dispatch(const TMsgBase& msg) {
    switch (msg.Msg) {
        case MSG_LOG_START:
            SetLoggingState(true);
            break;
        case MSG_LOG_STOP:
            SetLoggingState(false);
            if (MainTable) MainTable->SetDashboardColor(AutocorrDecision::NoDecision);
            break;
        case MSG_DASH_DATA: {
            const TMsgDashData data = static_cast<const TMsgDashData&>(msg);
            emit DashDataReceived(data);
            break;
        }
        case MSG_AUTOCORR_STEP: {
            const TMsgAutocorrStep step = static_cast<const TMsgAutocorrStep&>(msg);
            emit AutocorrStepReceived(step);
            break;
        }
        case MSG_PICK_TABLE_POINT:
            ApplyPickedPoint(static_cast<const TMsgPickTablePoint&>(msg));
            break;
        default:
            TSubscriber::Dispatch(msg);
    }
}

// Both window borders to the picked code; a point just unlearned by a double click takes the
// learned points of the one-point window with it.
void TForm1::ApplyPickedPoint(const TMsgPickTablePoint& msg) {
    const TMsgPickTablePoint pick = msg;
    TrackBarMafNach->setValue(pick.Index);
    TrackBarMafKon->setValue(pick.Index);
    if (pick.Cleared) RunClick(SpeedButtonClrCorrWindow);
}

// ---- F-key marks ----

void TForm1::ClearDashboardKeyMarks() {
    for (QLabel* l : {LabelDashF1, LabelDashF2, LabelDashF3, LabelDashF4, LabelDashF5, LabelDashF10,
                      LabelDashF11, LabelDashF12}) {
        SetPlain(l);
    }
}

void TForm1::ClearTableKeyMarks() {
    for (QLabel* l :
         {LabelTabF1, LabelTabF2, LabelTabF3, LabelTabF4, LabelTabF5, LabelTabF6, LabelTabF7}) {
        SetPlain(l);
    }
}

void TForm1::ClearLogKeyMarks() {
    SetPlain(LabelLogF1);
    SetPlain(LabelLogF2);
}

// ---- firmware update ----

void TForm1::CreateFirmwareUpdate() {
    FirmwareProgress = std::make_unique<WidgetProgressBar>(ProgressBar1);
    Firmware = std::make_unique<FirmwareUpdate>(*Link, *FirmwareProgress);
    Firmware->SetRecoveryTick(
        [this] { return CheckBoxFirmwareRecovery->isChecked(); },
        [this](bool ticked) { CheckBoxFirmwareRecovery->setChecked(ticked); });
    // Once the port and the file have passed their checks, before the first byte: a run ends as
    // Stop ends it, since the telemetry thread would read the acknowledgements; then the window
    // paints over where the file dialog was, as the update keeps the event loop busy.
    Firmware->SetBeforeSending([this] {
        if (MainLog && !MainLog->NotLogging) ActionStopExecute();
        if (firmwareExposure_) firmwareExposure_->PaintOnceExposed(FirmwareExposeWaitMs);
    });
}

bool TForm1::FileOpenFirmwareExecute() {
    FileDialogOptions options;
    options.Title = FileOpenFirmware->text().remove('&');
    options.Filter = FileOpenFirmware->property("DialogFilter").toString();
    options.DefaultExt = FileOpenFirmware->property("DialogDefaultExt").toString();
    options.FileName = FirmwareFileName;
    const std::optional<QString> path = FileDialogs().OpenFile(this, options);
    if (!path) return false;  // a cancelled dialog starts nothing
    FirmwareFileName = *path;
    // Exposures count from the dialog's return on, also those that come during the checks.
    ExposureWait exposure(this);
    firmwareExposure_ = &exposure;
    const auto forget = qScopeGuard([this] { firmwareExposure_ = nullptr; });
    return Firmware->Run(FirmwareFileName);
}

void TForm1::ActionUpgradeFirmwareOneToOneExecute() {
    FirmwareOneToOneSteps steps;
    steps.RunUpdate = [this] { return FileOpenFirmwareExecute(); };
    steps.Repaint = [this] { repaint(); };
    steps.TableOneToOne = [this] { ActionTableOneToOne->trigger(); };
    steps.WriteTable = [this] { MainTable->WriteToConverter(); };
    // Selected as the user's choice selects it: the change handler puts both O2 bars on the
    // type's scale with its default reference, so the run and the saved state use those targets.
    steps.SelectLambdaType2 = [this] {
        ComboBoxO2->setCurrentIndex(LambdaSensorIndex(LambdaSensor::ZeroToFiveVolt));
    };
    steps.Start = [this] { ActionStartExecute(); };
    UpgradeFirmwareOneToOne(steps);
}
