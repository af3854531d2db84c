// The main window's table and correction controls: the correction value and window, the drag
// panels, the apply buttons, the F6..F9 switches, the interval, O2 and limit bars, the table
// parameter bars, undo and redo, the zoom-mode buttons, the page tabs, the 1:1 table, the
// language choice and the reconnect button, driven through the controls themselves.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

#include "ConverterEmulator.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "WindowFixture.h"
#include "charts/LogChartView.h"
#include "charts/TableChartView.h"
#include "common/Modifiers.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/Unit1.h"

// gtest finds a printer through the namespace of the argument's type. QString lives in the global
// namespace, so this function has to stay outside the unnamed namespace below; there it would not
// be found, and a failed comparison would not show the text in this quoted form.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;

// A decimal text as the user's locale writes it.
QString Dec(const char* text) {
    // Replaces each dot with the default locale's decimal sign, so with a comma locale "1.5s"
    // becomes "1,5s". A text without a dot, such as "10s" or "+20%", comes back unchanged, which
    // lets the case tables pass their texts through here without looking at them first.
    return QString::fromLatin1(text).replace('.', QLocale().decimalPoint());
}

// The point is in the widget's own coordinates and may lie outside it, even at negative values, as
// in a drag that left the widget while the button was down. The parameter held gives the buttons
// still down after the event, so a release passes none. sendEvent delivers at once: the handler
// has finished when this returns, and a test can check its effect on the next line.
void SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(to->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}
void Press(QWidget* to, QPoint at) {
    SendMouse(to, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
// A move is caused by no button, so the left one appears just among the held buttons. A handler
// that tells a drag from a hover does it by that value.
void DragTo(QWidget* to, QPoint at) {
    SendMouse(to, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
void Release(QWidget* to, QPoint at) {
    SendMouse(to, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
// Sends the four events in the order Qt delivers them for a real double click. The widget's
// ordinary press and release handlers therefore run before the double-click handler does.
void DoubleClick(QWidget* to, QPoint at) {
    Press(to, at);
    Release(to, at);
    SendMouse(to, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    Release(to, at);
}

// The label of the selected key carries both font styles together, so one of them alone does not
// count as selected.
bool BoldItalic(const QLabel* label) {
    return label->font().bold() && label->font().italic();
}

// Moves a bar to a position so that its change handler runs even when it stood there already.
void MoveBar(QSlider* bar, int position) {
    // A QSlider emits valueChanged just when its value differs from the one before. Going first to
    // the end that is not the target makes the second call a real change: for a target of 1 on a
    // bar from 1 to 1000 the way leads over 1000, for a target of 851 it leads over 1. The handler
    // may thus run for the intermediate position too.
    bar->setValue(position == bar->minimum() ? bar->maximum() : bar->minimum());
    bar->setValue(position);
}

// A window with the 1:1 table loaded (the start table is all zeros, where every point counts as
// learned).
class ControlsFixture : public WindowFixture {
protected:
    // Build comes before the first use of form, since the controls exist from then on. The
    // messages are emptied last, so that what a test finds in them was caused by the test itself
    // and not by building the window or loading the table.
    void SetUp() override {
        WindowFixture::SetUp();
        Build();
        form->ActionTableOneToOne->trigger();
        messages.Shown.clear();
        messages.Exceptions.clear();
    }

    // Shows the window on a page, laid out.
    void ShowPage(int page) {
        // A fixed size and several rounds of event handling give the panels their final geometry.
        // The drag tests need that, because they compute their mouse positions from the width and
        // height of a panel.
        form->resize(1000, 760);
        form->show();
        form->MainPageControl->setCurrentIndex(page);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    // The two borders push each other, so the end first moves out of the way to 255 and the begin
    // can take its value without moving it. Needs begin <= end; with a smaller end the last call
    // would pull the begin down to it.
    void SetWindow(int begin, int end) {
        form->TrackBarMafKon->setValue(255);
        form->TrackBarMafNach->setValue(begin);
        form->TrackBarMafKon->setValue(end);
    }

    // Logging as the controls see it: Start disabled, the log running.
    void PretendLogging() {
        // Sets the two signs of a run by hand, with no converter and no data arriving. Tests can
        // so check what the buttons do during logging without waiting for rows.
        form->ActionStart->setEnabled(false);
        form->MainLog->NotLogging = 0;
    }

    // The log shows one row that learning takes: airflow code 100, output 100, a computed "O2SM"
    // of 45, rich for the 0-1 V sensor type (chosen) with its target 26.
    void ShowOneRichRow() {
        // Choosing type 1 and then 0 makes the index change even if 0 was chosen already, and the
        // change is what loads the default reference and target of the type.
        form->ComboBoxO2->setCurrentIndex(1);
        form->ComboBoxO2->setCurrentIndex(0);
        LogRow row{};
        row[LogCol::Maf] = 100;
        row[LogCol::Converter] = 100;
        row[LogCol::O2Sm] = 45;
        L().AppendRow(row);
        // The visible range and the range with computed smoothed values are both set to row 0.
        // That is the row just appended as long as the log was empty, so call this once per test
        // and before other rows are added.
        L().ViewFirst = L().ViewLast = 0;
        L().O2SmoothFirst = 0;
        L().O2SmoothEnd = 1;
    }

    // Both accessors go through the window at each call and check nothing, so they may be used
    // after Build and not earlier.
    Table& T() { return *form->MainTable; }
    Log& L() { return *form->MainLog; }

    // The reference is bound to the smart pointer and not to the window it holds. It can be bound
    // while the pointer is still empty and shows the window as soon as Build has made it.
    std::unique_ptr<TForm1>& form = window;  // the window by the name these tests use
};

// ---- bars and their values ----

struct VerticalBarCase {
    // Object name of the slider, looked up with findChild when the case runs.
    const char* bar;
    int position;
    std::function<void(TForm1&)> check;
};

// The bars stand upright, with the small values at the top, so the value is maximum + minimum -
// position. For the interval bar from 1 to 1000, position 851 gives 1001 - 851 = 150 rows. The O2
// interval bar adds up to 1010, so position 10 gives 1000 rows. The limit bar adds up to 255, so
// position 55 gives 200.
TEST_F(ControlsFixture, VerticalBarsStandForMaximumPlusMinimumMinusPosition) {
    form->LockLogLimitSpeedButton->click();  // unlocked: the limit bar acts
    const VerticalBarCase cases[] = {
        {"TrackBarB", 1000,
         [](TForm1& f) {
             EXPECT_EQ(f.MainLog->GetLiveSettings().FastIntervalRows, 1);
             // Ten rows make one tick and the division drops the rest: 1 row gives 0 ticks, 150
             // rows give 15. The label counts a row as 0.01 s.
             EXPECT_EQ(f.MainLog->GetLiveSettings().FastIntervalTicks, 0);
             EXPECT_EQ(f.LabelBK->text(), Dec("0.01s"));
         }},
        {"TrackBarB", 1,
         [](TForm1& f) {
             EXPECT_EQ(f.MainLog->GetLiveSettings().FastIntervalRows, 1000);
             EXPECT_EQ(f.MainLog->GetLiveSettings().FastIntervalTicks, 100);
             EXPECT_EQ(f.LabelBK->text(), Dec("10s"));
         }},
        {"TrackBarB", 851,
         [](TForm1& f) {
             EXPECT_EQ(f.MainLog->GetLiveSettings().FastIntervalRows, 150);
             EXPECT_EQ(f.MainLog->GetLiveSettings().FastIntervalTicks, 15);
             EXPECT_EQ(f.LabelBK->text(), Dec("1.5s"));
         }},
        {"TrackBarT", 1000,
         [](TForm1& f) {
             EXPECT_EQ(f.MainLog->GetLiveSettings().FineIntervalRows, 10);
             EXPECT_EQ(f.MainLog->GetLiveSettings().FineIntervalTicks, 1);
             EXPECT_EQ(f.LabelTK->text(), Dec("0.1s"));
         }},
        {"TrackBarT", 10,
         [](TForm1& f) {
             EXPECT_EQ(f.MainLog->GetLiveSettings().FineIntervalRows, 1000);
             EXPECT_EQ(f.MainLog->GetLiveSettings().FineIntervalTicks, 100);
             EXPECT_EQ(f.LabelTK->text(), Dec("10s"));
         }},
        {"LogLimitTrackBar", 55,
         [](TForm1& f) {
             EXPECT_EQ(f.MainLog->MafLimit, 200);
             EXPECT_EQ(f.MainTable->MaxMafLine, 200);
             EXPECT_EQ(f.Label30->text(), "200");
         }},
        {"LogLimitTrackBar", 255,
         [](TForm1& f) {
             EXPECT_EQ(f.MainLog->MafLimit, 0);
             EXPECT_EQ(f.Label30->text(), "0");
         }},
    };
    for (const VerticalBarCase& c : cases) {
        SCOPED_TRACE(std::string(c.bar) + " at " + std::to_string(c.position));
        auto* bar = form->findChild<QSlider*>(c.bar);
        // Stops at a misspelled object name instead of going on with a null bar.
        ASSERT_NE(bar, nullptr);
        MoveBar(bar, c.position);
        c.check(*form);
    }
}

// With F8 up the moves to 900 and 800 leave the saved positions at 1000. Once the button is down,
// each move is stored as it happens, so the positions set by hand with F8 can be told from the
// others.
TEST_F(ControlsFixture, IntervalPositionsAreRememberedOnlyWhileF8IsDown) {
    form->TrackBarB->setValue(900);
    form->TrackBarT->setValue(800);
    EXPECT_EQ(form->SavedTrackBarB, 1000);
    EXPECT_EQ(form->SavedTrackBarT, 1000);
    form->SpeedButtonManualBorders->click();
    form->TrackBarB->setValue(700);
    form->TrackBarT->setValue(600);
    EXPECT_EQ(form->SavedTrackBarB, 700);
    EXPECT_EQ(form->SavedTrackBarT, 600);
}

// The bar acts if it is unlocked, or if autocorrection is on while F8 is up. The steps go through
// the combinations in turn, and a refused move shows as a limit that keeps its former value.
TEST_F(ControlsFixture, LogLimitActsOnlyWhenUnlockedOrAutocorrectingWithAutomaticBorders) {
    // Locked (start) and autocorrection off: nothing reaches the log.
    ASSERT_TRUE(form->LockLogLimitSpeedButton->isChecked());
    EXPECT_FALSE(form->LogLimitTrackBar->isEnabled());
    // Disabling a slider stops the user and not setValue, so the change handler still runs here.
    // The limit of 0 therefore shows that the handler itself looks at the lock.
    form->LogLimitTrackBar->setValue(55);
    EXPECT_EQ(L().MafLimit, 0);
    EXPECT_EQ(form->Label30->text(), "0");

    form->SpeedButtonAutocorr->click();  // on, F8 up: acts although locked
    // Position 100 stands for 255 - 100 = 155.
    form->LogLimitTrackBar->setValue(100);
    EXPECT_EQ(L().MafLimit, 155);

    form->SpeedButtonManualBorders->click();  // F8 down switches autocorrection off too
    // Switches autocorrection on again, now with F8 down and the bar still locked. Position 5
    // would mean 250, but neither condition holds and the limit stays at 155.
    form->SpeedButtonAutocorr->click();
    form->LogLimitTrackBar->setValue(5);
    EXPECT_EQ(L().MafLimit, 155);

    form->LockLogLimitSpeedButton->click();  // unlocked
    EXPECT_TRUE(form->LogLimitTrackBar->isEnabled());
    form->LogLimitTrackBar->setValue(15);
    EXPECT_EQ(L().MafLimit, 240);
    EXPECT_EQ(T().MaxMafLine, 240);
}

// The row's 45 lies above the target 26, which means rich for this sensor type, so learning lowers
// point 100 by one step, from 100 to 99. In the inverted mode the same row moves the point the
// other way, back to 100. A mode that was not passed on would give 98.
TEST_F(ControlsFixture, LearnButtonPassesTheSensorTypeAndTheInvertedMode) {
    ShowOneRichRow();
    form->SpeedButtonLogMagicLearn->click();
    EXPECT_EQ(T().Tab1[100], 99);
    form->SpeedButtonToyota->click();
    form->SpeedButtonLogMagicLearn->click();
    EXPECT_EQ(T().Tab1[100], 100);
}

// Learning sets each point with the modifiers held: the log page's "+Shift" makes it an anchor.
TEST_F(ControlsFixture, LearningWithTheOnScreenShiftAnchorsThePoints) {
    ShowOneRichRow();
    // The click on the learn button carries no keyboard modifier, so the mark on point 100 can
    // come just from this on-screen button.
    form->SpeedButtonShiftLog->click();
    form->SpeedButtonLogMagicLearn->click();
    EXPECT_EQ(T().Tab1[100], 99);
    EXPECT_EQ(T().Tab1Marks[100], kMarked);
}

// ---- lambda sensor type, reference and target ----

struct O2TypeCase {
    // Index in the sensor type box, with -1 for no choice. In each case position + value equals
    // maximum, as with the other upright bars: 108 + 147 = 255, and 25 + 26 = 51.
    int type;
    int maximum;
    int position;
    int value;
    const char* reference;  // LabelRefO2
    const char* plain;      // LabelLogO2RefFromDash and LabelRefO2Log
    const char* percent;    // LabelRefO2FromDashInPercent and LabelLogMixtuePercent
};

// A change of type gives both bars a new range and puts them on the type's default, so the
// learning target starts equal to the reference. The texts follow the type as well: 147 reads as
// the ratio 14.7, while 26 on the 0-1 V sensor reads as 0.51 volts and has no percentage.
TEST_F(ControlsFixture, SensorTypeSetsRangeDefaultReferenceAndTexts) {
    // In an order where every step changes the index.
    const O2TypeCase cases[] = {
        {2, 255, 127, 128, "2.5V", "2.5", " "},
        {0, 51, 25, 26, "0.51V", "0.51", " "},
        {1, 255, 108, 147, "14.7", "14.7", "0%"},
        {4, 255, 108, 147, "14.7", "14.7", "0%"},
        {3, 255, 108, 147, "14.7", "14.7", "0%"},
        {-1, 255, 108, 147, "14.7", "14.7", "0%"},  // no item chosen: as the AFR controllers
    };
    for (const O2TypeCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        form->ComboBoxO2->setCurrentIndex(c.type);
        for (QSlider* bar : {form->TrackBarRefO2, form->TrackBarLogO2Target}) {
            EXPECT_EQ(bar->minimum(), 0);
            EXPECT_EQ(bar->maximum(), c.maximum);
            EXPECT_EQ(bar->value(), c.position);
            EXPECT_EQ(TrackBarValue(bar), c.value);
        }
        EXPECT_EQ(form->LabelRefO2->text(), Dec(c.reference));
        EXPECT_EQ(form->LabelLogO2RefFromDash->text(), Dec(c.plain));
        EXPECT_EQ(form->LabelRefO2Log->text(), Dec(c.plain));
        EXPECT_EQ(form->LabelRefO2FromDashInPercent->text(), c.percent);
        EXPECT_EQ(form->LabelLogMixtuePercent->text(), c.percent);
        // The one default has to arrive in three places: the live target of the autocorrection,
        // the log's reference and the log's learning target.
        EXPECT_EQ(L().GetLiveSettings().AutocorrTarget, c.value);
        EXPECT_EQ(L().O2FromDash, c.value);
        EXPECT_EQ(L().O2Target, c.value);
    }
}

// A target on the wrong side is moved to the reference, and a reference that passes the target
// takes it along. On the 0-1 V type the value is 51 - position, so position 40 means 11 and is put
// back to 25, which is the reference 26. On the wideband type it is 255 - position, and the
// allowed side is the lower one.
TEST_F(ControlsFixture, LearningTargetStaysOnItsSideOfTheReference) {
    form->ComboBoxO2->setCurrentIndex(1);
    form->ComboBoxO2->setCurrentIndex(0);     // 0-1 V: the target is not below the reference
    form->TrackBarLogO2Target->setValue(40);  // value 11, below 26
    EXPECT_EQ(form->TrackBarLogO2Target->value(), 25);
    EXPECT_EQ(L().O2Target, 26);
    form->TrackBarLogO2Target->setValue(10);  // value 41
    EXPECT_EQ(L().O2Target, 41);
    EXPECT_EQ(form->LabelRefO2Log->text(), Dec("0.8"));
    form->TrackBarRefO2->setValue(5);  // reference 46 pushes the target up with it
    EXPECT_EQ(form->TrackBarLogO2Target->value(), 5);
    EXPECT_EQ(L().O2Target, 46);
    EXPECT_EQ(L().GetLiveSettings().AutocorrTarget, 46);

    form->ComboBoxO2->setCurrentIndex(1);     // wideband: the target is not above the reference
    form->TrackBarLogO2Target->setValue(50);  // AFR 20.5, above 14.7
    EXPECT_EQ(form->TrackBarLogO2Target->value(), 108);
    form->TrackBarLogO2Target->setValue(150);  // AFR 10.5
    EXPECT_EQ(L().O2Target, 105);
    EXPECT_EQ(form->LabelRefO2Log->text(), Dec("10.5"));
    // The percentage compares 14.7 with the ratio set: 14.7 / 10.5 = 1.4 gives 40%, and further
    // down 14.7 / 5.5 = 2.67 gives 167%.
    EXPECT_EQ(form->LabelLogMixtuePercent->text(), "40%");
    form->TrackBarRefO2->setValue(200);  // reference AFR 5.5 pulls the target down
    EXPECT_EQ(form->TrackBarLogO2Target->value(), 200);
    EXPECT_EQ(L().O2Target, 55);
    EXPECT_EQ(form->LabelRefO2FromDashInPercent->text(), "167%");
}

// A control changes its own live setting, also while a run goes, and leaves the others as the
// start handed them: the forced-idle edits, say, count from the next start only.
TEST_F(ControlsFixture, AControlChangesItsLiveSettingAndNoOther) {
    // Each case pairs an action on the window with the one edit it should cause in the settings.
    // Everything the edit does not touch is then compared with the values handed over at the
    // start.
    struct Case {
        const char* control;
        std::function<void(TForm1&)> change;
        std::function<void(LiveSettings&)> changed;
    } cases[] = {
        {"UpDown1", [](TForm1& f) { f.UpDown1->setValue(33); },
         [](LiveSettings& s) { s.MafDelta = 33; }},
        {"SpeedButtonAutocorr", [](TForm1& f) { f.SpeedButtonAutocorr->click(); },
         [](LiveSettings& s) { s.AutocorrOn = 1; }},
        {"SpeedButtonToyota", [](TForm1& f) { f.SpeedButtonToyota->click(); },
         [](LiveSettings& s) { s.Toyota = 1; }},
        {"TrackBarB", [](TForm1& f) { MoveBar(f.TrackBarB, 851); },
         [](LiveSettings& s) { s.SetFastInterval(150); }},
        {"TrackBarT", [](TForm1& f) { MoveBar(f.TrackBarT, 10); },
         [](LiveSettings& s) { s.SetFineInterval(1000); }},
    };
    // Puts a value into the window that differs from the running setting of 900. A control that
    // refilled the whole settings from the window would bring 1500 in and fail the comparison.
    form->MaskEditForcedIdleRpm->setText("1500");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        LiveSettings started;  // none of them what the controls show
        started.MafDelta = 7;
        started.ForcedIdleRpm = 900;
        started.ForcedIdleTps = 5;
        started.SetFastInterval(42);
        started.SetFineInterval(64);
        started.AutocorrTarget = 99;
        // Done anew for each case, so that a change from the case before cannot hide in the
        // expected values.
        L().SetLiveSettings(started);
        c.change(*form);
        LiveSettings expected = started;
        c.changed(expected);
        EXPECT_TRUE(L().GetLiveSettings() == expected);
    }
}

// ---- correction value and window ----

TEST_F(ControlsFixture, SpreadAndCorrectionValuesSelectTheirKeysAndReachTheLog) {
    // SelectedDashParam holds the number of the function key whose value was changed last, here 10
    // for the spread and later 1 for the correction. The bold italic label follows it, and the
    // former one must lose its style.
    form->UpDown1->setValue(20);
    EXPECT_EQ(L().GetLiveSettings().MafDelta, 20);  // the spread now set, not the one before
    EXPECT_EQ(form->SelectedDashParam, 10);
    EXPECT_TRUE(BoldItalic(form->LabelDashF10));

    // The window is set before the correction, because the change of the correction hands the
    // borders to the table together with the value.
    SetWindow(40, 60);
    form->UpDownCorrection->setValue(-7);
    EXPECT_EQ(form->CorrPanel->text(), "-7");
    EXPECT_EQ(L().CurrentCorrection.load(), -7);
    EXPECT_EQ(T().Correction, -7);
    EXPECT_EQ(T().MafBeg, 40);
    EXPECT_EQ(T().MafEnd, 60);
    EXPECT_EQ(form->SelectedDashParam, 1);
    EXPECT_TRUE(BoldItalic(form->LabelDashF1));
    EXPECT_FALSE(BoldItalic(form->LabelDashF10));
}

// LabelPulsations shows the width, end minus begin: 120 - 100 = 20, then 0 when one border has
// pushed the other onto itself, then 120 - 80 = 40. The table must receive the border that was
// pushed as well as the one that was moved.
TEST_F(ControlsFixture, WindowBordersKeepTheirOrder) {
    SetWindow(100, 120);
    EXPECT_EQ(form->LabelPulsations->text(), "20");
    form->TrackBarMafNach->setValue(150);  // the begin pushes the end up
    EXPECT_EQ(form->TrackBarMafKon->value(), 150);
    EXPECT_EQ(form->LabelPulsations->text(), "0");
    form->TrackBarMafKon->setValue(80);  // the end pulls the begin down
    EXPECT_EQ(form->TrackBarMafNach->value(), 80);
    EXPECT_EQ(form->LabelMafNach->text(), "80");
    EXPECT_EQ(form->LabelMafKon->text(), "80");
    EXPECT_EQ(form->LabelPulsations->text(), "0");
    EXPECT_EQ(T().MafBeg, 80);
    EXPECT_EQ(T().MafEnd, 80);
    form->TrackBarMafKon->setValue(120);
    EXPECT_EQ(form->LabelPulsations->text(), "40");
    EXPECT_EQ(T().MafEnd, 120);
}

// A drag moves the begin by one code for 5 pixels, with the rest dropped, and brings the end to
// the same code, so the window 20 to 200 shrinks to a point. The distance counts from the press:
// from x = 10 to -40 is -50 pixels, hence 20 - 10 = 10, whatever the earlier move to 25 did.
TEST_F(ControlsFixture, SliderPanelDragsTheWindowAndJumpsToLearnedPoints) {
    ShowPage(3);
    QWidget* panel = form->MafBordersSliderPanel;
    SetWindow(20, 200);
    Press(panel, {10, 5});
    DragTo(panel, {36, 5});  // 26 pixels: 5 codes
    EXPECT_EQ(form->TrackBarMafNach->value(), 25);
    EXPECT_EQ(form->TrackBarMafKon->value(), 25);
    DragTo(panel, {-40, 5});  // -50 pixels: 10 codes down from the press
    EXPECT_EQ(form->TrackBarMafNach->value(), 10);
    EXPECT_EQ(form->TrackBarMafKon->value(), 10);
    Release(panel, {-40, 5});

    // A point counts as learned when its trained value equals its table value, so copying the
    // value is enough to make 60 the one learned point here.
    T().Trained[60] = T().Tab1[60];
    SetWindow(100, 100);
    DoubleClick(panel, {2, 5});  // left half: the learned point below
    EXPECT_EQ(form->TrackBarMafNach->value(), 60);
    EXPECT_EQ(form->TrackBarMafKon->value(), 60);
    DoubleClick(panel, {panel->width() - 2, 5});  // right half: none above
    // With no learned point in that direction the window goes to the end of the table.
    EXPECT_EQ(form->TrackBarMafNach->value(), 255);
    EXPECT_EQ(form->TrackBarMafKon->value(), 255);
}

// Each full 10 pixels upward from the press add one step: 25 pixels give 2 and 39 give 3. Leaving
// the panel sideways sets the value to 0, and coming back counts from the press again. Only the
// release applies the correction.
TEST_F(ControlsFixture, CorrectionPanelDragStepsTheValueAndReleaseAppliesIt) {
    ShowPage(3);
    QWidget* panel = form->CorrPanel;
    ASSERT_GT(panel->height(), 40);
    SetWindow(100, 110);
    const QPoint down(panel->width() / 2, panel->height() - 5);
    Press(panel, down);
    DragTo(panel, down - QPoint(0, 25));
    EXPECT_EQ(form->UpDownCorrection->value(), 2);
    DragTo(panel, {panel->width() + 5, down.y()});  // out of the panel
    EXPECT_EQ(form->UpDownCorrection->value(), 0);
    DragTo(panel, down - QPoint(0, 39));
    EXPECT_EQ(form->UpDownCorrection->value(), 3);
    // Taken before the release, so that the comparison below shows that applying the correction
    // recorded a step for undo.
    const int entries = T().HistoryCount;
    Release(panel, down - QPoint(0, 39));  // inside, with the table chosen: applied
    // Both borders belong to the window. The table is 1:1, so each point i holds i + 3 afterwards.
    for (int i = 100; i <= 110; ++i) {
        EXPECT_EQ(T().Tab1[i], i + 3) << i;
        EXPECT_TRUE(T().IsLearned(i)) << i;
    }
    EXPECT_EQ(form->UpDownCorrection->value(), 0);
    EXPECT_GT(T().HistoryCount, entries);

    // Released outside: nothing is applied to the table.
    Press(panel, down);
    // 20 pixels give a correction of 2. Point 105 keeps the 108 from the first drag instead of
    // going to 110, and the value 2 stays in the control, not yet applied.
    DragTo(panel, down - QPoint(0, 20));
    Release(panel, {-5, down.y()});
    EXPECT_EQ(T().Tab1[105], 108);
    EXPECT_EQ(form->UpDownCorrection->value(), 2);
}

// With the temperature cell chosen as the goal, the place of the release does not matter, unlike
// with the table.
TEST_F(ControlsFixture, ReleaseOutsideThePanelStillAppliesToTheEctCell) {
    ShowPage(3);
    QWidget* panel = form->CorrPanel;
    ASSERT_GT(panel->height(), 40);
    PretendLogging();
    // Four codes share one cell and the rest is dropped: 130 / 4 = 32, and 328 + 32 = 360.
    T().LiveEct = 130;  // cell 328 + 32
    T().Tab1[360] = 20;
    form->SpeedButtonApplyCorrToECT->click();  // chosen; applies the correction 0
    EXPECT_EQ(T().Tab1[360], 20);
    EXPECT_FALSE(form->CorrectionsAllowed);
    EXPECT_FALSE(form->SpeedButtonAutocorr->isEnabled());

    const QPoint down(panel->width() / 2, panel->height() - 5);
    Press(panel, down);
    DragTo(panel, down - QPoint(0, 50));
    EXPECT_EQ(form->UpDownCorrection->value(), 5);
    // Released left of the panel: the cell goes from 20 to 25, and the correction returns to 0
    // both in the control and in the log, so it is not applied a second time.
    Release(panel, {-5, down.y()});
    EXPECT_EQ(T().Tab1[360], 25);
    EXPECT_EQ(form->UpDownCorrection->value(), 0);
    EXPECT_EQ(L().CurrentCorrection.load(), 0);
}

// ---- apply buttons ----

TEST_F(ControlsFixture, AfterIatTheFirstTableClickOnlyChoosesTheTable) {
    // Switched on first, so that choosing the air temperature has something to switch off.
    form->SpeedButtonAutocorr->click();
    form->SpeedButtonApplyCorrToIat->click();
    EXPECT_FALSE(form->SpeedButtonAutocorr->isChecked());  // switched off
    EXPECT_EQ(L().GetLiveSettings().AutocorrOn, 0);
    EXPECT_FALSE(form->SpeedButtonAutocorr->isEnabled());
    EXPECT_FALSE(form->CorrectionsAllowed);

    SetWindow(100, 100);
    form->UpDownCorrection->setValue(4);
    // Coming from another goal, this click just chooses the table and allows corrections again.
    // The pending 4 stays in the control, and it takes the second click to turn 100 into 104.
    form->SpeedButtonAplToTable->click();
    EXPECT_TRUE(form->SpeedButtonAplToTable->isChecked());
    EXPECT_EQ(T().Tab1[100], 100);
    EXPECT_EQ(form->UpDownCorrection->value(), 4);
    EXPECT_TRUE(form->CorrectionsAllowed);
    EXPECT_TRUE(form->SpeedButtonAutocorr->isEnabled());

    form->SpeedButtonAplToTable->click();
    EXPECT_EQ(T().Tab1[100], 104);
    EXPECT_TRUE(T().IsLearned(100));
    EXPECT_EQ(form->UpDownCorrection->value(), 0);
}

// During a run the button corrects a single point, the middle of the window. Between 10 and 13
// that is 11.5, rounded up to 12, which goes from 12 to 18; its neighbour 11 stays unlearned.
TEST_F(ControlsFixture, WhileLoggingTheTableButtonChangesOnlyTheWindowMiddle) {
    PretendLogging();
    SetWindow(10, 13);
    form->UpDownCorrection->setValue(6);
    RunClick(form->SpeedButtonAplToTable);
    EXPECT_EQ(T().Tab1[12], 18);  // 11.5 rounds to 12
    EXPECT_TRUE(T().IsLearned(12));
    EXPECT_FALSE(T().IsLearned(11));
    EXPECT_EQ(L().CurrentCorrection.load(), 0);
}

// The window begins at 30, inside the learned start that reaches to 40. The correction then goes
// to the value at the learned start, 40 + 3 = 43, and the points from 0 to 40 become level at it
// and learned.
TEST_F(ControlsFixture, ApplyingAtOrBelowTheLearnedStartRelearnsTheStart) {
    T().LearnedBegin = 40;
    SetWindow(30, 60);
    form->UpDownCorrection->setValue(3);
    form->SpeedButtonAplToTable->click();
    for (int i = 0; i <= 40; ++i) {
        EXPECT_EQ(T().Tab1[i], 43) << i;
        EXPECT_TRUE(T().IsLearned(i)) << i;
    }
    EXPECT_EQ(form->UpDownCorrection->value(), 0);
}

TEST_F(ControlsFixture, TableButtonUpAppliesNothing) {
    form->SpeedButtonApplyCorrToECT->click();  // not logging: only chosen
    SetWindow(100, 100);
    form->UpDownCorrection->setValue(4);
    // Set by hand, so that this flag cannot be what holds the correction back. What remains is the
    // state of the table button, which is up because the other goal was chosen.
    form->CorrectionsAllowed = true;
    RunClick(form->SpeedButtonAplToTable);  // as the autocorrection's final step does
    EXPECT_EQ(T().Tab1[100], 100);
    EXPECT_EQ(form->UpDownCorrection->value(), 4);
}

// ---- switches ----

TEST_F(ControlsFixture, SwitchesReachBothTablesAndTheLog) {
    // Each switch is clicked twice, since the way back to 0 has to reach both tables too. A
    // comparison table left in the other mode would no longer match the main one.
    form->SpeedButtonToyota->click();
    EXPECT_EQ(T().Toyota, 1);
    EXPECT_EQ(form->CompareTable->Toyota, 1);
    EXPECT_EQ(L().GetLiveSettings().Toyota, 1);
    form->SpeedButtonToyota->click();
    EXPECT_EQ(T().Toyota, 0);
    EXPECT_EQ(form->CompareTable->Toyota, 0);
    EXPECT_EQ(L().GetLiveSettings().Toyota, 0);

    form->SpeedButtonExtrapolate->click();
    EXPECT_TRUE(form->RadioButtonIntEndsOn->isChecked());
    EXPECT_EQ(T().InterpolateEnds, 1);
    EXPECT_EQ(form->CompareTable->InterpolateEnds, 1);
    form->SpeedButtonExtrapolate->click();
    EXPECT_TRUE(form->RadioButtonIntEndsOff->isChecked());
    EXPECT_EQ(T().InterpolateEnds, 0);
    EXPECT_EQ(form->CompareTable->InterpolateEnds, 0);

    // A leftover from an earlier run; switching autocorrection on has to start the maximum again
    // from 0.
    form->MaxMafSeen = 77;
    form->SpeedButtonAutocorr->click();
    EXPECT_EQ(L().GetLiveSettings().AutocorrOn, 1);
    EXPECT_EQ(form->MaxMafSeen, 0);
    form->UpDownCorrection->setValue(5);
    form->SpeedButtonManualBorders->click();  // F8: correction 0, autocorrection off
    EXPECT_EQ(form->UpDownCorrection->value(), 0);
    EXPECT_FALSE(form->SpeedButtonAutocorr->isChecked());
    EXPECT_EQ(L().GetLiveSettings().AutocorrOn, 0);
}

// The window begin becomes the end of the learned start. Its value 50 plus the correction 2 gives
// 52, and the points from 0 to 50 take that value and count as learned. The window stays at 50 to
// 200 and the correction is used up.
TEST_F(ControlsFixture, F7MakesTheTableStartLearnedAndKeepsTheWindowEnd) {
    SetWindow(50, 200);
    form->UpDownCorrection->setValue(2);
    form->SpeedButtonSetBeginOfTableAsLearned->click();
    EXPECT_EQ(T().LearnedBegin, 50);
    for (int i = 0; i <= 50; ++i) {
        EXPECT_EQ(T().Tab1[i], 52) << i;
        EXPECT_TRUE(T().IsLearned(i)) << i;
    }
    EXPECT_EQ(form->TrackBarMafNach->value(), 50);
    EXPECT_EQ(form->TrackBarMafKon->value(), 200);
    EXPECT_EQ(form->UpDownCorrection->value(), 0);
}

TEST_F(ControlsFixture, ClearingTheWindowAndEverythingAboveTheLearnedStart) {
    // A correction of 0 leaves the table values as they are and still marks the points as learned.
    T().AddCorrection(0, 1, 255, CorrectionMode::LearnWindow);  // every point learned
    T().LearnedBegin = 20;
    SetWindow(100, 120);
    form->SpeedButtonClrCorrWindow->click();
    // Both borders are cleared, while 99 and 121 just outside keep their learned state. A trained
    // value of 0 stands for a point not learned.
    for (int i : {100, 110, 120}) EXPECT_EQ(T().Trained[i], 0) << i;
    EXPECT_TRUE(T().IsLearned(99));
    EXPECT_TRUE(T().IsLearned(121));

    SetWindow(10, 30);  // a begin inside the learned start clears from the learned start on
    // Clears 20 to 30, although the window begins at 10: the points below the learned start are
    // kept, as the check of 19 shows.
    form->SpeedButtonClrCorrWindow->click();
    EXPECT_TRUE(T().IsLearned(19));
    EXPECT_EQ(T().Trained[20], 0);
    EXPECT_EQ(T().Trained[30], 0);

    // Clears from above the learned start to the last code, 255, without regard to the window.
    form->ButtonClrAllLearned->click();
    EXPECT_TRUE(T().IsLearned(19));
    for (int i : {21, 50, 255}) EXPECT_EQ(T().Trained[i], 0) << i;
}

TEST_F(ControlsFixture, ClearingWithManualBordersMovesToTheNextLearnedPoint) {
    // Gives the clearing a learned point to go to. With F8 down, both borders move from the
    // cleared 100 up to 150.
    T().Trained[150] = T().Tab1[150];
    form->SpeedButtonManualBorders->click();
    SetWindow(100, 100);
    T().Trained[100] = T().Tab1[100];
    form->SpeedButtonClrCorrWindow->click();
    EXPECT_EQ(T().Trained[100], 0);
    EXPECT_EQ(form->TrackBarMafNach->value(), 150);
    EXPECT_EQ(form->TrackBarMafKon->value(), 150);
}

// ---- table page ----

struct ParamBarCase {
    // The first three fields are object names, looked up when the case runs. The label text is
    // written with a dot and converted to the locale for the comparison.
    const char* bar;
    const char* label;
    const char* edit;
    int position;
    const char* labelText;
};

// Moving a bar updates its label and its edit, and typing a number moves the bar. The edit shows
// the bare position while the label may scale it: 150 appears as 1.5s.
TEST_F(ControlsFixture, ParameterBarsAndTheirEditsMirrorEachOther) {
    const ParamBarCase cases[] = {
        {"TrackBarMafSm", "LabelMafSm", "MaskEditSmoothMaf", 70, "70"},
        {"TrackBarTpsSm", "LabelTpsSm", "MaskEditTps", 3, "3"},
        {"TrackBarRpmSm", "LabelRpmSm", "MaskEditRpm", 55, "55"},
        {"TrackBarMafTime", "LabelMafViborka", "MaskEditMafTime", 150, "1.5s"},
        {"TrackBarMafPorog", "LabelMafPorog", "MaskEditTreshold", 42, "42"},
        {"TrackBarEnrichment", "LabelMafEnrichment", "MaskEditEnrichmentFactor", 20, "+20%"},
        {"TrackBarEnleanment", "LabelMafEnleanment", "MaskEditEnleanmentFactor", 30, "-30%"},
    };
    for (const ParamBarCase& c : cases) {
        SCOPED_TRACE(c.bar);
        auto* bar = form->findChild<QSlider*>(c.bar);
        auto* label = form->findChild<QLabel*>(c.label);
        auto* edit = form->findChild<QLineEdit*>(c.edit);
        ASSERT_TRUE(bar && label && edit);
        bar->setValue(c.position);
        EXPECT_EQ(label->text(), Dec(c.labelText));
        EXPECT_EQ(edit->text(), QString::number(c.position));
        // One less than the position just set, so the bar has to move for the check to pass.
        edit->setText(QString::number(c.position - 1));
        EXPECT_EQ(bar->value(), c.position - 1);
        edit->setText(QStringLiteral("x1"));  // no whole number: shown, the bar stays
        EXPECT_EQ(bar->value(), c.position - 1);
        // takeFirst empties the list again, so each round can expect exactly one message. The
        // assertion also guards the call, which needs a list that is not empty.
        ASSERT_EQ(messages.Exceptions.size(), 1);
        EXPECT_EQ(messages.Exceptions.takeFirst(), "'x1' is not a valid integer value");
    }
}

TEST_F(ControlsFixture, BarsReachTheTableParametersAndKeepValuesTheyCannotShow) {
    // The smoothing bar counts in percent while the table stores 128 for 100%, so 50 becomes 50 *
    // 128 / 100 = 64. The time is stored as it stands on the bar.
    form->TrackBarMafSm->setValue(50);
    form->TrackBarMafTime->setValue(20);
    T().ReadParams(1);
    EXPECT_EQ(T().Tab1[kSmoothMaf], 64);
    EXPECT_EQ(T().Tab1[kMafTime], 20);

    // A table parameter beyond the bar's range, as a converter may hold, is not cut to it.
    T().Tab1[kMafTime] = 200;
    T().ShowParams(1);
    // The slider stops at its maximum of 150 while the edit shows the real 200. Reading the
    // parameters back must then keep 200; taking the bar's position would change the table just by
    // showing it.
    EXPECT_EQ(form->TrackBarMafTime->value(), 150);
    EXPECT_EQ(form->MaskEditMafTime->text(), "200");
    T().ReadParams(1);
    EXPECT_EQ(T().Tab1[kMafTime], 200);
}

TEST_F(ControlsFixture, OneToOneTableInBothDirections) {
    for (bool toyota : {false, true}) {
        SCOPED_TRACE(toyota ? "inverted" : "rising");
        if (form->SpeedButtonToyota->isChecked() != toyota) form->SpeedButtonToyota->click();
        // Fills values, corrections, trained points, marks and parameters with contents that
        // differ from the 1:1 table, so a part that is not reset shows up below.
        for (int i = 0; i < kTableSize; ++i) T().Tab1[i] = (i * 7) % 200;
        for (int i = kIatAt; i < kTableSize; ++i) T().Tab1[i] = 9;
        T().Trained.assign(kCodes, 3);
        T().Tab1Marks.assign(kTableSize, 255);
        T().TrainedMarks.assign(kCodes, 255);
        T().LearnedBegin = 30;
        form->TrackBarMafSm->setValue(10);
        form->TrackBarEnleanment->setValue(10);
        const int entries = T().HistoryCount;

        form->ActionTableOneToOne->trigger();
        for (int i = 0; i < kCodes; ++i) {
            // Assertions are used inside the loops so that a wrong table reports its first bad
            // point and ends the test there.
            ASSERT_EQ(T().Tab1[i], toyota ? 255 - i : i) << i;
            ASSERT_EQ(T().Trained[i], 0);
            ASSERT_EQ(T().Tab1Marks[i], 0);
            ASSERT_EQ(T().TrainedMarks[i], 0);
        }
        for (int i = kIatAt; i < kTableSize; ++i) ASSERT_EQ(T().Tab1[i], 0) << i;
        EXPECT_EQ(T().Tab1[kSmoothMaf], 128);
        EXPECT_EQ(form->TrackBarMafSm->value(), 100);
        EXPECT_EQ(form->TrackBarEnleanment->value(), 50);
        EXPECT_EQ(form->TrackBarMafTime->value(), 4);
        EXPECT_EQ(T().LearnedBegin, 0);
        // The whole replacement is a single step, so one undo brings the former table back.
        EXPECT_EQ(T().HistoryCount, entries + 1);
    }
}

// The three pairs work on the same history of the main table. Each round starts where the redo
// before it ended, so point 100 goes 100, 105, 110, 115, and each undo takes back just its own
// round's edit.
TEST_F(ControlsFixture, UndoAndRedoButtonsOfEveryChartStepTheMainTable) {
    const std::pair<QToolButton*, QToolButton*> buttons[] = {
        {form->SpeedButtonUndo1, form->SpeedButtonRedo1},
        {form->SpeedButtonUndo2, form->SpeedButtonRedo2},
        {form->SpeedButtonUndo3, form->SpeedButtonRedo3},
    };
    for (const auto& [undo, redo] : buttons) {
        SCOPED_TRACE(undo->objectName().toStdString());
        const int before = T().Tab1[100];
        T().SetTab1Point(100, before + 5, {});
        undo->click();
        EXPECT_EQ(T().Tab1[100], before);
        redo->click();
        EXPECT_EQ(T().Tab1[100], before + 5);
    }
}

TEST_F(ControlsFixture, UndoBringsBackTheParametersAStepChanged) {
    // A table whose parameters were loaded (shown and recorded), then the 1:1 table.
    T().Tab1[kMafTime] = 50;
    // Showing the parameters puts 50 on the bar and recording makes it part of the history, so the
    // undo of the 1:1 step has this value to return to in place of 4.
    T().ShowParams(1);
    T().PushHistory();
    form->ActionTableOneToOne->trigger();
    EXPECT_EQ(form->TrackBarMafTime->value(), 4);
    form->SpeedButtonUndo1->click();
    EXPECT_EQ(form->TrackBarMafTime->value(), 50);
    EXPECT_EQ(form->MaskEditMafTime->text(), "50");

    // A bar moved since is no step of the history: undoing a point edit keeps it.
    form->TrackBarMafSm->setValue(70);
    // This step changes a point and no parameter, so undoing it has no reason to touch the bars.
    // Were the parameters restored with each undo, the 70 set by hand would be lost.
    T().SetTab1Point(10, 99, {});
    form->SpeedButtonUndo1->click();
    EXPECT_EQ(T().Tab1[10], 10);
    EXPECT_EQ(form->TrackBarMafSm->value(), 70);
}

TEST_F(ControlsFixture, ZoomModeButtonsSwapZoomAndPanButtons) {
    struct {
        // The button is paired with a function that asks its chart for the mode, so the caption
        // and the chart's real behaviour are checked together. The second click has to restore
        // both.
        QToolButton* button;
        std::function<bool()> zoomOnRight;
    } charts[] = {
        {form->SpeedButtonZoomMove, [this] { return form->ChartLog->ZoomOnRightButton(); }},
        {form->SpeedButton1, [this] { return form->ChartTableGraph->ZoomOnRightButton(); }},
    };
    for (auto& c : charts) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        EXPECT_EQ(c.button->text(), "+/-");
        EXPECT_FALSE(c.zoomOnRight());
        c.button->click();
        EXPECT_EQ(c.button->text(), QString::fromUtf8("←/→"));
        EXPECT_TRUE(c.zoomOnRight());
        c.button->click();
        EXPECT_EQ(c.button->text(), "+/-");
        EXPECT_FALSE(c.zoomOnRight());
    }
}

// ---- pages and language ----

TEST_F(ControlsFixture, PickingATabReleasesTheOnScreenModifiers) {
    ShowPage(1);
    // setChecked does not emit clicked, so a handler bound to the click would not run. The sticky
    // modifier is therefore set directly, next to the two buttons that show it.
    auto holdShift = [this] {
        form->ShiftSpeedButton->setChecked(true);
        form->SpeedButtonShiftLog->setChecked(true);
        ModifierState::Instance().SetSticky(Modifier::Shift, true);
    };
    holdShift();
    form->MainPageControl->setCurrentIndex(3);  // a page the program shows: nothing released
    EXPECT_TRUE(form->ShiftSpeedButton->isChecked());
    EXPECT_TRUE(ModifierState::Instance().IsDown(Modifier::Shift));

    QTabBar* tabs = form->MainPageControl->tabBar();
    // A real click on the tab, with press and release, in contrast to the setCurrentIndex above.
    // This is how the window can tell a page picked by the user from one the program shows.
    const QPoint at = tabs->tabRect(2).center();
    Press(tabs, at);
    Release(tabs, at);
    EXPECT_EQ(form->MainPageControl->currentIndex(), 2);
    EXPECT_FALSE(form->ShiftSpeedButton->isChecked());
    EXPECT_FALSE(form->SpeedButtonShiftLog->isChecked());
    EXPECT_FALSE(ModifierState::Instance().IsDown(Modifier::Shift));

    holdShift();  // the tab of the page already shown changes nothing
    Press(tabs, at);
    Release(tabs, at);
    EXPECT_TRUE(ModifierState::Instance().IsDown(Modifier::Shift));
}

TEST_F(ControlsFixture, LanguageChoiceSwitchesTheTexts) {
    // Going 1, 0, 1 makes a real switch to each language, whichever item was chosen at the start;
    // setting the current index again would emit no change. The sound folder has to follow the
    // texts.
    form->ComboBoxLanguage->setCurrentIndex(1);
    EXPECT_EQ(form->MainPageControl->tabText(1), "2 Conversion Table");
    EXPECT_EQ(form->SoundFolder, "Sound/En/");
    form->ComboBoxLanguage->setCurrentIndex(0);
    EXPECT_EQ(form->MainPageControl->tabText(1), QString::fromUtf8("2 Таблица Замены"));
    EXPECT_EQ(form->SoundFolder, "Sound/Ru/");
    form->ComboBoxLanguage->setCurrentIndex(1);
    EXPECT_EQ(form->MainPageControl->tabText(1), "2 Conversion Table");
    EXPECT_EQ(form->SoundFolder, "Sound/En/");
}

// ---- reconnect ----

class ReconnectFixture : public ControlsFixture {
protected:
    // The emulated converter gets its table before the port is chosen, because choosing the port
    // reads it. The byte time of 0 and the short pause keep the tests quick. A failed assertion in
    // SetUp keeps the test body from running, so the tests can rely on an open link and on 100 + 5
    // = 105 at point 100.
    void SetUp() override {
        ControlsFixture::SetUp();
        converter.SetByteTime(std::chrono::nanoseconds(0));
        converter.SetEepromTable(Table(5));
        form->ConnectPauseMs = 20;
        form->ComComboBox1->addItem(QString::fromStdString(converter.SlavePath()));
        form->ComComboBox1->setCurrentIndex(form->ComComboBox1->count() - 1);
        form->ComComboBox1Change();
        ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
        ASSERT_TRUE(form->SpeedButtonReconnect->isEnabled());
        ASSERT_EQ(T().Tab1[100], 105);
    }
    // A rising table raised by offset, limited to 255.
    static emu::TableBlock Table(int offset) {
        // Replaces the first 256 entries and keeps the rest of the 1:1 block. The limit matters
        // near the end: with an offset of 5, the entries from 250 on hold 255.
        emu::TableBlock block = emu::ToBlock(emu::OneToOneTable());
        for (int i = 0; i < 256; ++i) block[i] = std::min(255, i + offset);
        return block;
    }
    QString Received() const { return ReceivedText(converter); }
    emu::ConverterEmulator converter;
};

TEST_F(ReconnectFixture, ReconnectReopensThePortAndReadsTheConverterAgain) {
    // The converter now holds a table the window has not read, so 109 at point 100 proves a new
    // read, while 105 would be the old one. Clearing the received text removes the commands of the
    // first connection, so those found below belong to the reconnect.
    converter.SetEepromTable(Table(9));
    converter.ClearReceived();
    // Leaves page 3 on purpose, so that the jump back to it after the reconnect can be seen.
    form->MainPageControl->setCurrentIndex(0);
    form->SpeedButtonReconnect->click();
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    EXPECT_TRUE(messages.Exceptions.isEmpty());
    EXPECT_EQ(T().Tab1[100], 109);
    EXPECT_TRUE(Received().contains("sr"));
    EXPECT_TRUE(Received().contains("sv"));
    EXPECT_EQ(form->Link->Opened, 1);
    EXPECT_EQ(form->MainPageControl->currentIndex(), 3);
}

TEST_F(ReconnectFixture, ReconnectWhileLoggingEndsTheRunFirst) {
    form->ActionStart->trigger();
    // Waits first for the converter to send and then for rows in the log, serving the window's
    // events meanwhile. Without both waits the click could come before the run has really begun.
    ASSERT_TRUE(converter.WaitUntil([this] { return converter.Streaming(); }, 2000ms));
    ASSERT_TRUE(ServeEventsUntil([this] { return form->MainLog->Rows() > 0; }, 3000ms));
    converter.SetEepromTable(Table(9));
    form->SpeedButtonReconnect->click();
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    EXPECT_TRUE(messages.Exceptions.isEmpty()) << messages.Exceptions.join("|").toStdString();
    // The run must be over on both sides: the log stopped, Start enabled again and the converter
    // no longer sending. The table read that follows gives 109, and the link is open again.
    EXPECT_EQ(L().NotLogging, 1);
    EXPECT_TRUE(form->ActionStart->isEnabled());
    EXPECT_FALSE(converter.Streaming());
    EXPECT_EQ(T().Tab1[100], 109);
    EXPECT_EQ(form->Link->Opened, 1);
}

}  // namespace
