// The main window: its named controls, the objects it owns and their order, start-up and
// shut-down in the current directory, and the road to the converter against the emulated one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "ChartLabels.h"
#include "ConverterEmulator.h"
#include "GuiSupport.h"
#include "OtherProgram.h"
#include "ScriptedFileDialogs.h"
#include "TestSupport.h"
#include "WindowFixture.h"
#include "charts/DashboardChartView.h"
#include "charts/LogChartView.h"
#include "charts/TableChartView.h"
#include "common/FailureReport.h"
#include "link/Firmware.h"
#include "link/LockFile.h"
#include "link/PortLock.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/ApplicationName.h"
#include "ui/Saveloadprogramstate.h"
#include "ui/Unit1.h"

// GoogleTest finds this printer by argument-dependent lookup, which searches the namespace of the
// argument's type. QString lives in the global namespace, so the function has to stand here and
// not in the unnamed namespace below, where that lookup would pass it by. A failed comparison then
// shows the text itself, as UTF-8.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;

// The source bytes are UTF-8, so comparisons go through QString::fromUtf8. The tests look for this
// text at the end of a box with endsWith, because the cause of the failure stands in front of it.
const char* const kTryAgain = "Try again!\nПопробуйте еще раз!";
// This one is compared for equality with the whole message, so the blank line and the space before
// the Russian sentence are part of what is checked.
const char* const kChoosePort =
    "Please choose right COM port\n\n Пожалуйста выберите правильный COM порт";

// Counts the emissions of a signal while it lives.
struct EmissionCount {
    // The template takes any sender with a pointer to one of its signals. The slot has no
    // parameters, which Qt allows for a signal with arguments, so one counter serves both
    // clicked(bool) and triggered(bool).
    template <class Sender, class Signal>
    EmissionCount(Sender* sender, Signal signal) {
        // The slot captures this, so the counter must stay where it was built: a copy or a move
        // would leave the connection counting in the old object.
        QObject::connect(sender, signal, &guard, [this] { ++Count; });
    }
    // Declared before guard, hence destroyed after it: the connection has ended by the time the
    // number goes away.
    int Count = 0;
    QObject guard;  // ends the connection with the counter
};

// A window that each test builds when the folder holds what it needs.
class MainWindowFixture : public WindowFixture {
protected:
    // Searches the window's whole object tree by object name and by type. The result is null when
    // no object has the name, and also when the named object is not a T, so callers assert on it
    // before they use it.
    template <class T>
    T* Find(const char* name) const {
        return window->findChild<T*>(QLatin1String(name));
    }

    // The user types a port path into the port box and presses Enter (the key goes to the box,
    // which has the focus and hands it to its text field).
    void ChoosePort(const QString& path) {
        // Build must have run before this. The text is set straight into the line edit and selects
        // no item by itself; the Return key that follows is what makes the typed path a choice.
        window->ComComboBox1->setFocus();
        window->ComComboBox1->lineEdit()->setText(path);
        QTest::keyClick(window->ComComboBox1, Qt::Key_Return);
    }
};

// ---- structure ----

struct ControlCase {
    const char* name;
    // Checked with inherits, so a base class is enough: the panels are listed as QFrame whatever
    // more special class they may have.
    const char* kind;  // the class name the control is, or inherits
    // The three numbers are compared just for the types RangeOf knows. For a combo box min and max
    // stay 0 and value is the current index, with -1 for no selection. For labels, edits and
    // buttons the zeros are fillers that let a row reach the two flags behind them.
    int min = 0;       // range, for controls that have one
    int max = 0;
    int value = 0;  // position or item index
    bool enabled = true;
    // Compared with isHidden, which tells whether the widget itself is hidden and not whether its
    // page happens to be out of sight. Pages of a tab widget are left out of this check.
    bool hidden = false;  // hidden by itself, not only by an unshown page
};

// The fields are positional. {"TrackBarMafTime", "QSlider", 4, 150, 4} is a slider of 4 to 150
// that starts at 4, enabled and not hidden. LogLimitTrackBar has false as its sixth field because
// it starts disabled, which fits its lock button starting down in the button test below.
const ControlCase kControls[] = {
    {"MainPageControl", "QTabWidget"},
    {"MainTabSheet", "QWidget"},
    {"TableTabSheet", "QWidget"},
    {"LogTabSheet", "QWidget"},
    {"DashboardTabSheet", "QWidget"},
    {"SetupTabSheet", "QWidget"},
    {"ComComboBox1", "QComboBox", 0, 0, -1},
    {"SpeedButtonReconnect", "QToolButton", 0, 0, 0, false},
    {"LabelFirmware", "QLabel"},
    {"LabelHwVersion", "QLabel", 0, 0, 0, true, true},
    {"LabelFOsc", "QLabel", 0, 0, 0, true, true},
    {"ComboBoxLanguage", "QComboBox", 0, 0, 1},  // English, the language in use
    {"Memo1", "QPlainTextEdit"},
    {"CheckBoxFirmwareRecovery", "QCheckBox"},
    {"GroupBoxContactlessSettings", "QGroupBox", 0, 0, 0, true, true},
    {"ComboBoxKmaSensorType", "QComboBox", 0, 0, 0},
    {"CheckBoxIdleSwitch", "QCheckBox"},
    {"CheckBoxFullSwitch", "QCheckBox"},
    {"ComboBoxKmaAngleDegrees", "QComboBox", 0, 0, 0},
    {"ComboBoxKmaDirection", "QComboBox", 0, 0, 0},
    {"ComboBoxKmaCalAtMinOrMaxAngle", "QComboBox", 0, 0, 0},
    {"ButtonCalibrateKMA", "QPushButton"},
    {"TablePageControl", "QTabWidget"},
    {"TabSheetTableGraph", "QWidget"},
    {"TabSheetTableCompare", "QWidget"},
    {"ChartTableGraph", "TableChartView"},
    {"SpeedButtonUndo3", "QToolButton"},
    {"SpeedButtonRedo3", "QToolButton"},
    {"SpeedButton1", "QToolButton"},
    {"ShiftSpeedButton", "QToolButton"},
    {"CtrlSpeedButton", "QToolButton"},
    {"AltSpeedButton", "QToolButton", 0, 0, 0, true, true},
    {"ActionMainMenuBarTableGraph", "QToolBar"},
    {"TrackBarMafSm", "QSlider", 0, 100, 100},
    {"TrackBarTpsSm", "QSlider", 0, 100, 100},
    {"TrackBarRpmSm", "QSlider", 0, 100, 100},
    {"TrackBarMafTime", "QSlider", 4, 150, 4},
    {"TrackBarMafPorog", "QSlider", 5, 100, 5},
    {"TrackBarEnrichment", "QSlider", 0, 100, 0},
    {"TrackBarEnleanment", "QSlider", 0, 100, 50},
    {"MaskEditSmoothMaf", "QLineEdit", 0, 0, 0, true, true},
    {"MaskEditTps", "QLineEdit", 0, 0, 0, true, true},
    {"MaskEditRpm", "QLineEdit", 0, 0, 0, true, true},
    {"MaskEditMafTime", "QLineEdit", 0, 0, 0, true, true},
    {"MaskEditTreshold", "QLineEdit", 0, 0, 0, true, true},
    {"MaskEditEnrichmentFactor", "QLineEdit", 0, 0, 0, true, true},
    {"MaskEditEnleanmentFactor", "QLineEdit", 0, 0, 0, true, true},
    {"MaskEditTpsThreshold", "QLineEdit", 0, 0, 0, true, true},
    {"ChartCompare", "TableChartView"},
    {"ActionMainMenuBarTableCompare", "QToolBar"},
    {"MaskEditMaf1Compare", "QLineEdit"},
    {"MaskEditTpsThreshold1Compare", "QLineEdit"},
    {"MaskEditMaf2Compare", "QLineEdit"},
    {"MaskEditTpsThreshold2Compare", "QLineEdit"},
    {"ChartLog", "LogChartView"},
    {"SpeedButtonUndo2", "QToolButton"},
    {"SpeedButtonRedo2", "QToolButton"},
    {"SpeedButtonZoomMove", "QToolButton"},
    {"SpeedButtonShiftLog", "QToolButton"},
    {"SpeedButtonAltLog", "QToolButton", 0, 0, 0, true, true},
    {"LogLimitTrackBar", "QSlider", 0, 255, 255, false},
    {"LockLogLimitSpeedButton", "QToolButton"},
    {"TrackBarLogO2Target", "QSlider", 0, 51, 25},  // the 0-1 V sensor's range and reference
    {"SpeedButtonLogMagicLearn", "QToolButton"},
    {"LabelLogF1", "QLabel"},
    {"LabelLogF2", "QLabel"},
    {"ActionMainMenuBarLogGraph", "QToolBar"},
    {"GaugeRpm", "QProgressBar", 0, 7000, 0},
    {"GaugeTps", "QProgressBar", 0, 100, 0},
    {"GaugeMarker", "QProgressBar", 0, 128, 0},
    {"GaugeO2", "QProgressBar", 0, 255, 0},
    {"ChartDashboard", "DashboardChartView"},
    {"SpeedButtonClrCorrWindow", "QToolButton"},
    {"ButtonClrAllLearned", "QPushButton"},
    {"LabelMaxMaf", "QLabel"},
    {"LabelMaxOut", "QLabel"},
    {"SpeedButtonUndo1", "QToolButton"},
    {"SpeedButtonRedo1", "QToolButton"},
    {"MaskEditCorrection", "QLineEdit"},
    {"UpDownCorrection", "QSpinBox", -255, 255, 0},
    {"MaskEditDelta", "QLineEdit"},
    {"UpDown1", "QSpinBox", 0, 255, 10},
    {"TrackBarMafNach", "QSlider", 0, 255, 0},
    {"TrackBarMafKon", "QSlider", 0, 255, 255},
    {"SpeedButtonAplToTable", "QToolButton"},
    {"SpeedButtonAutocorr", "QToolButton"},
    {"SpeedButtonApplyCorrToIat", "QToolButton"},
    {"SpeedButtonApplyCorrToECT", "QToolButton"},
    {"SpeedButtonExtrapolate", "QToolButton"},
    {"SpeedButtonSetBeginOfTableAsLearned", "QToolButton"},
    {"SpeedButtonManualBorders", "QToolButton"},
    {"SpeedButtonToyota", "QToolButton"},
    {"ComboBoxO2", "QComboBox", 0, 0, 0},
    {"TrackBarB", "QSlider", 1, 1000, 1000},
    {"TrackBarT", "QSlider", 10, 1000, 1000},
    {"TrackBarRefO2", "QSlider", 0, 51, 25},
    {"CorrPanel", "QFrame"},
    {"MafBordersSliderPanel", "QFrame"},
    {"LabelDashF1", "QLabel"},
    {"LabelDashF2", "QLabel"},
    {"LabelDashF3", "QLabel", 0, 0, 0, true, true},
    {"LabelDashF4", "QLabel"},
    {"LabelDashF5", "QLabel"},
    {"LabelDashF10", "QLabel"},
    {"LabelDashF11", "QLabel"},
    {"LabelDashF12", "QLabel"},
    {"ActionMainMenuBarDashboard", "QToolBar"},
    {"PageControl1", "QTabWidget"},
    {"TabSheetFirmwareUpdate", "QWidget"},
    {"LabelAttention", "QLabel"},
    {"LabelFollowFUpgrade", "QLabel"},
    {"ProgressBar1", "QProgressBar", 0, 100, 0},
    {"ActionMainMenuBarFirmwareUpgrade", "QToolBar"},
    {"GaugeO2_1", "QProgressBar", 0, 255, 0},
    {"GaugeConv", "QProgressBar", 0, 255, 0},
    {"GaugeTps_1", "QProgressBar", 0, 255, 0},
    {"GaugeMaf_1", "QProgressBar", 0, 255, 0},
    {"Button2", "QPushButton"},
    {"Button6", "QPushButton"},
    {"LabelFirmwareManual", "QLabel", 0, 0, 0, true, true},
    {"Button1", "QPushButton", 0, 0, 0, true, true},
    {"MaskEditForcedIdleRpm", "QLineEdit"},
    {"MaskEditForcedIdleTps", "QLineEdit"},
    {"TabSheetAutotuningSetup", "QWidget", 0, 0, 0, true, true},
    {"RadioButtonIntEndsOn", "QRadioButton"},
    {"RadioButtonIntEndsOff", "QRadioButton"},
    {"RadioButtonO2ShowVAFR", "QRadioButton"},
    {"RadioButtonO2ShowN", "QRadioButton"},
    {"RadioButtonTPSN", "QRadioButton"},
    {"RadioButtonTPSPercent", "QRadioButton"},
    {"CheckBoxWotCorr", "QCheckBox"},
    {"ActionMainMenuBarOptionsSetup", "QToolBar"},
};

// Returns minimum, maximum and position for the types that have them, and no value for other
// objects, which makes the caller skip the comparison. The cast to QAbstractSlider covers the
// sliders. A combo box has no range of its own, so it reports {0, 0, index} to fit the same three
// fields.
std::optional<std::array<int, 3>> RangeOf(QObject* o) {
    if (auto* s = qobject_cast<QAbstractSlider*>(o))
        return {{s->minimum(), s->maximum(), s->value()}};
    if (auto* s = qobject_cast<QSpinBox*>(o)) return {{s->minimum(), s->maximum(), s->value()}};
    if (auto* g = qobject_cast<QProgressBar*>(o)) return {{g->minimum(), g->maximum(), g->value()}};
    if (auto* c = qobject_cast<QComboBox*>(o)) return {{0, 0, c->currentIndex()}};
    return std::nullopt;
}

TEST_F(MainWindowFixture, EveryNamedControlHasItsKindRangeAndInitialState) {
    Build();
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        // Looked up as a plain QWidget so that a control of the wrong class is still found; the
        // inherits check then fails with the real class name instead of a bare null pointer.
        auto* w = Find<QWidget>(c.name);
        // Fatal, because the checks after it dereference the pointer. The checks on the state are
        // non-fatal, so one run lists the deviations of many controls, with SCOPED_TRACE naming
        // the control.
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
        // isEnabled gives the effective state: a control inside a disabled parent reports false
        // too, so a container disabled by mistake shows up in the rows of its children.
        EXPECT_EQ(w->isEnabled(), c.enabled);
        // The pages of a tab widget are hidden by it, except the current one.
        if (!w->parentWidget()->inherits("QStackedWidget")) {
            EXPECT_EQ(w->isHidden(), c.hidden);
        }
        if (auto range = RangeOf(w)) {
            EXPECT_EQ(*range, (std::array<int, 3>{c.min, c.max, c.value}));
        }
    }
    // The vertical bars put their minimum at the top.
    for (const char* name :
         {"TrackBarB", "TrackBarT", "TrackBarRefO2", "LogLimitTrackBar", "TrackBarLogO2Target"}) {
        auto* bar = Find<QSlider>(name);
        EXPECT_EQ(bar->orientation(), Qt::Vertical) << name;
        EXPECT_TRUE(bar->invertedAppearance()) << name;
    }
}

TEST_F(MainWindowFixture, ButtonsStartInTheirDesignStates) {
    Build();
    // The rows say whether the button can stay down, whether it is down at the start, and its
    // caption. A null caption means that the text is not compared. Spaces count: "F6 " and " ECT"
    // are the exact texts.
    const struct {
        const char* name;
        bool toggle;
        bool down;
        const char* caption;
    } buttons[] = {
        {"SpeedButtonAplToTable", true, true, nullptr},
        {"SpeedButtonApplyCorrToIat", true, false, "IAT"},
        {"SpeedButtonApplyCorrToECT", true, false, " ECT"},
        {"SpeedButtonAutocorr", true, false, nullptr},
        {"SpeedButtonExtrapolate", true, false, "F6 "},
        {"SpeedButtonSetBeginOfTableAsLearned", false, false, "F7 "},
        {"SpeedButtonManualBorders", true, false, "F8"},
        {"SpeedButtonToyota", true, false, "F9"},
        {"SpeedButtonClrCorrWindow", false, false, "O"},
        {"ButtonClrAllLearned", false, false, "P"},
        {"LockLogLimitSpeedButton", true, true, nullptr},
        {"ShiftSpeedButton", true, false, "+Shift"},
        {"CtrlSpeedButton", true, false, "+Ctrl"},
        {"AltSpeedButton", true, false, "+Alt"},
        {"SpeedButtonShiftLog", true, false, "+Shift"},
        {"SpeedButtonAltLog", true, false, "+Alt"},
        {"SpeedButton1", false, false, "+/-"},
        {"SpeedButtonZoomMove", false, false, "+/-"},
        {"Button2", false, false, "Start"},
        {"Button6", false, false, "Stop"},
        {"CheckBoxFirmwareRecovery", true, false, nullptr},
        {"CheckBoxWotCorr", true, false, nullptr},
        {"RadioButtonO2ShowVAFR", true, true, nullptr},
        {"RadioButtonTPSN", true, false, nullptr},
        {"RadioButtonTPSPercent", true, true, nullptr},
        {"RadioButtonIntEndsOff", true, true, nullptr},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        // Found through QAbstractButton, the common base of tool buttons, push buttons, check
        // boxes and radio buttons, which is where isCheckable, isChecked and text are declared.
        auto* button = Find<QAbstractButton>(b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isCheckable(), b.toggle);
        EXPECT_EQ(button->isChecked(), b.down);
        if (b.caption) {
            EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
        }
    }
    // The edits paired with spin boxes must show the same numbers as those start with in the
    // control table: 0 for the correction, which runs from -255 to 255, and 10 for the delta.
    EXPECT_EQ(window->MaskEditForcedIdleRpm->text(), "1200");
    EXPECT_EQ(window->MaskEditForcedIdleTps->text(), "2");
    EXPECT_EQ(window->MaskEditCorrection->text(), "0");
    EXPECT_TRUE(window->MaskEditCorrection->isReadOnly());
    EXPECT_EQ(window->MaskEditDelta->text(), "10");
    EXPECT_EQ(window->windowTitle(), "VorkaConfigurator V3.88");
    EXPECT_EQ(window->ComboBoxLanguage->itemText(0), QString::fromUtf8("Русский"));
    EXPECT_EQ(window->ComboBoxLanguage->itemText(1), "English");
    EXPECT_TRUE(window->ComComboBox1->isEditable());
}

// On X11 the toolkit appends a display name set by the program to every window title
// ("VorkaConfigurator V3.88 — VorkaConfigurator"); the title on screen must be the caption alone,
// so the program sets none: the display name then follows the application name.
TEST(ApplicationName, SetsNoDisplayNameThatWouldLengthenTheWindowTitle) {
    EnsureGuiApplication();
    // The application object is shared by the tests of the process, so its name is kept here and
    // put back at the end. The checks in between are non-fatal so that the last line is reached
    // even when one fails.
    const QString testName = QCoreApplication::applicationName();
    NameApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), "VorkaConfigurator");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "VorkaConfigurator");  // message boxes
    // The check just before cannot tell a display name that was set from one that follows the
    // application name, as both read the same. After the rename to "probe" they differ: a display
    // name set by the program would still read "VorkaConfigurator".
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe")
        << "a display name of the program's own is set";
    QCoreApplication::setApplicationName(testName);
}

// The window's buttons and labels over the charts' top left corners leave the value axis's top
// label readable.
TEST_F(MainWindowFixture, ButtonsOnTheChartsLeaveTheTopValueLabelClear) {
    Build();
    // A fixed size makes the plot rectangles, and with them the label positions, independent of
    // the size the window would take by itself.
    window->resize(1280, 860);
    window->show();
    const struct {
        QWidget* page;
        ZoomChartView* chart;
    } charts[] = {
        {window->TableTabSheet, window->ChartTableGraph->ChartArea()},
        {window->LogTabSheet, window->ChartLog->ChartArea()},
        {window->DashboardTabSheet, window->ChartDashboard->ChartArea()},
    };
    for (const auto& c : charts) {
        // The page has to be the current one before anything is measured: the loop below skips
        // widgets that are not visible.
        window->MainPageControl->setCurrentWidget(c.page);
        // Layout and repaint requests are posted events, and handling one may post others. Several
        // rounds let the geometry settle before it is read.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QString name = c.chart->parentWidget()->objectName();
        const int plotLeft = static_cast<int>(c.chart->PlotRect().left());
        QRect top;
        // "300" alone does not single out the label, since the dashboard's airflow axis ends in
        // 300 as well. Only the text whose right edge lies left of the plot belongs to the value
        // axis. If none is found the rectangle stays null, and the assertion below stops the test.
        for (const ShownText& t : ShownTexts(c.chart))
            if (t.Text == "300" && t.Box.right() <= plotLeft) top = t.Box;
        ASSERT_FALSE(top.isNull()) << name.toStdString();
        int placed = 0;
        // Direct children only: the controls laid over the chart view are wanted, not widgets
        // nested deeper inside them or inside the viewport.
        for (QWidget* w : c.chart->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)))
                continue;
            // A child's geometry is in the coordinates of the chart view, while the text boxes are
            // compared in those of its viewport. The position is converted first; otherwise a
            // frame around the viewport would shift the two against each other.
            const QRect box(c.chart->viewport()->mapFrom(c.chart, w->geometry().topLeft()),
                            w->size());
            EXPECT_FALSE(box.intersects(top))
                << name.toStdString() << " " << w->objectName().toStdString();
            ++placed;
        }
        // Keeps the test from passing with nothing checked: if the buttons were hidden or had
        // moved to another parent, no overlap could be found and the loop would be silent.
        EXPECT_GE(placed, 4) << name.toStdString();
    }
}

// Labels that show less than their whole text, bars that hide actions behind their extension
// button, and charts whose texts are cut short ("...") on the page shown now.
QStringList CutControls(QWidget* page) {
    // Holds one entry per cut control, so an empty list means that the page is whole. The entries
    // name the kind and the object, which the caller joins into its failure message.
    QStringList cut;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Widgets on pages that are not shown are skipped, so the caller must bring a page to the
        // front and let the layout run before it asks.
        if (!w->isVisible()) continue;
        const QString name = w->objectName();
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            // Clipped to the parent's area, because a label can have its full size and still run
            // out of its parent, where it is not drawn.
            const QRect box = label->geometry().intersected(label->parentWidget()->rect());
            // The text width plus what the label spends around it. With a text of 80 pixels, a
            // label 100 wide whose contents rectangle is 96 wide and a margin of 2, it needs 80 +
            // 4 + 4 = 88. The text is measured as a single line.
            const int needed = label->fontMetrics().horizontalAdvance(label->text()) +
                               label->width() - label->contentsRect().width() + 2 * label->margin();
            if (box.width() < needed || box.height() < label->height())
                cut << "label " + (name.isEmpty() ? label->text() : name);
        } else if (auto* bar = qobject_cast<QToolBar*>(w); bar) {
            // A tool bar narrower than its size hint moves the actions that do not fit behind its
            // extension button.
            if (bar->width() < bar->sizeHint().width()) cut << "bar " + name;
        } else if (auto* chart = qobject_cast<QChartView*>(w)) {
            for (const ShownText& t : ShownTexts(chart))
                if (t.Text.endsWith("...")) cut << "chart " + chart->objectName() + " " + t.Text;
        }
    }
    return cut;
}

// At the window's smallest size every page shows its controls whole in either language; the
// tab column holds all five tabs, the log's series buttons stay above its time axis and the
// dashboard plot keeps its airflow labels beside the legend.
TEST_F(MainWindowFixture, AtItsMinimumSizeEveryPageShowsItsControlsWhole) {
    Build();
    window->show();
    const QSize minimum = window->minimumSize();
    // An upper bound and no exact value: the minimum may shrink, but growing past these numbers
    // would forbid the size the window was designed for.
    EXPECT_LE(minimum.width(), 784);  // the designed size stays allowed
    EXPECT_LE(minimum.height(), 612);
    window->resize(minimum);
    // Fatal, because a window that did not take the minimum size would make the measurements below
    // pass at a larger one.
    ASSERT_EQ(window->size(), minimum);
    // Labels that grow with their numbers have to fit at their longest, so the record is filled
    // with wide values before anything is measured.
    TMsgDashData widest;  // the widest numbers the dashboard shows
    widest.ConvOut = widest.Maf = 255;
    widest.Rpm = 60000;
    widest.TpsText = "254N4.98V";
    widest.O2Text = "4.98V";
    widest.O2PercentText = "14600%";
    // Emitted on the window itself and not sent over the bus, so only what listens to this signal
    // reacts; the link and the log do not see the record.
    emit window->DashDataReceived(widest);

    LogChartCanvas* log = window->ChartLog->ChartArea();
    DashboardChartArea* dashboard = window->ChartDashboard->ChartArea();
    // English is in use from the start, so the first pass measures the texts as they are. The
    // second pass switches to Russian while the window stays at its minimum size, which shows
    // whether the longer texts still fit.
    for (int language : {1, 0}) {
        window->ComboBoxLanguage->setCurrentIndex(language);
        SCOPED_TRACE(window->ComboBoxLanguage->currentText().toStdString());
        QTabBar* tabs = window->MainPageControl->tabBar();
        // A vertical tab bar that is shorter than its size hint cannot show its tabs together and
        // adds scroll buttons.
        EXPECT_GE(tabs->height(), tabs->sizeHint().height()) << "tabs scroll";
        for (int page = 0; page < 5; ++page) {
            window->MainPageControl->setCurrentIndex(page);
            // Page 1, the tables, has two inner sheets and is measured twice; the other pages take
            // one pass. Setting the inner sheet on those is harmless, as it is not visible then.
            for (int sheet = 0; sheet < (page == 1 ? 2 : 1); ++sheet) {
                window->TablePageControl->setCurrentIndex(sheet);
                for (int i = 0; i < 5; ++i) QApplication::processEvents();
                const QStringList cut = CutControls(window->MainPageControl->widget(page));
                EXPECT_TRUE(cut.isEmpty()) << page << ": " << cut.join(", ").toStdString();
            }
        }

        window->MainPageControl->setCurrentWidget(window->LogTabSheet);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QRectF logPlot = log->PlotRect();
        for (int i = 0; i < kLogSeriesButtons; ++i) {
            const QRect button = window->ChartLog->SeriesButton(i)->geometry();
            EXPECT_TRUE(log->rect().contains(button)) << i;
            // The button's lower edge is mapped into the viewport, where the plot rectangle is
            // given. Being inside the chart view, checked just before, is not enough: a button
            // could still lie over the time axis below the plot.
            EXPECT_LE(log->viewport()->mapFrom(log, button.bottomLeft()).y(), logPlot.bottom())
                << i;
        }

        window->MainPageControl->setCurrentWidget(window->DashboardTabSheet);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QRectF plot = dashboard->PlotRect();
        QStringList airflowLabels;
        // Texts that begin at or below the lower edge of the plot are taken as the labels of the
        // airflow axis. One that was shortened to dots or left out for lack of room is then
        // missing from the list and fails by name below.
        for (const ShownText& t : ShownTexts(dashboard))
            if (t.Box.top() >= plot.bottom()) airflowLabels << t.Text;
        for (const char* label : {"0", "50", "100", "150", "200", "250", "300"})
            EXPECT_TRUE(airflowLabels.contains(label)) << label;
        // The text comes from the record emitted above with ConvOut at 255. The room is checked
        // with the size hint, since the label's present width could be smaller than its text
        // needs.
        const QLabel* maxOut = window->LabelMaxOut;
        EXPECT_EQ(maxOut->text(), "MaxOut=255");
        EXPECT_LE(maxOut->x() + maxOut->sizeHint().width(), maxOut->parentWidget()->width());
    }
}

TEST_F(MainWindowFixture, ListsAreFilledAndPagesInOrder) {
    Build();
    QComboBox* angles = window->ComboBoxKmaAngleDegrees;
    const int expected[] = {45, 60, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90};
    // Fatal, so that the loop does not run over a list of another length. The first three angles
    // are 45, 60 and 80; from 80 on they go up by one degree to 90, which makes 13 items.
    ASSERT_EQ(angles->count(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(angles->itemText(i), QString::number(expected[i]) + QString::fromUtf8("°"));
        // The item carries the bare number next to the text with the degree sign, so the angle can
        // be read without parsing the label.
        EXPECT_EQ(angles->itemData(i).toInt(), expected[i]);
    }
    EXPECT_EQ(angles->currentIndex(), 0);
    EXPECT_EQ(window->ComboBoxO2->count(), 5);
    EXPECT_EQ(window->ComboBoxO2->itemText(0), "0-1V Signal");
    EXPECT_EQ(window->ComboBoxO2->itemText(4), "AEM 30-0300");

    QTabWidget* pages = window->MainPageControl;
    EXPECT_EQ(pages->tabPosition(), QTabWidget::West);
    const char* const sheets[] = {"MainTabSheet", "TableTabSheet", "LogTabSheet",
                                  "DashboardTabSheet", "SetupTabSheet"};
    ASSERT_EQ(pages->count(), 5);
    // The page numbers used in this document rest on this order: 0 is the main page, 1 the tables,
    // 2 the log, 3 the dashboard and 4 the set-up.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pages->widget(i)->objectName(), sheets[i]);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(window->PageControl1->count(), 1);  // the autotuning sheet is never a tab
    EXPECT_EQ(window->PageControl1->tabPosition(), QTabWidget::South);
    EXPECT_EQ(window->TableParamBars,
              (std::array<QSlider*, 7>{window->TrackBarMafSm, window->TrackBarTpsSm,
                                       window->TrackBarRpmSm, window->TrackBarMafTime,
                                       window->TrackBarMafPorog, window->TrackBarEnrichment,
                                       window->TrackBarEnleanment}));
}

// Three actions start disabled: read and write, as no port has been chosen, and stop, as nothing
// runs. Tests that trigger one of them have to enable it first, because triggering a disabled
// QAction does nothing.
TEST_F(MainWindowFixture, ActionsStartInTheirStatesAndSitOnTheirBars) {
    Build();
    const struct {
        const char* name;
        bool enabled;
    } actions[] = {
        {"LogFileOpen", true},           {"LogFileSave", true},
        {"TabFileOpen", true},           {"TabFileSave", true},
        {"FileOpenCompare", true},       {"FileOpenCompare2", true},
        {"FileSaveAsCompare", true},     {"FileSaveAsCompare2", true},
        {"ActionTableOneToOne", true},   {"ActionReadCoverter", false},
        {"ActionWriteConverter", false}, {"ActionSaveALL", true},
        {"ActionStart", true},           {"ActionStop", false},
        {"FileOpenFirmware", true},      {"ActionUpgradeFirmwareOneToOne", true},
    };
    for (const auto& a : actions) {
        auto* action = Find<QAction>(a.name);
        ASSERT_NE(action, nullptr) << a.name;
        EXPECT_EQ(action->isEnabled(), a.enabled) << a.name;
    }
    // The bar items by index, as the language switch counts them.
    auto names = [](QToolBar* bar) {
        // Separators are kept as "-" because they take up an index too. On the table bar
        // ActionTableOneToOne is item 3 and not item 2, behind two file actions and a separator.
        QStringList list;
        for (QAction* a : bar->actions()) list.append(a->isSeparator() ? "-" : a->objectName());
        return list;
    };
    EXPECT_EQ(names(window->ActionMainMenuBarTableGraph),
              QStringList({"TabFileOpen", "TabFileSave", "-", "ActionTableOneToOne", "-",
                           "ActionReadCoverter", "ActionWriteConverter"}));
    EXPECT_EQ(names(window->ActionMainMenuBarLogGraph),
              QStringList({"LogFileOpen", "LogFileSave"}));
    EXPECT_EQ(names(window->ActionMainMenuBarFirmwareUpgrade),
              QStringList({"FileOpenFirmware", "ActionUpgradeFirmwareOneToOne"}));
    const QList<QAction*> dash = window->ActionMainMenuBarDashboard->actions();
    // Fatal, because the items are picked by index below. Items 1 and 2 are separate actions that
    // stand for write and read; the other three are the window's own action objects.
    ASSERT_EQ(dash.size(), 5);
    EXPECT_EQ(dash[0], window->ActionSaveALL);
    EXPECT_EQ(dash[3], window->ActionStart);
    EXPECT_EQ(dash[4], window->ActionStop);
    // The dashboard's write and read items follow their actions and run them.
    EXPECT_FALSE(dash[1]->isEnabled());
    // Enabling the real action must carry over to the bar's item by itself; the test does not
    // touch the item.
    window->ActionWriteConverter->setEnabled(true);
    EXPECT_TRUE(dash[1]->isEnabled());
    EmissionCount readRuns(window->ActionReadCoverter, &QAction::triggered);
    // Needed before the item is triggered: the item follows this action, and a disabled one would
    // swallow the trigger and leave the count at 0.
    window->ActionReadCoverter->setEnabled(true);
    dash[2]->trigger();
    EXPECT_EQ(readRuns.Count, 1);
    // The compare bar opens menus of the two tables.
    const QList<QAction*> compare = window->ActionMainMenuBarTableCompare->actions();
    ASSERT_EQ(compare.size(), 2);
    ASSERT_NE(compare[0]->menu(), nullptr);
    EXPECT_EQ(compare[0]->menu()->actions(),
              (QList<QAction*>{window->FileOpenCompare, window->FileOpenCompare2}));
    EXPECT_EQ(compare[1]->menu()->actions(),
              (QList<QAction*>{window->FileSaveAsCompare, window->FileSaveAsCompare2}));
    EXPECT_EQ(window->FileOpenFirmware->property("DialogFilter").toString(),
              "Firmware files|*.enc");
    EXPECT_EQ(window->LogFileSave->property("DialogDefaultExt").toString(), "log");
}

TEST_F(MainWindowFixture, OwnsItsObjectsSubscribedInOrderWindowLinkLog) {
    Build();
    // Fatal, since the comparisons below go through these owned pointers. The Link here is the
    // window's, while the Link fields compared below belong to the two tables.
    ASSERT_TRUE(window->Bus && window->Link && window->MainTable && window->MainLog &&
                window->CompareTable);
    // Comparing the vectors checks the order as well as the members. The order matters to code
    // that must act on a record before another subscriber does, as the stop record test further
    // down relies on.
    EXPECT_EQ(window->Bus->Subscribers,
              (std::vector<TSubscriber*>{window.get(), window->Link.get(), window->MainLog.get()}));
    EXPECT_EQ(window->MainTable->Link, window->Link.get());
    EXPECT_EQ(window->CompareTable->Link, nullptr);
    EXPECT_EQ(window->MainLog->Table, window->MainTable.get());
    // The log holds the address of the window's own Xrpm field, so both work on one object, and
    // the log must not be used after the window is gone.
    EXPECT_EQ(window->MainLog->Xrpm, &window->Xrpm);
    EXPECT_TRUE(window->MainTable->TrainedShown);
    EXPECT_FALSE(window->CompareTable->TrainedShown);
    EXPECT_TRUE(window->MainTable->DashboardAttached);
    // The main table's parameters reached its hidden edits; the compare table's both blocks.
    EXPECT_EQ(window->MaskEditMafTime->text(), "4");
    EXPECT_EQ(window->MaskEditTreshold->text(), "5");
    EXPECT_EQ(window->MaskEditMafTime1Compare->text(), "4");
    EXPECT_EQ(window->MaskEditMafTime2Compare->text(), "4");
    // Start-up values of the fields.
    EXPECT_EQ(window->SpareSetting, 10);
    EXPECT_EQ(window->SavedTrackBarB, 1000);
    EXPECT_EQ(window->SavedTrackBarT, 1000);
    EXPECT_EQ(window->MainTable->LearnedBegin, 0);
    EXPECT_TRUE(window->CorrectionsAllowed);
    EXPECT_EQ(window->SelectedDashParam, 1);
    EXPECT_EQ(window->SelectedTableParam, 1);
    EXPECT_EQ(window->SelectedLogParam, 1);
}

// ---- start-up and shut-down ----

TEST_F(MainWindowFixture, WithoutStateFileTheTextsAreEnglishAndTheComboShowsEnglish) {
    Build();
    EXPECT_EQ(window->MainPageControl->tabText(1), "2 Conversion Table");
    EXPECT_EQ(window->SoundFolder, "Sound/En/");
    EXPECT_EQ(window->ComboBoxLanguage->currentText(), "English");
    EXPECT_TRUE(window->Memo1->toPlainText().startsWith("'F1...F12' - Parameter selection"));
    EXPECT_EQ(window->ChartTableGraph->LeftAxisTitle(), "Converter OUT, IAT and ECT Corrs");
    EXPECT_EQ(window->ChartDashboard->LeftAxisTitle(), "Converter OUT, IAT and ECT Corrs");
    // A start in an empty folder shows this box. Other tests clear the recorded messages after
    // Build for that reason, before they count what their own action shows. Here contains is used,
    // so further messages would not disturb the test.
    EXPECT_TRUE(messages.Shown.contains("config.cfg Config file load error"))
        << messages.Shown.join("|").toStdString();
}

struct SavedLanguageCase {
    // The index written to the state file. It is also what the language box must show afterwards,
    // including -1, which leaves the box without a selection.
    int language;
    const char* tabText;
    const char* soundFolder;
    // Whether the help text is in the memo. It is false for the index that is no language, where
    // the memo ends up empty.
    bool helpShown;
};

class MainWindowSavedLanguage : public MainWindowFixture,
                                public ::testing::WithParamInterface<SavedLanguageCase> {};

// English comes first, then the saved index: an index that is no language keeps English's sound
// folder while its texts are Russian.
TEST_P(MainWindowSavedLanguage, StartUpAppliesEnglishThenTheSavedLanguage) {
    // The file is written before Build because the window reads it while it starts. The remaining
    // fields of the state keep their defaults.
    ProgramState state;
    state.Language = GetParam().language;
    ASSERT_TRUE(SaveProgramState(FilePath("config.cfg"), state));
    Build();
    EXPECT_EQ(window->MainPageControl->tabText(1), QString::fromUtf8(GetParam().tabText));
    EXPECT_EQ(window->SoundFolder, GetParam().soundFolder);
    EXPECT_EQ(window->ComboBoxLanguage->currentIndex(), GetParam().language);
    EXPECT_EQ(window->Memo1->toPlainText().isEmpty(), !GetParam().helpShown);
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

// The last row shows both steps. English sets "Sound/En/" and its help; then -1 is applied, which
// turns the tab texts Russian and empties the memo but leaves the sound folder as English had set
// it.
INSTANTIATE_TEST_SUITE_P(
    Languages, MainWindowSavedLanguage,
    ::testing::Values(SavedLanguageCase{0, "2 Таблица Замены", "Sound/Ru/", true},
                      SavedLanguageCase{1, "2 Conversion Table", "Sound/En/", true},
                      SavedLanguageCase{-1, "2 Таблица Замены", "Sound/En/", false}));

TEST_F(MainWindowFixture, StateFileSettingsReachTheControlsAndTheFields) {
    // The values differ from those of a start without a file, so a setting that did not arrive is
    // noticed: 33 against 10 for the delta, 500 against 1000 for TrackBarB, 7 against 10 for
    // SpareSetting and "900" against "1200".
    ProgramState state;
    state.Language = 1;
    state.Toyota = true;
    state.MafDelta = 33;
    state.TrackBarB = 500;
    state.LearnedBegin = 12;
    state.SpareSetting = 7;
    state.ForcedIdleRpm = "900";
    state.Xrpm.TpsMin = 20;
    state.Xrpm.TpsMax = 230;
    ASSERT_TRUE(SaveProgramState(FilePath("config.cfg"), state));
    Build();
    EXPECT_TRUE(window->SpeedButtonToyota->isChecked());
    EXPECT_EQ(window->UpDown1->value(), 33);
    EXPECT_EQ(window->TrackBarB->value(), 500);
    EXPECT_EQ(window->MainTable->LearnedBegin, 12);
    EXPECT_EQ(window->SpareSetting, 7);
    EXPECT_EQ(window->MaskEditForcedIdleRpm->text(), "900");
    EXPECT_EQ(window->Xrpm.TpsMin, 20);
    EXPECT_EQ(window->Xrpm.TpsMax, 230);
}

TEST_F(MainWindowFixture, ClosingWritesTheStateFileAndTheHistoryIntoTheCurrentDirectory) {
    Build();
    // Any value other than the start value 10 would do; it lets the saved state be told from the
    // defaults, both in the decoded file and after the second start.
    window->UpDown1->setValue(42);
    window->close();
    QFile config(FilePath("config.cfg"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    // The file is decoded by the program's own function, which gives no value for contents it
    // cannot read. The assertion on has_value guards the two accesses that follow.
    const std::optional<ProgramState> saved = DecodeProgramState(config.readAll());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->MafDelta, 42);
    EXPECT_EQ(saved->SpareSetting, 10);
    EXPECT_TRUE(QFile::exists(FilePath("UndoRedoHistory.his")));
    EXPECT_TRUE(messages.Exceptions.isEmpty()) << messages.Exceptions.join("|").toStdString();
    // A second start reads both back.
    window.reset();
    messages.Shown.clear();
    Build();
    EXPECT_EQ(window->UpDown1->value(), 42);
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

// The selected sensor type's ranges come before the saved or default positions: the first start
// gives a reference and a target within the sensor's range, and a restart with nothing changed
// gives the same values again.
struct LambdaRestartCase {
    const char* name;
    int sensorType;  // chosen in the first run; 0 is the start's own choice
    int range;       // the bars' maximum for that type
};

// The O2 targets the log works with and the scale of the bars that set them.
struct LambdaTargets {
    // The first three come from the log and the last two from the bars, so a comparison catches a
    // log and bars that disagree about the scale, for instance a target of 128 beside a maximum of
    // 51.
    int target, reference, autocorrTarget, referenceMax, targetMax;
    // The defaulted comparison covers the five numbers, and a field added later joins it by
    // itself. The printer below has to be extended by hand.
    bool operator==(const LambdaTargets&) const = default;
};

// Reads the present state and keeps nothing of the window, so a result taken before a restart can
// be compared with one taken after it.
LambdaTargets LambdaTargetsOf(const TForm1& window) {
    return {window.MainLog->O2Target, window.MainLog->O2FromDash,
            window.MainLog->GetLiveSettings().AutocorrTarget, window.TrackBarRefO2->maximum(),
            window.TrackBarLogO2Target->maximum()};
}

// In the unnamed namespace because LambdaTargets is declared there: the lookup by argument type
// finds it in this place, as it finds the QString printer in the global one.
void PrintTo(const LambdaTargets& t, std::ostream* os) {
    *os << "target " << t.target << ", reference " << t.reference << ", autocorrection target "
        << t.autocorrTarget << ", bar maxima " << t.referenceMax << "/" << t.targetMax;
}

class MainWindowLambdaRestart : public MainWindowFixture,
                                public ::testing::WithParamInterface<LambdaRestartCase> {
protected:
    LambdaTargets Now() const { return LambdaTargetsOf(*window); }
};

TEST_P(MainWindowLambdaRestart, TwoStartsInAnEmptyFolderGiveTheSameTargetAndReference) {
    Build();
    // Type 0 is left alone so that this case tests what start-up itself selects. The other types
    // are chosen as a change of the box, which is what rescales the two bars.
    if (GetParam().sensorType != 0) window->ComboBoxO2->setCurrentIndex(GetParam().sensorType);
    const LambdaTargets first = Now();
    EXPECT_EQ(first.referenceMax, GetParam().range);
    EXPECT_EQ(first.targetMax, GetParam().range);
    // Guards against a default that belongs to another scale, such as 128 on the sensor whose bars
    // end at 51.
    for (int value : {first.target, first.reference}) {
        EXPECT_GE(value, 0);
        EXPECT_LE(value, GetParam().range);
    }
    EXPECT_EQ(first.autocorrTarget, first.reference);
    // close writes the state file, reset removes the window, and Build reads the file back.
    // Without the close the second start would again find an empty folder and would prove nothing
    // about saving.
    window->close();
    window.reset();
    Build();
    EXPECT_EQ(Now(), first);
    EXPECT_EQ(window->ComboBoxO2->currentIndex(), GetParam().sensorType);
}

INSTANTIATE_TEST_SUITE_P(SensorTypes, MainWindowLambdaRestart,
                         ::testing::Values(LambdaRestartCase{"ZeroToOneVolt", 0, 51},
                                           LambdaRestartCase{"ZeroToFiveVolt", 2, 255},
                                           LambdaRestartCase{"AfrController", 3, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's choice in the language box applies its language, also when the box showed that
// item already and the texts were of the other language.
struct LanguageChoiceCase {
    const char* name;
    int shown;  // the item the box shows before the choice (English is in use)
    int chosen;
    const char* tabText;
};

class MainWindowLanguageChoice : public MainWindowFixture,
                                 public ::testing::WithParamInterface<LanguageChoiceCase> {};

TEST_P(MainWindowLanguageChoice, ChoosingAnItemAppliesItsLanguage) {
    Build();
    ASSERT_EQ(window->MainPageControl->tabText(1), "2 Conversion Table");
    {
        // With its signals blocked the box moves to the item while the language stays as it was,
        // which creates the mismatch under test. The inner braces end the blocking before the
        // choice is made.
        QSignalBlocker quiet(window->ComboBoxLanguage);
        window->ComboBoxLanguage->setCurrentIndex(GetParam().shown);
    }
    // A choice: the box takes the item's index (no change when it showed it), then reports it.
    window->ComboBoxLanguage->setCurrentIndex(GetParam().chosen);
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so the test sends
    // it by hand. In the case 0, 0 the index does not change and currentIndexChanged stays silent,
    // so this signal alone can bring the Russian texts.
    emit window->ComboBoxLanguage->activated(GetParam().chosen);
    EXPECT_EQ(window->MainPageControl->tabText(1), QString::fromUtf8(GetParam().tabText));
    EXPECT_EQ(window->ComboBoxLanguage->currentIndex(), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, MainWindowLanguageChoice,
    ::testing::Values(LanguageChoiceCase{"ShownRussianWhileEnglishIsInUse", 0, 0,
                                         "2 Таблица Замены"},
                      LanguageChoiceCase{"ShownEnglish", 1, 1, "2 Conversion Table"},
                      LanguageChoiceCase{"AnotherItem", 1, 0, "2 Таблица Замены"}),
    [](const auto& info) { return std::string(info.param.name); });

// The port was opened but has gone: the stop at close fails, F8 is not reached, and both files
// are still written.
TEST_F(MainWindowFixture, AFailingStopAtCloseStillWritesBothFiles) {
    Build();
    // A pseudo terminal gives the box a path that exists. Nothing opens it here, so the link
    // believes in a connection while its port is closed, and the stop that belongs to closing
    // fails.
    PtyPair pty;
    window->ComComboBox1->addItem(QString::fromStdString(pty.Path()));
    window->ComComboBox1->setCurrentIndex(0);
    window->Link->Opened = 1;  // as after a no-answer report: the port itself is closed
    // Put down so that an undisturbed close would click it, as the next test shows. A count of 0
    // therefore means that the failed stop cut the sequence off before this step.
    window->SpeedButtonManualBorders->setChecked(true);
    EmissionCount f8Clicks(window->SpeedButtonManualBorders, &QAbstractButton::clicked);
    window->close();
    // The failure is recorded as a message and does not escape from close, which is why the saving
    // steps can still follow it.
    EXPECT_FALSE(messages.Exceptions.isEmpty());
    EXPECT_EQ(f8Clicks.Count, 0);
    EXPECT_TRUE(QFile::exists(FilePath("config.cfg")));
    EXPECT_TRUE(QFile::exists(FilePath("UndoRedoHistory.his")));
}

TEST_F(MainWindowFixture, ClosingWithF8DownReleasesItBeforeTheStateIsSaved) {
    Build();
    window->SpeedButtonManualBorders->setChecked(true);
    // Starts as true so that the test also fails when the slot is not called; the folder holds no
    // state file before the close.
    bool configExistedAtClick = true;
    // Ends the connection when the test returns, before the local flag that the slot writes to
    // goes away: locals are destroyed in reverse order, and this one is declared after the flag.
    QObject context;
    QObject::connect(window->SpeedButtonManualBorders, &QAbstractButton::clicked, &context,
                     [&](bool down) {
                         // clicked carries the new state of the button, so false means that the
                         // click released it and did not press it again.
                         EXPECT_FALSE(down);
                         configExistedAtClick = QFile::exists(FilePath("config.cfg"));
                     });
    EmissionCount clicks(window->SpeedButtonManualBorders, &QAbstractButton::clicked);
    window->close();
    EXPECT_EQ(clicks.Count, 1);
    EXPECT_FALSE(configExistedAtClick);
    EXPECT_FALSE(window->SpeedButtonManualBorders->isChecked());
    EXPECT_TRUE(QFile::exists(FilePath("config.cfg")));
}

// ---- the bus receiver ----

TEST_F(MainWindowFixture, LoggingRecordsSwitchTheActions) {
    Build();
    TMsgLogStart start;
    // Handed to the window alone and not broadcast, so the link and the log stay idle and the
    // changes below are the window's own.
    window->Dispatch(start);
    EXPECT_FALSE(window->ActionStart->isEnabled());
    EXPECT_FALSE(window->ActionReadCoverter->isEnabled());
    EXPECT_FALSE(window->ComboBoxO2->isEnabled());
    EXPECT_TRUE(window->ActionStop->isEnabled());
    // Gives the table a state other than NoDecision first. Without it the last check would hold
    // even if the stop record reset nothing.
    window->MainTable->SetDashboardColor(AutocorrDecision::SpreadTooLarge);
    TMsgLogStop stop;
    window->Dispatch(stop);
    EXPECT_TRUE(window->ActionStart->isEnabled());
    EXPECT_FALSE(window->ActionStop->isEnabled());
    // The stop enables read and write even though no port choice ever did.
    EXPECT_TRUE(window->ActionReadCoverter->isEnabled());
    EXPECT_TRUE(window->ActionWriteConverter->isEnabled());
    EXPECT_TRUE(window->ComboBoxO2->isEnabled());
    EXPECT_EQ(window->MainTable->DashboardState, AutocorrDecision::NoDecision);
}

TEST_F(MainWindowFixture, PickedTablePointMovesBothBordersAndMayClearTheWindow) {
    Build();
    EmissionCount clears(window->SpeedButtonClrCorrWindow, &QAbstractButton::clicked);
    TMsgPickTablePoint pick;
    pick.Index = 40;
    // The borders start at 0 and 255, so 40 on both shows that each of them was moved. The default
    // of Cleared leaves the correction window alone.
    window->Bus->Broadcast(pick);
    EXPECT_EQ(window->TrackBarMafNach->value(), 40);
    EXPECT_EQ(window->TrackBarMafKon->value(), 40);
    EXPECT_EQ(clears.Count, 0);
    pick.Index = 41;
    // The second record differs in the index and in this flag, so the new border value and the
    // single click on the clear button can both be laid to it.
    pick.Cleared = 1;
    window->Bus->Broadcast(pick);
    EXPECT_EQ(window->TrackBarMafNach->value(), 41);
    EXPECT_EQ(clears.Count, 1);
}

TEST_F(MainWindowFixture, DashboardRecordsAreHandedOnInOrder) {
    Build();
    // Both slots write into one list, so the order across the two signals can be seen. The offset
    // of 1000 marks the source: 77 is the dashboard record, and 1005 is the autocorrection step
    // with MafMax 5.
    std::vector<int> seen;
    QObject context;
    QObject::connect(window.get(), &TForm1::DashDataReceived, &context,
                     [&](const TMsgDashData& d) { seen.push_back(d.Maf); });
    QObject::connect(window.get(), &TForm1::AutocorrStepReceived, &context,
                     [&](const TMsgAutocorrStep& s) { seen.push_back(1000 + s.MafMax); });
    TMsgDashData data;
    data.Maf = 77;
    TMsgAutocorrStep step;
    step.MafMax = 5;
    window->Bus->Broadcast(data);
    window->Bus->Broadcast(step);
    EXPECT_EQ(seen, (std::vector<int>{77, 1005}));
}

// ---- start and stop without the converter ----

TEST_F(MainWindowFixture, StartAndStopWithoutAChosenPortAskForOne) {
    Build();
    for (QAction* action : {window->ActionStart, window->ActionStop}) {
        messages.Shown.clear();
        // Stop is disabled while nothing runs, and triggering it then would do nothing. Enabling
        // it lets its handler run and ask for the port.
        action->setEnabled(true);
        action->trigger();
        // Equality with a list of one text means exactly one box; the messages are cleared at the
        // top of the loop so that the two actions are judged apart.
        EXPECT_EQ(messages.Shown, QStringList{QString::fromUtf8(kChoosePort)});
    }
    EXPECT_TRUE(window->MainLog->NotLogging);
    EXPECT_TRUE(window->Button2->isEnabled());
}

// A port the system lists, chosen but failed to open, stays chosen: Start fails at the port and
// says so, once, and the window does not stay in the logging state.
TEST_F(MainWindowFixture, AStartThatFailsAtThePortLeavesTheWindowIdle) {
    Build();
    messages.Shown.clear();  // the missing state file of the first start
    window->ComComboBox1->addItem("/dev/vorka-no-such-port");
    // Marks the item as a port that the system lists. The mark makes the choice stay in the box
    // after the failed opening, so that Start has a port to fail on.
    window->ComComboBox1->setItemData(window->ComComboBox1->count() - 1, true, kPortKeptRole);
    ChoosePort("/dev/vorka-no-such-port");
    ASSERT_EQ(messages.Shown.size(), 1);
    EXPECT_TRUE(messages.Shown[0].endsWith(QString::fromUtf8(kTryAgain)));
    messages.Shown.clear();
    // A failure of the port is told once per user action. Triggering the QAction from code does
    // not pass through a click, so the test announces the new action itself; otherwise the report
    // from the choice could stand for this one too.
    BeginUserAction();
    window->ActionStart->trigger();
    // The report may arrive as a plain message or as an exception, so the two lists are counted
    // together and joined for the text check.
    EXPECT_EQ(messages.Shown.size() + messages.Exceptions.size(), 1)
        << (messages.Shown + messages.Exceptions).join("|").toStdString();
    EXPECT_TRUE((messages.Shown + messages.Exceptions)
                    .join("")
                    .startsWith("COM port /dev/vorka-no-such-port is not open"));
    EXPECT_TRUE(window->ActionStart->isEnabled());
    EXPECT_FALSE(window->ActionStop->isEnabled());
    EXPECT_TRUE(window->ComboBoxO2->isEnabled());
    EXPECT_TRUE(window->MainLog->NotLogging);
}

struct StartSettingsCase {
    // A bar position, not an interval. The bar is inverted, and the expected rows fit minimum +
    // maximum - position: 1 + 1000 - 1000 = 1 row at position 1000, and 1 + 1000 - 1 = 1000 rows
    // at position 1.
    int trackBarB;
    bool toyota;
    int fastRows;
    // A tenth of the rows in whole numbers: 1 row gives 0 ticks and 1000 rows give 100. The fine
    // interval in the test fits the same division, with 10 rows and 1 tick.
    int fastTicks;
    // The start value of the maximum output, which depends on the Toyota button: 255 when it is
    // down and 0 when it is up.
    int maxOut;
};

class MainWindowStartSettings : public MainWindowFixture,
                                public ::testing::WithParamInterface<StartSettingsCase> {};

TEST_P(MainWindowStartSettings, StartCopiesTheLiveSettingsIntoTheLog) {
    Build();
    PtyPair pty;
    // The port is put into the box and given to the link directly instead of through ChoosePort.
    // The pseudo terminal has no converter behind it, and a choice would try to read a table from
    // it.
    window->ComComboBox1->addItem(QString::fromStdString(pty.Path()));
    window->ComComboBox1->setCurrentIndex(0);
    window->Link->SetComPort(QString::fromStdString(pty.Path()));
    window->TrackBarB->setValue(GetParam().trackBarB);
    window->SpeedButtonToyota->setChecked(GetParam().toyota);
    window->UpDown1->setValue(17);
    window->MaskEditForcedIdleRpm->setText("1500");
    // A leftover from an imagined earlier run, which the start must reset to 0.
    window->MaxMafSeen = 99;
    window->ActionStart->trigger();
    ASSERT_TRUE(messages.Exceptions.isEmpty()) << messages.Exceptions.join("|").toStdString();
    // A reference to the log's settings, so the checks see what Start put there and not the state
    // of the controls.
    const LiveSettings& live = window->MainLog->GetLiveSettings();
    EXPECT_EQ(live.FastIntervalRows, GetParam().fastRows);
    EXPECT_EQ(live.FastIntervalTicks, GetParam().fastTicks);
    EXPECT_EQ(live.FineIntervalRows, 10);  // TrackBarT at its bottom: value 10
    EXPECT_EQ(live.FineIntervalTicks, 1);
    // The same mirroring as for the interval bars: 0 + 51 - 25 = 26.
    EXPECT_EQ(live.AutocorrTarget, 26);  // TrackBarRefO2 at 25 of 0..51
    EXPECT_EQ(live.MafDelta, 17);
    EXPECT_EQ(live.ForcedIdleRpm, 1500);
    EXPECT_EQ(live.ForcedIdleTps, 2);
    EXPECT_EQ(live.Toyota, GetParam().toyota ? 1 : 0);
    EXPECT_EQ(window->MaxOut, GetParam().maxOut);
    EXPECT_EQ(window->MaxMafSeen, 0);
    EXPECT_FALSE(window->MainLog->NotLogging);
    EXPECT_TRUE(window->ActionStop->isEnabled());
    // Collects what the start wrote to the line. The first byte has to be the "t" of the upload,
    // and the log start "sl" has to be somewhere in the bytes.
    const std::vector<uint8_t> sent = pty.Receive();
    const std::string text(sent.begin(), sent.end());
    EXPECT_EQ(text.find('t'), 0u) << "the learned start is uploaded first";
    EXPECT_NE(text.find("sl"), std::string::npos);
    window->ActionStop->trigger();
    EXPECT_TRUE(window->MainLog->NotLogging);
    EXPECT_TRUE(window->ActionStart->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Bars, MainWindowStartSettings,
                         ::testing::Values(StartSettingsCase{1000, false, 1, 0, 0},
                                           StartSettingsCase{1, true, 1000, 100, 255}));

// ---- against the emulated converter ----

class MainWindowConverter : public MainWindowFixture {
protected:
    void SetUp() override {
        // The base set-up goes first, as the window is built in the folder it prepares. The table
        // is given to the emulator before Build, so that the later port choice finds it there.
        MainWindowFixture::SetUp();
        // Codes no table start would give, none of them 0 (a 0 counts as learned).
        table = emu::OneToOneTable();
        // Distinct neighbours make a shifted read visible. Index 0 gives 1 + 3 = 4. Index 36 gives
        // 1 + 255 % 255 = 1, the lowest value, and the highest is 1 + 254 = 255, which still fits
        // a byte.
        for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(1 + (i * 7 + 3) % 255);
        emulator.SetEepromTable(table);
        Build();
        messages.Shown.clear();  // the missing state file of the first start
    }

    QString Port() const { return QString::fromStdString(emulator.SlavePath()); }

    emu::ConverterEmulator emulator;
    emu::TableBytes table{};
};

TEST_F(MainWindowConverter, ChoosingThePortReadsTheTableAndTheIdentity) {
    ChoosePort(Port());
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    // Fatal inside the loop, so a wrong table is reported once with its first differing index and
    // not up to 256 times.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(window->MainTable->Tab1[i], table[i]) << i;
    const QString received = ReceivedText(emulator);
    // indexOf gives -1 for a command that was not sent. With the first position at least 0 and the
    // others strictly rising, the three checks prove presence and order together: the table is
    // read first, then the two identity queries.
    const auto sr = received.indexOf("sr");
    const auto sv = received.indexOf("sv");
    const auto sy = received.indexOf("sy");
    EXPECT_GE(sr, 0);
    EXPECT_GT(sv, sr);
    EXPECT_GT(sy, sv);
    EXPECT_EQ(window->LabelFirmware->text(),
              "FW_Version:" + window->MainTable->DeviceInfo.FwVersionText);
    EXPECT_FALSE(window->MainTable->DeviceInfo.FwVersionText.isEmpty());
    // The emulator reports device code 2, and with it the contactless settings and the hardware
    // label, hidden at the start, become visible.
    EXPECT_EQ(window->MainTable->DeviceInfo.DeviceCode, 2);
    EXPECT_FALSE(window->GroupBoxContactlessSettings->isHidden());
    EXPECT_FALSE(window->LabelHwVersion->isHidden());
    EXPECT_EQ(window->ComboBoxKmaAngleDegrees->currentText(), QString::fromUtf8("90°"));
    EXPECT_TRUE(window->ActionReadCoverter->isEnabled());
    EXPECT_TRUE(window->ActionWriteConverter->isEnabled());
    EXPECT_TRUE(window->SpeedButtonReconnect->isEnabled());
    // Index 3 is the dashboard page: a successful connection takes the user there, while a failed
    // choice leaves page 0 in front, as tests below check.
    EXPECT_EQ(window->MainPageControl->currentIndex(), 3);
}

// What the autocorrection and the log-limit lock show when the stop record goes out.
class StopRecordWatcher : public TSubscriber {
public:
    explicit StopRecordWatcher(TForm1* window) : window_(window) {}
    // Copies the window's state at the moment of the record. Checking after the stop has returned
    // could not tell what was done before the record from what was done after it.
    void Dispatch(const TMsgBase& msg) override {
        if (msg.Msg != MSG_LOG_STOP) return;
        ++stops;
        autocorrDown = window_->SpeedButtonAutocorr->isChecked();
        logAutocorrOn = window_->MainLog->GetLiveSettings().AutocorrOn;
        lockDown = window_->LockLogLimitSpeedButton->isChecked();
        limitBarEnabled = window_->LogLimitTrackBar->isEnabled();
    }
    int stops = 0;
    bool autocorrDown = false, lockDown = false, limitBarEnabled = false;
    // -1 is neither on nor off, so the expected 0 can only come from a record that arrived.
    int logAutocorrOn = -1;

private:
    // Borrowed: the watcher neither owns the window nor may outlive its use of it.
    TForm1* window_;
};

TEST_F(MainWindowConverter, StopSwitchesAutocorrectionOffAndLocksTheLimitBeforeTheStopRecord) {
    ChoosePort(Port());
    ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    StopRecordWatcher watcher(window.get());
    // Placed at the front of the list, ahead of the window itself, so that the values are taken
    // before the window's own handling of the stop record can change them.
    window->Bus->Subscribers.insert(window->Bus->Subscribers.begin(), &watcher);
    auto unlockLimit = [this] { SetDownAndClick(window->LockLogLimitSpeedButton, false); };

    // Autocorrection on: off and locked before the record.
    unlockLimit();
    SetDownAndClick(window->SpeedButtonAutocorr, true);
    ASSERT_EQ(window->MainLog->GetLiveSettings().AutocorrOn, 1);
    // Called directly because no run has been started: the action may be disabled, and a trigger
    // would then do nothing.
    window->ActionStopExecute();
    EXPECT_EQ(watcher.stops, 1);
    EXPECT_FALSE(watcher.autocorrDown);
    EXPECT_EQ(watcher.logAutocorrOn, 0);
    EXPECT_TRUE(watcher.lockDown);
    EXPECT_FALSE(watcher.limitBarEnabled);

    // Autocorrection off: the lock keeps its state.
    unlockLimit();
    window->ActionStopExecute();
    EXPECT_EQ(watcher.stops, 2);
    EXPECT_FALSE(watcher.lockDown);
    EXPECT_TRUE(watcher.limitBarEnabled);
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    // The watcher is a local object, while the bus lives on with the window. Its pointer has to
    // leave the list before the test returns, or the next record would reach a destroyed object.
    std::erase(window->Bus->Subscribers, &watcher);
}

TEST_F(MainWindowConverter, WithFirmwareRecoveryTheChoiceOnlyOpensThePort) {
    // Ticked before the choice, because the choice itself decides whether to read. A device in
    // recovery cannot be expected to answer a table read.
    window->CheckBoxFirmwareRecovery->setChecked(true);
    ChoosePort(Port());
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_EQ(window->Link->Opened, 1);
    EXPECT_TRUE(window->Link->ComPort->IsOpen());
    // Neither the table read "sr" nor the query "sv" may go out, and the page, the read action and
    // the reconnect button keep their start states, although the port really is open.
    const QString received = ReceivedText(emulator);
    EXPECT_FALSE(received.contains("sr"));
    EXPECT_FALSE(received.contains("sv"));
    EXPECT_EQ(window->MainPageControl->currentIndex(), 0);
    EXPECT_FALSE(window->ActionReadCoverter->isEnabled());
    EXPECT_FALSE(window->SpeedButtonReconnect->isEnabled());
}

TEST_F(MainWindowConverter, AChoiceOfAPortThatDoesNotExistSaysTryAgain) {
    ChoosePort("/dev/vorka-no-such-port");
    // Fatal, since the next lines index the list. It also says that the failed opening shows one
    // box and not a second for the read that could not follow.
    ASSERT_EQ(messages.Shown.size(), 1);
    EXPECT_TRUE(messages.Shown[0].startsWith("COM port /dev/vorka-no-such-port was not found"));
    EXPECT_TRUE(messages.Shown[0].endsWith("\n\n" + QString::fromUtf8(kTryAgain)));
    EXPECT_EQ(window->MainPageControl->currentIndex(), 0);
    EXPECT_FALSE(window->ActionReadCoverter->isEnabled());
    EXPECT_FALSE(window->SpeedButtonReconnect->isEnabled());
}

// A line that another program holds is refused before a byte goes out: the box names the port
// and says another program holds it, then asks to try again.
TEST_F(MainWindowConverter, AChoiceOfAPortAnotherProgramHoldsIsRefused) {
    OtherProgram terminal(Holding(emulator.SlavePath()));
    // Waits for the other program's word that it has the line. Without this the choice could run
    // first and succeed.
    ASSERT_EQ(terminal.Reply(), "held");
    ChoosePort(Port());
    ASSERT_EQ(messages.Shown.size(), 1);
    EXPECT_TRUE(
        messages.Shown[0].startsWith("COM port " + Port() + " is used by another application"))
        << messages.Shown[0].toStdString();
    EXPECT_TRUE(messages.Shown[0].endsWith(QString::fromUtf8(kTryAgain)));
    // Nothing may reach the converter, because the bytes would mix with the conversation of the
    // program that holds the line.
    EXPECT_TRUE(emulator.Received().empty());
    EXPECT_EQ(window->Link->Opened, 0);
}

// A pipe that someone put at the line's lock file name ends the choice at once: the one box
// names it and asks to try again; the pipe stays for its owner to remove.
TEST_F(MainWindowConverter, AChoiceOfAPortWhoseLockNameIsTakenNamesIt) {
    // A folder of its own keeps the planted pipe away from the machine's real lock folder and is
    // deleted with its contents at the end of the test.
    QTemporaryDir lockFolder;
    PortLock::SetFolder(lockFolder.path().toStdString());
    const QString plant =
        lockFolder.path() + "/" + QString::fromStdString(LockFile::NameFor(emulator.SlavePath()));
    // A pipe is a telling obstacle: an ordinary open of one can wait until somebody opens the
    // other end, so code that did not look at the kind of file could hang here instead of
    // reporting it.
    ASSERT_EQ(mkfifo(plant.toLocal8Bit().constData(), 0666), 0);
    ChoosePort(Port());
    // The folder is a static setting that later tests share, so it is put back directly after the
    // choice, ahead of the assertion on the number of boxes, which could leave the test early.
    PortLock::SetFolder("");
    ASSERT_EQ(messages.Shown.size(), 1);
    EXPECT_TRUE(messages.Shown[0].startsWith("COM port " + Port() + " cannot be locked: " + plant +
                                             " is not a lock file. Remove " + plant))
        << messages.Shown[0].toStdString();
    EXPECT_TRUE(messages.Shown[0].endsWith(QString::fromUtf8(kTryAgain)));
    EXPECT_TRUE(emulator.Received().empty());
    EXPECT_EQ(window->Link->Opened, 0);
    EXPECT_TRUE(QFileInfo(plant).exists());
}

// Every box the user saw, in order.
QStringList AllShown(const RecordingMessages& messages) {
    // The plain messages come first and the exceptions after them. The callers use the number of
    // boxes or the list as a whole, so a report counts the same whichever way it came.
    return messages.Shown + messages.Exceptions;
}

// The user presses a key on the window's focused control: a new action.
void PressKey(TForm1& window, Qt::Key key) {
    // After this the focus may sit on a child or on nothing. The key goes to the focused control
    // as a real key press would, and to the window itself when there is none.
    window.setFocus();
    QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, key);
}

// A converter that never answers the read: its report is the only box of the read on its own,
// and the port choice tells it in its one box with "Try again!"; each later action on the closed
// port tells once more.
TEST_F(MainWindowConverter, ASilentConverterOnReadIsReportedOncePerAction) {
    // The report ends with the progress of the read: none of the 392 bytes arrived.
    const QString noAnswer = QString::fromUtf8(kNoAnswerText) + "0 of/из 392 Recieved/Получено";
    const QString choiceFailed = noAnswer + "\n\n" + QString::fromUtf8(kTryAgain);
    // Shortens the wait for an answer that will not come, since this test runs into the time limit
    // several times.
    window->Link->SetTimeoutMs(200);
    emulator.SetSilent(true);
    ChoosePort(Port());
    EXPECT_EQ(AllShown(messages), QStringList{choiceFailed});
    EXPECT_EQ(window->MainPageControl->currentIndex(), 0);

    messages.Shown.clear();
    messages.Exceptions.clear();
    // Without a new action the closed port would count as told already by the failed choice, and
    // the trigger would show nothing.
    BeginUserAction();
    window->ActionReadCoverter->trigger();  // its stop meets the closed port first
    EXPECT_EQ(AllShown(messages), QStringList{NotOpenText(Port())});

    // A new choice is a new connection: its failure is told again, once.
    messages.Shown.clear();
    messages.Exceptions.clear();
    ChoosePort(Port());
    EXPECT_EQ(AllShown(messages), QStringList{choiceFailed});

    // The read on its own, after a good connection.
    emulator.SetSilent(false);
    messages.Shown.clear();
    messages.Exceptions.clear();
    ChoosePort(Port());
    ASSERT_TRUE(AllShown(messages).isEmpty()) << AllShown(messages).join("|").toStdString();
    // Silenced only after a good connection, so the port is open and the read itself runs into the
    // time limit. That is why the box now has the bare report, without the "Try again!" that
    // belongs to a choice.
    emulator.SetSilent(true);
    BeginUserAction();
    window->ActionReadCoverter->trigger();
    EXPECT_EQ(AllShown(messages), QStringList{noAnswer});
}

// The line hangs up while logging: the run ends with one box that names the port and says it
// was lost. S then tells the failure once more, once; the close that follows shows nothing and
// still writes its files.
TEST_F(MainWindowConverter, AHangUpWhileLoggingIsToldOnceBySAndNotByTheClose) {
    ChoosePort(Port());
    ASSERT_TRUE(AllShown(messages).isEmpty()) << AllShown(messages).join("|").toStdString();
    window->ActionStart->trigger();
    // Waits for real rows, so that the hang-up hits a running stream and not the start of one.
    ASSERT_TRUE(ServeEventsUntil([&] { return window->MainLog->Rows() > 10; }, 5s));
    emulator.HangUp();
    // Both conditions are awaited because the end of the run and the box need not come in the same
    // turn of the event loop.
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return window->MainLog->NotLogging && !AllShown(messages).isEmpty(); }, 5s));
    // A condition that stays false turns this into a plain wait with the event loop running. It
    // gives a surplus box the time to appear before the boxes are counted.
    ServeEventsUntil([] { return false; }, 300ms);
    ASSERT_EQ(AllShown(messages).size(), 1) << AllShown(messages).join("|").toStdString();
    const QString lost = AllShown(messages).front();
    EXPECT_TRUE(lost.startsWith("COM port " + Port() + " was lost")) << lost.toStdString();
    EXPECT_TRUE(lost.contains("press Reconnect")) << lost.toStdString();

    PressKey(*window, Qt::Key_S);
    ServeEventsUntil([] { return false; }, 300ms);
    EXPECT_EQ(AllShown(messages).size(), 2) << AllShown(messages).join("|").toStdString();
    EXPECT_TRUE(window->ActionStart->isEnabled());
    // A key that meets no port is an action too; the close after it stays quiet all the same.
    PressKey(*window, Qt::Key_3);
    // Taken after the key, whatever that key showed; the close is then judged only by what it
    // adds.
    const QStringList beforeClose = AllShown(messages);
    window->close();
    EXPECT_EQ(AllShown(messages), beforeClose);
    EXPECT_TRUE(QFile::exists(FilePath("config.cfg")));
    EXPECT_TRUE(QFile::exists(FilePath("UndoRedoHistory.his")));
}

// After a failure of the port, every command that meets the failed port tells it, with exactly
// one box: the user never takes a command that did nothing for one that worked.
struct FailedPortAction {
    const char* name;
    // Takes the window as a parameter because the cases are created before a window exists.
    std::function<void(TForm1&)> run;
};

enum class PortFailure { SilentConverter, HangUpWhileLogging };

class MainWindowAfterAFailure
    : public MainWindowConverter,
      public ::testing::WithParamInterface<std::tuple<PortFailure, FailedPortAction>> {
protected:
    // Brings the window into the failed state and leaves the message lists empty. It returns void
    // because GoogleTest's fatal assertions need that; they leave this helper only, so the caller
    // has to check HasFatalFailure.
    void Fail() {
        window->Link->SetTimeoutMs(200);
        if (std::get<0>(GetParam()) == PortFailure::SilentConverter) {
            emulator.SetSilent(true);
            ChoosePort(Port());
        } else {
            ChoosePort(Port());
            ASSERT_TRUE(AllShown(messages).isEmpty()) << AllShown(messages).join("|").toStdString();
            window->ActionStart->trigger();
            ASSERT_TRUE(ServeEventsUntil([&] { return window->MainLog->Rows() > 10; }, 5s));
            emulator.HangUp();
            ASSERT_TRUE(ServeEventsUntil([&] { return window->MainLog->NotLogging; }, 5s));
        }
        ServeEventsUntil([] { return false; }, 100ms);
        // The failure itself must have shown exactly one box. It is removed below, so the box
        // counted later belongs to the action alone.
        ASSERT_EQ(AllShown(messages).size(), 1) << AllShown(messages).join("|").toStdString();
        messages.Shown.clear();
        messages.Exceptions.clear();
    }

    ScriptedFileDialogs dialogs;
};

TEST_P(MainWindowAfterAFailure, EachActionTellsItOnce) {
    Fail();
    if (HasFatalFailure()) return;
    // Prepared for all the cases, although only the firmware command opens the file dialog. The
    // file is a readable one, so that the box it ends in is about the port and not about the file.
    QFile firmware(FilePath("new.enc"));
    ASSERT_TRUE(firmware.open(QIODevice::WriteOnly));
    firmware.write("0003AABBCC0002DDEE");
    firmware.close();
    dialogs.Answers = {FilePath("new.enc")};
    std::get<1>(GetParam()).run(*window);
    ServeEventsUntil([] { return false; }, 100ms);
    EXPECT_EQ(AllShown(messages).size(), 1) << AllShown(messages).join("|").toStdString();
}

// Commands the user gives: a toolbar or a button as a new action, or a key on the window.
void Command(const std::function<void()>& command) {
    // Triggering an action or clicking a button from code does not mark a new user action, so it
    // is marked here. PressKey does without this, as its key event goes through the window like a
    // user's.
    BeginUserAction();
    command();
}

INSTANTIATE_TEST_SUITE_P(
    Actions, MainWindowAfterAFailure,
    ::testing::Combine(
        ::testing::Values(PortFailure::SilentConverter, PortFailure::HangUpWhileLogging),
        ::testing::Values(
            FailedPortAction{
                "Write", [](TForm1& w) { Command([&] { w.ActionWriteConverter->trigger(); }); }},
            FailedPortAction{"Read",
                             [](TForm1& w) { Command([&] { w.ActionReadCoverter->trigger(); }); }},
            FailedPortAction{"Start",
                             [](TForm1& w) { Command([&] { w.ActionStart->trigger(); }); }},
            FailedPortAction{"S", [](TForm1& w) { PressKey(w, Qt::Key_S); }},
            FailedPortAction{"R", [](TForm1& w) { PressKey(w, Qt::Key_R); }},
            FailedPortAction{
                "RamUpload",
                [](TForm1& w) {
                    // The meaning of Return depends on the page in front, so the table page is
                    // selected before the key is pressed.
                    w.MainPageControl->setCurrentIndex(1);
                    PressKey(w, Qt::Key_Return);
                }},
            FailedPortAction{"Firmware",
                             [](TForm1& w) { Command([&] { w.FileOpenFirmware->trigger(); }); }},
            FailedPortAction{"Calibration",
                             [](TForm1& w) { Command([&] { w.ButtonCalibrateKMA->click(); }); }})),
    [](const auto& info) {
        // Builds names such as SilentWrite or HangUpRamUpload. GoogleTest wants them unique and
        // made of letters, digits and underscores; two failures with eight actions give sixteen.
        return std::string(std::get<0>(info.param) == PortFailure::SilentConverter ? "Silent"
                                                                                   : "HangUp") +
               std::get<1>(info.param).name;
    });

TEST_F(MainWindowConverter, StartStreamsRowsOntoTheDashboardAndStopEndsTheRun) {
    ChoosePort(Port());
    ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    // Counted beside the rows because the two can fail apart: rows could reach the log without a
    // record going on to the dashboard.
    int dashRecords = 0;
    QObject context;
    QObject::connect(window.get(), &TForm1::DashDataReceived, &context, [&] { ++dashRecords; });
    window->ActionStart->trigger();
    ASSERT_TRUE(messages.Exceptions.isEmpty()) << messages.Exceptions.join("|").toStdString();
    EXPECT_FALSE(window->ActionStart->isEnabled());
    EXPECT_TRUE(window->ActionStop->isEnabled());
    EXPECT_FALSE(window->ComboBoxO2->isEnabled());
    ASSERT_TRUE(
        ServeEventsUntil([&] { return window->MainLog->Rows() > 30 && dashRecords > 2; }, 5s));
    window->ActionStop->trigger();
    EXPECT_TRUE(window->MainLog->NotLogging);
    EXPECT_TRUE(window->ActionStart->isEnabled());
    EXPECT_FALSE(window->ActionStop->isEnabled());
    // The emulator works on its own side of the line, so it sees the stop command a little later
    // than the window reports the end. The test waits for it up to two seconds.
    EXPECT_TRUE(emulator.WaitUntil([&] { return !emulator.Streaming(); }, 2s));
    // The number of rows is taken after the stop and compared again after 200 ms of served events,
    // so that bytes still on their way cannot add rows to a finished run.
    const int32_t rows = window->MainLog->Rows();
    ServeEventsUntil([] { return false; }, 200ms);
    EXPECT_EQ(window->MainLog->Rows(), rows);
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

TEST_F(MainWindowConverter, ClosingWhileLoggingStopsTheRunClosesThePortAndWritesBothFiles) {
    ChoosePort(Port());
    window->ActionStart->trigger();
    ASSERT_TRUE(ServeEventsUntil([&] { return window->MainLog->Rows() > 10; }, 5s));
    window->close();
    EXPECT_TRUE(window->MainLog->NotLogging);
    // Closing has to do more than end the log: the port is released too, and the emulator must
    // have received the stop before that, which the next line checks.
    EXPECT_FALSE(window->Link->ComPort->IsOpen());
    EXPECT_TRUE(emulator.WaitUntil([&] { return !emulator.Streaming(); }, 2s));
    EXPECT_TRUE(QFile::exists(FilePath("config.cfg")));
    EXPECT_TRUE(QFile::exists(FilePath("UndoRedoHistory.his")));
    EXPECT_TRUE(messages.Exceptions.isEmpty()) << messages.Exceptions.join("|").toStdString();
}

// The dialog's answers, then the update; a run is ended before anything is sent.
class MainWindowFirmware : public MainWindowConverter {
protected:
    void SetUp() override {
        MainWindowConverter::SetUp();
        QFile file(FilePath("new.enc"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0003AABBCC0002DDEE");  // two records of 5 and 4 bytes
        file.close();
        ChoosePort(Port());
        ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
        // Connecting has already sent the read and the queries. Clearing them lets the tests take
        // what they find as sent by the update, and an empty record as nothing sent.
        emulator.ClearReceived();
    }

    ScriptedFileDialogs dialogs;
};

TEST_F(MainWindowFirmware, ACancelledDialogStartsNothing) {
    window->ActionUpgradeFirmwareOneToOne->trigger();
    window->FileOpenFirmware->trigger();
    // No answers are scripted, so both dialogs count as cancelled. Two recorded dialogs prove that
    // both actions did ask, which an empty line alone would not show.
    ASSERT_EQ(dialogs.Dialogs.size(), 2u);
    EXPECT_EQ(dialogs.Dialogs.back().Options.Filter, "Firmware files|*.enc");
    EXPECT_TRUE(emulator.Received().empty());
    EXPECT_TRUE(window->FirmwareFileName.isEmpty());
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

TEST_F(MainWindowFirmware, UpdateWithOneToOneEndsTheRunThenWritesATableAndStartsAgain) {
    // Counts the runs of the one-to-one action, so the test can tell that the update used it once
    // and did not skip or repeat it.
    EmissionCount oneToOne(window->ActionTableOneToOne, &QAction::triggered);
    window->ActionStart->trigger();
    ASSERT_FALSE(window->MainLog->NotLogging);
    dialogs.Answers = {FilePath("new.enc")};
    window->ActionUpgradeFirmwareOneToOne->trigger();
    const QString received = ReceivedText(emulator);
    // The commands have to come as "sl" for the first run, then "fiud" for the update, then "sw"
    // for the write of the table. A table written before the update would have a smaller position
    // than "fiud" and fail below.
    EXPECT_LT(received.indexOf("sl"), received.indexOf("fiud"));
    EXPECT_GE(received.indexOf("fiud"), 0);
    EXPECT_EQ(window->FirmwareFileName, FilePath("new.enc"));
    EXPECT_EQ(emulator.FirmwareRecords().size(), 2u);
    EXPECT_EQ(window->ProgressBar1->value(), window->ProgressBar1->maximum());
    EXPECT_TRUE(messages.Shown.contains(QString::fromUtf8(kFirmwareSuccessText)))
        << messages.Shown.join("|").toStdString();
    EXPECT_EQ(oneToOne.Count, 1);
    EXPECT_GT(received.indexOf("sw"), received.indexOf("fiud"));
    EXPECT_EQ(window->ComboBoxO2->currentIndex(), 2);
    // The run going on here is a new one that the update started, as the first had to end before
    // the firmware was sent. It is stopped before the fixture is taken down.
    EXPECT_FALSE(window->MainLog->NotLogging);
    window->ActionStop->trigger();
}

// The update selects the 0-5 V type as the user's choice of it does: from another type both O2
// bars take its scale and default reference (128, "2.5V"); on that type already they keep the
// user's. The run it starts steers to those targets, and a restart reads the same ones back.
struct FirmwareLambdaCase {
    const char* name;
    int typeBefore;
    // A position of the bar, not a target: on the inverted bar the two are counted from opposite
    // ends. It is set after the type, because a change of type replaces the position with a
    // default.
    int referencePosition;  // set by the user on that type; -1 leaves the type's default
    bool kept;              // the targets before the update stay
};

class MainWindowFirmwareLambda : public MainWindowFirmware,
                                 public ::testing::WithParamInterface<FirmwareLambdaCase> {};

TEST_P(MainWindowFirmwareLambda, TheRunAndARestartWorkWithTheSelectedTypesTargets) {
    const FirmwareLambdaCase& c = GetParam();
    window->ComboBoxO2->setCurrentIndex(c.typeBefore);
    if (c.referencePosition >= 0) window->TrackBarRefO2->setValue(c.referencePosition);
    // Taken after both the type and the position are set, so it holds exactly what the user would
    // see before the update.
    const LambdaTargets before = LambdaTargetsOf(*window);
    const std::string textBefore = window->LabelRefO2->text().toStdString();
    dialogs.Answers = {FilePath("new.enc")};

    window->ActionUpgradeFirmwareOneToOne->trigger();

    // Fatal, with the shown boxes in the message: if the update failed, no run was started and the
    // targets below would say nothing.
    ASSERT_FALSE(window->MainLog->NotLogging) << AllShown(messages).join("|").toStdString();
    EXPECT_EQ(window->MainLog->O2SensorType, LambdaSensor::ZeroToFiveVolt);
    const LambdaTargets run = LambdaTargetsOf(*window);
    if (c.kept) {
        EXPECT_EQ(run, before);
        EXPECT_EQ(window->LabelRefO2->text().toStdString(), textBefore);
    } else {
        // 128 is about the middle of 0 to 255, so on a scale of 5 V it reads as about half,
        // "2.5V". Target, reference and autocorrection target agree because the change of type
        // sets them together.
        EXPECT_EQ(run, (LambdaTargets{128, 128, 128, 255, 255}));
        EXPECT_EQ(window->LabelRefO2->text().toStdString(), "2.5V");
    }
    window->ActionStop->trigger();
    window->close();
    window.reset();
    Build();
    // The restart must come back with type 2, and the comparison below with the targets of the run
    // shows that the type's defaults did not overwrite the saved positions.
    EXPECT_EQ(window->ComboBoxO2->currentIndex(), 2);
    EXPECT_EQ(LambdaTargetsOf(*window), run);
}

INSTANTIATE_TEST_SUITE_P(
    TypesBefore, MainWindowFirmwareLambda,
    ::testing::Values(FirmwareLambdaCase{"ZeroToOneVolt", 0, -1, false},
                      FirmwareLambdaCase{"AfrControllerWithOwnReference", 3, 90, false},
                      FirmwareLambdaCase{"ZeroToFiveVoltWithOwnReference", 2, 155, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The bar shows the update under way: a file refused after a success leaves it at 0, not 100 %.
TEST_F(MainWindowFirmware, EachUpdateStartsItsBarAtZero) {
    // The answers are used in turn. The second names a file that does not exist, so that update
    // ends before a record is sent.
    dialogs.Answers = {FilePath("new.enc"), FilePath("missing.enc")};
    window->FileOpenFirmware->trigger();
    // Fatal, as the 0 expected at the end means something only if the bar stood at 100 before the
    // second update.
    ASSERT_EQ(window->ProgressBar1->value(), 100);
    messages.Shown.clear();
    window->FileOpenFirmware->trigger();
    EXPECT_EQ(messages.Shown, QStringList{QString::fromUtf8(kFirmwareFileNotFoundText)});
    EXPECT_EQ(window->ProgressBar1->value(), 0);
}

TEST_F(MainWindowFirmware, InRecoveryTheLoaderWaitsAlreadyAndSuccessUnticksRecovery) {
    window->CheckBoxFirmwareRecovery->setChecked(true);
    // Puts the emulator where a device in recovery is: already waiting in its loader, so the
    // command "fiud" that would send it there must not be used.
    emulator.SetInLoader(true);
    dialogs.Answers = {FilePath("new.enc")};
    window->FileOpenFirmware->trigger();
    EXPECT_FALSE(ReceivedText(emulator).contains("fiud"));
    EXPECT_TRUE(messages.Shown.contains(QString::fromUtf8(kFirmwareSuccessText)))
        << messages.Shown.join("|").toStdString();
    EXPECT_EQ(emulator.FirmwareRecords().size(), 2u);
    // The tick goes away after the success, so the next choice of a port reads the table again as
    // usual.
    EXPECT_FALSE(window->CheckBoxFirmwareRecovery->isChecked());
    EXPECT_EQ(window->ProgressBar1->value(), 100);
    // The update without the one-to-one step starts no run of its own.
    EXPECT_TRUE(window->MainLog->NotLogging);
}

}  // namespace
