// The "Writing" progress window: its form, its bar as the table exchange drives it, and a real
// table write into the emulated converter shown through it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConverterEmulator.h"
#include "GuiSupport.h"
#include "TableTestSupport.h"
#include "TestSupport.h"
#include "link/Rxtx.h"
#include "link/SerialPort.h"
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

// The window as the write drives it, counting the shows and keeping every caption.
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
    }
    QStringList Captions;
    int Shows = 0;
};

// The write keeps the user-interface thread busy; the window must still show and paint, and
// be hidden again at the end.
TEST(ProgressWindowWrite, ATableWriteShowsAdvancesAndHidesTheWindow) {
    EnsureGuiApplication();
    emu::ConverterEmulator converter;
    converter.SetByteTime(0ns);
    RecordingMessages messages;
    TRXTX link(nullptr);
    link.SetComPort(QString::fromStdString(converter.SlavePath()));
    link.SetTimeoutMs(300);
    QWidget mainWindow;
    mainWindow.show();
    WatchedProgressForm form(&mainWindow);
    BoundTable bound;
    Table& table = bound.table;
    table.Link = &link;
    table.SetProgressForm(&form, form.Bar());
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

// Holds back the window system's first exposure of a window for a while, as a window manager
// does while it maps a new window.
class LateExposure : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || heldBack_) return false;
        heldBack_ = true;
        auto* window = static_cast<QWindow*>(watched);
        const QRegion region(QRect(QPoint(), window->size()));
        QTimer::singleShot(100ms, window, [window, region] {
            QExposeEvent late(region);
            QApplication::sendEvent(window, &late);
        });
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

}  // namespace
