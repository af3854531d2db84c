// Keyboard commands of the main window: keys sent to the focused control reach the command table
// first; function-key selection and its label marks; bars that hand their focus on; on-screen
// modifiers; the converter reset against the emulated converter.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ConverterEmulator.h"
#include "GuiSupport.h"
#include "ModifierTestSupport.h"
#include "ScriptedFileDialogs.h"
#include "TestSupport.h"
#include "WindowFixture.h"
#include "common/Modifiers.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/Unit1.h"

namespace {

using namespace std::chrono_literals;

// Counts the key presses that reach the control it watches.
class KeyArrivalProbe : public QObject {
public:
    // Returning false lets every event go on, so watching a control changes nothing for it. The
    // count stays at zero when a press is consumed before it is delivered to the control.
    bool eventFilter(QObject*, QEvent* e) override {
        // Key releases are not counted, so a full tap that gets through raises the count by one,
        // not by two.
        if (e->type() == QEvent::KeyPress) ++Presses;
        return false;
    }
    int Presses = 0;
};

// Counts a signal's emissions and remembers the last bool it carried.
struct KeySignalCount {
    // Works for signals that carry a bool, which both QAction::triggered and
    // QAbstractButton::clicked do, so one counter serves menu actions and buttons alike.
    template <class Sender, class Signal>
    KeySignalCount(Sender* sender, Signal signal) {
        // The guard member is the context object of the connection: when the counter goes out of
        // scope, Qt drops the connection, and the lambda cannot run with a dead this pointer.
        QObject::connect(sender, signal, &guard, [this](bool value) {
            ++Count;
            Last = value;
        });
    }
    int Count = 0;
    bool Last = false;
    // As a QObject it can be neither copied nor moved, and so neither can the counter. That keeps
    // the captured this pointer valid for as long as the connection exists.
    QObject guard;
};

// The mark of a selected key is bold and italic together; a label with just one of the two counts
// as unmarked.
bool BoldItalic(const QLabel* label) {
    return label->font().bold() && label->font().italic();
}

// A shown, active window with the focus on the page control.
class KeyboardFixture : public WindowFixture {
protected:
    // The order matters: the window must exist before its fields are set, and it must be shown and
    // active before the focus is set, because Qt reports hasFocus() for a control only in the
    // active window. Tests that need another page or focus change it from this starting state.
    void SetUp() override {
        WindowFixture::SetUp();
        Build();
        window->ConnectPauseMs = 0;
        messages.Shown.clear();  // no "config.cfg" in a fresh directory
        window->show();
        QApplication::setActiveWindow(window.get());
        // Delivers the pending show and activation events before the focus is moved to the page
        // control.
        QApplication::processEvents();
        window->MainPageControl->setFocus();
        // A plain rising table: no point counts as learned but code 0.
        Table& t = *window->MainTable;
        // Each cell holds its own index, so expected values can be read off the cell number: cell
        // 50 raised by one must be 51. Clearing the mark arrays lets a test tell the points it
        // marked itself from the rest.
        for (int i = 0; i < kCodes; ++i) {
            t.Tab1[i] = i;
            t.Trained[i] = t.Tab1Marks[i] = t.TrainedMarks[i] = 0;
        }
    }
    // Undoes a faked logging state before the base class tears down, so that the window is not
    // left believing in a run that has no thread behind it. Tests that never faked logging are
    // left as they are.
    void TearDown() override {
        if (window && fakeLogging_) FakeLogging(false);
        WindowFixture::TearDown();
    }

    // Asks the window, not the application, for its focused child, and falls back to the window
    // itself when no child holds the focus. The result is therefore never null while the window
    // exists.
    QWidget* Target() const {
        QWidget* focus = window->focusWidget();
        return focus ? focus : window.get();
    }
    // Sends a key press to the focused control; returns whether the control received it.
    bool Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false) {
        // The target is looked up once and kept, because the key may move the focus; the probe has
        // to come off the same control it was put on.
        QWidget* target = Target();
        KeyArrivalProbe probe;
        // Qt runs the filter installed last first, so the probe counts a press even if an older
        // filter on the same control would swallow it. A count of zero thus means the press was
        // stopped before the control's own filters, which the tests read as consumed.
        target->installEventFilter(&probe);
        // The event carries no text, so a text field that receives it types nothing. Tests that
        // need real typing build their own events.
        QKeyEvent e(QEvent::KeyPress, key, mods, QString(), autoRepeat);
        // sendEvent delivers synchronously: when it returns, the command has run and the probe's
        // count is final.
        QApplication::sendEvent(target, &e);
        target->removeEventFilter(&probe);
        return probe.Presses > 0;
    }
    // Looks the target up afresh, so if the press moved the focus, the release goes to the newly
    // focused control, as it does with a real keyboard.
    void Release(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(Target(), &e);
    }
    // The result tells about the press alone: true means the control received it, false that the
    // window consumed it. Where the release goes is not reported.
    bool Tap(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const bool reached = Press(key, mods);
        Release(key, mods);
        return reached;
    }
    void ShowPage(int index) { window->MainPageControl->setCurrentIndex(index); }
    int Page() const { return window->MainPageControl->currentIndex(); }
    bool FocusOnPageControl() const { return window->MainPageControl->hasFocus(); }

    // The window believes logging runs (or not), without a telemetry thread.
    void FakeLogging(bool on) {
        // Remembered so that TearDown knows it has a state to undo.
        fakeLogging_ = on;
        // The log keeps two opposite flags, and both are set along with the enabled state of the
        // two actions. A disabled QAction does not emit triggered, so the S key could not reach
        // the stop action if only the flags were changed.
        window->MainLog->NotLogging = on ? 0 : 1;
        window->MainLog->Logging = on ? 1 : 0;
        window->ActionStart->setEnabled(!on);
        window->ActionStop->setEnabled(on);
    }
    // Opens the emulated converter's port as the port choice does.
    void Connect(emu::ConverterEmulator& emulator) {
        // Adds the emulator's path as the last entry and selects it, then calls the change handler
        // directly, which opens the port.
        window->ComComboBox1->addItem(QString::fromStdString(emulator.SlavePath()));
        window->ComComboBox1->setCurrentIndex(window->ComComboBox1->count() - 1);
        window->ComComboBox1Change();
        // An ASSERT in a helper ends just the helper, not the calling test; after a failed
        // connection the caller still runs on, with the failure recorded.
        ASSERT_EQ(window->Link->Opened, 1);
        ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    }

    ScriptedFileDialogs dialogs;  // every dialog is cancelled

private:
    bool fakeLogging_ = false;
};

// ---- the key table ----

TEST_F(KeyboardFixture, DigitKeysShowPagesFromAnyPage) {
    // Goes through all 25 pairs, including a page's own digit, which must leave the page shown. Qt
    // numbers the digit keys in sequence, so a target index of 3 gives Key_4.
    for (int from = 0; from < 5; ++from) {
        for (int to = 0; to < 5; ++to) {
            ShowPage(from);
            // The focus is put back for each pair, so that the result does not depend on what the
            // previous page change did to it.
            window->MainPageControl->setFocus();
            EXPECT_FALSE(Tap(Qt::Key_1 + to)) << from << "->" << to;
            EXPECT_EQ(Page(), to);
        }
    }
}

// With Shift the digit row reports its symbols, which depend on the layout; the key's position
// (X keycode) still names the digit. The same symbol from another key is no command.
TEST_F(KeyboardFixture, ShiftedDigitKeysShowPagesInEitherLayout) {
    struct ShiftedKey {
        int key;
        quint32 keycode;
        int page;  // -1: stays
    };
    // The double quote appears twice with the same modifier and differs just in the keycode: with
    // 11 it shows page 1, with 48 it must leave the page alone. That pair shows that the position
    // decides and not the symbol.
    const ShiftedKey cases[] = {{Qt::Key_Exclam, 10, 0},     {Qt::Key_QuoteDbl, 11, 1},
                                {Qt::Key_NumberSign, 12, 2}, {Qt::Key_Semicolon, 13, 3},
                                {Qt::Key_Percent, 14, 4},    {Qt::Key_QuoteDbl, 48, -1}};
    for (const ShiftedKey& c : cases) {
        ShowPage(2);
        window->MainPageControl->setFocus();
        // Built by hand because Press sends no native codes. The fourth argument is the native
        // scan code, which on X holds the keycode; the native virtual key and modifiers stay 0.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::ShiftModifier, c.keycode, 0, 0);
        QApplication::sendEvent(Target(), &press);
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::ShiftModifier, c.keycode, 0, 0);
        QApplication::sendEvent(Target(), &release);
        EXPECT_EQ(Page(), c.page < 0 ? 2 : c.page) << c.keycode;
    }
}

// The keypad's digits are keys of their own: they show no page and give no 1:1 table, and reach
// the control. Its Enter and arrows are the main keys (see the click and window-line tables).
TEST_F(KeyboardFixture, KeypadDigitsCommandNothing) {
    // Watches the action that the main row's 8 triggers, so that the keypad's 8 is shown to leave
    // it alone.
    KeySignalCount oneToOne(window->ActionTableOneToOne, &QAction::triggered);
    for (int page : {2, 4}) {
        for (int key : {Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_8,
                        Qt::Key_9}) {
            ShowPage(page);
            window->MainPageControl->setFocus();
            // The keypad modifier is the one difference from a digit of the main row, so a press
            // that gets through shows that the modifier is looked at.
            EXPECT_TRUE(Tap(key, Qt::KeypadModifier)) << page << " " << key;
            EXPECT_EQ(Page(), page) << key;
        }
    }
    EXPECT_EQ(oneToOne.Count, 0);
}

// Left and Right have a meaning of their own for a focused tab bar: it would step to the
// neighbouring page. They have to be consumed even on pages where they command nothing. Enter is
// consumed as well and, with no port opened, raises neither a message nor an exception.
TEST_F(KeyboardFixture, ArrowsAndEnterAreConsumedOnTheConnectionAndSettingsPages) {
    for (int page : {0, 4}) {
        for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return}) {
            ShowPage(page);
            window->MainPageControl->setFocus();
            EXPECT_FALSE(Tap(key)) << page << " " << key;
            EXPECT_EQ(Page(), page) << "the focused tab bar must not switch pages";
        }
    }
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(messages.Exceptions.isEmpty());
}

// Press and release are sent apart because the marker is a state and not an event: 1 after the
// press, 0 after the release. A Tap would show just the final 0.
TEST_F(KeyboardFixture, SpaceHoldsTheMarkerUntilItsKeyUp) {
    EXPECT_FALSE(Press(Qt::Key_Space));
    EXPECT_EQ(window->MainLog->MarkerDown.load(), 1);
    Release(Qt::Key_Space);
    EXPECT_EQ(window->MainLog->MarkerDown.load(), 0);
}

// Keys that click a control or trigger an action: whether the key is consumed and what it set
// going, on every page.
struct ClickKeyCase {
    const char* name;
    // A plain int and not Qt::Key, since the table also holds letters of another alphabet that
    // have no named constant.
    int key;
    Qt::KeyboardModifiers mods;
    int page;  // -1: every page
    bool consumed;
    // A function and not a pointer, because the table is built before any window exists; the test
    // applies it to its own window.
    std::function<QObject*(TForm1&)> control;
    bool toggles;  // a toggle button changes state before its click
};

class ClickKeyTest : public KeyboardFixture, public ::testing::WithParamInterface<ClickKeyCase> {};

// Runs one row on each page it is meant for. The window lives on from page to page, so a toggle
// button changes back and forth: the state is read anew before each tap and compared with that,
// not with a fixed value.
TEST_P(ClickKeyTest, RunsItsControl) {
    const ClickKeyCase& c = GetParam();
    for (int page = 0; page < 5; ++page) {
        if (c.page >= 0 && page != c.page) continue;
        SCOPED_TRACE(page);
        ShowPage(page);
        window->MainPageControl->setFocus();
        QObject* control = c.control(*window);
        // The row does not say whether its control is a button or an action; the casts find out.
        // The one that does not fit is null, and that picks the signal to count.
        auto* button = qobject_cast<QAbstractButton*>(control);
        auto* action = qobject_cast<QAction*>(control);
        const bool wasDown = button && button->isChecked();
        // Held through a pointer because the counter cannot be copied or moved and its constructor
        // depends on the kind of control.
        std::unique_ptr<KeySignalCount> runs =
            button ? std::make_unique<KeySignalCount>(button, &QAbstractButton::clicked)
                   : std::make_unique<KeySignalCount>(action, &QAction::triggered);
        // Tap returns whether the key got through, hence the negation.
        EXPECT_EQ(!Tap(c.key, c.mods), c.consumed);
        EXPECT_EQ(runs->Count, 1);
        if (button) {
            EXPECT_EQ(button->isChecked(), c.toggles ? !wasDown : wasDown);
            // The bool carried by clicked is the button's checked state at that moment. Its match
            // with the state afterwards shows that the toggle came before the click, so handlers
            // that read the button see the new state.
            EXPECT_EQ(runs->Last, button->isChecked());
        }
    }
}

const auto kCtrl = Qt::ControlModifier;
const auto kNone = Qt::NoModifier;

// Rows with page -1 run on all five pages. Return appears with two pages because it runs another
// button on each. L is the one row that is not consumed: it toggles its button and still reaches
// the control. Qt reports a Cyrillic letter by its Unicode value, which is why the last two rows
// give numbers. The row's name becomes the test's name, so it has to be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, ClickKeyTest,
    ::testing::Values(ClickKeyCase{"Eight", Qt::Key_8, kNone, -1, true,
                                   [](TForm1& f) { return f.ActionTableOneToOne; }, false},
                      ClickKeyCase{"A", Qt::Key_A, kNone, -1, true,
                                   [](TForm1& f) { return f.SpeedButtonAutocorr; }, true},
                      ClickKeyCase{"O", Qt::Key_O, kNone, -1, true,
                                   [](TForm1& f) { return f.SpeedButtonClrCorrWindow; }, false},
                      ClickKeyCase{"P", Qt::Key_P, kNone, -1, true,
                                   [](TForm1& f) { return f.ButtonClrAllLearned; }, false},
                      ClickKeyCase{"CtrlS", Qt::Key_S, kCtrl, -1, true,
                                   [](TForm1& f) { return f.ActionSaveALL; }, false},
                      ClickKeyCase{"CtrlZ", Qt::Key_Z, kCtrl, -1, true,
                                   [](TForm1& f) { return f.SpeedButtonUndo1; }, false},
                      ClickKeyCase{"CtrlShiftZ", Qt::Key_Z, kCtrl | Qt::ShiftModifier, -1, true,
                                   [](TForm1& f) { return f.SpeedButtonRedo1; }, false},
                      ClickKeyCase{"L", Qt::Key_L, kNone, 2, false,
                                   [](TForm1& f) { return f.LockLogLimitSpeedButton; }, true},
                      ClickKeyCase{"EnterOnLogPage", Qt::Key_Return, kNone, 2, true,
                                   [](TForm1& f) { return f.SpeedButtonLogMagicLearn; }, false},
                      ClickKeyCase{"EnterOnDashboard", Qt::Key_Return, kNone, 3, true,
                                   [](TForm1& f) { return f.SpeedButtonAplToTable; }, false},
                      ClickKeyCase{"KeypadEnterOnDashboard", Qt::Key_Enter, Qt::KeypadModifier, 3,
                                   true, [](TForm1& f) { return f.SpeedButtonAplToTable; }, false},
                      ClickKeyCase{"F6OnDashboard", Qt::Key_F6, kNone, 3, true,
                                   [](TForm1& f) { return f.SpeedButtonExtrapolate; }, true},
                      ClickKeyCase{"F7OnDashboard", Qt::Key_F7, kNone, 3, true,
                                   [](TForm1& f) { return f.SpeedButtonSetBeginOfTableAsLearned; },
                                   false},
                      ClickKeyCase{"F8OnDashboard", Qt::Key_F8, kNone, 3, true,
                                   [](TForm1& f) { return f.SpeedButtonManualBorders; }, true},
                      ClickKeyCase{"F9OnDashboard", Qt::Key_F9, kNone, 3, true,
                                   [](TForm1& f) { return f.SpeedButtonToyota; }, true},
                      // The same commands in the Russian keyboard layout.
                      ClickKeyCase{"RussianP", 0x0417, kNone, -1, true,
                                   [](TForm1& f) { return f.ButtonClrAllLearned; }, false},
                      ClickKeyCase{"RussianCtrlZ", 0x042F, kCtrl, -1, true,
                                   [](TForm1& f) { return f.SpeedButtonUndo1; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tells two kinds of idle keys apart: Q is unknown and passes on to the control, while Z without
// Ctrl is swallowed and must not click the undo button.
TEST_F(KeyboardFixture, KeysOutsideTheTableReachTheControlAndDoNothing) {
    KeySignalCount undo(window->SpeedButtonUndo1, &QAbstractButton::clicked);
    for (int page = 0; page < 5; ++page) {
        ShowPage(page);
        window->MainPageControl->setFocus();
        EXPECT_TRUE(Tap(Qt::Key_Q)) << page;
        EXPECT_FALSE(Tap(Qt::Key_Z)) << "plain Z is consumed";
        EXPECT_EQ(Page(), page);
    }
    EXPECT_EQ(undo.Count, 0);
}

TEST_F(KeyboardFixture, LOutsideTheLogPageDoesNothingAndASwitchesADisabledAutocorrection) {
    ShowPage(3);
    EXPECT_TRUE(Tap(Qt::Key_L));
    // The lock button is down from the start, so finding it still down shows that L did not toggle
    // it on this page.
    EXPECT_TRUE(window->LockLogLimitSpeedButton->isChecked());
    // The IAT or ECT choice disables the button for the mouse; the key still toggles it.
    window->SpeedButtonAutocorr->setEnabled(false);
    // QAbstractButton::click() does nothing on a disabled button, so a key that relied on it alone
    // would fail here. The test asks for one clicked signal and for the new state to arrive in the
    // log's live settings.
    KeySignalCount autocorr(window->SpeedButtonAutocorr, &QAbstractButton::clicked);
    EXPECT_FALSE(Tap(Qt::Key_A));
    EXPECT_TRUE(window->SpeedButtonAutocorr->isChecked());
    EXPECT_EQ(autocorr.Count, 1);
    EXPECT_EQ(window->MainLog->GetLiveSettings().AutocorrOn, 1);
}

// The same key starts or stops depending on whether logging runs, and the page follows the
// direction: a start shows page 3, a stop page 2. The first half has no port, so the start fails
// with a message, and the page changes all the same.
TEST_F(KeyboardFixture, SStartsOrStopsAndShowsThePageEvenWhenTheActionFails) {
    ShowPage(0);
    KeySignalCount start(window->ActionStart, &QAction::triggered);
    KeySignalCount stop(window->ActionStop, &QAction::triggered);
    EXPECT_FALSE(Tap(Qt::Key_S));
    EXPECT_EQ(start.Count, 1);
    EXPECT_EQ(Page(), 3);
    ASSERT_EQ(messages.Shown.size(), 1);  // no port was chosen
    EXPECT_TRUE(messages.Shown[0].startsWith("Please choose right COM port"));

    // With the faked run the stop action is enabled and the start action is not, so the same S now
    // has to take the other branch.
    FakeLogging(true);
    ShowPage(0);
    EXPECT_FALSE(Tap(Qt::Key_S));
    EXPECT_EQ(stop.Count, 1);
    EXPECT_EQ(Page(), 2);
}

// The counterpart of the next test. The correction is set to 5 so that there would be something to
// write; table, history and correction must all stay as they were, and the keys reach the control.
TEST_F(KeyboardFixture, EAndIDoNothingAndPassOnWhileNoLoggingRuns) {
    const std::vector<int> before = window->MainTable->Tab1;
    const int history = window->MainTable->HistoryCount;
    window->UpDownCorrection->setValue(5);
    for (int key : {Qt::Key_E, Qt::Key_I}) EXPECT_TRUE(Tap(key));
    EXPECT_EQ(window->MainTable->Tab1, before);
    EXPECT_EQ(window->MainTable->HistoryCount, history);
    EXPECT_EQ(window->UpDownCorrection->value(), 5);
}

TEST_F(KeyboardFixture, EAndIPutTheCorrectionIntoTheirCellWhileLogging) {
    FakeLogging(true);
    struct {
        int key;
        int cell;
    } const cases[] = {{Qt::Key_E, kEctAt}, {Qt::Key_I, kIatAt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // The correction lives in two places, the edit and the log's own value. Both are set to 3
        // beforehand and both must be 0 afterwards, since a correction that stayed on would be
        // applied on top of the cell that already contains it.
        window->UpDownCorrection->setValue(3);
        window->MainLog->CurrentCorrection = 3;
        const int cellBefore = window->MainTable->Tab1[c.cell];
        const int history = window->MainTable->HistoryCount;
        EXPECT_FALSE(Tap(c.key));
        // The correction is added to the cell and does not replace it: a cell with the value n
        // becomes n + 3.
        EXPECT_EQ(window->MainTable->Tab1[c.cell], cellBefore + 3);
        EXPECT_GT(window->MainTable->HistoryCount, history);
        EXPECT_EQ(window->UpDownCorrection->value(), 0);
        EXPECT_EQ(window->MainLog->CurrentCorrection.load(), 0);
    }
}

// The rows all carry code 40 with the output 77, while cell 40 of the starting table holds 40.
// Finding 77 there means that the value came from the log.
TEST_F(KeyboardFixture, TCopiesTheLoggedOutputIntoTheTableAndPassesOn) {
    LogRow row{};
    row[LogCol::Maf] = 40;
    row[LogCol::Converter] = 77;
    for (int i = 0; i < 4; ++i) window->MainLog->AppendRow(row);
    window->MainLog->ResetView();
    EXPECT_TRUE(Tap(Qt::Key_T));
    EXPECT_EQ(window->MainTable->Tab1[40], 77);
}

TEST_F(KeyboardFixture, DeleteUnlearnsThePointAtTheWindowBegin) {
    Table& t = *window->MainTable;
    window->TrackBarMafNach->setValue(80);
    t.MarkLearned(80);
    // Makes sure the point was learned at all, so that the check after Delete cannot pass for the
    // wrong reason.
    ASSERT_TRUE(t.IsLearned(80));
    const int history = t.HistoryCount;
    EXPECT_FALSE(Tap(Qt::Key_Delete));
    EXPECT_FALSE(t.IsLearned(80));
    EXPECT_EQ(t.Tab1Marks[80], 0);
    EXPECT_GT(t.HistoryCount, history);
}

// ---- dashboard window and correction ----

struct WindowLineCase {
    // The window before the press, the key with its modifiers, and the window expected after it.
    int beg, end;
    int key;
    Qt::KeyboardModifiers mods;
    int wantBeg, wantEnd;
};

// Without Shift an arrow steps the begin and draws the end to it: Right turns 50..60 into 51..51.
// With Shift the window widens at one side: Left moves the begin, Right the end. Both lines stop
// at 0 and 255.
TEST_F(KeyboardFixture, LeftAndRightMoveTheWindowLinesAndTheBarsFollowOnKeyUp) {
    const WindowLineCase cases[] = {
        {1, 1, Qt::Key_Left, kNone, 0, 1},  // the end stays once the begin reaches 0
        {0, 1, Qt::Key_Left, kNone, 0, 1},
        {50, 50, Qt::Key_Left, kNone, 49, 49},
        {50, 60, Qt::Key_Left, Qt::ShiftModifier, 49, 60},  // widened to the left
        {50, 60, Qt::Key_Right, Qt::ShiftModifier, 50, 61},
        {50, 255, Qt::Key_Right, Qt::ShiftModifier, 50, 255},
        {50, 60, Qt::Key_Right, kNone, 51, 51},
        {255, 255, Qt::Key_Right, kNone, 255, 255},
        // The keypad's arrows (Num Lock off) are arrows too.
        {50, 50, Qt::Key_Left, Qt::KeypadModifier, 49, 49},
        {50, 60, Qt::Key_Right, Qt::KeypadModifier, 51, 51},
    };
    ShowPage(3);
    for (const WindowLineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beg << ".." << c.end << " key " << c.key);
        // Written straight into the table, past the bars, so the bars lag behind. That makes
        // visible what the key-up does: the press moves the table's window, and the release brings
        // the two bars to it.
        window->MainTable->MafBeg = c.beg;
        window->MainTable->MafEnd = c.end;
        EXPECT_FALSE(Press(c.key, c.mods));
        EXPECT_EQ(window->MainTable->MafBeg, c.wantBeg);
        EXPECT_EQ(window->MainTable->MafEnd, c.wantEnd);
        Release(c.key, c.mods);
        EXPECT_EQ(window->TrackBarMafNach->value(), c.wantBeg);
        EXPECT_EQ(window->TrackBarMafKon->value(), c.wantEnd);
    }
}

// The jump skips points that are not learned. From 50, Right lands on 100; from there, Left goes
// to 30 and not back to 50. Each time both bars end on the found point, so the window closes to a
// single code.
TEST_F(KeyboardFixture, CtrlLeftAndRightJumpToTheNextLearnedPoint) {
    ShowPage(3);
    Table& t = *window->MainTable;
    t.MarkLearned(30);
    t.MarkLearned(100);
    window->TrackBarMafNach->setValue(50);
    EXPECT_FALSE(Tap(Qt::Key_Right, kCtrl));
    EXPECT_EQ(window->TrackBarMafNach->value(), 100);
    EXPECT_EQ(window->TrackBarMafKon->value(), 100);
    EXPECT_FALSE(Tap(Qt::Key_Left, kCtrl));
    EXPECT_EQ(window->TrackBarMafNach->value(), 30);
    EXPECT_EQ(window->TrackBarMafKon->value(), 30);
}

// With F11 or F12 selected, a plain arrow moves just that bar and does not close the window:
// 100..200 becomes 101..200 and then 101..199. The selection survives the arrow, so repeated
// presses keep moving the same bar.
TEST_F(KeyboardFixture, F11AndF12MoveTheirBarAndKeepTheSelection) {
    ShowPage(3);
    window->TrackBarMafKon->setValue(200);
    window->TrackBarMafNach->setValue(100);
    EXPECT_FALSE(Tap(Qt::Key_F11));
    EXPECT_FALSE(Tap(Qt::Key_Right));
    EXPECT_EQ(window->TrackBarMafNach->value(), 101);
    EXPECT_FALSE(Tap(Qt::Key_F12));
    EXPECT_FALSE(Tap(Qt::Key_Left));
    EXPECT_EQ(window->TrackBarMafKon->value(), 199);
    EXPECT_EQ(window->TrackBarMafNach->value(), 101);
    EXPECT_EQ(window->SelectedDashParam, 12);
    EXPECT_TRUE(BoldItalic(window->LabelDashF12));
    // With Ctrl the bar's step comes first, then the jump to the next learned point from there.
    window->MainTable->MarkLearned(102);
    window->MainTable->MarkLearned(150);
    // The begin steps from 101 to 102, which is itself learned, and the jump then looks beyond it
    // and lands on 150. A jump made straight from 101 would have stopped at 102.
    EXPECT_FALSE(Tap(Qt::Key_F11));
    EXPECT_FALSE(Tap(Qt::Key_Right, kCtrl));
    EXPECT_EQ(window->TrackBarMafNach->value(), 150);
    EXPECT_EQ(window->TrackBarMafKon->value(), 150);
    EXPECT_EQ(window->SelectedDashParam, 11);
}

// The two arrows differ here: with the focus in the correction edit, Left is consumed but leaves
// the window at 50, while Right still moves it to 51.
TEST_F(KeyboardFixture, LeftDoesNothingWhileTheCorrectionEditHasTheFocus) {
    ShowPage(3);
    window->MainTable->MafBeg = window->MainTable->MafEnd = 50;
    window->MaskEditCorrection->setFocus();
    EXPECT_FALSE(Press(Qt::Key_Left));
    EXPECT_EQ(window->MainTable->MafBeg, 50);
    EXPECT_FALSE(Press(Qt::Key_Right));
    EXPECT_EQ(window->MainTable->MafBeg, 51);
}

// Up on the dashboard by selection: which control moves and by how much.
TEST_F(KeyboardFixture, UpAndDownOnTheDashboardMoveTheSelectedControl) {
    // One row for each function key: how to read the control that Up should move, and the change
    // expected. Up lowers the three sliders by one but raises the two number edits; with F11 and
    // F12 it moves the correction and not the window bars.
    struct Case {
        int fkey;
        std::function<int(TForm1&)> value;
        int upDelta;
    };
    const Case cases[] = {
        {Qt::Key_F2, [](TForm1& f) { return f.TrackBarRefO2->value(); }, -1},
        {Qt::Key_F4, [](TForm1& f) { return f.TrackBarB->value(); }, -1},
        {Qt::Key_F5, [](TForm1& f) { return f.TrackBarT->value(); }, -1},
        {Qt::Key_F10, [](TForm1& f) { return f.UpDown1->value(); }, +1},
        {Qt::Key_F11, [](TForm1& f) { return f.UpDownCorrection->value(); }, +1},
        {Qt::Key_F12, [](TForm1& f) { return f.UpDownCorrection->value(); }, +1},
    };
    ShowPage(3);
    // Values away from zero, so that a downward step has room and is not lost at the end of the
    // range.
    window->TrackBarRefO2->setValue(20);
    window->TrackBarB->setValue(500);
    window->TrackBarT->setValue(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fkey - Qt::Key_F1 + 1);
        Tap(c.fkey);
        const int before = c.value(*window);
        EXPECT_FALSE(Tap(Qt::Key_Up));
        EXPECT_EQ(c.value(*window), before + c.upDelta);
        // Up may itself hand the selection to another key, and Down would then move another
        // control. The way back is therefore checked just where the selection stayed, for example
        // number 10 after F10.
        if (window->SelectedDashParam == c.fkey - Qt::Key_F1 + 1) {
            EXPECT_FALSE(Tap(Qt::Key_Down));
            EXPECT_EQ(c.value(*window), before);
        }
    }
    // F3 moves nothing.
    Tap(Qt::Key_F3);
    const std::vector<int> table = window->MainTable->Tab1;
    const int correction = window->UpDownCorrection->value();
    EXPECT_FALSE(Tap(Qt::Key_Up));
    EXPECT_EQ(window->MainTable->Tab1, table);
    EXPECT_EQ(window->UpDownCorrection->value(), correction);
}

// The edit and its history entry are separate steps. The press raises cells 50 to 60, both ends
// included, with a ceiling of 255, and adds no entry; the release adds exactly one. Press and
// Release are therefore sent apart.
TEST_F(KeyboardFixture, UpWithF1EditsTheWindowWhileNoLoggingRunsAndRecordsOnKeyUp) {
    ShowPage(3);
    Table& t = *window->MainTable;
    window->TrackBarMafKon->setValue(60);
    window->TrackBarMafNach->setValue(50);
    const std::vector<int> before = t.Tab1;
    const int history = t.HistoryCount;
    EXPECT_FALSE(Press(Qt::Key_Up));
    for (int i = 50; i <= 60; ++i) EXPECT_EQ(t.Tab1[i], std::min(before[i] + 1, 255)) << i;
    EXPECT_EQ(t.HistoryCount, history);
    Release(Qt::Key_Up);
    EXPECT_EQ(t.HistoryCount, history + 1);
    EXPECT_TRUE(BoldItalic(window->LabelDashF1));
}

// The key used here is Down. The window lies at 10, inside the start section that ends at
// LearnedBegin, 20. The whole section takes one level: cells 0 to 20 held 0 to 20 before and all
// hold 19 afterwards, one below the old value of cell 20. The section's end itself does not move.
TEST_F(KeyboardFixture, UpWithF1AtTheLearnedStartRaisesTheStart) {
    ShowPage(3);
    Table& t = *window->MainTable;
    window->MainTable->LearnedBegin = 20;
    window->TrackBarMafKon->setValue(10);
    window->TrackBarMafNach->setValue(10);
    const int level = t.Tab1[20];
    EXPECT_FALSE(Tap(Qt::Key_Down));
    for (int i = 0; i <= 20; ++i) EXPECT_EQ(t.Tab1[i], level - 1) << i;
    EXPECT_EQ(t.LearnedBegin, 20);
}

// During a run Up leaves the table alone and raises the correction from 0 to 1. With the
// manual-borders button down it edits the table instead, but just at the middle of the window: for
// 40..60 that is code 50, which becomes 51 and counts as learned.
TEST_F(KeyboardFixture, UpWithF1WhileLoggingMovesTheCorrectionOrWithF8TheMiddlePoint) {
    ShowPage(3);
    FakeLogging(true);
    Table& t = *window->MainTable;
    window->TrackBarMafKon->setValue(60);
    window->TrackBarMafNach->setValue(40);
    const std::vector<int> before = t.Tab1;
    EXPECT_FALSE(Tap(Qt::Key_Up));
    EXPECT_EQ(window->UpDownCorrection->value(), 1);
    EXPECT_EQ(t.Tab1, before);

    window->SpeedButtonManualBorders->setChecked(true);
    const int history = t.HistoryCount;
    EXPECT_FALSE(Press(Qt::Key_Up));
    EXPECT_EQ(t.Tab1[50], before[50] + 1);
    EXPECT_TRUE(t.IsLearned(50));
    EXPECT_FALSE(t.IsLearned(45)) << "only the middle of the window is learned";
    Release(Qt::Key_Up);
    EXPECT_EQ(t.HistoryCount, history + 1);
}

// With the manual-borders button down, Enter learns the code last seen live instead of clicking
// the apply button. The window closes on that code, 70..70, although it was elsewhere before.
TEST_F(KeyboardFixture, EnterWithF8DownWhileLoggingLearnsTheLivePoint) {
    ShowPage(3);
    FakeLogging(true);
    window->SpeedButtonManualBorders->setChecked(true);
    window->LastMaf = 70;
    KeySignalCount apply(window->SpeedButtonAplToTable, &QAbstractButton::clicked);
    EXPECT_FALSE(Tap(Qt::Key_Return));
    EXPECT_TRUE(window->MainTable->IsLearned(70));
    EXPECT_EQ(window->TrackBarMafNach->value(), 70);
    EXPECT_EQ(window->TrackBarMafKon->value(), 70);
    EXPECT_EQ(apply.Count, 0);
}

// ---- function keys and their marks ----

TEST_F(KeyboardFixture, FunctionKeysOnTheDashboardSelectAndMarkExactlyOneLabel) {
    // The list leaves out F6 to F9, because on this page they click buttons and select nothing.
    ShowPage(3);
    const std::pair<int, QLabel*> keys[] = {
        {1, window->LabelDashF1},   {2, window->LabelDashF2},   {3, window->LabelDashF3},
        {4, window->LabelDashF4},   {5, window->LabelDashF5},   {10, window->LabelDashF10},
        {11, window->LabelDashF11}, {12, window->LabelDashF12},
    };
    for (const auto& [n, label] : keys) {
        // The focus is moved away before each key; otherwise its return to the page control could
        // not be seen.
        window->UpDownCorrection->setFocus();
        EXPECT_FALSE(Tap(Qt::Key_F1 + n - 1)) << n;
        EXPECT_EQ(window->SelectedDashParam, n);
        EXPECT_TRUE(FocusOnPageControl()) << n;
        // Checks every label and not just the selected one, so a mark left over from the previous
        // key is noticed.
        for (const auto& [m, other] : keys) EXPECT_EQ(BoldItalic(other), m == n) << n << "/" << m;
    }
    // F6 to F9 leave the selection alone.
    for (int n = 6; n <= 9; ++n) Tap(Qt::Key_F1 + n - 1);
    EXPECT_EQ(window->SelectedDashParam, 12);
}

// Unlike on the dashboard, the keys here pass on to the control. F8 to F12 are stored as the
// selection although no label belongs to them, so the mark stays where F7 put it. The dashboard's
// selection is kept separately and remains at 1.
TEST_F(KeyboardFixture, FunctionKeysOnTheTablePageSelectAndPassOn) {
    ShowPage(1);
    const QLabel* labels[] = {window->LabelTabF1, window->LabelTabF2, window->LabelTabF3,
                              window->LabelTabF4, window->LabelTabF5, window->LabelTabF6,
                              window->LabelTabF7};
    for (int n = 1; n <= 7; ++n) {
        EXPECT_TRUE(Tap(Qt::Key_F1 + n - 1)) << n;
        EXPECT_EQ(window->SelectedTableParam, n);
        for (int m = 1; m <= 7; ++m) EXPECT_EQ(BoldItalic(labels[m - 1]), m == n) << n << "/" << m;
    }
    for (int n = 8; n <= 12; ++n) {
        EXPECT_TRUE(Tap(Qt::Key_F1 + n - 1)) << n;
        EXPECT_EQ(window->SelectedTableParam, n);
        EXPECT_TRUE(BoldItalic(window->LabelTabF7)) << "no label is marked anew";
    }
    EXPECT_EQ(window->SelectedDashParam, 1);
}

// The bar of key Fn is entry n - 1 of TableParamBars. Right and Up both add one, Left and Down
// both take one away, so the value goes from v to v + 2 and back to v.
TEST_F(KeyboardFixture, ArrowsOnTheTablePageMoveTheSelectedBar) {
    ShowPage(1);
    for (int n = 1; n <= 7; ++n) {
        QSlider* bar = window->TableParamBars[n - 1];
        // The middle of the range leaves room for two steps in either direction, whatever limits
        // the bar has.
        bar->setValue((bar->minimum() + bar->maximum()) / 2);
        const int v = bar->value();
        Tap(Qt::Key_F1 + n - 1);
        EXPECT_FALSE(Tap(Qt::Key_Right)) << n;
        EXPECT_FALSE(Tap(Qt::Key_Up));
        EXPECT_EQ(bar->value(), v + 2) << n;
        EXPECT_FALSE(Tap(Qt::Key_Left));
        EXPECT_FALSE(Tap(Qt::Key_Down));
        EXPECT_EQ(bar->value(), v) << n;
    }
}

TEST_F(KeyboardFixture, AfterF8OnTheTablePageOnlyUpAndDownActOnTheFirstBar) {
    ShowPage(1);
    window->TrackBarMafSm->setValue(50);
    window->TrackBarTpsSm->setValue(50);
    Tap(Qt::Key_F2);
    Tap(Qt::Key_F8);
    EXPECT_FALSE(Tap(Qt::Key_Right));
    EXPECT_FALSE(Tap(Qt::Key_Left));
    for (int i = 0; i < 7; ++i) EXPECT_NE(window->TableParamBars[i]->value(), 51);
    // Selection 8 has no bar of its own, so Up falls back to the first one, from 50 to 51. The
    // mark moves to the F1 label at that moment, while the stored selection remains 8.
    EXPECT_FALSE(Tap(Qt::Key_Up));
    EXPECT_EQ(window->TrackBarMafSm->value(), 51);
    EXPECT_EQ(window->SelectedTableParam, 8);
    EXPECT_TRUE(BoldItalic(window->LabelTabF1));
    EXPECT_FALSE(BoldItalic(window->LabelTabF2));
}

// Just F1 and F2 select something here. The other ten pass on without changing the selection, and
// F6 and F8, which click buttons on the dashboard, must not click them from this page.
TEST_F(KeyboardFixture, FunctionKeysOnTheLogPage) {
    ShowPage(2);
    EXPECT_TRUE(Tap(Qt::Key_F2));
    EXPECT_EQ(window->SelectedLogParam, 2);
    EXPECT_TRUE(BoldItalic(window->LabelLogF2));
    EXPECT_TRUE(Tap(Qt::Key_F1));
    EXPECT_EQ(window->SelectedLogParam, 1);
    EXPECT_TRUE(BoldItalic(window->LabelLogF1));
    EXPECT_FALSE(BoldItalic(window->LabelLogF2));
    KeySignalCount f8(window->SpeedButtonManualBorders, &QAbstractButton::clicked);
    for (int n = 3; n <= 12; ++n) EXPECT_TRUE(Tap(Qt::Key_F1 + n - 1)) << n;
    EXPECT_EQ(window->SelectedLogParam, 1);
    EXPECT_EQ(f8.Count, 0);
    EXPECT_FALSE(window->SpeedButtonExtrapolate->isChecked());
}

TEST_F(KeyboardFixture, UpAndDownOnTheLogPageByLogSelectionAndModifiers) {
    struct Case {
        int selected;
        bool locked;
        Qt::KeyboardModifiers mods;
        // A pointer to member, so the test can compare it with each bar of its own window and see
        // that this one moved and the other two did not.
        QSlider* TForm1::*moved;  // nullptr: nothing moves
    };
    // With selection 1, no modifier or Ctrl and Shift together move the learning target, Ctrl
    // alone the reference, Shift alone the log limit. With selection 2 it is the log limit, with
    // or without Ctrl. The lock button stops the log limit however it was chosen.
    const Case cases[] = {
        {1, false, kNone, &TForm1::TrackBarLogO2Target},
        {1, false, kCtrl | Qt::ShiftModifier, &TForm1::TrackBarLogO2Target},
        {1, false, kCtrl, &TForm1::TrackBarRefO2},
        {1, false, Qt::ShiftModifier, &TForm1::LogLimitTrackBar},
        {1, true, Qt::ShiftModifier, nullptr},
        {2, false, kNone, &TForm1::LogLimitTrackBar},
        {2, false, kCtrl, &TForm1::LogLimitTrackBar},
        {2, true, kNone, nullptr},
    };
    ShowPage(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.selected << " locked " << c.locked << " mods " << c.mods.toInt());
        window->SelectedLogParam = c.selected;
        window->LockLogLimitSpeedButton->setChecked(c.locked);
        QSlider* bars[] = {window->TrackBarLogO2Target, window->TrackBarRefO2,
                           window->LogLimitTrackBar};
        // The O2 reference lies above the learning target, so neither bar pulls the other.
        window->TrackBarLogO2Target->setValue(10);
        window->TrackBarRefO2->setValue(25);
        window->LogLimitTrackBar->setValue(100);
        std::vector<int> before;
        // Read back after all three bars are set, so that the comparison starts from what the bars
        // really hold.
        for (QSlider* b : bars) before.push_back(b->value());
        EXPECT_FALSE(Tap(Qt::Key_Up, c.mods));
        for (int i = 0; i < 3; ++i) {
            const bool moved = c.moved && bars[i] == (*window).*(c.moved);
            // Up lowers the chosen bar by one. In the locked rows the pointer is null, so no bar
            // may change.
            EXPECT_EQ(bars[i]->value(), before[i] - (moved ? 1 : 0))
                << bars[i]->objectName().toStdString();
        }
    }
}

// Esc resets just the selections 10, 11 and 12 to 1; selection 4 stays and keeps its mark. It
// works from page 0 too, takes the focus from the language box back to the page control, and still
// reaches the box.
TEST_F(KeyboardFixture, EscReturnsTheDashboardSelectionToF1FromAnyPage) {
    for (int selected : {10, 11, 12, 4}) {
        window->SelectedDashParam = selected;
        // Writing the field does not move the label's mark, so it is set separately to match.
        window->MarkDashboardKey(selected);
        ShowPage(0);
        window->ComboBoxLanguage->setFocus();
        EXPECT_TRUE(Tap(Qt::Key_Escape));
        EXPECT_TRUE(FocusOnPageControl());
        EXPECT_EQ(window->SelectedDashParam, selected == 4 ? 4 : 1);
        EXPECT_EQ(BoldItalic(window->LabelDashF1), selected != 4);
    }
}

// ---- selection by focus ----

TEST_F(KeyboardFixture, BarsHandTheFocusOnAndSelectTheirKey) {
    struct Case {
        QSlider* TForm1::*bar;
        int page;
        int TForm1::*selection;  // nullptr: no selection changes
        int key;
    };
    const Case cases[] = {
        {&TForm1::TrackBarMafSm, 1, &TForm1::SelectedTableParam, 1},
        {&TForm1::TrackBarTpsSm, 1, &TForm1::SelectedTableParam, 2},
        {&TForm1::TrackBarRpmSm, 1, &TForm1::SelectedTableParam, 3},
        {&TForm1::TrackBarMafTime, 1, &TForm1::SelectedTableParam, 4},
        {&TForm1::TrackBarMafPorog, 1, &TForm1::SelectedTableParam, 5},
        {&TForm1::TrackBarEnrichment, 1, &TForm1::SelectedTableParam, 6},
        {&TForm1::TrackBarEnleanment, 1, &TForm1::SelectedTableParam, 7},
        {&TForm1::TrackBarRefO2, 3, &TForm1::SelectedDashParam, 2},
        {&TForm1::TrackBarB, 3, &TForm1::SelectedDashParam, 4},
        {&TForm1::TrackBarT, 3, &TForm1::SelectedDashParam, 5},
        {&TForm1::TrackBarMafNach, 3, nullptr, 0},
        {&TForm1::TrackBarMafKon, 3, nullptr, 0},
    };
    for (const Case& c : cases) {
        QSlider* bar = (*window).*(c.bar);
        SCOPED_TRACE(bar->objectName().toStdString());
        // No row expects 9, so a selection that was not written stands out, both where a key is
        // expected and where nothing may change.
        window->SelectedTableParam = window->SelectedDashParam = 9;
        ShowPage(c.page);
        // The bar passes the focus on within this call, so no events need to be served before
        // checking. Keys pressed after a click on a bar thus go to the page control again.
        bar->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(FocusOnPageControl());
        EXPECT_FALSE(bar->hasFocus());
        if (c.selection) {
            EXPECT_EQ((*window).*(c.selection), c.key);
        } else {
            // The two window bars hand the focus on but leave both selections untouched.
            EXPECT_EQ(window->SelectedDashParam, 9);
            EXPECT_EQ(window->SelectedTableParam, 9);
        }
    }
}

// The number edit behaves as the bars do: taking the focus selects its key, moves the mark from F1
// to F10 and gives the focus back to the page control.
TEST_F(KeyboardFixture, TheSpreadEditSelectsF10AndHandsTheFocusOn) {
    ShowPage(3);
    window->UpDown1->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(window->SelectedDashParam, 10);
    EXPECT_TRUE(BoldItalic(window->LabelDashF10));
    EXPECT_FALSE(BoldItalic(window->LabelDashF1));
    EXPECT_TRUE(FocusOnPageControl());
}

// ---- text fields, repeats, other windows ----

TEST_F(KeyboardFixture, TypingIntoThePortBoxIsNoCommand) {
    ShowPage(0);
    window->ComComboBox1->setFocus();
    KeySignalCount clearAll(window->ButtonClrAllLearned, &QAbstractButton::clicked);
    KeySignalCount start(window->ActionStart, &QAction::triggered);
    for (int key : {Qt::Key_P, Qt::Key_S, Qt::Key_1, Qt::Key_Space, Qt::Key_Left, Qt::Key_Delete,
                    Qt::Key_Return}) {
        EXPECT_TRUE(Tap(key)) << key;
    }
    EXPECT_EQ(clearAll.Count, 0);
    EXPECT_EQ(start.Count, 0);
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(window->MainLog->MarkerDown.load(), 0);
    // Commands that edit no text still work from the box.
    KeySignalCount saveAll(window->ActionSaveALL, &QAction::triggered);
    // Down is consumed in the box as well, which keeps the combo box from stepping to another
    // entry.
    EXPECT_FALSE(Tap(Qt::Key_Down));
    EXPECT_FALSE(Tap(Qt::Key_S, kCtrl));
    EXPECT_EQ(saveAll.Count, 1);
}

// The user selects the typed path to replace it: the box's editing shortcuts edit the box and
// run no command (Ctrl+A would switch the autocorrection, Ctrl+Z undo the table).
TEST_F(KeyboardFixture, EditingShortcutsInThePortBoxEditTheText) {
    ShowPage(0);
    window->ComComboBox1->clear();  // no listed port completes the typed path
    window->ComComboBox1->setFocus();
    QLineEdit* field = window->ComComboBox1->lineEdit();
    // Sends real typing, with the character as the event's text. Qt's key codes for letters are
    // those of the capitals, hence toUpper for the key, while the text keeps its case.
    auto type = [&](const QString& text) {
        for (QChar c : text) {
            QKeyEvent e(QEvent::KeyPress, c.toUpper().unicode(), kNone, QString(c));
            QApplication::sendEvent(Target(), &e);
        }
    };
    KeySignalCount autocorr(window->SpeedButtonAutocorr, &QAbstractButton::clicked);
    KeySignalCount undo(window->SpeedButtonUndo1, &QAbstractButton::clicked);
    KeySignalCount redo(window->SpeedButtonRedo1, &QAbstractButton::clicked);
    const bool autocorrDown = window->SpeedButtonAutocorr->isChecked();

    type("/dev/pts/0");
    EXPECT_TRUE(Tap(Qt::Key_A, kCtrl));
    type("/dev/pts/1");
    // An exact match shows that Ctrl+A selected the old text in the field: without the selection
    // the second path would have been appended to the first.
    EXPECT_EQ(field->text(), "/dev/pts/1");
    EXPECT_TRUE(Tap(Qt::Key_Z, kCtrl));
    EXPECT_NE(field->text(), "/dev/pts/1") << "the box's own undo";

    // Every binding of the editing shortcuts in the keyboard scheme in use, and Ctrl+Shift+Z.
    std::vector<QKeyCombination> keys{QKeyCombination(kCtrl | Qt::ShiftModifier, Qt::Key_Z)};
    for (QKeySequence::StandardKey standard :
         {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
          QKeySequence::Undo, QKeySequence::Redo, QKeySequence::MoveToPreviousWord,
          QKeySequence::SelectNextWord, QKeySequence::DeleteEndOfWord}) {
        // A standard shortcut can have several bindings, and they differ between platforms, so
        // they are asked for and not listed. Just the first chord of each is sent.
        for (const QKeySequence& binding : QKeySequence::keyBindings(standard))
            keys.push_back(binding[0]);
    }
    for (QKeyCombination k : keys) {
        EXPECT_TRUE(Tap(k.key(), k.keyboardModifiers()))
            << QKeySequence(k).toString().toStdString();
    }

    // Checked after the whole series, so one shortcut leaking into the command table is enough to
    // fail. The button's state is compared as well, since a toggle without a click would not show
    // in the count.
    EXPECT_EQ(autocorr.Count, 0);
    EXPECT_EQ(window->SpeedButtonAutocorr->isChecked(), autocorrDown);
    EXPECT_EQ(undo.Count, 0);
    EXPECT_EQ(redo.Count, 0);
    EXPECT_EQ(Page(), 0);
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

// Start runs once however long S is held, and its repeats are still consumed. Up is repeatable:
// one press and two repeats take the first bar from 50 to 53.
TEST_F(KeyboardFixture, AHeldKeyRepeatsOnlyRepeatableCommands) {
    ShowPage(1);
    window->TrackBarMafSm->setValue(50);
    KeySignalCount start(window->ActionStart, &QAction::triggered);
    EXPECT_FALSE(Press(Qt::Key_S));
    EXPECT_FALSE(Press(Qt::Key_S, kNone, true));
    EXPECT_FALSE(Press(Qt::Key_S, kNone, true));
    Release(Qt::Key_S);
    EXPECT_EQ(start.Count, 1);
    // S has changed the page, so the table page must be shown again before Up can move its bar.
    ShowPage(1);
    Press(Qt::Key_Up);
    Press(Qt::Key_Up, kNone, true);
    Press(Qt::Key_Up, kNone, true);
    Release(Qt::Key_Up);
    EXPECT_EQ(window->TrackBarMafSm->value(), 53);
}

// The platform hands a key to the window's native window, which passes it to the focused control
// and up its parents: the command runs once, and a consumed key reaches no control.
TEST_F(KeyboardFixture, AKeyFromThePlatformRunsItsCommandOnce) {
    ShowPage(2);
    QWindow* native = window->windowHandle();
    // A widget has a native window only once it has been created for display, which the fixture's
    // show() does; without it there is nothing to send the keys to.
    ASSERT_NE(native, nullptr);
    KeyArrivalProbe probe;
    Target()->installEventFilter(&probe);
    KeySignalCount lock(window->LockLogLimitSpeedButton, &QAbstractButton::clicked);
    const bool wasLocked = window->LockLogLimitSpeedButton->isChecked();
    // The two keys stand for the two outcomes: L runs its command and passes on, Left is consumed.
    // L is the sensitive one, because on its way through the window and its controls it could be
    // seen several times and toggle the lock more than once.
    for (int key : {Qt::Key_L, Qt::Key_Left}) {
        QKeyEvent press(QEvent::KeyPress, key, kNone);
        QApplication::sendEvent(native, &press);
        QKeyEvent release(QEvent::KeyRelease, key, kNone);
        QApplication::sendEvent(native, &release);
    }
    Target()->removeEventFilter(&probe);
    EXPECT_EQ(lock.Count, 1);
    EXPECT_NE(window->LockLogLimitSpeedButton->isChecked(), wasLocked);
    EXPECT_EQ(probe.Presses, 1) << "L passes on, Left is consumed";
    EXPECT_EQ(Page(), 2);
}

// All three keys would act in the main window, where 3 would show page 2. Sent to a separate
// top-level field they must arrive there, and the page must stay at 0.
TEST_F(KeyboardFixture, KeysOfOtherWindowsAreLeftAlone) {
    QLineEdit other;
    other.show();
    KeyArrivalProbe probe;
    other.installEventFilter(&probe);
    for (int key : {Qt::Key_3, Qt::Key_Up, Qt::Key_F2}) {
        QKeyEvent e(QEvent::KeyPress, key, kNone);
        QApplication::sendEvent(&other, &e);
    }
    EXPECT_EQ(probe.Presses, 3);
    EXPECT_EQ(Page(), 0);
}

// An error from a key's command must end up in the list of shown exceptions and not escape from
// event handling. Table and history stay unchanged, since nothing was read back.
TEST_F(KeyboardFixture, AKeyFailureIsShownWithItsOwnMessage) {
    // No port was ever opened: the reset's write fails at the port and goes no further.
    const std::vector<int> before = window->MainTable->Tab1;
    const int history = window->MainTable->HistoryCount;
    Tap(Qt::Key_R);
    ASSERT_EQ(messages.Exceptions.size(), 1);
    EXPECT_FALSE(messages.Exceptions[0].isEmpty());
    EXPECT_EQ(window->MainTable->HistoryCount, history);
    EXPECT_EQ(window->MainTable->Tab1, before);
}

// ---- on-screen modifiers ----

TEST(ShiftKey, PressAndReleaseHoldTheApplicationsShift) {
    // The modifier state is a single instance shared by the whole process, so an earlier test
    // could have left Shift down. The test releases it first to begin from a known state.
    ModifierState& keys = ModifierState::Instance();
    ReleaseShiftKey();
    EXPECT_FALSE(keys.Sticky(Modifier::Shift));
    PressShiftKey();
    EXPECT_TRUE(keys.IsDown(Modifier::Shift));
    ReleaseShiftKey();
    EXPECT_FALSE(keys.IsDown(Modifier::Shift));
}

TEST_F(KeyboardFixture, OnScreenModifiersActOnKeysAndAreReleasedByATabChoiceAndTheClose) {
    ModifierState& state = ModifierState::Instance();
    ShowPage(1);
    window->ShiftSpeedButton->click();
    window->CtrlSpeedButton->click();
    EXPECT_TRUE(state.IsDown(Modifier::Shift));
    EXPECT_TRUE(state.IsDown(Modifier::Ctrl));
    // A page shown by a key keeps them: Ctrl+Right jumps to a learned point, Shift widens.
    window->MainTable->MarkLearned(90);
    window->TrackBarMafNach->setValue(10);
    Tap(Qt::Key_4);
    EXPECT_EQ(Page(), 3);
    EXPECT_TRUE(window->ShiftSpeedButton->isChecked());
    // The key event itself carries no modifier; Ctrl comes from the on-screen button. With Shift
    // held as well, Ctrl decides: the begin jumps from 10 to the learned point 90.
    EXPECT_FALSE(Tap(Qt::Key_Right));
    EXPECT_EQ(window->TrackBarMafNach->value(), 90);
    window->CtrlSpeedButton->click();
    EXPECT_FALSE(state.IsDown(Modifier::Ctrl));
    // With Ctrl released, Shift alone is left, and Right widens 90..90 to 90..91 instead of moving
    // the window.
    window->MainTable->MafBeg = window->MainTable->MafEnd = 90;
    Tap(Qt::Key_Right);
    EXPECT_EQ(window->MainTable->MafBeg, 90);
    EXPECT_EQ(window->MainTable->MafEnd, 91);

    // The log's +Shift and the table's share the one Shift: it is held while either is down.
    window->SpeedButtonShiftLog->click();
    window->ShiftSpeedButton->click();
    EXPECT_TRUE(state.IsDown(Modifier::Shift));

    // The user picks a tab: every button goes up and nothing stays held.
    window->AltSpeedButton->click();
    // Real mouse events on the tab, because the page index alone does not tell a user's choice
    // from a page shown by a key, and just the first may release the modifiers.
    QTabBar* tabs = window->MainPageControl->tabBar();
    const QPoint at = tabs->tabRect(1).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, tabs->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, kNone);
    QApplication::sendEvent(tabs, &press);
    // In a release event the button is named as the cause but is no longer among the buttons held,
    // hence NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, tabs->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, kNone);
    QApplication::sendEvent(tabs, &release);
    EXPECT_EQ(Page(), 1);
    EXPECT_FALSE(window->SpeedButtonShiftLog->isChecked());
    EXPECT_FALSE(window->AltSpeedButton->isChecked());
    EXPECT_FALSE(state.IsDown(Modifier::Shift));
    EXPECT_FALSE(state.IsDown(Modifier::Alt));

    // Closing the window lets every modifier go.
    window->CtrlSpeedButton->click();
    window->SpeedButtonAltLog->click();
    EXPECT_TRUE(state.IsDown(Modifier::Ctrl));
    // Closing hides the window but does not delete it here, so the buttons can still be read
    // afterwards.
    window->close();
    EXPECT_FALSE(state.IsDown(Modifier::Ctrl));
    EXPECT_FALSE(state.IsDown(Modifier::Alt));
    EXPECT_FALSE(window->CtrlSpeedButton->isChecked());
}

// ---- against the emulated converter ----

class KeyboardConverterFixture : public KeyboardFixture {
protected:
    // The emulator's speed is set before the port is opened. What was received while connecting is
    // then thrown away, so a test sees just the bytes its own keys caused.
    void SetUp() override {
        KeyboardFixture::SetUp();
        emulator.SetByteTime(std::chrono::microseconds(100));
        Connect(emulator);
        emulator.ClearReceived();
    }
    // A member of the fixture, so it still exists while TearDown runs; the window never loses the
    // other end of its port during a test.
    emu::ConverterEmulator emulator;
};

TEST_F(KeyboardConverterFixture, EnterOnTheTablePageAndCtrlZKeyUpUploadTheTable) {
    ShowPage(1);
    window->MainTable->SetTab1Point(100, 7, {});
    EXPECT_FALSE(Tap(Qt::Key_Return));
    // The bytes travel over the port and arrive with a delay, so the test waits for the table's
    // byte, up to three seconds, instead of reading it at once.
    ASSERT_TRUE(emulator.WaitUntil([&] { return emulator.RamBytes()[100] == 7; }, 3s));
    EXPECT_TRUE(ReceivedText(emulator).startsWith("t"));

    emulator.ClearReceived();
    // The press does the undo and sends nothing yet; the upload follows on the release. Sending
    // them apart shows which of the two talks to the converter.
    EXPECT_FALSE(Press(Qt::Key_Z, kCtrl));
    EXPECT_FALSE(ReceivedText(emulator).contains('t'));
    Release(Qt::Key_Z, kCtrl);
    EXPECT_TRUE(emulator.WaitForReceived("t", 3s));
}

TEST_F(KeyboardConverterFixture, EnterOnTheConnectionPageReconnectsThenActsOnTheDashboard) {
    // A precondition: the rest of the test is about a reconnection that is allowed to run.
    ASSERT_TRUE(window->SpeedButtonReconnect->isEnabled());
    ShowPage(0);
    window->MainPageControl->setFocus();
    KeySignalCount apply(window->SpeedButtonAplToTable, &QAbstractButton::clicked);
    // One Enter does two things in order: it reconnects and shows page 3, and then acts there as
    // Enter does on the dashboard, with one click on the apply button.
    EXPECT_FALSE(Tap(Qt::Key_Return));
    EXPECT_EQ(Page(), 3);
    EXPECT_EQ(apply.Count, 1);
    EXPECT_TRUE(ReceivedText(emulator).contains("sr"));
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

TEST_F(KeyboardConverterFixture, RResetsTheConverterAndReadsItsTableWithoutLearnedPoints) {
    emu::TableBytes eeprom = emu::OneToOneTable();
    // One byte that differs from the 1:1 table, which holds 120 at this place. Finding 99 in the
    // window's table shows that it was read from the converter and not merely reset.
    eeprom[120] = 99;
    emulator.SetEepromTable(eeprom);
    Table& t = *window->MainTable;
    t.MarkLearned(150);
    const int history = t.HistoryCount;
    ShowPage(1);
    EXPECT_TRUE(Tap(Qt::Key_R));
    EXPECT_EQ(emulator.Resets(), 1);
    EXPECT_TRUE(ReceivedText(emulator).startsWith("ksr")) << ReceivedText(emulator).toStdString();
    EXPECT_EQ(t.Tab1[120], 99);
    // A table read from the converter brings no learned points, so the mark set at 150 must be
    // gone from all three arrays. ASSERT stops at the first wrong cell instead of reporting each
    // one.
    for (int i = 0; i < kCodes; ++i) {
        ASSERT_EQ(t.Trained[i], 0) << i;
        ASSERT_EQ(t.Tab1Marks[i], 0) << i;
        ASSERT_EQ(t.TrainedMarks[i], 0) << i;
    }
    EXPECT_GT(t.HistoryCount, history);
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

TEST_F(KeyboardConverterFixture, RWhileLoggingStopsFirstThenResets) {
    EXPECT_FALSE(Tap(Qt::Key_S));
    ASSERT_FALSE(window->ActionStart->isEnabled());
    // Logging really runs here, so events have to be served while waiting. Some rows must have
    // arrived before R, so that it interrupts a run in full flow.
    ASSERT_TRUE(ServeEventsUntil([&] { return window->MainLog->Rows() > 20; }, 5s));
    emulator.ClearReceived();
    Tap(Qt::Key_R);
    EXPECT_TRUE(window->MainLog->NotLogging);
    EXPECT_TRUE(window->ActionStart->isEnabled());
    EXPECT_TRUE(window->Link->PortFree.load());
    EXPECT_EQ(emulator.Resets(), 1);
    // The leading s is sent for the stop; the rest is the same ksr as in a reset without logging.
    // A reset that began before the stop would put the k first.
    EXPECT_TRUE(ReceivedText(emulator).startsWith("sksr")) << ReceivedText(emulator).toStdString();
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    EXPECT_TRUE(messages.Exceptions.isEmpty()) << messages.Exceptions.join("|").toStdString();
}

// Takes the link's port-free flag the moment logging stops, as a read that never ends would.
class PortHoldingSubscriber : public TSubscriber {
public:
    // The link is borrowed and not owned; it has to outlive the subscriber.
    explicit PortHoldingSubscriber(TRXTX* link) : link_(link) {}
    void Dispatch(const TMsgBase& msg) override {
        if (msg.Msg == MSG_LOG_STOP) link_->PortFree = false;
    }

private:
    TRXTX* link_;
};

// A link that never comes free ends the reset after a bounded wait, with a clear message.
TEST_F(KeyboardConverterFixture, RGivesUpWhenTheLinkStaysBusy) {
    EXPECT_FALSE(Tap(Qt::Key_S));
    ASSERT_TRUE(ServeEventsUntil([&] { return window->MainLog->Rows() > 5; }, 5s));
    // Shortens the link's wait so that the test is quick, and gives the measured time below a
    // known lower bound.
    window->Link->SetTimeoutMs(200);
    PortHoldingSubscriber holder(window->Link.get());
    window->Bus->Subscribe(&holder);  // after the log: the flag is taken once the run has ended
    emulator.ClearReceived();
    const auto began = std::chrono::steady_clock::now();
    Tap(Qt::Key_R);
    const long long took = ElapsedMs(began);
    // The subscriber is a local object: it has to leave the bus before it is destroyed, or the
    // next message would go to a dead object. No ASSERT stands between subscribing and this line,
    // so the removal cannot be skipped.
    std::erase(window->Bus->Subscribers, &holder);
    // Gives the port back, since nothing else would, and the window is still to be torn down.
    window->Link->PortFree = true;
    // The lower bound shows that the reset really waited for the link, the upper one that it did
    // not hang. No k was sent and no reset counted, so the converter was left alone while the port
    // was held.
    EXPECT_GE(took, 200);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(emulator.Resets(), 0);
    EXPECT_FALSE(ReceivedText(emulator).contains('k'));
    ASSERT_EQ(messages.Shown.size(), 1) << messages.Shown.join("|").toStdString();
    EXPECT_TRUE(messages.Shown[0].contains("not reset"));
    EXPECT_TRUE(window->MainLog->NotLogging);
}

}  // namespace
