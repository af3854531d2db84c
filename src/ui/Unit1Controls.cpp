// The controls of the dashboard's correction group, the table page, the log page's lines and the
// connection page's reconnect: the correction value and window, the apply buttons, the F6..F9
// switches, the interval and lambda bars, the table parameter bars, undo and redo, the zoom-mode
// buttons, the page change and the 1:1 table.
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>

#include "charts/LogChartView.h"
#include "charts/TableChartView.h"
#include "common/Modifiers.h"
#include "common/Numbers.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/Saveloadprogramstate.h"
#include "ui/Unit1.h"

namespace {

constexpr int kCorrPanelPixelsPerStep = 10;
constexpr int kMafPanelPixelsPerCode = 5;
const char* const kZoomLeftCaption = "+/-";
const char* const kZoomRightCaption = "←/→";

// Runs a handler on each event of one kind of a widget; the event goes on to the widget.
class WidgetEventHook : public QObject {
public:
    using Handler = std::function<void(QEvent*)>;
    WidgetEventHook(QObject* target, Handler handler)
        : QObject(target), handler_(std::move(handler)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent()) handler_(event);
        return false;
    }

private:
    Handler handler_;
};

// Runs a handler on each mouse press, double click, move and release of one widget; the event
// goes on to the widget. Only these events are mouse events: nothing else reaches the handler.
void HookMouseEvents(QObject* target, std::function<void(QMouseEvent*)> handler) {
    new WidgetEventHook(target, [handler = std::move(handler)](QEvent* e) {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease:
                handler(static_cast<QMouseEvent*>(e));
                break;
            default:
                break;
        }
    });
}

// Hundredths of a second, as "0.04s".
QString SecondsText(int hundredths) {
    return FormatGeneral(RoundHalfEvenTo(hundredths * static_cast<long double>(0.01), 2)) + "s";
}

QString PlainText(int n) {
    return QString::number(n);
}
QString PlusPercentText(int n) {
    return "+" + QString::number(n) + "%";
}
QString MinusPercentText(int n) {
    return "-" + QString::number(n) + "%";
}

// A table-page parameter bar, its value label and the hidden edit the table reads.
struct ParamMirror {
    QSlider* Bar;
    QLabel* Label;
    QLineEdit* Edit;
    QString (*Text)(int);
};
constexpr int kParamMirrors = 7;

std::array<ParamMirror, kParamMirrors> ParamMirrors(const TForm1& f) {
    return {
        {{f.TrackBarMafSm, f.LabelMafSm, f.MaskEditSmoothMaf, PlainText},
         {f.TrackBarTpsSm, f.LabelTpsSm, f.MaskEditTps, PlainText},
         {f.TrackBarRpmSm, f.LabelRpmSm, f.MaskEditRpm, PlainText},
         {f.TrackBarMafTime, f.LabelMafViborka, f.MaskEditMafTime, SecondsText},
         {f.TrackBarMafPorog, f.LabelMafPorog, f.MaskEditTreshold, PlainText},
         {f.TrackBarEnrichment, f.LabelMafEnrichment, f.MaskEditEnrichmentFactor, PlusPercentText},
         {f.TrackBarEnleanment, f.LabelMafEnleanment, f.MaskEditEnleanmentFactor,
          MinusPercentText}}};
}

void MarkKeyLabel(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    font.setItalic(true);
    label->setFont(font);
}

// One step back (0) or forward (1), and both charts follow.
void UndoRedoMainTable(TForm1& form, int direction) {
    form.MainTable->StepHistory(direction);
    form.MainTable->Redraw();
    form.MainLog->RefreshChart();
}

void SwapZoomButton(QToolButton* button, bool& zoomOnRight) {
    zoomOnRight = !zoomOnRight;
    button->setText(QString::fromUtf8(zoomOnRight ? kZoomRightCaption : kZoomLeftCaption));
}

bool ModelsReady(const TForm1& form) {
    return form.MainTable && form.MainLog && form.CompareTable;
}

// Mouse events of the correction panel to its handlers.
void HookCorrPanel(TForm1& f) {
    HookMouseEvents(f.CorrPanel, [&f](QMouseEvent* m) {
        const auto at = [m] { return m->position().toPoint(); };
        const bool ready = ModelsReady(f);
        switch (m->type()) {
            case QEvent::MouseButtonPress:
                f.CorrPanelMouseDown(at().x(), at().y());
                break;
            case QEvent::MouseButtonDblClick:  // the second press of a double click
                f.CorrPanelMouseDown(at().x(), at().y());
                f.CorrPanelDblClick();
                break;
            case QEvent::MouseMove:
                if (!ready) break;
                RunGuarded([&f, m, at] {
                    f.CorrPanelMouseMove(at().x(), at().y(), m->buttons() & Qt::LeftButton);
                });
                break;
            case QEvent::MouseButtonRelease:
                if (ready) RunGuarded([&f, at] { f.CorrPanelMouseUp(at().x(), at().y()); });
                break;
            default:
                break;
        }
    });
}

// Mouse events of the window slider panel to its handlers.
void HookMafBordersPanel(TForm1& f) {
    HookMouseEvents(f.MafBordersSliderPanel, [&f](QMouseEvent* m) {
        const auto at = [m] { return m->position().toPoint(); };
        const bool ready = ModelsReady(f);
        switch (m->type()) {
            case QEvent::MouseButtonPress:
                f.MafBordersSliderPanelMouseDown(at().x(), at().y());
                break;
            case QEvent::MouseButtonDblClick:
                f.MafBordersSliderPanelMouseDown(at().x(), at().y());
                if (ready) RunGuarded([&f] { f.MafBordersSliderPanelDblClick(); });
                break;
            case QEvent::MouseMove:
                if (!ready) break;
                RunGuarded([&f, m, at] {
                    f.MafBordersSliderPanelMouseMove(at().x(), at().y(),
                                                     m->buttons() & Qt::LeftButton);
                });
                break;
            default:
                break;
        }
    });
}

}  // namespace

// ---- wiring ----

void TForm1::ConnectControlHandlers() {
    ConnectCorrectionControls();
    ConnectSwitches();
    ConnectLambdaControls();
    ConnectTableParamMirrors();
    ConnectChartButtons();
    ConnectPanelsAndPages();
}

// A handler that works on the tables or the log runs once they exist; its exceptions are shown.
#define GUARDED(call)                                         \
    [this] {                                                  \
        if (ModelsReady(*this)) RunGuarded([this] { call; }); \
    }

void TForm1::ConnectCorrectionControls() {
    connect(UpDownCorrection, &QSpinBox::valueChanged, this, GUARDED({
                UpDownCorrectionChanging();
                MaskEditCorrectionChange();
            }));
    connect(UpDown1, &QSpinBox::valueChanged, this, GUARDED(UpDown1Changing()));
    connect(TrackBarMafNach, &QSlider::valueChanged, this,
            GUARDED(TrackBarMafNachChange(TrackBarMafNach)));
    connect(TrackBarMafKon, &QSlider::valueChanged, this,
            GUARDED(TrackBarMafNachChange(TrackBarMafKon)));
    connect(SpeedButtonAplToTable, &QToolButton::clicked, this,
            GUARDED(SpeedButtonAplToTableClick()));
    connect(SpeedButtonApplyCorrToIat, &QToolButton::clicked, this,
            GUARDED(SpeedButtonApplyCorrToIatClick()));
    connect(SpeedButtonApplyCorrToECT, &QToolButton::clicked, this,
            GUARDED(SpeedButtonApplyCorrToECTClick()));
    connect(SpeedButtonClrCorrWindow, &QToolButton::clicked, this,
            GUARDED(SpeedButtonClrCorrWindowClick()));
    connect(ButtonClrAllLearned, &QPushButton::clicked, this, GUARDED(ButtonClrAllLearnedClick()));
}

void TForm1::ConnectSwitches() {
    connect(SpeedButtonAutocorr, &QToolButton::clicked, this, GUARDED(SpeedButtonAutocorrClick()));
    connect(SpeedButtonExtrapolate, &QToolButton::clicked, this,
            GUARDED(SpeedButtonExtrapolateClick()));
    // A radio button's handler runs when it becomes checked, by a click or by the program.
    for (QRadioButton* radio : {RadioButtonIntEndsOn, RadioButtonIntEndsOff}) {
        connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked && ModelsReady(*this)) RunGuarded([this] { RadioButtonIntEndsOnClick(); });
        });
    }
    connect(SpeedButtonSetBeginOfTableAsLearned, &QToolButton::clicked, this,
            GUARDED(SpeedButtonSetBeginOfTableAsLearnedClick()));
    connect(SpeedButtonManualBorders, &QToolButton::clicked, this,
            GUARDED(SpeedButtonManualBordersClick()));
    connect(SpeedButtonToyota, &QToolButton::clicked, this, GUARDED(SpeedButtonToyotaClick()));
    connect(SpeedButtonReconnect, &QToolButton::clicked, this,
            GUARDED(SpeedButtonReconnectClick()));
    connect(ActionTableOneToOne, &QAction::triggered, this, GUARDED(ActionTableOneToOneExecute()));
}

void TForm1::ConnectLambdaControls() {
    connect(TrackBarB, &QSlider::valueChanged, this, GUARDED(TrackBarBChange()));
    connect(TrackBarT, &QSlider::valueChanged, this, GUARDED(TrackBarTChange()));
    connect(ComboBoxO2, &QComboBox::currentIndexChanged, this, GUARDED(ComboBoxO2Change()));
    connect(TrackBarRefO2, &QSlider::valueChanged, this, GUARDED(TrackBarRefO2Change()));
    connect(TrackBarLogO2Target, &QSlider::valueChanged, this,
            GUARDED(TrackBarLogO2TargetChange()));
    connect(LogLimitTrackBar, &QSlider::valueChanged, this, GUARDED(LogLimitTrackBarChange()));
    // The lock only enables its bar: it works from the window's first step on.
    connect(LockLogLimitSpeedButton, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { LockLogLimitSpeedButtonClick(); }); });
    connect(SpeedButtonLogMagicLearn, &QToolButton::clicked, this,
            GUARDED(SpeedButtonLogMagicLearnClick()));
}

// The mirrors only move texts and bars, so they work before the table exists: the table's
// first showing of its parameters sets the bars.
void TForm1::ConnectTableParamMirrors() {
    const auto mirrors = ParamMirrors(*this);
    for (int n = 0; n < kParamMirrors; ++n) {
        connect(mirrors[n].Bar, &QSlider::valueChanged, this,
                [this, n] { RunGuarded([this, n] { TableParamBarChange(n); }); });
        connect(mirrors[n].Edit, &QLineEdit::textChanged, this,
                [this, n] { RunGuarded([this, n] { TableParamEditChange(n); }); });
    }
}

void TForm1::ConnectChartButtons() {
    for (QToolButton* undo : {SpeedButtonUndo1, SpeedButtonUndo2, SpeedButtonUndo3})
        connect(undo, &QToolButton::clicked, this, GUARDED(SpeedButtonUndo1Click()));
    for (QToolButton* redo : {SpeedButtonRedo1, SpeedButtonRedo2, SpeedButtonRedo3})
        connect(redo, &QToolButton::clicked, this, GUARDED(SpeedButtonRedo1Click()));
    connect(SpeedButtonZoomMove, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonZoomMoveClick(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButton1Click(); }); });
}

void TForm1::ConnectPanelsAndPages() {
    HookCorrPanel(*this);
    HookMafBordersPanel(*this);
    // Entering the correction edit (or its up-down) selects F1.
    for (QWidget* w :
         {static_cast<QWidget*>(MaskEditCorrection), static_cast<QWidget*>(UpDownCorrection)}) {
        new WidgetEventHook(w, [this](QEvent* e) {
            if (e->type() == QEvent::FocusIn) MaskEditCorrectionEnter();
        });
    }
    new WidgetEventHook(TabSheetTableGraph, [this](QEvent* e) {
        if (e->type() == QEvent::Show && ModelsReady(*this))
            RunGuarded([this] { TabSheetTableGraphShow(); });
    });
    new WidgetEventHook(LogTabSheet, [this](QEvent* e) {
        if (e->type() == QEvent::Show && ModelsReady(*this))
            RunGuarded([this] { LogTabSheetShow(); });
    });
    // Only a tab the user picks, not a page the program shows, changes the page here.
    connect(MainPageControl, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index != MainPageControl->currentIndex() &&
            MainPageControl->isTabEnabled(index)) {
            RunGuarded([this] { MainPageControlChange(); });
        }
    });
}

#undef GUARDED

// ---- correction value ----

void TForm1::UpDownCorrectionChanging() {
    if (SelectedDashParam == 1) return;
    ClearDashboardKeyMarks();
    MarkKeyLabel(LabelDashF1);
    SelectedDashParam = 1;
}

void TForm1::MaskEditCorrectionEnter() {
    UpDownCorrectionChanging();
}

// A live command that cannot be written leaves the value and the window stored; the next
// exchange with the converter reports the port.
void TForm1::MaskEditCorrectionChange() {
    const int value = UpDownCorrection->value();
    try {
        CorrPanel->setText(QString::number(value));
        MainLog->SetCurrentCorrection(value);
        MainTable->SetCorrection(value, TrackBarMafNach->value(), TrackBarMafKon->value(), 1);
    } catch (...) {
        // The dashboard still shows the stored value and window.
        MainTable->RedrawDashboard();
    }
}

void TForm1::UpDown1Changing() {
    // The spread set now is the one autocorrection uses from now on.
    ChangeLiveSettings([this](LiveSettings& s) { s.MafDelta = UpDown1->value(); });
    if (SelectedDashParam == 10) return;
    ClearDashboardKeyMarks();
    MarkKeyLabel(LabelDashF10);
    SelectedDashParam = 10;
    MainPageControl->setFocus();
}

// ---- correction window ----

void TForm1::TrackBarMafNachChange(QObject* sender) {
    if (sender == TrackBarMafNach) {
        if (TrackBarMafKon->value() < TrackBarMafNach->value())
            TrackBarMafKon->setValue(TrackBarMafNach->value());
        LabelMafNach->setText(QString::number(TrackBarMafNach->value()));
    } else {
        if (TrackBarMafKon->value() < TrackBarMafNach->value())
            TrackBarMafNach->setValue(TrackBarMafKon->value());
        LabelMafKon->setText(QString::number(TrackBarMafKon->value()));
    }
    const int begin = TrackBarMafNach->value();
    const int end = TrackBarMafKon->value();
    LabelPulsations->setText(QString::number(end - begin));
    MainTable->SetCorrection(UpDownCorrection->value(), begin, end, 2);
}

void TForm1::MafBordersSliderPanelMouseDown(int x, int y) {
    MafPanelDownX = x;
    MafPanelDownY = y;
    MafPanelDownBegin = TrackBarMafNach->value();
}

void TForm1::MafBordersSliderPanelMouseMove(int x, int y, bool leftHeld) {
    (void)y;
    if (!leftHeld) return;
    TrackBarMafNach->setValue((x - MafPanelDownX) / kMafPanelPixelsPerCode + MafPanelDownBegin);
    TrackBarMafKon->setValue(TrackBarMafNach->value());
}

// A double click left of the middle jumps to the learned point below, right of it to the one
// above.
void TForm1::MafBordersSliderPanelDblClick() {
    const int half = MafBordersSliderPanel->width() / 2;
    const int up = MafPanelDownX < half ? 0 : 1;
    TrackBarMafNach->setValue(MainTable->FindLearnedPoint(TrackBarMafNach->value(), up, 0));
    TrackBarMafKon->setValue(TrackBarMafNach->value());
}

// ---- correction panel ----

void TForm1::CorrPanelMouseDown(int x, int y) {
    CorrDownX = x;
    CorrDownY = y;
    CorrDownValue = UpDownCorrection->value();
}

void TForm1::CorrPanelMouseMove(int x, int y, bool leftHeld) {
    if (!leftHeld) return;
    const bool inside = x > 0 && x < CorrPanel->width() && y > 0 && y < CorrPanel->height();
    UpDownCorrection->setValue(inside ? (CorrDownY - y) / kCorrPanelPixelsPerStep + CorrDownValue
                                      : 0);
}

void TForm1::CorrPanelMouseUp(int x, int y) {
    const bool inside = x > 0 && x < CorrPanel->width() && y > 0 && y < CorrPanel->height();
    if (inside && SpeedButtonAplToTable->isChecked()) RunClick(SpeedButtonAplToTable);
    if (SpeedButtonApplyCorrToECT->isChecked()) RunClick(SpeedButtonApplyCorrToECT);
    if (SpeedButtonApplyCorrToIat->isChecked()) RunClick(SpeedButtonApplyCorrToIat);
}

void TForm1::CorrPanelDblClick() {}

// ---- apply buttons ----

void TForm1::SpeedButtonAplToTableClick() {
    if (!SpeedButtonAplToTable->isChecked()) return;
    SpeedButtonAutocorr->setEnabled(true);
    // Applied or not, and whatever fails on the way, the next click applies again.
    struct AllowAgain {
        bool& allowed;
        ~AllowAgain() { allowed = true; }
    } allowAgain{CorrectionsAllowed};
    if (!CorrectionsAllowed) return;
    MainTable->ApplyWindowCorrection(UpDownCorrection->value(), TrackBarMafNach->value(),
                                     TrackBarMafKon->value(), !MainLog->NotLogging);
    UpDownCorrection->setValue(0);
    MainLog->SetCurrentCorrection(0);
    MainTable->CommitEdit();
}

void TForm1::SpeedButtonApplyCorrToIatClick() {
    ApplyCorrectionToCell(0);
}

void TForm1::SpeedButtonApplyCorrToECTClick() {
    ApplyCorrectionToCell(1);
}

// IAT (0) or ECT (1): autocorrection stops and the table's window is held back until the
// table button is chosen again; while logging, the correction goes into the live cell.
void TForm1::ApplyCorrectionToCell(int which) {
    if (SpeedButtonAutocorr->isChecked()) SetDownAndClick(SpeedButtonAutocorr, false);
    CorrectionsAllowed = false;
    SpeedButtonAutocorr->setEnabled(false);
    if (ActionStart->isEnabled()) return;
    MainTable->ApplyCorrectionToIatEct(UpDownCorrection->value(), which);
    UpDownCorrection->setValue(0);
    MainLog->SetCurrentCorrection(0);
    MainTable->UploadToRam();
}

// ---- switches ----

void TForm1::SpeedButtonAutocorrClick() {
    const bool down = SpeedButtonAutocorr->isChecked();
    if (down)
        MaxMafSeen = 0;
    else
        UpDownCorrection->setValue(0);
    ChangeLiveSettings([down](LiveSettings& s) { s.AutocorrOn = down ? 1 : 0; });
}

void TForm1::SpeedButtonExtrapolateClick() {
    (SpeedButtonExtrapolate->isChecked() ? RadioButtonIntEndsOn : RadioButtonIntEndsOff)
        ->setChecked(true);
    MainPageControl->setFocus();
}

void TForm1::RadioButtonIntEndsOnClick() {
    const int on = RadioButtonIntEndsOn->isChecked() ? 1 : 0;
    MainTable->SetInterpolateEnds(on);
    CompareTable->SetInterpolateEnds(on);
}

// F7: the table from 0 to the window's begin becomes one learned level, raised by the
// correction; the window's end is kept.
void TForm1::SpeedButtonSetBeginOfTableAsLearnedClick() {
    const int savedEnd = TrackBarMafKon->value();
    const int begin = TrackBarMafNach->value();
    TrackBarMafKon->setValue(begin);
    MainTable->LearnStart(begin, UpDownCorrection->value());
    UpDownCorrection->setValue(0);
    MainTable->UploadToRam();
    TrackBarMafKon->setValue(savedEnd);
}

void TForm1::SpeedButtonManualBordersClick() {
    UpDownCorrection->setValue(0);
    if (SpeedButtonAutocorr->isChecked()) SetDownAndClick(SpeedButtonAutocorr, false);
}

void TForm1::SpeedButtonToyotaClick() {
    const int toyota = SpeedButtonToyota->isChecked() ? 1 : 0;
    MainTable->SetToyota(toyota);
    CompareTable->SetToyota(toyota);
    ChangeLiveSettings([toyota](LiveSettings& s) { s.Toyota = static_cast<uint8_t>(toyota); });
}

// ---- learned points ----

void TForm1::SpeedButtonClrCorrWindowClick() {
    const int begin = TrackBarMafNach->value();
    const int from =
        (0 < begin && begin < MainTable->LearnedBegin) ? MainTable->LearnedBegin : begin;
    MainTable->ClearLearned(from, TrackBarMafKon->value());
    if (!SpeedButtonManualBorders->isChecked()) return;
    TrackBarMafNach->setValue(MainTable->FindLearnedPoint(TrackBarMafNach->value(), 1, 0));
    UpDownCorrection->setValue(0);
    SpeedButtonAplToTableClick();
}

void TForm1::ButtonClrAllLearnedClick() {
    MainTable->ClearLearned(MainTable->LearnedBegin + 1, TrackBarMafKon->maximum());
}

// ---- live settings ----

// A control changes one live setting, also while a run goes: the log takes its settings with
// that one changed.
void TForm1::ChangeLiveSettings(const std::function<void(LiveSettings&)>& change) {
    LiveSettings settings = MainLog->GetLiveSettings();
    change(settings);
    MainLog->SetLiveSettings(settings);
}

// ---- interval bars ----

void TForm1::TrackBarBChange() {
    if (SpeedButtonManualBorders->isChecked()) SavedTrackBarB = TrackBarB->value();
    const int v = TrackBarValue(TrackBarB);
    LabelBK->setText(SecondsText(v));
    ChangeLiveSettings([v](LiveSettings& s) { s.SetFastInterval(v); });
}

void TForm1::TrackBarTChange() {
    if (SpeedButtonManualBorders->isChecked()) SavedTrackBarT = TrackBarT->value();
    const int v = TrackBarValue(TrackBarT);
    LabelTK->setText(SecondsText(v));
    ChangeLiveSettings([v](LiveSettings& s) { s.SetFineInterval(v); });
}

// ---- lambda sensor, O2 reference and target ----

LambdaSensor TForm1::SelectedLambdaSensor() const {
    return LambdaSensorAt(ComboBoxO2->currentIndex());
}

// The type's range and default reference on both O2 bars, then both handlers once.
void TForm1::ComboBoxO2Change() {
    const LambdaTraits& traits = TraitsOf(SelectedLambdaSensor());
    {
        QSignalBlocker quietReference(TrackBarRefO2);
        QSignalBlocker quietTarget(TrackBarLogO2Target);
        TrackBarRefO2->setMaximum(traits.BarMaximum);
        TrackBarRefO2->setValue(traits.BarMaximum - traits.DefaultReference);
        TrackBarLogO2Target->setMaximum(traits.BarMaximum);
        TrackBarLogO2Target->setValue(TrackBarRefO2->value());
    }
    TrackBarRefO2Change();
    TrackBarLogO2TargetChange();
}

void TForm1::TrackBarRefO2Change() {
    const LambdaUnit unit = TraitsOf(SelectedLambdaSensor()).BarUnit;
    const int v = TrackBarValue(TrackBarRefO2);
    const int reference = TrackBarRefO2->value();
    LabelRefO2->setText(O2ValueText(v, unit, true));
    LabelLogO2RefFromDash->setText(O2ValueText(v, unit, false));
    // Volt bars keep the target's position at or above the reference's, AFR bars at or below.
    if (unit == LambdaUnit::RawCode ? reference < TrackBarLogO2Target->value()
                                    : reference > TrackBarLogO2Target->value())
        TrackBarLogO2Target->setValue(reference);
    if (const std::optional<QString> percent = O2PercentText(v, unit))
        LabelRefO2FromDashInPercent->setText(*percent);
    MainLog->SetO2Reference(v);
}

void TForm1::TrackBarLogO2TargetChange() {
    const LambdaTraits& traits = TraitsOf(SelectedLambdaSensor());
    const int reference = TrackBarRefO2->value();
    const int target = TrackBarLogO2Target->value();
    const bool beyond = traits.RichReadsHigh ? reference < target : target < reference;
    if (beyond) {
        TrackBarLogO2Target->setValue(reference);
        // The moved bar has run this handler with its new position already.
        if (TrackBarLogO2Target->value() != target) return;
    }
    const int w = TrackBarValue(TrackBarLogO2Target);
    LabelRefO2Log->setText(O2ValueText(w, traits.BarUnit, false));
    if (const std::optional<QString> percent = O2PercentText(w, traits.BarUnit))
        LabelLogMixtuePercent->setText(*percent);
    MainLog->SetO2Target(w);
}

// ---- log page ----

void TForm1::LogLimitTrackBarChange() {
    const bool acts = !LockLogLimitSpeedButton->isChecked() ||
                      (SpeedButtonAutocorr->isChecked() && !SpeedButtonManualBorders->isChecked());
    if (!acts) return;
    const int m = TrackBarValue(LogLimitTrackBar);
    MainLog->SetMafLimit(m);
    MainTable->SetMaxMaf(m);
    Label30->setText(QString::number(m));
}

void TForm1::LockLogLimitSpeedButtonClick() {
    LogLimitTrackBar->setEnabled(!LockLogLimitSpeedButton->isChecked());
}

void TForm1::SpeedButtonLogMagicLearnClick() {
    MainLog->LearnFromO2(SelectedLambdaSensor(), SpeedButtonToyota->isChecked(),
                         ModifierState::Instance().Held());
}

// ---- table-page parameters ----

void TForm1::TableParamBarChange(int n) {
    const ParamMirror m = ParamMirrors(*this)[n];
    const int position = m.Bar->value();
    m.Label->setText(m.Text(position));
    // A value the bar cannot show (one read from the converter, say) stays in the edit.
    if (!paramEditDriving_) m.Edit->setText(QString::number(position));
}

void TForm1::TableParamEditChange(int n) {
    const ParamMirror m = ParamMirrors(*this)[n];
    const std::optional<int> value = DecimalTextValue(m.Edit->text());
    if (!value) throw std::runtime_error(NotAnIntegerMessage(m.Edit->text()).toStdString());
    struct Driving {
        bool& flag;
        ~Driving() { flag = false; }
    } driving{paramEditDriving_};
    paramEditDriving_ = true;
    m.Bar->setValue(*value);
}

// ---- undo, redo, zoom mode ----

void TForm1::SpeedButtonUndo1Click() {
    UndoRedoMainTable(*this, 0);
}

void TForm1::SpeedButtonRedo1Click() {
    UndoRedoMainTable(*this, 1);
}

void TForm1::SpeedButtonZoomMoveClick() {
    bool right = ChartLog->ZoomOnRightButton();
    SwapZoomButton(SpeedButtonZoomMove, right);
    ChartLog->SetZoomOnRightButton(right);
}

void TForm1::SpeedButton1Click() {
    bool right = ChartTableGraph->ZoomOnRightButton();
    SwapZoomButton(SpeedButton1, right);
    ChartTableGraph->SetZoomOnRightButton(right);
}

// ---- pages ----

// Every on-screen modifier goes up with its click, and the modifiers they held are let go.
void TForm1::MainPageControlChange() {
    for (QToolButton* b : {ShiftSpeedButton, AltSpeedButton, CtrlSpeedButton, SpeedButtonShiftLog,
                           SpeedButtonAltLog}) {
        SetDownAndClick(b, false);
    }
    ModifierState::Instance().ClearSticky();
}

void TForm1::TabSheetTableGraphShow() {
    MainTable->Redraw();
}

void TForm1::LogTabSheetShow() {
    MainLog->RefreshChart();
}

// ---- reconnect ----

// A run reading the port ends before the port closes under it; closing a port that is already
// gone is no failure. The port choice then reopens it and reads the converter.
// A run's stop that fails on a lost line is not told here: the port choice that follows tells
// what befell the port.
void TForm1::SpeedButtonReconnectClick() {
    try {
        if (!MainLog->NotLogging) ActionStopExecute();
    } catch (...) {
    }
    Link->ClosePort();
    ComComboBox1Change();
}

// ---- 1:1 table ----

void TForm1::ActionTableOneToOneExecute() {
    MainTable->MakeOneToOne();
}
