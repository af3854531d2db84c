#pragma once
// The main window: its five pages with their controls and actions, every long-lived object of the
// program (bus, link, tables, log), start-up and shut-down, and the road to the converter.
//
// Controls are plain members named as the form names them; each carries that name as its
// objectName too. A control's handler runs when its signal is emitted: clicked(bool) for buttons,
// valueChanged(int) for track bars and up-downs, activated(int) for a user's choice in a combo
// box (currentIndexChanged(int) for ComboBoxO2 and ComboBoxLanguage, whose handlers the state
// file runs; ComboBoxLanguage's runs on activated(int) too, so that choosing the item it shows
// applies that language), triggered() for actions. The window itself runs a handler the same way,
// by emitting that signal, so that every handler lives in one place.
#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/Messages.h"
#include "link/Vorkabroadcaster.h"
#include "log/Xrpm_table.h"
#include "ui/Language.h"
#include "ui/ProgramStateBinding.h"
#include "ui/WindowPaint.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QToolButton;

class ContactlessSettingsPanel;
class DashboardChartView;
class FirmwareUpdate;
class IProgressBar;
struct LiveSettings;
class Log;
class LogChartView;
class TForm2;
class THistoryFileRead;
class TRXTX;
class Table;
class TableChartView;
enum class LambdaSensor : int32_t;

// The main window's pages, by their index in MainPageControl.
constexpr int kConnectionPage = 0;
constexpr int kTablePage = 1;
constexpr int kLogPage = 2;
constexpr int kDashboardPage = 3;

// The item data of ComComboBox1 that keeps a port in its list: a port the system lists, or one
// that has opened.
constexpr int kPortKeptRole = Qt::UserRole;

// A blocking wait of the user-interface thread between two converter commands.
void Pause(int ms);

// The value a track bar stands for when its minimum lies at the top: max + min - position.
int TrackBarValue(const QSlider* bar);

class TForm1 : public QMainWindow, public TSubscriber {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The bus receiver: keeps the actions in step with logging and hands on the dashboard's
    // records.
    void Dispatch(const TMsgBase& msg) override;

    // Start-up after the controls exist: creates the owned objects in order, applies the English
    // texts, the saved state and the undo history.
    void FormCreate();
    // Shut-down: stops what runs, closes the port, then in every case writes the state file and
    // the undo history into the current directory. Runs once.
    void FormClose();
    // Hands the progress window to the main table and to the language switch.
    void AttachProgressWindow(TForm2* form);

    // Port choice and converter actions (Unit1Connection.cpp).
    void ComComboBox1Change();
    void ActionReadCoverterExecute();
    void ActionWriteConverterExecute();
    void ActionStartExecute();
    void ActionStopExecute();
    void ReapplyLearnedBegin(int index);
    void ClearDashboardKeyMarks();
    void ClearTableKeyMarks();
    void ClearLogKeyMarks();

    // Firmware update (Unit1Connection.cpp). The dialog, then the update on acceptance; true only
    // when this call completed an update.
    bool FileOpenFirmwareExecute();
    void ActionUpgradeFirmwareOneToOneExecute();

    // The language choice: the texts of ComboBoxLanguage's index.
    void ComboBoxLanguageChange();
    // What the language switch reaches besides the window's controls.
    LanguageHooks WindowLanguageHooks();

    // Pause of the port choice before the identity query and of the recovery mode (300 ms);
    // tests may shorten it.
    int ConnectPauseMs = 300;
    // The longest wait of the firmware update for the window system to expose the window again
    // after the file dialog (500 ms); tests may lengthen it.
    int FirmwareExposeWaitMs = kLongestExposeWaitMs;

    // ---- fields ----
    bool CorrectionsAllowed = true;
    XrpmTable Xrpm;
    // Owned objects, in creation order; freed in reverse order with the window.
    std::unique_ptr<TVorkaBroadcaster> Bus;
    std::unique_ptr<TRXTX> Link;
    std::unique_ptr<Table> MainTable;
    std::unique_ptr<Log> MainLog;
    std::unique_ptr<Table> CompareTable;
    QString SoundFolder;
    int32_t SelectedDashParam = 1;
    int32_t SelectedTableParam = 1;
    int32_t SelectedLogParam = 1;
    int32_t MaxMafSeen = 0;
    int32_t MaxOut = 0;
    int32_t LastMaf = 0;
    int32_t SpareSetting = 10;
    int32_t SavedTrackBarB = 1000;
    int32_t SavedTrackBarT = 1000;
    std::array<QSlider*, 7> TableParamBars{};
    // The contactless-sensor settings (KmaAngle, KmaType, KmaDirection, KmaCalibration live in
    // its Kma member) and the controls of its group box.
    ContactlessSettingsPanel* Contactless = nullptr;
    // The path of the firmware file last accepted; empty until then.
    QString FirmwareFileName;
    std::unique_ptr<IProgressBar> FirmwareProgress;
    std::unique_ptr<FirmwareUpdate> Firmware;
    IProgressWindow* ProgressWindow = nullptr;

    // ---- pages ----
    QTabWidget* MainPageControl = nullptr;
    QWidget* MainTabSheet = nullptr;
    QWidget* TableTabSheet = nullptr;
    QWidget* LogTabSheet = nullptr;
    QWidget* DashboardTabSheet = nullptr;
    QWidget* SetupTabSheet = nullptr;

    // ---- page 0: connection ----
    QComboBox* ComComboBox1 = nullptr;
    QToolButton* SpeedButtonReconnect = nullptr;
    QLabel* LabelFirmware = nullptr;
    QLabel* LabelHwVersion = nullptr;
    QLabel* LabelFOsc = nullptr;
    QComboBox* ComboBoxLanguage = nullptr;
    QGroupBox* GroupBoxHotKeys = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* CheckBoxFirmwareRecovery = nullptr;
    QGroupBox* GroupBoxContactlessSettings = nullptr;
    QComboBox* ComboBoxKmaSensorType = nullptr;
    QCheckBox* CheckBoxIdleSwitch = nullptr;
    QCheckBox* CheckBoxFullSwitch = nullptr;
    QComboBox* ComboBoxKmaAngleDegrees = nullptr;
    QComboBox* ComboBoxKmaDirection = nullptr;
    QComboBox* ComboBoxKmaCalAtMinOrMaxAngle = nullptr;
    QPushButton* ButtonCalibrateKMA = nullptr;
    QLabel* LabelType = nullptr;
    QLabel* LabelAngle = nullptr;
    QLabel* LabelDirection = nullptr;
    QLabel* LabelCalibration = nullptr;
    QLabel* LabelInvertSwitches = nullptr;

    // ---- page 1: replacement table ----
    QTabWidget* TablePageControl = nullptr;
    QWidget* TabSheetTableGraph = nullptr;
    QWidget* TabSheetTableCompare = nullptr;
    TableChartView* ChartTableGraph = nullptr;
    QToolButton* SpeedButtonUndo3 = nullptr;
    QToolButton* SpeedButtonRedo3 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* ShiftSpeedButton = nullptr;
    QToolButton* CtrlSpeedButton = nullptr;
    QToolButton* AltSpeedButton = nullptr;
    QToolBar* ActionMainMenuBarTableGraph = nullptr;
    QSlider* TrackBarMafSm = nullptr;
    QSlider* TrackBarTpsSm = nullptr;
    QSlider* TrackBarRpmSm = nullptr;
    QSlider* TrackBarMafTime = nullptr;
    QSlider* TrackBarMafPorog = nullptr;
    QSlider* TrackBarEnrichment = nullptr;
    QSlider* TrackBarEnleanment = nullptr;
    QLabel* LabelTabF1 = nullptr;
    QLabel* LabelTabF2 = nullptr;
    QLabel* LabelTabF3 = nullptr;
    QLabel* LabelTabF4 = nullptr;
    QLabel* LabelTabF5 = nullptr;
    QLabel* LabelTabF6 = nullptr;
    QLabel* LabelTabF7 = nullptr;
    QLabel* LabelMafSm = nullptr;
    QLabel* LabelTpsSm = nullptr;
    QLabel* LabelRpmSm = nullptr;
    QLabel* LabelMafViborka = nullptr;
    QLabel* LabelMafPorog = nullptr;
    QLabel* LabelMafEnrichment = nullptr;
    QLabel* LabelMafEnleanment = nullptr;
    QLabel* LabelSmooth = nullptr;
    QLabel* LabelEnrichment = nullptr;
    QLabel* LabelTpsThreshold = nullptr;
    QLabel* LabelMafTime = nullptr;
    QLabel* LabelThreshold = nullptr;
    QLabel* LabelEnrichmentFactor = nullptr;
    QLabel* LabelEnleanmentFactor = nullptr;
    // Hidden: the parameter edits the main table reads and fills.
    QLineEdit* MaskEditSmoothMaf = nullptr;
    QLineEdit* MaskEditTps = nullptr;
    QLineEdit* MaskEditRpm = nullptr;
    QLineEdit* MaskEditMafTime = nullptr;
    QLineEdit* MaskEditTreshold = nullptr;
    QLineEdit* MaskEditEnrichmentFactor = nullptr;
    QLineEdit* MaskEditEnleanmentFactor = nullptr;
    QLineEdit* MaskEditTpsThreshold = nullptr;
    // Compare sub-page.
    TableChartView* ChartCompare = nullptr;
    QToolBar* ActionMainMenuBarTableCompare = nullptr;
    // Parameter edits of the compare table: its Tab1 (1) and its Tab2 (2).
    QLineEdit* MaskEditMaf1Compare = nullptr;
    QLineEdit* MaskEditTps1Compare = nullptr;
    QLineEdit* MaskEditRpm1Compare = nullptr;
    QLineEdit* MaskEditMafTime1Compare = nullptr;
    QLineEdit* MaskEditTreshold1Compare = nullptr;
    QLineEdit* MaskEditEnrichmentFactor1Compare = nullptr;
    QLineEdit* MaskEditEnleanmentFactor1Compare = nullptr;
    QLineEdit* MaskEditTpsThreshold1Compare = nullptr;
    QLineEdit* MaskEditMaf2Compare = nullptr;
    QLineEdit* MaskEditTps2Compare = nullptr;
    QLineEdit* MaskEditRpm2Compare = nullptr;
    QLineEdit* MaskEditMafTime2Compare = nullptr;
    QLineEdit* MaskEditTreshold2Compare = nullptr;
    QLineEdit* MaskEditEnrichmentFactor2Compare = nullptr;
    QLineEdit* MaskEditEnleanmentFactor2Compare = nullptr;
    QLineEdit* MaskEditTpsThreshold2Compare = nullptr;
    QLabel* LabelSm = nullptr;
    QLabel* LabelEnrch = nullptr;
    QLabel* LabelTpsThrhd = nullptr;
    QLabel* LabelMafTimeCompare = nullptr;
    QLabel* LabelThresholdCompare = nullptr;

    // ---- page 2: log charts ----
    LogChartView* ChartLog = nullptr;
    QToolButton* SpeedButtonUndo2 = nullptr;
    QToolButton* SpeedButtonRedo2 = nullptr;
    QToolButton* SpeedButtonZoomMove = nullptr;
    QToolButton* SpeedButtonShiftLog = nullptr;
    QToolButton* SpeedButtonAltLog = nullptr;
    QSlider* LogLimitTrackBar = nullptr;
    QToolButton* LockLogLimitSpeedButton = nullptr;
    QSlider* TrackBarLogO2Target = nullptr;
    QToolButton* SpeedButtonLogMagicLearn = nullptr;
    QLabel* LabelLogF1 = nullptr;
    QLabel* LabelLogF2 = nullptr;
    QLabel* Label30 = nullptr;
    QLabel* LabelRefO2Log = nullptr;
    QLabel* LabelLogMixtuePercent = nullptr;
    QLabel* LabelLogO2RefFromDash = nullptr;
    QToolBar* ActionMainMenuBarLogGraph = nullptr;

    // ---- page 3: dashboard ----
    QProgressBar* GaugeRpm = nullptr;
    QProgressBar* GaugeTps = nullptr;
    QProgressBar* GaugeMarker = nullptr;
    QProgressBar* GaugeO2 = nullptr;
    QLabel* LabelRpmDash = nullptr;
    QLabel* LabelTpsDash = nullptr;
    QLabel* LabelO2Val = nullptr;
    QLabel* LabelDashO2Percent = nullptr;
    DashboardChartView* ChartDashboard = nullptr;
    QToolButton* SpeedButtonClrCorrWindow = nullptr;
    QPushButton* ButtonClrAllLearned = nullptr;
    QLabel* LabelMaxMaf = nullptr;
    QLabel* LabelMaxOut = nullptr;
    QToolButton* SpeedButtonUndo1 = nullptr;
    QToolButton* SpeedButtonRedo1 = nullptr;
    QGroupBox* GroupBoxCorr = nullptr;
    // Each up-down is a spin box whose own read-only text field is the associated edit.
    QLineEdit* MaskEditCorrection = nullptr;
    QSpinBox* UpDownCorrection = nullptr;
    QLineEdit* MaskEditDelta = nullptr;
    QSpinBox* UpDown1 = nullptr;
    QSlider* TrackBarMafNach = nullptr;
    QSlider* TrackBarMafKon = nullptr;
    QLabel* LabelMafBeg = nullptr;
    QLabel* LabelMafEnd = nullptr;
    QLabel* LabelMafNach = nullptr;
    QLabel* LabelMafKon = nullptr;
    QLabel* LabelPulsations = nullptr;
    QToolButton* SpeedButtonAplToTable = nullptr;
    QToolButton* SpeedButtonAutocorr = nullptr;
    QToolButton* SpeedButtonApplyCorrToIat = nullptr;
    QToolButton* SpeedButtonApplyCorrToECT = nullptr;
    QToolButton* SpeedButtonExtrapolate = nullptr;
    QToolButton* SpeedButtonSetBeginOfTableAsLearned = nullptr;
    QToolButton* SpeedButtonManualBorders = nullptr;
    QToolButton* SpeedButtonToyota = nullptr;
    QComboBox* ComboBoxO2 = nullptr;
    QSlider* TrackBarB = nullptr;
    QSlider* TrackBarT = nullptr;
    QSlider* TrackBarRefO2 = nullptr;
    QLabel* LabelBK = nullptr;
    QLabel* LabelTK = nullptr;
    QLabel* LabelRefO2 = nullptr;
    QLabel* LabelRefO2FromDashInPercent = nullptr;
    // Panels: framed labels whose text is their caption; their mouse events are filtered.
    QLabel* CorrPanel = nullptr;
    QLabel* MafBordersSliderPanel = nullptr;
    QLabel* LabelDashF1 = nullptr;
    QLabel* LabelDashF2 = nullptr;
    QLabel* LabelDashF3 = nullptr;
    QLabel* LabelDashF4 = nullptr;
    QLabel* LabelDashF5 = nullptr;
    QLabel* LabelDashF10 = nullptr;
    QLabel* LabelDashF11 = nullptr;
    QLabel* LabelDashF12 = nullptr;
    QToolBar* ActionMainMenuBarDashboard = nullptr;

    // ---- page 4: settings ----
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheetFirmwareUpdate = nullptr;
    QLabel* LabelAttention = nullptr;
    QLabel* LabelFollowFUpgrade = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QToolBar* ActionMainMenuBarFirmwareUpgrade = nullptr;
    QGroupBox* GroupBoxFactoryTest = nullptr;
    QProgressBar* GaugeO2_1 = nullptr;
    QProgressBar* GaugeConv = nullptr;
    QProgressBar* GaugeTps_1 = nullptr;
    QProgressBar* GaugeMaf_1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button6 = nullptr;
    // Hidden on the firmware sheet and never shown.
    QLabel* LabelFirmwareManual = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* GroupBoxTps = nullptr;
    QRadioButton* RadioButtonTPSN = nullptr;
    QRadioButton* RadioButtonTPSPercent = nullptr;
    QGroupBox* GroupBoxForcedIdle = nullptr;
    QLineEdit* MaskEditForcedIdleRpm = nullptr;
    QLineEdit* MaskEditForcedIdleTps = nullptr;
    // Never shown: its controls only hold values.
    QWidget* TabSheetAutotuningSetup = nullptr;
    QRadioButton* RadioButtonIntEndsOn = nullptr;
    QRadioButton* RadioButtonIntEndsOff = nullptr;
    QRadioButton* RadioButtonO2ShowVAFR = nullptr;
    QRadioButton* RadioButtonO2ShowN = nullptr;
    QCheckBox* CheckBoxWotCorr = nullptr;
    QToolBar* ActionMainMenuBarOptionsSetup = nullptr;

    // ---- actions (parented to ActionManager1) ----
    QObject* ActionManager1 = nullptr;
    QAction* LogFileOpen = nullptr;
    QAction* LogFileSave = nullptr;
    QAction* TabFileOpen = nullptr;
    QAction* TabFileSave = nullptr;
    QAction* FileOpenCompare = nullptr;
    QAction* FileOpenCompare2 = nullptr;
    QAction* FileSaveAsCompare = nullptr;
    QAction* FileSaveAsCompare2 = nullptr;
    QAction* ActionTableOneToOne = nullptr;
    QAction* ActionReadCoverter = nullptr;
    QAction* ActionWriteConverter = nullptr;
    QAction* ActionSaveALL = nullptr;
    QAction* ActionStart = nullptr;
    QAction* ActionStop = nullptr;
    QAction* FileOpenFirmware = nullptr;
    QAction* ActionUpgradeFirmwareOneToOne = nullptr;

signals:
    // A dashboard record and an autocorrection decision from the bus, in arrival order.
    void DashDataReceived(const TMsgDashData& msg);
    void AutocorrStepReceived(const TMsgAutocorrStep& msg);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Construction of the pages (Unit1Pages.cpp).
    void BuildWindow();
    void CreateActions();
    void BuildConnectionPage();
    void BuildContactlessGroup();
    void BuildTablePage();
    void BuildTableGraphSheet();
    void BuildTableParamBars(QWidget* sheet);
    void BuildTableCompareSheet();
    void BuildLogPage();
    void BuildDashboardPage();
    QLayout* BuildDashboardGauges(QWidget* page);
    void BuildCorrectionGroup(QWidget* page);
    QLayout* BuildCorrectionButtons(QWidget* box);
    QLayout* BuildDashboardSliders(QWidget* page);
    void BuildSetupPage();
    void BuildFirmwareSheet();
    void BuildHiddenFirmwareControls(QWidget* sheet);
    void BuildHiddenSettings();

    // FormCreate's steps.
    void FillPortList();
    void CreateLinkAndTables();
    void CreateLog();
    void CreateCompareTable();
    void PrepareLambdaControls();
    // The window's fields that the state file holds besides its controls.
    ProgramStateFields StateFields();

    // Handler wiring: the window's own, then one place per group of handlers.
    void ConnectOwnHandlers();
    void ConnectDashboardHandlers();
    void ConnectKeyHandlers();
    void ConnectControlHandlers();
    void ConnectFileHandlers();

    // Connection helpers (Unit1Connection.cpp).
    void SetLoggingState(bool logging);
    bool PortChosen() const;
    void ConnectToChosenPort();
    void ListOpenedPort(const QString& name);
    void ForgetPortThatNeverOpened();
    void CopyLiveSettingsToLog();
    void CreateFirmwareUpdate();
    void ApplyPickedPoint(const TMsgPickTablePoint& msg);

    // Close helpers.
    void StopWhatRuns();
    void SaveFilesOnClose();

    bool closed_ = false;
    // The undo history file, read while the window is built; the last step of FormCreate takes
    // it.
    std::unique_ptr<THistoryFileRead> historyRead_;
    // While a firmware update runs: the window's exposures since the file dialog returned.
    ExposureWait* firmwareExposure_ = nullptr;

    // ==== Dashboard display and file actions (Unit1Dashboard.cpp, Unit1Files.cpp) ====
public:
    // One dashboard record: gauges, value labels, the running extremes and the log limit.
    void ShowDashData(const TMsgDashData& msg);
    // One autocorrection decision: the correction window, the correction value (applied to the
    // table when done), the dashboard chart's colour and the state's sound.
    void ShowAutocorrStep(const TMsgAutocorrStep& msg);
    // Plays a sound file named relative to the current directory, asynchronously; while a sound
    // plays a new one is skipped. Set to a SoundPlayer at start; tests record the names instead.
    std::function<void(const QString&)> PlaySound;

    // File actions: what each dialog does with the path the user confirmed.
    void TabFileOpenOpenDialogCanClose(const QString& path);
    void TabFileSaveSaveDialogCanClose(const QString& path);
    void FileOpenCompareOpenDialogCanClose(const QString& path);
    void FileOpenCompare2OpenDialogCanClose(const QString& path);
    void FileSaveAsCompareSaveDialogCanClose(const QString& path);
    void FileSaveAsCompare2SaveDialogCanClose(const QString& path);
    void LogFileOpenOpenDialogCanClose(const QString& path);
    void FileSaveAs1SaveDialogCanClose(const QString& path);
    // The save dialogs start with a freshly computed DefaultFileName().
    void TabFileSaveBeforeExecute();
    void LogFileSaveBeforeExecute();
    // Save all: the table's save dialog, then the log's, each on its own.
    void ActionSaveALLExecute();

private:
    using FileConfirm = void (TForm1::*)(const QString&);
    void ShowGauges(const TMsgDashData& msg);
    void TrackExtremes(const TMsgDashData& msg);
    void FollowManualBorders(const TMsgAutocorrStep& msg);
    void ApplyAutocorrStep(const TMsgAutocorrStep& msg);
    void PlayStateSound(AutocorrDecision decision);
    void ConnectFileAction(QAction* action, const char* title, FileConfirm confirm,
                           void (TForm1::*before)() = nullptr);
    void ExecuteFileAction(QAction* action, FileConfirm confirm);
    // ==== end of dashboard display and file actions ====

    // ==== Keyboard commands (Unit1Keys.cpp) ====
public:
    // A key code that a command consumed: no control sees the key.
    static constexpr int kKeyConsumed = 0xFFFF;
    // The window's key handlers, with the command table's key codes (13 Enter, 27 Esc, 32 Space,
    // 37..40 arrows, 46 Delete, '0'..'9', 'A'..'Z', 112..123 F1..F12) and Shift/Ctrl. A
    // consumed key comes back as kKeyConsumed.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift);
    // A track bar that receives the focus (sender) selects its function key and hands the focus
    // to MainPageControl; MaskEditDelta's selects F10 and hands it on too.
    void TrackBarMafSmEnter(QObject* sender);
    void MaskEditDeltaEnter();
    // An on-screen modifier button (sender) was clicked: its modifier is held while it is down.
    void ShiftSpeedButtonClick(QAbstractButton* sender);
    // Every on-screen modifier button up with its click; no modifier stays held.
    void ReleaseModifierButtons();
    // Function-key marks: the page's labels plain, then label Fn bold and italic (n without a
    // label marks none).
    void MarkDashboardKey(int n);
    void MarkTableKey(int n);
    void MarkLogKey(int n);

private:
    class KeyPreview;
    std::array<QToolButton*, 5> ModifierButtons() const;
    bool KeyReachesWindow(QObject* watched);
    bool PreviewKey(QObject* watched, QKeyEvent* event);
    void PreviewFocusIn(QObject* watched);
    bool RunKeyCommand(const std::function<void()>& command);
    int CurrentPage() const;
    void ShowPageByKey(int index);
    bool KeyDownCommand(int key, Qt::KeyboardModifiers shift);
    void EnterKey();
    void LearnLivePoint();
    void EscKey();
    void DeleteKey();
    bool ApplyToIatEctKey(int which);
    void StartStopKey();
    void UndoRedoKey(Qt::KeyboardModifiers shift);
    void LeftRightKey(bool right, Qt::KeyboardModifiers shift);
    void DashboardLeftRight(bool right, Qt::KeyboardModifiers shift);
    void UpDownKey(int d, Qt::KeyboardModifiers shift);
    void DashboardUpDown(int d);
    void DashboardCorrectionUpDown(int d);
    void LogUpDown(int d, Qt::KeyboardModifiers shift);
    bool FunctionKey(int n);
    bool DashboardFunctionKey(int n);
    QLabel* DashboardKeyLabel(int n) const;
    void ResetConverter();
    KeyPreview* keyPreview_ = nullptr;
    bool keyBusy_ = false;  // a key command runs
    // ==== end of keyboard commands ====

    // ==== Table and correction page controls (Unit1Controls.cpp) ====
public:
    // Correction value: any change selects F1 on the dashboard; the value goes to the panel's
    // caption, the log and the converter's live correction.
    void UpDownCorrectionChanging();
    void MaskEditCorrectionEnter();
    void MaskEditCorrectionChange();
    // The MAF spread: to the log, and F10 selected.
    void UpDown1Changing();
    // Either window bar (sender): keeps begin <= end, shows both and the width, sends the window.
    void TrackBarMafNachChange(QObject* sender);
    // Where a correction goes: the table's window, the IAT cell or the ECT cell.
    void SpeedButtonAplToTableClick();
    void SpeedButtonApplyCorrToIatClick();
    void SpeedButtonApplyCorrToECTClick();
    // Switches: autocorrection, F6 interpolated ends, F7 learned start, F8 manual borders,
    // F9 inverted output.
    void SpeedButtonAutocorrClick();
    void SpeedButtonExtrapolateClick();
    void RadioButtonIntEndsOnClick();
    void SpeedButtonSetBeginOfTableAsLearnedClick();
    void SpeedButtonManualBordersClick();
    void SpeedButtonToyotaClick();
    // Learned points: "O" clears the window's, "P" all above the learned start.
    void SpeedButtonClrCorrWindowClick();
    void ButtonClrAllLearnedClick();
    // Drags on the correction panel (the correction value) and on the window slider panel (the
    // window begin); positions in the panel's pixels.
    void CorrPanelMouseDown(int x, int y);
    void CorrPanelMouseMove(int x, int y, bool leftHeld);
    void CorrPanelMouseUp(int x, int y);
    void CorrPanelDblClick();
    void MafBordersSliderPanelMouseDown(int x, int y);
    void MafBordersSliderPanelMouseMove(int x, int y, bool leftHeld);
    void MafBordersSliderPanelDblClick();
    // Autocorrection intervals before and after the first target crossing.
    void TrackBarBChange();
    void TrackBarTChange();
    // Lambda sensor type, O2 reference (autocorrection and learning) and the learning target.
    // The type is the one ComboBoxO2 shows at the moment of asking.
    LambdaSensor SelectedLambdaSensor() const;
    void ComboBoxO2Change();
    void TrackBarRefO2Change();
    void TrackBarLogO2TargetChange();
    // The log's airflow limit and its lock.
    void LogLimitTrackBarChange();
    void LockLogLimitSpeedButtonClick();
    void SpeedButtonLogMagicLearnClick();
    // Table-page parameter bar n (F-key order, 0..6) and its hidden edit mirror each other.
    void TableParamBarChange(int n);
    void TableParamEditChange(int n);
    void SpeedButtonUndo1Click();
    void SpeedButtonRedo1Click();
    // "+/-" buttons: the log chart's and the table chart's zoom and pan mouse buttons swap.
    void SpeedButtonZoomMoveClick();
    void SpeedButton1Click();
    // The user picked a page tab: the on-screen modifiers are released.
    void MainPageControlChange();
    void TabSheetTableGraphShow();
    void LogTabSheetShow();
    void SpeedButtonReconnectClick();
    void ActionTableOneToOneExecute();

private:
    void ConnectCorrectionControls();
    void ConnectSwitches();
    void ConnectLambdaControls();
    void ConnectTableParamMirrors();
    void ConnectChartButtons();
    void ConnectPanelsAndPages();
    void ApplyCorrectionToCell(int which);
    void ChangeLiveSettings(const std::function<void(LiveSettings&)>& change);
    // Drag state of CorrPanel and of MafBordersSliderPanel.
    int CorrDownX = 0, CorrDownY = 0, CorrDownValue = 0;
    int MafPanelDownX = 0, MafPanelDownY = 0, MafPanelDownBegin = 0;
    // Set while an edit moves its bar, so that the bar does not write back over the edit.
    bool paramEditDriving_ = false;
    // ==== end of table and correction page controls ====
};

// Runs a button's click handler with its present state (emits clicked(isChecked())).
void RunClick(QAbstractButton* button);
// Sets a toggle button down or up without a click, then runs its click handler.
void SetDownAndClick(QAbstractButton* button, bool down);
