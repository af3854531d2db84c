// The "Writing" progress window: its form, what it asks of the window manager, its bar as the
// table exchange drives it, a real table write into the emulated converter shown through it, and
// the main window painted before the firmware update keeps the event loop busy.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "ConverterEmulator.h"
#include "GuiSupport.h"
#include "ScriptedFileDialogs.h"
#include "TableTestSupport.h"
#include "TestSupport.h"
#include "XDisplay.h"
#include "link/Firmware.h"
#include "link/Rxtx.h"
#include "link/SerialPort.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

using namespace std::chrono_literals;

struct ProgressWindow : ::testing::Test {
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    ProgressWindow() {
        mainWindow.setGeometry(200, 150, 784, 612);
        mainWindow.show();
    }
    QWidget mainWindow;
    TForm2 form{&mainWindow};
};

TEST_F(ProgressWindow, StartsHiddenWithItsDesignedForm) {
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsVisible());
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.windowTitle(), "Запись/Writing");
    EXPECT_EQ(form.size(), QSize(611, 51));
    EXPECT_NEAR(form.windowOpacity(), 220.0 / 255.0, 0.01);
    ASSERT_NE(form.findChild<QProgressBar*>("ProgressBar1"), nullptr);
    EXPECT_EQ(form.ProgressBar1, form.findChild<QProgressBar*>("ProgressBar1"));
    EXPECT_EQ(form.ProgressBar1->value(), 50);
    form.Show();
    EXPECT_EQ(form.ProgressBar1->geometry(), form.rect());  // the bar fills the window
}

TEST_F(ProgressWindow, HasNoCaptionButtonsAndRefusesTheUsersClose) {
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    for (Qt::WindowType button :
         {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
          Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint}) {
        EXPECT_FALSE(flags & button) << int(button);
    }
    form.Show();
    EXPECT_EQ(form.windowHandle()->flags(), flags) << "what the window system is told";
    EXPECT_FALSE(form.close());
    QCloseEvent event;
    QApplication::sendEvent(&form, &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(form.IsVisible());
    form.Hide();
    EXPECT_FALSE(form.IsVisible());
}

// A window manager that offers a minimize button all the same may minimize the main window with
// the progress window; the end of the exchange brings it back, unless it was minimized before.
TEST_F(ProgressWindow, TheMainWindowMinimizedDuringTheExchangeComesBack) {
    for (bool minimizedBefore : {false, true}) {
        SCOPED_TRACE(minimizedBefore ? "minimized before" : "minimized during the exchange");
        mainWindow.showNormal();
        if (minimizedBefore) mainWindow.showMinimized();
        form.Show();
        mainWindow.showMinimized();
        form.Hide();
        EXPECT_FALSE(form.IsVisible());
        EXPECT_EQ(mainWindow.isMinimized(), minimizedBefore);
        EXPECT_TRUE(mainWindow.isVisible());
    }
}

TEST_F(ProgressWindow, ShowsCentredOnTheMainWindowWithTheCaptionItIsGiven) {
    form.SetCaption("Запись ОЗУ/ Writing RAM");
    form.Repaint();  // while hidden: nothing to paint, nothing shown
    EXPECT_FALSE(form.IsVisible());
    form.Show();
    EXPECT_TRUE(form.IsVisible());
    EXPECT_EQ(form.windowTitle(), "Запись ОЗУ/ Writing RAM");
    EXPECT_LE(
        (form.frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 1);
    form.Repaint();
    EXPECT_TRUE(form.IsVisible());
}

TEST_F(ProgressWindow, BarKeepsItsPositionWithinTheRange) {
    IProgressBar& bar = *form.Bar();
    EXPECT_EQ(bar.Minimum(), 0);
    EXPECT_EQ(bar.Maximum(), 100);
    EXPECT_EQ(bar.Position(), 50);
    bar.SetMinimum(0);
    bar.SetMaximum(391);
    const struct {
        int set;
        int read;
    } cases[] = {{0, 0}, {1, 1}, {200, 200}, {391, 391}, {392, 391}, {5000, 391}, {-1, 0}};
    for (const auto& c : cases) {
        bar.SetPosition(c.set);
        EXPECT_EQ(bar.Position(), c.read) << c.set;
        EXPECT_EQ(form.ProgressBar1->value(), c.read) << c.set;
    }
    bar.SetPosition(10);
    bar.SetMinimum(20);  // a range that leaves the position behind resets the bar
    EXPECT_EQ(bar.Position(), 20);
    EXPECT_EQ(bar.Minimum(), 20);

    form.Show();
    form.SetCaption("Запись ПЗУ/ Writing EEPROM");
    bar.SetMinimum(0);
    bar.SetMaximum(391);
    bar.SetPosition(250);
    form.grab().save("/tmp/progress.png");
}

// Keeps the value a progress bar shows each time it is painted.
class PaintProbe : public QObject {
public:
    PaintProbe(QProgressBar* bar, std::vector<int>& values) : bar_(bar), values_(values) {
        bar->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) values_.push_back(bar_->value());
        return false;
    }

private:
    QProgressBar* bar_;
    std::vector<int>& values_;
};

// The window as the write drives it, counting the shows and keeping every caption; what WhenShown
// holds runs each time the write has shown it.
class WatchedProgressForm : public TForm2 {
public:
    using TForm2::TForm2;
    void SetCaption(const QString& caption) override {
        TForm2::SetCaption(caption);
        Captions << caption;
    }
    void Show() override {
        TForm2::Show();
        ++Shows;
        if (WhenShown) WhenShown();
    }
    QStringList Captions;
    int Shows = 0;
    std::function<void()> WhenShown;
};

// A table write into the emulated converter, shown through a watched progress window over a main
// window.
struct ProgressWindowTableWrite : ::testing::Test {
    // Before the fixture's widgets are made.
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    ProgressWindowTableWrite() {
        converter.SetByteTime(0ns);
        link.SetComPort(QString::fromStdString(converter.SlavePath()));
        mainWindow.show();
        bound.table.Link = &link;
        bound.table.SetProgressForm(&form, form.Bar());
    }

    emu::ConverterEmulator converter;
    RecordingMessages messages;
    TRXTX link{nullptr};
    QWidget mainWindow;
    WatchedProgressForm form{&mainWindow};
    BoundTable bound;
};

// The write keeps the user-interface thread busy; the window must still show and paint, and
// be hidden again at the end.
TEST_F(ProgressWindowTableWrite, ATableWriteShowsAdvancesAndHidesTheWindow) {
    Table& table = bound.table;
    for (int i = 0; i < kCodes; ++i) table.Tab1[i] = (i * 7 + 3) & 0xFF;

    bool shownDuringWrite = false;
    QTimer::singleShot(0, &form, [&] { shownDuringWrite = form.isVisible(); });
    table.WriteToConverter();

    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    EXPECT_TRUE(shownDuringWrite);
    EXPECT_EQ(form.Shows, 1);
    EXPECT_EQ(form.Captions,
              (QStringList{"Запись ОЗУ/ Writing RAM", "Запись ПЗУ/ Writing EEPROM"}));
    EXPECT_GE(form.ProgressBar1->value(), 389);
    EXPECT_FALSE(form.IsVisible());
    const emu::TableBlock eeprom = converter.EepromTable();
    for (int i = 0; i < kCodes; ++i) ASSERT_EQ(eeprom[i], table.Tab1[i]) << i;
}

// A window manager minimizes the progress window during a write, and the main window with it; the
// main window comes back at the end. The next write shows the progress window in its normal state,
// and the main window stays up.
TEST_F(ProgressWindowTableWrite, AWindowMinimizedDuringOneWriteShowsNormallyInTheNext) {
    form.WhenShown = [&] {
        form.showMinimized();
        mainWindow.showMinimized();
    };
    bound.table.WriteToConverter();
    ASSERT_FALSE(form.IsVisible());
    ASSERT_FALSE(mainWindow.isMinimized());

    bool shownMinimized = true;
    bool mainMinimized = true;
    form.WhenShown = [&] {
        shownMinimized =
            form.isMinimized() || (form.windowHandle()->windowStates() & Qt::WindowMinimized);
        mainMinimized = mainWindow.isMinimized();
    };
    bound.table.WriteToConverter();

    EXPECT_EQ(form.Shows, 2);
    EXPECT_FALSE(shownMinimized);
    EXPECT_FALSE(mainMinimized);
    EXPECT_FALSE(mainWindow.isMinimized());
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

// A converter that never answers. The first byte written records what the window shows then.
class SilentPort : public SerialPort {
public:
    void Open(const std::string&) override {}
    void Close() override {}
    int Read(void*, int) override { return 0; }
    void CancelRead() override {}
    int Write(const void*, int n) override {
        if (Writes++ == 0 && OnFirstWrite) OnFirstWrite();
        return n;
    }
    void ClearInput() override {}
    void ClearOutput() override {}
    void ClearInOut() override {}

    int Writes = 0;
    std::function<void()> OnFirstWrite;
};

// The window system exposes the whole window after the delay.
void ExposeLater(QWindow* window, std::chrono::milliseconds delay) {
    QTimer::singleShot(delay, window, [window] {
        QExposeEvent late(QRegion(QRect(QPoint(), window->size())));
        QApplication::sendEvent(window, &late);
    });
}

// Holds back the window system's first exposure of a window for a while, as a window manager
// does while it maps a new window.
class LateExposure : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || heldBack_) return false;
        heldBack_ = true;
        ExposeLater(static_cast<QWindow*>(watched), 100ms);
        return true;
    }

private:
    bool heldBack_ = false;
};

// The write blocks the event loop at its first byte when the converter does not answer: the
// window must be on the screen with its bar painted at 0 before that byte goes out.
TEST(ProgressWindowWrite, TheWindowIsPaintedBeforeTheFirstByteEvenWhenTheConverterIsSilent) {
    EnsureGuiApplication();
    RecordingMessages messages;
    TRXTX link(nullptr);
    auto port = std::make_unique<SilentPort>();
    SilentPort& silent = *port;
    link.ComPort = std::move(port);
    link.Opened = 1;
    QWidget mainWindow;
    mainWindow.show();
    TForm2 form(&mainWindow);
    form.ProgressBar1->setValue(77);  // what an earlier write left
    BoundTable bound;
    bound.table.Link = &link;
    bound.table.SetProgressForm(&form, form.Bar());

    LateExposure late;
    form.winId();
    form.windowHandle()->installEventFilter(&late);
    std::vector<int> paintedValues;
    PaintProbe probe(form.ProgressBar1, paintedValues);
    bool mapped = false, visible = false;
    std::vector<int> paintedBeforeFirstByte;
    silent.OnFirstWrite = [&] {
        visible = form.isVisible();
        mapped = form.testAttribute(Qt::WA_Mapped);
        paintedBeforeFirstByte = paintedValues;
    };

    bound.table.WriteToConverter();

    ASSERT_GT(silent.Writes, 0);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(mapped);
    ASSERT_FALSE(paintedBeforeFirstByte.empty());
    EXPECT_EQ(paintedBeforeFirstByte.back(), 0);
    EXPECT_FALSE(form.IsVisible());
    EXPECT_FALSE(messages.Shown.isEmpty());  // the silence is reported
}

// What the window system and the update did from the file dialog's return on, in order: the
// window system's exposures of the main window, its paints and the firmware bar's, the boxes and
// the first record.
class UpdateTimeline : public QObject, public IMessages {
public:
    UpdateTimeline(QWidget& window, QWidget& bar)
        : window_(window), bar_(bar), previous_(SetMessages(this)) {
        window.installEventFilter(this);
        window.windowHandle()->installEventFilter(this);
        bar.installEventFilter(this);
    }
    ~UpdateTimeline() override { SetMessages(previous_); }
    UpdateTimeline(const UpdateTimeline&) = delete;
    UpdateTimeline& operator=(const UpdateTimeline&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_.windowHandle() && event->type() == QEvent::Expose) Note("exposed");
        if (watched == &window_ && event->type() == QEvent::Paint) Note("painted");
        if (watched == &bar_ && event->type() == QEvent::Paint) Note("bar painted");
        return false;
    }
    void ShowMessage(const QString& text) override { Note("box: " + text); }
    void ShowException(const QString& text) override { Note("box: " + text); }

    // Repeats of one event in a row are noted once.
    void Note(const QString& what) {
        if (Events.isEmpty() || Events.back() != what) Events.append(what);
    }
    QStringList Events;

private:
    QWidget& window_;
    QWidget& bar_;
    IMessages* previous_;
};

// The file dialog's answer. From its return on the timeline is kept, and the window system
// exposes the main window ExposeAfter later (100 ms; never when empty), as a window manager does
// once it has taken the dialog's frame away.
class FirmwareDialog : public ScriptedFileDialogs {
public:
    FirmwareDialog(QWidget& window, UpdateTimeline& timeline)
        : window_(window), timeline_(timeline) {}
    std::optional<QString> OpenFile(QWidget* parent, const FileDialogOptions& options) override {
        timeline_.Events = {"dialog closed"};
        ReturnedAt = std::chrono::steady_clock::now();
        if (ExposeAfter) ExposeLater(window_.windowHandle(), *ExposeAfter);
        return ScriptedFileDialogs::OpenFile(parent, options);
    }
    std::optional<std::chrono::milliseconds> ExposeAfter = 100ms;
    std::chrono::steady_clock::time_point ReturnedAt;

private:
    QWidget& window_;
    UpdateTimeline& timeline_;
};

// The main window on the screen with a firmware file chosen, on a converter that never answers;
// the first byte of the update is its first record, as recovery is ticked.
struct FirmwareUpdateWindow : ::testing::Test {
    FirmwareUpdateWindow() {
        EnsureGuiApplication();
        QFile file(dir.filePath("new.enc"));
        if (file.open(QIODevice::WriteOnly)) file.write("0003AABBCC");
        window = std::make_unique<TForm1>();
        // The user updates from the firmware sheet of the settings page: the firmware bar is on
        // the screen, and its paint at each position serves the window system's events.
        window->MainPageControl->setCurrentWidget(window->SetupTabSheet);
        window->PageControl1->setCurrentWidget(window->TabSheetFirmwareUpdate);
        // The wait ends at the exposure, however busy the machine.
        window->FirmwareExposeWaitMs = 30000;
        window->CheckBoxFirmwareRecovery->setChecked(true);
        window->show();
        timeline = std::make_unique<UpdateTimeline>(*window, *window->ProgressBar1);
        dialog = std::make_unique<FirmwareDialog>(*window, *timeline);
        dialog->Answers = {dir.filePath("new.enc")};
    }
    ~FirmwareUpdateWindow() override {
        dialog.reset();
        timeline.reset();
        window->close();
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::exists(dir.filePath("new.enc")));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(window->ProgressBar1->isVisible());
    }
    // The converter that never answers, on an opened link.
    SilentPort& OpenSilentPort() {
        auto port = std::make_unique<SilentPort>();
        SilentPort& silent = *port;
        window->Link->ComPort = std::move(port);
        window->Link->Opened = 1;
        silent.OnFirstWrite = [this] {
            timeline->Note("first record");
            firstRecordAfterMs = ElapsedMs(dialog->ReturnedAt);
        };
        return silent;
    }
    std::string Events() const { return timeline->Events.join(" | ").toStdString(); }

    RecordingMessages messages;  // the boxes before the dialog, and after the timeline
    TempCurrentDir dir;
    std::unique_ptr<TForm1> window;
    std::unique_ptr<UpdateTimeline> timeline;
    std::unique_ptr<FirmwareDialog> dialog;
    long long firstRecordAfterMs = -1;  // from the dialog's return
};

// The update keeps the event loop busy from the dialog's return to its last box: the window paints
// over where the dialog was once the window system has exposed it, before the first record.
TEST_F(FirmwareUpdateWindow, TheWindowPaintsAfterItIsExposedAgainBeforeTheFirstRecord) {
    SilentPort& silent = OpenSilentPort();
    window->FileOpenFirmware->trigger();

    ASSERT_EQ(silent.Writes, 1);
    const QStringList& events = timeline->Events;
    const qsizetype exposed = events.indexOf("exposed");
    const qsizetype firstRecord = events.indexOf("first record");
    ASSERT_GE(exposed, 0) << Events();
    ASSERT_GT(firstRecord, exposed) << Events();
    EXPECT_TRUE(events.mid(exposed, firstRecord - exposed).contains("painted")) << Events();
}

// The window system exposes the window while the port and the file are checked (the bar's paint at
// 0 serves its events there): that exposure ends the wait, and the first record follows at once
// instead of at the wait's limit.
TEST_F(FirmwareUpdateWindow, AnExposureDuringTheChecksEndsTheWait) {
    SilentPort& silent = OpenSilentPort();
    dialog->ExposeAfter = 0ms;
    window->FileOpenFirmware->trigger();

    ASSERT_EQ(silent.Writes, 1);
    const QStringList& events = timeline->Events;
    const qsizetype exposed = events.indexOf("exposed");
    const qsizetype firstRecord = events.indexOf("first record");
    const qsizetype barPainted = events.indexOf("bar painted");
    ASSERT_GE(exposed, 0) << Events();
    ASSERT_GE(barPainted, 0) << Events();
    EXPECT_LT(barPainted, exposed) << "exposed during the checks: " << Events();
    ASSERT_GT(firstRecord, exposed) << Events();
    EXPECT_TRUE(events.mid(exposed, firstRecord - exposed).contains("painted")) << Events();
    EXPECT_LT(firstRecordAfterMs, window->FirmwareExposeWaitMs) << Events();
}

// With no port open the update is refused at once: no wait for the window system, which here
// does not expose the window again at all; the bar's reset to 0 is all that paints before the box.
TEST_F(FirmwareUpdateWindow, WithNoPortOpenTheRefusalComesBeforeAnyWait) {
    ASSERT_EQ(window->Link->Opened, 0);
    dialog->ExposeAfter.reset();
    window->FileOpenFirmware->trigger();
    EXPECT_LT(ElapsedMs(dialog->ReturnedAt), window->FirmwareExposeWaitMs) << Events();
    const QString box = "box: " + QString::fromUtf8(kFirmwarePortClosedText);
    EXPECT_EQ(timeline->Events.filter("box: "), QStringList{box}) << Events();
    EXPECT_EQ(timeline->Events.back(), box) << Events();
}

// ---- in the X window system ----

#if QT_CONFIG(xcb)

const char* const kHintsProbe = "VORKA_X11_HINTS_PROBE";

xcb_atom_t AtomNamed(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The 32-bit words of a window's property, as the window manager reads them; empty when it has
// none.
std::vector<uint32_t> PropertyWords(xcb_connection_t* connection, xcb_window_t window,
                                    const char* name) {
    std::vector<uint32_t> words;
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, AtomNamed(connection, name),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 32),
                               nullptr);
    if (property && property->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(property));
        words.assign(data, data + xcb_get_property_value_length(property) / 4);
    }
    std::free(property);
    return words;
}

// What a window manager that maps the window now is told of its state: the initial state of
// WM_HINTS (1 normal, 3 iconic; 0 when not given) and whether _NET_WM_STATE holds "hidden".
void PrintToldState(xcb_connection_t* connection, xcb_window_t window) {
    constexpr uint32_t kStateHint = 1u << 1;
    const std::vector<uint32_t> hints = PropertyWords(connection, window, "WM_HINTS");
    const uint32_t initial = hints.size() > 2 && (hints[0] & kStateHint) ? hints[2] : 0;
    const std::vector<uint32_t> states = PropertyWords(connection, window, "_NET_WM_STATE");
    const xcb_atom_t hidden = AtomNamed(connection, "_NET_WM_STATE_HIDDEN");
    const bool isHidden = std::find(states.begin(), states.end(), hidden) != states.end();
    std::printf("shown again: initial state %u, hidden %d\n", initial, isHidden ? 1 : 0);
}

// In a child of this program started on the X11 platform: shows the progress window over a main
// window and prints what its native window tells the window manager: the hints it carries, then
// its state when an exchange shows it again after it was minimized in the one before. It ends the
// program before any test runs.
class X11HintsProbe : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty(kHintsProbe)) return;
        EnsureGuiApplication();
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11) std::_Exit(2);
        QWidget mainWindow;
        mainWindow.show();
        TForm2 form(&mainWindow);
        form.Show();
        const auto id = static_cast<xcb_window_t>(form.winId());
        std::printf("hints:");
        for (uint32_t word : PropertyWords(x11->connection(), id, "_MOTIF_WM_HINTS"))
            std::printf(" %u", word);
        std::printf("\n");
        form.showMinimized();
        form.Hide();
        form.Show();
        PrintToldState(x11->connection(), id);
        std::fflush(stdout);
        std::_Exit(0);
    }
};

[[maybe_unused]] const auto* const kProbe = ::testing::AddGlobalTestEnvironment(new X11HintsProbe);

#endif

// The window manager is asked for a title bar and a border alone: only the move function (no
// minimize, maximize, close or resize) and only the title and border decorations.
TEST(ProgressWindowX11, TheWindowManagerIsAskedForATitleBarAlone) {
#if QT_CONFIG(xcb)
    EnsureGuiApplication();
    std::string hints;
    ASSERT_NO_FATAL_FAILURE(ProbeLine(kHintsProbe, "ProgressWindowX11.*", "hints:", hints));
    // Flags: functions and decorations; functions: move; decorations: border and title.
    EXPECT_EQ(hints, "hints: 3 4 10 0 0");
#else
    GTEST_SKIP() << "Qt built without X11 support";
#endif
}

// A window the window manager minimized during one exchange is shown by the next in the normal
// state: neither iconic nor hidden, which would take the main window down with it.
TEST(ProgressWindowX11, AWindowMinimizedOnceIsShownAgainInTheNormalState) {
#if QT_CONFIG(xcb)
    EnsureGuiApplication();
    std::string state;
    ASSERT_NO_FATAL_FAILURE(ProbeLine(kHintsProbe, "ProgressWindowX11.*", "shown again:", state));
    EXPECT_EQ(state, "shown again: initial state 1, hidden 0");
#else
    GTEST_SKIP() << "Qt built without X11 support";
#endif
}

}  // namespace
