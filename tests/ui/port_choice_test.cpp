// The port choice's list and boxes: a typed name stays listed only once it has opened, a name that
// opens is listed and chosen however it came, and a failure's box is one per user action also when
// the user presses inside a box that waits.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "ConverterEmulator.h"
#include "GuiSupport.h"
#include "OtherProgram.h"
#include "TestSupport.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/Unit1.h"

namespace {

using namespace std::chrono_literals;

const char* const kTryAgain = "Try again!\nПопробуйте еще раз!";
const char* const kListedPort = "/dev/vorka-listed";

// The window against the emulated converter, built in a fresh current folder, with one port in
// its list as the system would list it.
class PortChoice : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        ASSERT_TRUE(dir_.isValid());
        window = std::make_unique<TForm1>();
        window->ConnectPauseMs = 0;
        window->ComComboBox1->clear();
        window->ComComboBox1->addItem(kListedPort);
        window->ComComboBox1->setItemData(0, true, kPortKeptRole);
        window->ComComboBox1->setCurrentIndex(-1);
        messages.Shown.clear();  // the missing state file of the first start
    }
    void TearDown() override {
        if (window) window->close();
        window.reset();
    }

    // The user types a port name into the port box and presses Enter.
    void ChoosePort(const QString& name) {
        window->ComComboBox1->setFocus();
        window->ComComboBox1->lineEdit()->setText(name);
        QTest::keyClick(window->ComComboBox1, Qt::Key_Return);
    }
    QStringList Listed() const {
        QStringList names;
        for (int i = 0; i < window->ComComboBox1->count(); ++i)
            names.append(window->ComComboBox1->itemText(i));
        return names;
    }
    QString Port() const { return QString::fromStdString(emulator.SlavePath()); }

    emu::ConverterEmulator emulator;
    RecordingMessages messages;
    std::unique_ptr<TForm1> window;

private:
    TempCurrentDir dir_;
};

enum class Outcome { Missing, SilentConverter, HeldAfterOpening };

struct ListCase {
    const char* name;
    Outcome outcome;
    bool kept;  // the typed name stays listed and chosen
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class PortList : public PortChoice, public ::testing::WithParamInterface<ListCase> {};

// Each choice fails with one box that asks to try again; only a name that opened stays listed.
TEST_P(PortList, KeepsOnlyNamesThatOpened) {
    const ListCase& c = GetParam();
    window->Link->SetTimeoutMs(200);
    QString typed = Port();
    std::unique_ptr<OtherProgram> holder;
    switch (c.outcome) {
        case Outcome::Missing:
            typed = "COM3";
            break;
        case Outcome::SilentConverter:
            emulator.SetSilent(true);
            break;
        case Outcome::HeldAfterOpening:
            ChoosePort(typed);
            ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
            window->Link->CloseLink();
            holder = std::make_unique<OtherProgram>(Holding(emulator.SlavePath()));
            ASSERT_EQ(holder->Reply(), "held");
            break;
    }

    ChoosePort(typed);

    ASSERT_EQ(messages.Shown.size(), 1) << messages.Shown.join("|").toStdString();
    EXPECT_TRUE(messages.Shown[0].endsWith("\n\n" + QString::fromUtf8(kTryAgain)));
    const QStringList listedBefore{kListedPort};
    if (c.kept) {
        EXPECT_EQ(Listed(), listedBefore + QStringList{typed});
        EXPECT_EQ(window->ComComboBox1->currentText(), typed);
    } else {
        EXPECT_EQ(Listed(), listedBefore);
        EXPECT_EQ(window->ComComboBox1->currentIndex(), -1);
        EXPECT_EQ(window->ComComboBox1->currentText(), typed) << "left to be corrected";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PortList,
    ::testing::Values(ListCase{"TypedNameThatDoesNotOpen", Outcome::Missing, false},
                      ListCase{"OpensToASilentConverter", Outcome::SilentConverter, true},
                      ListCase{"OpenedOnceHeldByAnotherProgramNow", Outcome::HeldAfterOpening,
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// A port name that opens now: one that failed with Enter while its path did not exist yet (the
// device came later), or one typed over the chosen port without Enter.
struct ReopenCase {
    const char* name;
    bool failedFirst;  // chosen with Enter while the path did not exist yet
    bool byEnter;      // chosen with Enter now, else by Reconnect with the name in the edit field
};

void PrintTo(const ReopenCase& c, std::ostream* os) {
    *os << c.name;
}

class ReopenedName : public PortChoice, public ::testing::WithParamInterface<ReopenCase> {};

// Whichever way the name opens, the box lists and chooses it, and Start runs on it.
TEST_P(ReopenedName, IsListedAndChosenOnceItOpens) {
    const ReopenCase& c = GetParam();
    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    const QString link = links.filePath("converter");
    emulator.SetByteTime(0ns);
    ChoosePort(Port());
    ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    ASSERT_TRUE(window->SpeedButtonReconnect->isEnabled());
    const QStringList listedBefore{kListedPort, Port()};
    if (c.failedFirst) {
        ChoosePort(link);
        ASSERT_EQ(messages.Shown.size(), 1) << messages.Shown.join("|").toStdString();
        ASSERT_EQ(Listed().join('|').toStdString(), listedBefore.join('|').toStdString());
        ASSERT_EQ(window->ComComboBox1->currentIndex(), -1);
        messages.Shown.clear();
    }
    ASSERT_TRUE(QFile::link(Port(), link));
    if (c.byEnter) {
        ChoosePort(link);
    } else {
        window->ComComboBox1->lineEdit()->setText(link);
        window->SpeedButtonReconnect->click();
    }

    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    EXPECT_EQ(window->Link->Opened, 1);
    EXPECT_EQ(window->Link->PortName.toStdString(), link.toStdString());
    EXPECT_EQ(Listed().join('|').toStdString(),
              (listedBefore + QStringList{link}).join('|').toStdString());
    EXPECT_EQ(window->ComComboBox1->currentIndex(), listedBefore.size());
    EXPECT_EQ(window->ComComboBox1->currentText().toStdString(), link.toStdString());

    window->ActionStart->trigger();
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    EXPECT_TRUE(ServeEventsUntil([&] { return window->MainLog->Rows() > 0; }, 5s));
    window->ActionStop->trigger();
    EXPECT_TRUE(window->MainLog->NotLogging);
}

INSTANTIATE_TEST_SUITE_P(Ways, ReopenedName,
                         ::testing::Values(ReopenCase{"ReconnectAfterItFailed", true, false},
                                           ReopenCase{"EnterAfterItFailed", true, true},
                                           ReopenCase{"ReconnectWithTheNameTypedOverTheChosenPort",
                                                      false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A name typed with blanks around it opens by its trimmed name and is listed once, by that name:
// the entry that Enter inserted as typed gives way, also when the trimmed name is listed already.
TEST_F(PortChoice, ANameTypedWithBlanksAroundIsListedOnceByItsTrimmedName) {
    emulator.SetByteTime(0ns);
    const QStringList listed{kListedPort, Port()};
    for (const QString& typed : {"  " + Port() + " ", "\t" + Port(), Port() + "  "}) {
        SCOPED_TRACE("typed \"" + typed.toStdString() + "\"");
        ChoosePort(typed);

        EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
        EXPECT_EQ(window->Link->Opened, 1);
        EXPECT_EQ(window->Link->PortName.toStdString(), Port().toStdString());
        EXPECT_EQ(Listed().join('|').toStdString(), listed.join('|').toStdString());
        EXPECT_EQ(window->ComComboBox1->currentIndex(), 1);
        EXPECT_EQ(window->ComComboBox1->currentText().toStdString(), Port().toStdString());
    }
}

// Boxes as real modal windows: each waits in its own event loop until its script has run.
class ModalBoxes : public IMessages {
public:
    ModalBoxes() : previous_(SetMessages(this)) {}
    ~ModalBoxes() override { SetMessages(previous_); }
    ModalBoxes(const ModalBoxes&) = delete;
    ModalBoxes& operator=(const ModalBoxes&) = delete;

    void ShowMessage(const QString& text) override { Show(text); }
    void ShowException(const QString& text) override { Show(text); }

    QStringList Shown;
    // Runs in the first box's wait, with the box on the screen; the box closes after it.
    std::function<void(QDialog&)> WhileTheFirstWaits;

private:
    void Show(const QString& text) {
        Shown.append(text);
        QDialog box(QApplication::activeWindow());
        box.setModal(true);
        box.resize(300, 120);
        QTimer::singleShot(0, &box, [this, &box] {
            [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&box);
            if (WhileTheFirstWaits) std::exchange(WhileTheFirstWaits, nullptr)(box);
            box.accept();
        });
        box.exec();
    }

    IMessages* previous_;
};

// The user presses inside the failure's box, and what runs while the box waits meets the failed
// port again: still one box. The next key on the window is a new action and tells again.
TEST_F(PortChoice, APressInsideAFailureBoxBeginsNoNewAction) {
    ChoosePort(Port());
    ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    window->Link->ClosePort();  // as a link report leaves it
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    window->setFocus();

    ModalBoxes boxes;
    bool pressedInBox = false;
    boxes.WhileTheFirstWaits = [&](QDialog& box) {
        pressedInBox = QApplication::activeModalWidget() == &box;
        QTest::mouseClick(box.windowHandle(), Qt::LeftButton);
        QTest::keyClick(box.windowHandle(), Qt::Key_Space);
        window->MainTable->UploadToRam();  // the failed port, met again
    };
    QTest::keyClick(window->windowHandle(), Qt::Key_S);
    EXPECT_TRUE(pressedInBox);
    ASSERT_EQ(boxes.Shown.size(), 1) << boxes.Shown.join("|").toStdString();
    EXPECT_TRUE(boxes.Shown[0].contains(NotOpenText(Port()))) << boxes.Shown[0].toStdString();

    QTest::keyClick(window->windowHandle(), Qt::Key_S);
    EXPECT_EQ(boxes.Shown.size(), 2) << boxes.Shown.join("|").toStdString();
}

}  // namespace
