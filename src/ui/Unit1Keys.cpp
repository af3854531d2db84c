// Keyboard commands of the main window: the window sees every key before its controls, so the
// whole program can be driven from the keyboard; function-key selection with its label marks;
// track bars that hand their focus on; the on-screen modifier buttons.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <chrono>
#include <exception>
#include <thread>

#include "common/Messages.h"
#include "common/Modifiers.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/Unit1.h"

namespace {

// Key codes of the command table (the platform-neutral virtual-key numbers).
enum KeyCode : int {
    kKeyEnter = 13,
    kKeyEsc = 27,
    kKeySpace = 32,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyDelete = 46,
    kKey0 = 48,
    kKey1 = 49,
    kKey5 = 53,
    kKey8 = 56,
    kKey9 = 57,
    kKeyA = 65,
    kKeyE = 69,
    kKeyI = 73,
    kKeyL = 76,
    kKeyO = 79,
    kKeyP = 80,
    kKeyR = 82,
    kKeyS = 83,
    kKeyT = 84,
    kKeyZ = 90,
    kKeyF1 = 112,
    kKeyF12 = 123,
};

constexpr int kResetPauseMs = 200;
constexpr char kResetCommand = 'k';

const char* const kResetPortBusyText =
    "The link is still busy reading; the converter was not reset. Please try again.\n\n"
    "Порт всё ещё занят чтением; конвертер не сброшен. Попробуйте ещё раз.";

// Letters of the Russian layout on the keys of the command letters, so the commands work in
// either keyboard layout.
struct LayoutLetter {
    char32_t cyrillic;
    int key;
};
constexpr LayoutLetter kRussianLayout[] = {
    {U'Ф', kKeyA}, {U'У', kKeyE}, {U'Ш', kKeyI}, {U'Д', kKeyL}, {U'Щ', kKeyO},
    {U'З', kKeyP}, {U'К', kKeyR}, {U'Ы', kKeyS}, {U'Е', kKeyT}, {U'Я', kKeyZ},
};

int LayoutKeyCode(int qtKey) {
    const char32_t upper = QChar::toUpper(static_cast<char32_t>(qtKey));
    for (const LayoutLetter& l : kRussianLayout)
        if (l.cyrillic == upper) return l.key;
    return 0;
}

// The command-table code of a key event; 0 for keys that are no command.
int KeyCodeOf(const QKeyEvent& e) {
    const int k = e.key();
    // The keypad's digits are keys of their own, not the digit row's: they command nothing. Its
    // Enter, and its arrows and Delete with Num Lock off, are the main keys and stay commands.
    if (e.modifiers().testFlag(Qt::KeypadModifier) && k >= Qt::Key_0 && k <= Qt::Key_9) return 0;
    switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kKeyEnter;
        case Qt::Key_Escape:
            return kKeyEsc;
        case Qt::Key_Space:
            return kKeySpace;
        case Qt::Key_Left:
            return kKeyLeft;
        case Qt::Key_Up:
            return kKeyUp;
        case Qt::Key_Right:
            return kKeyRight;
        case Qt::Key_Down:
            return kKeyDown;
        case Qt::Key_Delete:
            return kKeyDelete;
        default:
            break;
    }
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return kKey0 + (k - Qt::Key_0);
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return kKeyA + (k - Qt::Key_A);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return kKeyF1 + (k - Qt::Key_F1);
    if (const int letter = LayoutKeyCode(k)) return letter;
    // With Shift held the digit row reports its symbols ("!", "№", ...), which differ by layout;
    // the key's position does not: X keycodes 10..18 are 1..9 and 19 is 0.
    const quint32 position = e.nativeScanCode();
    if (position >= 10 && position <= 18) return kKey0 + static_cast<int>(position - 9);
    if (position == 19) return kKey0;
    return 0;
}

bool IsFunctionKey(int key) {
    return key >= kKeyF1 && key <= kKeyF12;
}

// Keys whose held-down repeats repeat the command; the others act once per press.
bool Repeats(int key) {
    switch (key) {
        case kKeyLeft:
        case kKeyRight:
        case kKeyUp:
        case kKeyDown:
        case kKeyZ:
        case kKeySpace:
        case kKeyDelete:
        case kKeyEsc:
            return true;
        default:
            return IsFunctionKey(key) && (key <= kKeyF1 + 4 || key >= kKeyF1 + 9);
    }
}

bool Writable(const QLineEdit* edit) {
    return edit && !edit->isReadOnly();
}

// A control the user types text into.
bool IsTextEntry(const QWidget* w) {
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return Writable(edit);
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable() && Writable(combo->lineEdit());
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return !spin->isReadOnly() && Writable(spin->findChild<QLineEdit*>());
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
    return false;
}

// Keys that edit text: inside a text field they belong to the field, not to the commands.
bool IsTextEditingKey(int key, Qt::KeyboardModifiers shift) {
    if (shift & Qt::ControlModifier) return false;
    switch (key) {
        case kKeyEnter:
        case kKeySpace:
        case kKeyLeft:
        case kKeyRight:
        case kKeyDelete:
            return true;
        default:
            return (key >= kKey0 && key <= kKey9) || (key >= kKeyA && key <= kKeyA + 25);
    }
}

// The text field's own shortcuts (select all, clipboard, undo and redo, word moves and
// deletions): inside a text field they edit the text, never run a command. Ctrl+Z with or
// without Shift is the field's undo and redo in every keyboard scheme.
bool IsEditingShortcut(const QKeyEvent& e, int key) {
    if (key == kKeyZ && e.modifiers().testFlag(Qt::ControlModifier)) return true;
    static constexpr QKeySequence::StandardKey kEditing[] = {
        QKeySequence::SelectAll,
        QKeySequence::Deselect,
        QKeySequence::Copy,
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
    };
    for (QKeySequence::StandardKey standard : kEditing)
        if (e.matches(standard)) return true;
    return false;
}

// The key event's Shift and Ctrl with the on-screen ones held down.
Qt::KeyboardModifiers EffectiveModifiers(const QKeyEvent& e) {
    Qt::KeyboardModifiers m = e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const ModifierState& sticky = ModifierState::Instance();
    if (sticky.Sticky(Modifier::Shift)) m |= Qt::ShiftModifier;
    if (sticky.Sticky(Modifier::Ctrl)) m |= Qt::ControlModifier;
    return m;
}

void MarkBoldItalic(QLabel* label) {
    if (!label) return;
    QFont font = label->font();
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(false);
    font.setStrikeOut(false);
    label->setFont(font);
}

void Step(QSlider* bar, int delta) {
    bar->setValue(bar->value() + delta);
}

// A toggle button switched by its key: it changes state, then its click runs, also while the
// button is disabled for the mouse.
void ToggleAndClick(QAbstractButton* button) {
    SetDownAndClick(button, !button->isChecked());
}

}  // namespace

// The window's key preview: sees the keys of the window's focused control before the control,
// the focus entering the bars that hand it on, and the window's close.
class TForm1::KeyPreview : public QObject {
public:
    explicit KeyPreview(TForm1* form) : QObject(form), form_(form) {}
    // The on-screen modifiers end with the window.
    ~KeyPreview() override { ModifierState::Instance().ClearSticky(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                return form_->PreviewKey(watched, static_cast<QKeyEvent*>(event));
            case QEvent::FocusIn:
                form_->PreviewFocusIn(watched);
                return false;
            case QEvent::Close:
                if (watched == form_) form_->ReleaseModifierButtons();
                return false;
            default:
                return false;
        }
    }

private:
    TForm1* form_;
};

// ---- wiring ----

void TForm1::ConnectKeyHandlers() {
    keyPreview_ = new KeyPreview(this);
    qApp->installEventFilter(keyPreview_);
    for (QToolButton* b : ModifierButtons()) {
        connect(b, &QAbstractButton::clicked, this, [this, b] { ShiftSpeedButtonClick(b); });
    }
}

std::array<QToolButton*, 5> TForm1::ModifierButtons() const {
    return {ShiftSpeedButton, AltSpeedButton, CtrlSpeedButton, SpeedButtonShiftLog,
            SpeedButtonAltLog};
}

// ---- key preview ----

// Keys go to the command table only when they are on their way to this window's focused
// control (or to the window itself when no control has the focus), once per key.
bool TForm1::KeyReachesWindow(QObject* watched) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this || closed_) return false;
    if (!MainTable || !MainLog || !Link || !Bus || !TableParamBars[0]) return false;
    QWidget* focus = focusWidget();
    return w == (focus ? focus : this);
}

bool TForm1::PreviewKey(QObject* watched, QKeyEvent* event) {
    if (!KeyReachesWindow(watched)) return false;
    int key = KeyCodeOf(*event);
    if (key == 0) return false;
    const Qt::KeyboardModifiers shift = EffectiveModifiers(*event);
    if (IsTextEntry(focusWidget()) &&
        (IsTextEditingKey(key, shift) || IsEditingShortcut(*event, key)))
        return false;
    // A command runs to its end before the next key: keys arriving meanwhile are dropped, but
    // a marker let go is let go.
    if (keyBusy_) {
        if (key == kKeySpace && event->type() == QEvent::KeyRelease) MainLog->SetMarkerDown(false);
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        if (!event->isAutoRepeat()) RunKeyCommand([&] { FormKeyUp(key, shift); });
        return false;
    }
    if (event->isAutoRepeat() && !Repeats(key)) return true;
    const bool completed = RunKeyCommand([&] { FormKeyDown(key, shift); });
    return !completed || key == kKeyConsumed;
}

// Runs a key command at the edge of the event loop; a failure is shown with its own message
// and the key goes no further. Returns whether the command completed.
bool TForm1::RunKeyCommand(const std::function<void()>& command) {
    const bool wasBusy = keyBusy_;
    keyBusy_ = true;
    const bool completed = RunGuarded(command);
    keyBusy_ = wasBusy;
    return completed;
}

void TForm1::PreviewFocusIn(QObject* watched) {
    if (closed_ || !MainTable) return;
    for (QSlider* bar : {TrackBarMafSm, TrackBarTpsSm, TrackBarRpmSm, TrackBarMafTime,
                         TrackBarMafPorog, TrackBarEnrichment, TrackBarEnleanment, TrackBarMafNach,
                         TrackBarMafKon, TrackBarB, TrackBarT, TrackBarRefO2}) {
        if (watched == bar) {
            RunKeyCommand([&] { TrackBarMafSmEnter(bar); });
            return;
        }
    }
    if (watched == MaskEditDelta || watched == UpDown1) MaskEditDeltaEnter();
}

int TForm1::CurrentPage() const {
    return MainPageControl->currentIndex();
}

// A page shown by a key is no tab choice: the on-screen modifiers stay as they are.
void TForm1::ShowPageByKey(int index) {
    MainPageControl->setCurrentIndex(index);
}

// ---- key down ----

void TForm1::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    bool consumed = KeyDownCommand(key, shift);
    // Any function key on the dashboard leaves the focus on the page control.
    if (IsFunctionKey(key) && CurrentPage() == kDashboardPage) {
        MainPageControl->setFocus();
        consumed = true;
    }
    if (consumed) key = kKeyConsumed;
}

// One command of the key table; returns whether the key is consumed.
bool TForm1::KeyDownCommand(int key, Qt::KeyboardModifiers shift) {
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    switch (key) {
        case kKeyEnter:
            EnterKey();
            return true;
        case kKeyEsc:
            EscKey();
            return false;
        case kKeySpace:
            MainLog->SetMarkerDown(true);
            return true;
        case kKeyLeft:
        case kKeyRight:
            LeftRightKey(key == kKeyRight, shift);
            return true;
        case kKeyUp:
        case kKeyDown:
            UpDownKey(key == kKeyUp ? 1 : -1, shift);
            return true;
        case kKeyDelete:
            DeleteKey();
            return true;
        case kKey8:
            ActionTableOneToOne->trigger();
            return true;
        case kKeyA:
            ToggleAndClick(SpeedButtonAutocorr);
            return true;
        case kKeyE:
        case kKeyI:
            return ApplyToIatEctKey(key == kKeyE ? 1 : 0);
        case kKeyL:
            if (CurrentPage() == kLogPage) ToggleAndClick(LockLogLimitSpeedButton);
            return false;
        case kKeyO:
            RunClick(SpeedButtonClrCorrWindow);
            return true;
        case kKeyP:
            RunClick(ButtonClrAllLearned);
            return true;
        case kKeyR:
            ResetConverter();
            return false;
        case kKeyS:
            if (ctrl)
                ActionSaveALL->trigger();
            else
                StartStopKey();
            return true;
        case kKeyT:
            MainLog->CopyConverterToTable(ModifierState::Instance().Held());
            return false;
        case kKeyZ:
            UndoRedoKey(shift);
            return true;
        default:
            break;
    }
    if (key >= kKey1 && key <= kKey5) {
        ShowPageByKey(key - kKey1);
        return true;
    }
    if (IsFunctionKey(key)) return FunctionKey(key - kKeyF1 + 1);
    return false;
}

// Enter: each page's step in turn, the page read anew, so a reconnect that shows the dashboard
// goes on with the dashboard's step.
void TForm1::EnterKey() {
    if (CurrentPage() == kConnectionPage && SpeedButtonReconnect->isEnabled())
        RunClick(SpeedButtonReconnect);
    if (CurrentPage() == kTablePage) MainTable->UploadToRam();
    if (CurrentPage() == kDashboardPage) {
        if (SpeedButtonManualBorders->isChecked() && ActionStop->isEnabled()) {
            LearnLivePoint();
            return;
        }
        RunClick(SpeedButtonAplToTable);
    }
    if (CurrentPage() == kLogPage) RunClick(SpeedButtonLogMagicLearn);
}

// The live airflow code becomes a learned point and the one-point correction window.
void TForm1::LearnLivePoint() {
    const int maf = LastMaf;
    MainTable->MarkLearned(maf);
    MainTable->Redraw();
    TrackBarMafNach->setValue(maf);
    TrackBarMafKon->setValue(TrackBarMafNach->value());
    MainTable->UploadToRam();
}

void TForm1::EscKey() {
    MainPageControl->setFocus();
    if (SelectedDashParam >= 10 && SelectedDashParam <= 12) {
        SelectedDashParam = 1;
        MarkDashboardKey(1);
    }
}

void TForm1::DeleteKey() {
    MainTable->ForgetLearnedPoint(TrackBarMafNach->value());
}

// E and I: the live correction goes into the coolant or intake-air cell, while logging only.
bool TForm1::ApplyToIatEctKey(int which) {
    if (ActionStart->isEnabled()) return false;
    MainTable->ApplyKeyCorrectionToIatEct(UpDownCorrection->value(), which);
    UpDownCorrection->setValue(0);
    MainLog->SetCurrentCorrection(0);
    MainTable->UploadToRam();
    return true;
}

void TForm1::StartStopKey() {
    if (ActionStart->isEnabled()) {
        ActionStart->trigger();
        ShowPageByKey(kDashboardPage);
    } else {
        ActionStop->trigger();
        ShowPageByKey(kLogPage);
    }
}

void TForm1::UndoRedoKey(Qt::KeyboardModifiers shift) {
    if (!shift.testFlag(Qt::ControlModifier)) return;
    RunClick(shift.testFlag(Qt::ShiftModifier) ? SpeedButtonRedo1 : SpeedButtonUndo1);
}

// ---- arrows ----

void TForm1::LeftRightKey(bool right, Qt::KeyboardModifiers shift) {
    if (CurrentPage() == kDashboardPage) DashboardLeftRight(right, shift);
    if (CurrentPage() == kTablePage && SelectedTableParam >= 1 && SelectedTableParam <= 7)
        Step(TableParamBars[SelectedTableParam - 1], right ? 1 : -1);
}

void TForm1::DashboardLeftRight(bool right, Qt::KeyboardModifiers shift) {
    if (!right) {
        QWidget* focus = focusWidget();
        if (focus && (focus == MaskEditCorrection || focus == UpDownCorrection ||
                      focus == MaskEditDelta || focus == UpDown1)) {
            return;
        }
    }
    const int d = right ? 1 : -1;
    const bool barSelected = SelectedDashParam == 11 || SelectedDashParam == 12;
    if (SelectedDashParam == 11) Step(TrackBarMafNach, d);
    if (SelectedDashParam == 12) Step(TrackBarMafKon, d);
    if (shift.testFlag(Qt::ControlModifier)) {
        TrackBarMafNach->setValue(MainTable->FindLearnedPoint(TrackBarMafNach->value(), right, 0));
        TrackBarMafKon->setValue(TrackBarMafNach->value());
    } else if (!barSelected) {
        // With F11 or F12 the bar has moved the lines through its change handler; moving them
        // again would leave them apart from the bars and the converter's window.
        MainTable->MoveWindowLines(right, shift.testFlag(Qt::ShiftModifier));
    }
}

void TForm1::UpDownKey(int d, Qt::KeyboardModifiers shift) {
    if (CurrentPage() == kDashboardPage) DashboardUpDown(d);
    if (CurrentPage() == kTablePage) {
        if (SelectedTableParam >= 2 && SelectedTableParam <= 7) {
            Step(TableParamBars[SelectedTableParam - 1], d);
        } else {
            MarkTableKey(1);
            Step(TrackBarMafSm, d);
        }
    }
    if (CurrentPage() == kLogPage) LogUpDown(d, shift);
}

void TForm1::DashboardUpDown(int d) {
    switch (SelectedDashParam) {
        case 1:
            DashboardCorrectionUpDown(d);
            break;
        case 2:
            Step(TrackBarRefO2, -d);
            break;
        case 4:
            Step(TrackBarB, -d);
            break;
        case 5:
            Step(TrackBarT, -d);
            break;
        case 10:
            UpDown1->setValue(UpDown1->value() + d);
            break;
        case 11:
        case 12:
            UpDownCorrection->setValue(UpDownCorrection->value() + d);
            break;
        default:
            break;
    }
}

// F1 on the dashboard: with F8 down or no logging the table is edited directly (uploaded on the
// key-up); otherwise the live correction value moves.
void TForm1::DashboardCorrectionUpDown(int d) {
    MarkDashboardKey(1);
    const bool notLogging = MainLog->NotLogging != 0;
    if (!SpeedButtonManualBorders->isChecked() && !notLogging) {
        UpDownCorrection->setValue(UpDownCorrection->value() + d);
        return;
    }
    MainTable->StepWindow(d, TrackBarMafNach->value(), TrackBarMafKon->value(), !notLogging);
}

// The log page's bars are vertical: Up moves the thumb up, to a lower position.
void TForm1::LogUpDown(int d, Qt::KeyboardModifiers shift) {
    const bool locked = LockLogLimitSpeedButton->isChecked();
    if (SelectedLogParam == 2) {
        if (!locked) Step(LogLimitTrackBar, -d);
        return;
    }
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    const bool withShift = shift.testFlag(Qt::ShiftModifier);
    if (ctrl && !withShift) {
        Step(TrackBarRefO2, -d);
    } else if (withShift && !ctrl) {
        if (!locked) Step(LogLimitTrackBar, -d);
    } else {
        Step(TrackBarLogO2Target, -d);
    }
}

// ---- function keys ----

// F1..F12 by number; returns whether the key is consumed.
bool TForm1::FunctionKey(int n) {
    if (CurrentPage() == kDashboardPage) return DashboardFunctionKey(n);
    if (CurrentPage() == kTablePage) {
        if (n <= 7) MarkTableKey(n);
        SelectedTableParam = n;
        return false;
    }
    if (CurrentPage() == kLogPage && n <= 2) {
        MarkLogKey(n);
        SelectedLogParam = n;
    }
    return false;
}

bool TForm1::DashboardFunctionKey(int n) {
    switch (n) {
        case 6:
            ToggleAndClick(SpeedButtonExtrapolate);
            break;
        case 7:
            RunClick(SpeedButtonSetBeginOfTableAsLearned);
            break;
        case 8:
            ToggleAndClick(SpeedButtonManualBorders);
            break;
        case 9:
            ToggleAndClick(SpeedButtonToyota);
            break;
        default:
            MarkDashboardKey(n);
            SelectedDashParam = n;
            break;
    }
    return true;
}

QLabel* TForm1::DashboardKeyLabel(int n) const {
    switch (n) {
        case 1:
            return LabelDashF1;
        case 2:
            return LabelDashF2;
        case 3:
            return LabelDashF3;
        case 4:
            return LabelDashF4;
        case 5:
            return LabelDashF5;
        case 10:
            return LabelDashF10;
        case 11:
            return LabelDashF11;
        case 12:
            return LabelDashF12;
        default:
            return nullptr;
    }
}

void TForm1::MarkDashboardKey(int n) {
    ClearDashboardKeyMarks();
    MarkBoldItalic(DashboardKeyLabel(n));
}

void TForm1::MarkTableKey(int n) {
    QLabel* const labels[] = {LabelTabF1, LabelTabF2, LabelTabF3, LabelTabF4,
                              LabelTabF5, LabelTabF6, LabelTabF7};
    ClearTableKeyMarks();
    if (n >= 1 && n <= 7) MarkBoldItalic(labels[n - 1]);
}

void TForm1::MarkLogKey(int n) {
    ClearLogKeyMarks();
    if (n == 1) MarkBoldItalic(LabelLogF1);
    if (n == 2) MarkBoldItalic(LabelLogF2);
}

// ---- reset ----

// R: logging stops, the link is let go by the telemetry thread, then "k" restarts the converter
// and its table is read anew with no learned points.
void TForm1::ResetConverter() {
    if (!ActionStart->isEnabled()) {
        ActionStopExecute();
        if (!MainLog->NotLogging) return;  // the stop did not end the run and said why
        if (!Link->WaitForPortFree()) {
            Messages().ShowMessage(QString::fromUtf8(kResetPortBusyText));
            return;
        }
    }
    Pause(kResetPauseMs);
    Link->Write(&kResetCommand, 1);
    Pause(kResetPauseMs);
    MainTable->ReadAfterReset(TrackBarMafNach->minimum(), TrackBarMafKon->maximum());
}

// ---- key up ----

void TForm1::FormKeyUp(int& key, Qt::KeyboardModifiers shift) {
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    switch (key) {
        case kKeySpace:
            MainLog->SetMarkerDown(false);
            break;
        case kKeyLeft:
        case kKeyRight:
            if (CurrentPage() == kDashboardPage && SelectedDashParam != 11 &&
                SelectedDashParam != 12 && !ctrl) {
                const int begin = MainTable->MafBeg;
                const int end = MainTable->MafEnd;
                TrackBarMafNach->setValue(begin);
                TrackBarMafKon->setValue(end);
            }
            break;
        case kKeyUp:
        case kKeyDown:
            if (CurrentPage() == kDashboardPage && SelectedDashParam == 1 &&
                (SpeedButtonManualBorders->isChecked() || MainLog->NotLogging)) {
                MainTable->CommitEdit();
            }
            break;
        case kKeyZ:
            if (ctrl) MainTable->UploadToRam();
            break;
        default:
            break;
    }
}

// ---- selection by focus ----

// A bar that receives the focus selects its function key and hands the focus to the page
// control, so it never keeps it; the window borders only hand the focus on.
void TForm1::TrackBarMafSmEnter(QObject* sender) {
    static const struct {
        const char* name;
        int key;
    } kBarKeys[] = {
        {"TrackBarMafSm", kKeyF1},          {"TrackBarTpsSm", kKeyF1 + 1},
        {"TrackBarRefO2", kKeyF1 + 1},      {"TrackBarRpmSm", kKeyF1 + 2},
        {"TrackBarMafTime", kKeyF1 + 3},    {"TrackBarB", kKeyF1 + 3},
        {"TrackBarMafPorog", kKeyF1 + 4},   {"TrackBarT", kKeyF1 + 4},
        {"TrackBarEnrichment", kKeyF1 + 5}, {"TrackBarEnleanment", kKeyF1 + 6},
    };
    int key = 0;
    const QString name = sender ? sender->objectName() : QString();
    for (const auto& entry : kBarKeys)
        if (name == QLatin1String(entry.name)) key = entry.key;
    MainPageControl->setFocus();
    if (key != 0) FormKeyDown(key, Qt::NoModifier);
}

void TForm1::MaskEditDeltaEnter() {
    if (SelectedDashParam != 10) {
        MarkDashboardKey(10);
        SelectedDashParam = 10;
    }
    MainPageControl->setFocus();
}

// ---- on-screen modifiers ----

// A modifier is held while any on-screen button for it is down.
void TForm1::ShiftSpeedButtonClick(QAbstractButton* sender) {
    if (!sender) return;
    const QString name = sender->objectName();
    ModifierState& state = ModifierState::Instance();
    if (name == "ShiftSpeedButton" || name == "SpeedButtonShiftLog") {
        state.SetSticky(Modifier::Shift,
                        ShiftSpeedButton->isChecked() || SpeedButtonShiftLog->isChecked());
    } else if (name == "AltSpeedButton" || name == "SpeedButtonAltLog") {
        state.SetSticky(Modifier::Alt,
                        AltSpeedButton->isChecked() || SpeedButtonAltLog->isChecked());
    } else if (name == "CtrlSpeedButton") {
        state.SetSticky(Modifier::Ctrl, CtrlSpeedButton->isChecked());
    }
}

// Every on-screen modifier button up, each running its click, so no modifier stays held.
void TForm1::ReleaseModifierButtons() {
    for (QToolButton* b : ModifierButtons()) SetDownAndClick(b, false);
    ModifierState::Instance().ClearSticky();
}
