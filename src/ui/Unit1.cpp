// The main window: start-up and shut-down.
#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <initializer_list>
#include <thread>

#include "charts/DashboardChartView.h"
#include "charts/LogChartView.h"
#include "charts/TableChartView.h"
#include "common/FailureReport.h"
#include "common/Messages.h"
#include "common/Modifiers.h"
#include "link/Firmware.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"
#include "tables/HistoryFileRead.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/ContactlessSettingsPanel.h"
#include "ui/ProgramStateBinding.h"
#include "ui/Unit2.h"
#include "ui/UserActions.h"

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int TrackBarValue(const QSlider* bar) {
    return bar->maximum() + bar->minimum() - bar->value();
}

void RunClick(QAbstractButton* button) {
    emit button->clicked(button->isChecked());
}

void SetDownAndClick(QAbstractButton* button, bool down) {
    {
        QSignalBlocker quiet(button);
        button->setChecked(down);
    }
    RunClick(button);
}

// ---- construction ----

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), historyRead_(std::make_unique<THistoryFileRead>(kHistoryFileName)) {
    BuildWindow();
    ConnectOwnHandlers();
    ConnectDashboardHandlers();
    ConnectKeyHandlers();
    // Installed after the key preview, so that it sees each press first: the key's command
    // runs as a new action.
    qApp->installEventFilter(new UserActionWatch(this));
    ConnectControlHandlers();
    ConnectFileHandlers();
    FormCreate();
}

TForm1::~TForm1() {
    // Reverse order of creation, while every control still exists: the log first waits for a
    // telemetry thread that may still run; the link goes after it.
    CompareTable.reset();
    MainLog.reset();
    Firmware.reset();
    MainTable.reset();
    Link.reset();
    Bus.reset();
}

// ---- start-up ----

void TForm1::FormCreate() {
    SpareSetting = 10;
    SavedTrackBarB = SavedTrackBarT = 1000;
    LabelHwVersion->hide();
    LabelFOsc->hide();
    CorrectionsAllowed = true;
    SetDownAndClick(LockLogLimitSpeedButton, true);
    {
        QSignalBlocker quiet(ComboBoxO2);
        ComboBoxO2->setCurrentIndex(0);
    }
    Bus = std::make_unique<TVorkaBroadcaster>();
    Bus->Subscribe(this);
    FillPortList();
    CreateLinkAndTables();
    CreateLog();
    CreateCompareTable();
    PrepareLambdaControls();
    SetLanguage(this, kEnglish, WindowLanguageHooks());
    {
        // The box shows the language in use until a saved state chooses another.
        QSignalBlocker quiet(ComboBoxLanguage);
        ComboBoxLanguage->setCurrentIndex(kEnglish);
    }
    LoadWindowProgramState(this, StateFields(), ConfigFileName);
    RunClick(SpeedButtonToyota);
    SelectedDashParam = SelectedTableParam = SelectedLogParam = 1;
    TableParamBars = {TrackBarMafSm,    TrackBarTpsSm,      TrackBarRpmSm,     TrackBarMafTime,
                      TrackBarMafPorog, TrackBarEnrichment, TrackBarEnleanment};
    MainTable->LoadHistory(*historyRead_);
    historyRead_.reset();
}

// The serial ports the system lists, by their device paths; nothing is chosen. They stay listed
// whether they open or not.
void TForm1::FillPortList() {
    QSignalBlocker quiet(ComComboBox1);
    ComComboBox1->clear();
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        ComComboBox1->addItem(port.systemLocation());
        ComComboBox1->setItemData(ComComboBox1->count() - 1, true, kPortKeptRole);
    }
    ComComboBox1->setCurrentIndex(-1);
}

// The link, then the main table on the table and dashboard charts, then the contactless
// settings, which need the link.
void TForm1::CreateLinkAndTables() {
    Link = std::make_unique<TRXTX>(Bus.get());
    MainTable = std::make_unique<Table>(Bus.get());
    ChartTableGraph->SetParamEdits(
        {MaskEditMafTime, MaskEditTreshold, MaskEditEnrichmentFactor, MaskEditEnleanmentFactor,
         MaskEditSmoothMaf, MaskEditTps, MaskEditRpm, MaskEditTpsThreshold},
        1);
    ChartTableGraph->Bind(MainTable.get());
    MainTable->InitChart(ChartTableGraph, true);
    ChartDashboard->Bind(MainTable.get());
    MainTable->Link = Link.get();
    // The panel fills the angle list (45..90°, item 0) and hides its group box.
    Contactless = new ContactlessSettingsPanel(Link.get(), this);
    Contactless->SetDeviceCodeSource([this] { return MainTable->DeviceInfo.DeviceCode; });
    CreateFirmwareUpdate();
}

void TForm1::CreateLog() {
    MainLog = std::make_unique<Log>(&Xrpm, Link.get(), Bus.get());
    MainLog->Table = MainTable.get();
    ChartLog->Bind(MainLog.get());
}

void TForm1::CreateCompareTable() {
    CompareTable = std::make_unique<Table>(Bus.get());
    ChartCompare->SetParamEdits(
        {MaskEditMafTime1Compare, MaskEditTreshold1Compare, MaskEditEnrichmentFactor1Compare,
         MaskEditEnleanmentFactor1Compare, MaskEditMaf1Compare, MaskEditTps1Compare,
         MaskEditRpm1Compare, MaskEditTpsThreshold1Compare},
        1);
    ChartCompare->SetParamEdits(
        {MaskEditMafTime2Compare, MaskEditTreshold2Compare, MaskEditEnrichmentFactor2Compare,
         MaskEditEnleanmentFactor2Compare, MaskEditMaf2Compare, MaskEditTps2Compare,
         MaskEditRpm2Compare, MaskEditTpsThreshold2Compare},
        2);
    ChartCompare->Bind(CompareTable.get());
    CompareTable->InitChart(ChartCompare, false);
    CompareTable->InitSecondTable();
}

// The lambda sensor types, item 0 with its ranges and reference on both O2 bars, then the
// interval bars pass their values on to the log and their labels. The ranges come before any
// saved position, so that a restart gives back the values of the run before.
void TForm1::PrepareLambdaControls() {
    {
        QSignalBlocker quiet(ComboBoxO2);
        QStringList names;
        FillO2SensorTypes(names);
        ComboBoxO2->clear();
        ComboBoxO2->addItems(names);
        ComboBoxO2->setCurrentIndex(0);
    }
    ComboBoxO2Change();
    for (QSlider* bar : {TrackBarB, TrackBarT}) emit bar->valueChanged(bar->value());
}

ProgramStateFields TForm1::StateFields() {
    ProgramStateFields fields;
    fields.Xrpm = &Xrpm;
    fields.LearnedBegin = &MainTable->LearnedBegin;
    fields.SpareSetting = &SpareSetting;
    fields.SavedTrackBarB = &SavedTrackBarB;
    fields.SavedTrackBarT = &SavedTrackBarT;
    return fields;
}

void TForm1::AttachProgressWindow(TForm2* form) {
    ProgressWindow = form;
    MainTable->SetProgressForm(form, form ? form->Bar() : nullptr);
}

LanguageHooks TForm1::WindowLanguageHooks() {
    LanguageHooks hooks;
    hooks.SetLogAxisTitles = [this](const QString& valueAxis, const QString& timeAxis) {
        ChartLog->SetAxisTitles(valueAxis, timeAxis);
    };
    hooks.ProgressWindow = ProgressWindow;
    hooks.SoundFolder = &SoundFolder;
    return hooks;
}

void TForm1::ComboBoxLanguageChange() {
    SetLanguage(this, ComboBoxLanguage->currentIndex(), WindowLanguageHooks());
}

// ---- handlers of this window ----

void TForm1::ConnectOwnHandlers() {
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(ComComboBox1, &QComboBox::activated, this, [this] { ComComboBox1Change(); });
    connect(ActionReadCoverter, &QAction::triggered, this,
            guarded(&TForm1::ActionReadCoverterExecute));
    connect(ActionWriteConverter, &QAction::triggered, this,
            guarded(&TForm1::ActionWriteConverterExecute));
    connect(ActionStart, &QAction::triggered, this, guarded(&TForm1::ActionStartExecute));
    connect(ActionStop, &QAction::triggered, this, guarded(&TForm1::ActionStopExecute));
    // The factory-test buttons run start and stop directly, not through the actions.
    connect(Button2, &QPushButton::clicked, this, guarded(&TForm1::ActionStartExecute));
    connect(Button6, &QPushButton::clicked, this, guarded(&TForm1::ActionStopExecute));
    connect(FileOpenFirmware, &QAction::triggered, this,
            [this] { RunGuarded([this] { FileOpenFirmwareExecute(); }); });
    connect(ActionUpgradeFirmwareOneToOne, &QAction::triggered, this,
            guarded(&TForm1::ActionUpgradeFirmwareOneToOneExecute));
    connect(ComboBoxLanguage, &QComboBox::currentIndexChanged, this,
            guarded(&TForm1::ComboBoxLanguageChange));
    // The user's choice of the item the box shows changes no index: it applies its language all
    // the same.
    connect(ComboBoxLanguage, &QComboBox::activated, this,
            guarded(&TForm1::ComboBoxLanguageChange));
}

// ---- shut-down ----

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    if (closed_) return;
    closed_ = true;
    // A failure told already, by whichever action, is not told again by the close.
    SetWindowClosing(true);
    RunGuarded([this] { StopWhatRuns(); });
    SaveFilesOnClose();
    SetWindowClosing(false);
}

// Releases the on-screen Shift, stops logging, releases F8 and closes the port; the first step
// that fails ends these steps.
void TForm1::StopWhatRuns() {
    ReleaseShiftKey();
    for (QToolButton* shift : {ShiftSpeedButton, SpeedButtonShiftLog}) {
        QSignalBlocker quiet(shift);
        shift->setChecked(false);
    }
    if (Link->Opened) ActionStopExecute();
    if (SpeedButtonManualBorders->isChecked()) SetDownAndClick(SpeedButtonManualBorders, false);
    // The log's stop has joined the telemetry thread. The link object itself stays until the
    // window goes, as the tables, the log and the bus still point to it; its port closes now.
    Link->CloseLink();
}

// Both files are written whatever happened before, each on its own.
void TForm1::SaveFilesOnClose() {
    RunGuarded([this] { SaveWindowProgramState(this, StateFields(), ConfigFileName); });
    RunGuarded([this] { MainTable->SaveHistory(kHistoryFileName); });
}
