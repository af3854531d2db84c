// The contactless-sensor settings box against the emulated converter through the link, and the
// round countdown window that a calibration shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "ConverterEmulator.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "link/Errors.h"
#include "link/Rxtx.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/ContactlessSettingsPanel.h"
#include "ui/Unit3.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The connection page's share of the window: the controls the settings box works on.
struct ContactlessWindow {
    // The object names matter: the panel is given just the root widget and reports a missing
    // control by its name. The layouts make root the owner of the controls, so the raw pointers
    // below are valid as long as this struct lives. The two version labels sit outside the group
    // and are shown or hidden apart from it.
    ContactlessWindow() {
        root.setObjectName("Form1");
        auto* layout = new QVBoxLayout(&root);
        group = AddNamed<QGroupBox>(layout, "GroupBoxContactlessSettings");
        auto* inner = new QVBoxLayout(group);
        sensorType = AddNamed<QComboBox>(inner, "ComboBoxKmaSensorType");
        sensorType->setEditable(true);  // a type may be typed, as on the form
        invert = AddNamed<QLabel>(inner, "LabelInvertSwitches");
        idle = AddNamed<QCheckBox>(inner, "CheckBoxIdleSwitch");
        full = AddNamed<QCheckBox>(inner, "CheckBoxFullSwitch");
        angle = AddNamed<QComboBox>(inner, "ComboBoxKmaAngleDegrees");
        direction = AddNamed<QComboBox>(inner, "ComboBoxKmaDirection");
        calibrationEnd = AddNamed<QComboBox>(inner, "ComboBoxKmaCalAtMinOrMaxAngle");
        calibrate = AddNamed<QPushButton>(inner, "ButtonCalibrateKMA");
        hwVersion = AddNamed<QLabel>(layout, "LabelHwVersion");
        fOsc = AddNamed<QLabel>(layout, "LabelFOsc");
        root.resize(400, 300);
        // isVisible() is true only when all parents are shown as well, so the visibility checks
        // need the root on screen. Checks for a hidden control use isHidden(), which looks at the
        // control's own state.
        root.show();
    }
    QStringList Items(QComboBox* box) const {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }

    QWidget root;
    QGroupBox* group;
    QComboBox* sensorType;
    QLabel* invert;
    QCheckBox* idle;
    QCheckBox* full;
    QComboBox* angle;
    QComboBox* direction;
    QComboBox* calibrationEnd;
    QPushButton* calibrate;
    QLabel* hwVersion;
    QLabel* fOsc;
};

// What one countdown window showed: at its start, then after every step.
struct CountdownRecord {
    // Turns null when the window is deleted, which is how a test sees that it was freed.
    QPointer<TCalibrationOverlayForm> overlay;
    QString startText;
    bool startVisible = false;
    bool startModal = false;
    QPoint startCentre;
    QStringList texts;  // the number after each step
    std::vector<bool> visible;
};

// Hooks a countdown window so that its start and every step are recorded.
void Record(TCalibrationOverlayForm* overlay, CountdownRecord& r) {
    r.overlay = overlay;
    // A zero timer runs inside the window's own modal loop, before its first step.
    QTimer::singleShot(0, overlay, [overlay, &r] {
        r.startText = overlay->LabelTimer->text();
        r.startVisible = overlay->isVisible();
        r.startModal = QApplication::activeModalWidget() == overlay;
        r.startCentre = overlay->geometry().center();
    });
    // Qt calls slots in the order they were connected. The window's own step is connected before
    // this hook, so the text and visibility recorded here are those after the step: the first
    // entry of a count from 15 is 14.
    QObject::connect(overlay->Timer1, &QTimer::timeout, overlay, [overlay, &r] {
        r.texts << overlay->LabelTimer->text();
        r.visible.push_back(overlay->isVisible());
    });
}

// Fifteen entries for a count from 15: fourteen steps change the number, and the fifteenth closes
// the window.
QStringList CountdownTexts() {
    QStringList texts;
    for (int n = 14; n >= 1; --n) texts << QString::number(n);
    texts << "1";  // the last step closes the window and leaves the 1 standing
    return texts;
}

TDeviceInfo Identity(int code) {
    TDeviceInfo info;
    info.DeviceCode = code;
    info.HwVersionText = "2";
    info.HwVersion = 2;
    info.FOscText = "16MHz";
    info.FOscKhz = 16000;
    return info;
}

struct ContactlessPanel : ::testing::Test {
    ContactlessPanel() { panel.SetPause(20ms); }
    // Runs before the fixture object is built, as it must: the window member holds widgets, and Qt
    // needs its application object before the first widget.
    static void SetUpTestSuite() { EnsureGuiApplication(); }

    void Connect() {
        TMsgSetComPort msg;
        msg.Port = QString::fromStdString(converter.SlavePath());
        bus.Broadcast(msg);  // the real time-out: the converter answers from its own thread
    }
    TCalibrationOverlayForm* MakeOverlay(QWidget* owner) {
        auto* overlay = new TCalibrationOverlayForm(owner);
        // With 5 ms in place of the default 1000 ms, the fifteen steps take under a tenth of a
        // second instead of 15 seconds.
        overlay->SetStepMs(5);
        // The record is added before the overlay is returned, so that Factory() can hook the
        // overlay to countdowns.back().
        countdowns.emplace_back();
        owners.push_back(owner);
        return overlay;
    }
    // The panel's factory must hand back the overlay before recording can refer to it.
    ContactlessSettingsPanel::OverlayFactory Factory() {
        return [this](QWidget* owner) {
            TCalibrationOverlayForm* overlay = MakeOverlay(owner);
            Record(overlay, countdowns.back());
            return overlay;
        };
    }
    Bytes ReceivedAfter(const Bytes& tail) { return converter.ReceivedAfter(tail, 50ms); }

    // The order of the members matters. The link is built on the bus, and the panel on the link,
    // the window and a factory that fills countdowns and owners; being last, the panel is built
    // after all of them and destroyed before them.
    emu::ConverterEmulator converter;
    RecordingMessages messages;
    TVorkaBroadcaster bus;
    TRXTX link{&bus};
    std::list<CountdownRecord> countdowns;  // stable addresses for the hooks
    std::vector<QWidget*> owners;
    ContactlessWindow window;
    ContactlessSettingsPanel panel{&link, &window.root, Factory()};
};

TEST_F(ContactlessPanel, StartsHiddenWithTheItemsFilled) {
    EXPECT_TRUE(window.group->isHidden());
    EXPECT_TRUE(window.hwVersion->isHidden());
    EXPECT_TRUE(window.fOsc->isHidden());
    const QStringList angles{"45°", "60°", "80°", "81°", "82°", "83°", "84°",
                             "85°", "86°", "87°", "88°", "89°", "90°"};
    EXPECT_EQ(window.Items(window.angle), angles);
    // The items and kKmaAngles run in parallel: item i carries the plain number of kKmaAngles[i]
    // as its data, so a change to one list needs the same change to the other.
    for (int i = 0; i < window.angle->count(); ++i) {
        EXPECT_EQ(window.angle->itemData(i).toInt(), kKmaAngles[i]);
    }
    EXPECT_EQ(window.angle->currentIndex(), 0);
    EXPECT_EQ(window.Items(window.direction), (QStringList{"←", "→"}));
    EXPECT_EQ(window.Items(window.calibrationEnd), (QStringList{"Min. α", "Max. α"}));
    EXPECT_EQ(
        window.Items(window.sensorType),
        (QStringList{"VAF airflowmeter", "3 pin Pajero 4M40 Standard", "4 pin Pajero 4M40 EFI !!!",
                     "3-4 Pin Isuzu", "3 pin Mazda WL-T", "6 pin Nissan"}));
}

TEST_F(ContactlessPanel, AMissingControlIsNamed) {
    QWidget empty;
    // The constructor has to throw; the ADD_FAILURE line is reached only if it returns. The group
    // box is the control named in the message for an empty root.
    try {
        ContactlessSettingsPanel broken(&link, &empty);
        ADD_FAILURE() << "no control was missed";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("GroupBoxContactlessSettings"), std::string::npos);
    }
}

// The reply holds the angle, a second byte, the direction and the calibration value, high byte
// first. The other fields are the choice set beforehand and the items expected afterwards.
struct ReadBackCase {
    emu::SensorBytes reply;
    int calibrationItemBefore;
    QString angle;
    int direction;
    int calibrationItem;
};

TEST_F(ContactlessPanel, ReadBackShowsTheConverterSettings) {
    Connect();
    // The nearest listed angle is chosen, so 255 gives 90° and 0 gives 45°. For this model the
    // direction item is the inverse of bit 0: 1 selects item 0, and 0 selects item 1. A
    // calibration value below 100 selects the first item and one above 900 the second: 0x0033 is
    // 51, and 0x03B5 is 949.
    const ReadBackCase cases[] = {
        {{70, 135, 1, 0x00, 0x33}, 1, "80°", 0, 0},  // 10 from 60 and 80: the later item
        {{255, 135, 0, 0x00, 0x33}, 1, "90°", 1, 0},
        {{0, 135, 0x03, 0x03, 0xB5}, 0, "45°", 0, 1},  // byte 2 = 3: direction 1, item "←"
        {{85, 135, 0, 0x00, 100}, 1, "85°", 1, 1},     // 100 and 900 keep the choice
        {{85, 135, 0, 0x03, 0x84}, 0, "85°", 1, 0},
        {{85, 135, 0, 0x00, 99}, 1, "85°", 1, 0},
        {{85, 135, 0, 0x03, 0x85}, 0, "85°", 1, 1},  // 901
    };
    for (const ReadBackCase& c : cases) {
        const int cal = c.reply[3] * 256 + c.reply[4];
        SCOPED_TRACE(testing::Message() << "angle " << int(c.reply[0]) << " cal " << cal);
        converter.SetSensorSettings(c.reply);
        converter.ClearReceived();
        // Where the reply should decide the item, this starts on the opposite one, so a read-back
        // that did nothing would fail. For 100 and 900 it is the item that has to stay.
        window.calibrationEnd->setCurrentIndex(c.calibrationItemBefore);
        panel.OnConnected(Identity(kContactlessDeviceCode));
        EXPECT_EQ(converter.Received(), (Bytes{'s', 'y'}));
        // Kma keeps what the converter sent, not what the boxes show: an angle of 70 stays 70
        // although the box moves to 80°, and the direction bit is stored without the inversion.
        EXPECT_EQ(panel.Kma, (TKmaSettings{c.reply[0], c.reply[1],
                                           static_cast<uint8_t>(c.reply[2] & 1), cal}));
        EXPECT_EQ(window.angle->currentText(), c.angle);
        EXPECT_EQ(window.direction->currentIndex(), c.direction);
        EXPECT_EQ(window.calibrationEnd->currentIndex(), c.calibrationItem);
    }
    EXPECT_TRUE(window.group->isVisible());
    // The six types offered before the connection shrink to one for this model.
    EXPECT_EQ(window.Items(window.sensorType), QStringList{"VAF airflowmeter"});
    EXPECT_TRUE(window.hwVersion->isVisible());
    EXPECT_TRUE(window.fOsc->isVisible());
    EXPECT_EQ(window.hwVersion->text(), "HW_Version: 2");
    EXPECT_EQ(window.fOsc->text(), "F_OSC: 16MHz");
    EXPECT_TRUE(window.idle->isHidden());
    EXPECT_TRUE(window.full->isHidden());
    EXPECT_TRUE(window.invert->isHidden());
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(messages.Exceptions.isEmpty());
}

TEST_F(ContactlessPanel, OtherModelsAreNotAskedAndKeepAShownBoxShown) {
    Connect();
    panel.OnConnected(Identity(0xFFFF));
    EXPECT_TRUE(converter.Received().empty());
    EXPECT_TRUE(window.group->isHidden());
    EXPECT_TRUE(window.hwVersion->isHidden());

    panel.OnConnected(Identity(kContactlessDeviceCode));
    ASSERT_TRUE(window.group->isVisible());
    converter.ClearReceived();
    // After a contactless converter, another model hides the two version labels but leaves the
    // group as it was, and again nothing is sent.
    panel.OnConnected(Identity(1));
    EXPECT_TRUE(converter.Received().empty());
    EXPECT_TRUE(window.group->isVisible());
    EXPECT_TRUE(window.hwVersion->isHidden());
    EXPECT_TRUE(window.fOsc->isHidden());
}

TEST_F(ContactlessPanel, AShortOrMissingReplyChangesNothingSilently) {
    Connect();
    // A full reply has five bytes; the first pass delivers four, the second none. The silent pass
    // comes last because that setting stays on.
    for (bool silent : {false, true}) {
        if (silent)
            converter.SetSilent(true);
        else
            converter.CutNextReply(4);
        panel.OnConnected(Identity(kContactlessDeviceCode));
        EXPECT_TRUE(window.group->isHidden()) << silent;
        // Still the full list of six: a failed read-back must not have cut the types down to the
        // contactless one.
        EXPECT_EQ(window.sensorType->count(), 6) << silent;
        EXPECT_EQ(window.angle->currentIndex(), 0) << silent;
        EXPECT_EQ(panel.Kma, TKmaSettings{}) << silent;
    }
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(messages.Exceptions.isEmpty());
}

// The port choice reports it ("Try again!"); the box itself shows nothing.
TEST_F(ContactlessPanel, ALostPortDuringTheReadBackReachesTheCaller) {
    Connect();
    // Closes the port beneath the link, so the read-back fails with an exception instead of a
    // missing reply. The panel lets it pass and must not have shown the group by then.
    link.ComPort->Close();
    EXPECT_THROW(panel.OnConnected(Identity(kContactlessDeviceCode)), EComPort);
    EXPECT_TRUE(window.group->isHidden());
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(ContactlessPanel, CalibrationSendsTheChoiceAndCountsDownInAFreshWindowEachTime) {
    Connect();
    panel.OnConnected(Identity(kContactlessDeviceCode));
    // The choices are made after OnConnected, because the read-back would overwrite them.
    window.angle->setCurrentIndex(window.angle->findText("85°"));
    window.direction->setCurrentIndex(1);
    window.calibrationEnd->setCurrentIndex(1);
    converter.ClearReceived();

    // click() comes back only after the countdown's modal loop has ended, so the record is
    // complete when it is checked.
    window.calibrate->click();
    // The command is 's', 'e' and five bytes: 85 for the angle, 135, the inverted direction (item
    // 1 gives 0) and 949 as 0x03, 0xB5 for the second calibration item.
    EXPECT_EQ(ReceivedAfter({85, 135, 0, 0x03, 0xB5}), (Bytes{'s', 'e', 85, 135, 0, 0x03, 0xB5}));
    EXPECT_EQ(converter.SensorSettings(), (emu::SensorBytes{85, 135, 0, 0x03, 0xB5}));
    EXPECT_EQ(panel.Kma, (TKmaSettings{85, 135, 0, 949}));

    window.direction->setCurrentIndex(0);
    window.calibrationEnd->setCurrentIndex(0);
    window.calibrate->click();
    // Called for its wait: the converter takes the bytes in on its own thread, and the settings
    // are read right after. Direction item 0 now goes out as 1, and the first calibration item as
    // 51, or 0x0033.
    ReceivedAfter({85, 135, 1, 0x00, 0x33});
    EXPECT_EQ(converter.SensorSettings(), (emu::SensorBytes{85, 135, 1, 0x00, 0x33}));

    ASSERT_EQ(countdowns.size(), 2u);
    const QPoint windowCentre = window.root.frameGeometry().center();
    for (const CountdownRecord& r : countdowns) {
        EXPECT_EQ(r.startText, "15");
        EXPECT_TRUE(r.startVisible);
        EXPECT_TRUE(r.startModal);
        // Centres are whole pixels, so a small rounding difference is allowed.
        EXPECT_LE((r.startCentre - windowCentre).manhattanLength(), 2);
        EXPECT_EQ(r.texts, CountdownTexts());
        EXPECT_EQ(r.visible.back(), false);
        EXPECT_TRUE(r.overlay.isNull());  // freed once the count ran out
    }
    for (QWidget* owner : owners) EXPECT_EQ(owner, &window.root);
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(messages.Exceptions.isEmpty());
}

// Only the contactless model has its direction inverted; before any connection the code is 0.
TEST_F(ContactlessPanel, CalibrationOfAnotherModelSendsTheDirectionAsChosen) {
    Connect();
    // OnConnected is never called here, so the code is still 0 and item 1 goes out as 1. The angle
    // is that of the first item, 45.
    window.direction->setCurrentIndex(1);
    window.calibrate->click();
    ReceivedAfter({45, 135, 1, 0x00, 0x33});
    EXPECT_EQ(converter.SensorSettings(), (emu::SensorBytes{45, 135, 1, 0x00, 0x33}));
    EXPECT_EQ(countdowns.size(), 1u);
}

// The code comes from its source when one is set, whatever the last connection reported.
TEST_F(ContactlessPanel, CalibrationTakesTheDeviceCodeFromItsSource) {
    Connect();
    // The connection reports 0 and the source the contactless code. The direction sent tells which
    // one was used: item 1 goes out as 0 only with the inversion.
    panel.OnConnected(Identity(0));
    panel.SetDeviceCodeSource([] { return kContactlessDeviceCode; });
    window.direction->setCurrentIndex(1);
    window.calibrate->click();
    ReceivedAfter({45, 135, 0, 0x00, 0x33});
    EXPECT_EQ(converter.SensorSettings(), (emu::SensorBytes{45, 135, 0, 0x00, 0x33}));
}

TEST_F(ContactlessPanel, WithThePortClosedNothingIsSentAndNothingCounted) {
    window.angle->setCurrentIndex(window.angle->findText("60°"));
    window.calibrationEnd->setCurrentIndex(1);
    window.calibrate->click();
    // Without a connection the device code is 0, so direction item 0 is stored as 0 and not
    // inverted.
    EXPECT_EQ(panel.Kma, (TKmaSettings{60, 135, 0, 949}));  // the fields are set all the same
    EXPECT_TRUE(countdowns.empty());
    // That nothing arrives cannot be waited for as an event, so the converter gets 50 ms in which
    // a stray byte would show up.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(converter.Received().empty());
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(ContactlessPanel, ALostPortIsReportedAndNoCountdownShown) {
    Connect();
    link.ComPort->Close();  // as after the link's no-answer report: Opened stays 1
    window.calibrate->click();
    EXPECT_TRUE(messages.Shown.isEmpty());
    // Unlike a port that was never opened, one lost after connecting is reported. The send fails
    // before the window is made, so countdowns stays empty.
    ASSERT_EQ(messages.Exceptions.size(), 1);
    const QString port = QString::fromStdString(converter.SlavePath());
    EXPECT_EQ(messages.Exceptions[0], NotOpenText(port));
    EXPECT_TRUE(countdowns.empty());
}

TEST_F(ContactlessPanel, NoChosenAngleIsReportedBeforeAnythingIsSent) {
    Connect();
    const auto noChoice = [this] { window.angle->setCurrentIndex(-1); };
    // Typing leaves the current index at 3 although 77 is no item, so a check of the index alone
    // would calibrate with the wrong angle. The box must be editable first, or setEditText() has
    // no effect.
    const auto typed = [this] {
        window.angle->setEditable(true);
        window.angle->setCurrentIndex(3);
        window.angle->setEditText("77");
    };
    for (const auto& makeNoChoice :
         {std::function<void()>(noChoice), std::function<void()>(typed)}) {
        messages.Exceptions.clear();
        makeNoChoice();
        window.calibrate->click();
        ASSERT_EQ(messages.Exceptions.size(), 1);
        EXPECT_TRUE(messages.Exceptions[0].contains("working angle"));
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(converter.Received().empty());
    EXPECT_TRUE(countdowns.empty());
    // The angle is checked before any field is set, so Kma still has its initial values, unlike
    // the closed-port case where the fields do change.
    EXPECT_EQ(panel.Kma, TKmaSettings{});
}

TEST_F(ContactlessPanel, PickingOrTypingASensorTypeResetsTheChoices) {
    Connect();
    // Each pass starts from choices that differ from the reset ones. The signals are emitted by
    // hand because Qt sends activated and textEdited for user actions, not for changes made in
    // code.
    for (int how = 0; how < 2; ++how) {
        window.angle->setCurrentIndex(0);
        window.direction->setCurrentIndex(1);
        window.calibrationEnd->setCurrentIndex(1);
        if (how == 0)
            emit window.sensorType->activated(0);
        else
            emit window.sensorType->lineEdit()->textEdited("Custom");
        EXPECT_EQ(window.angle->currentText(), "90°") << how;
        EXPECT_EQ(window.direction->currentIndex(), 0) << how;
        EXPECT_EQ(window.calibrationEnd->currentIndex(), 0) << how;
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(converter.Received().empty());  // a change sends nothing
}

// ---- the countdown window on its own ----

struct CountdownWindow : ::testing::Test {
    static void SetUpTestSuite() { EnsureGuiApplication(); }
};

TEST_F(CountdownWindow, IsARoundFramelessWindowAboveTheOthers) {
    TCalibrationOverlayForm overlay;
    EXPECT_TRUE(overlay.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(overlay.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(overlay.size(), QSize(110, 110));
    EXPECT_EQ(overlay.Timer1->interval(), 1000);
    EXPECT_FALSE(overlay.Timer1->isActive());
    EXPECT_EQ(overlay.LabelTimer->text(), "15");
    EXPECT_EQ(overlay.LabelTimer->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(overlay.LabelTimer->font().bold());
    const QRegion mask = overlay.mask();
    EXPECT_TRUE(mask.contains(QPoint(55, 55)));
    // The mask is a circle in a 110 by 110 square. A point 6 pixels below the top middle is
    // inside, while (10, 10) lies about 64 pixels from the centre, beyond the radius of 55.
    EXPECT_TRUE(mask.contains(QPoint(55, 6)));
    for (QPoint corner :
         {QPoint(2, 2), QPoint(107, 2), QPoint(2, 107), QPoint(107, 107), QPoint(10, 10)}) {
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    }
}

// Escape and a close request are refused while counting; the count still runs out.
TEST_F(CountdownWindow, CannotBeDismissedAndEndsOnItsLastStep) {
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    auto* overlay = new TCalibrationOverlayForm(&owner);
    overlay->SetStepMs(5);
    CountdownRecord r;
    Record(overlay, r);
    // Runs inside the modal loop that RunCountdown starts, so both requests arrive while the
    // window is counting.
    QTimer::singleShot(0, overlay, [overlay] {
        overlay->reject();
        overlay->close();
    });
    overlay->RunCountdown(3);
    // A count of 3 takes three steps: the first two show 2 and 1, and the third closes the window
    // with the 1 still standing and Count at 0.
    EXPECT_EQ(r.texts, (QStringList{"2", "1", "1"}));
    EXPECT_EQ(r.visible, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(overlay->Count, 0);
    EXPECT_FALSE(overlay->Timer1->isActive());
    EXPECT_LE((r.startCentre - owner.frameGeometry().center()).manhattanLength(), 2);

    // A second run begins again at its own count.
    CountdownRecord again;
    // The first hook is still connected, so this run also adds to r. The checks on r therefore
    // have to come before it.
    Record(overlay, again);
    overlay->RunCountdown(2);
    EXPECT_EQ(again.startText, "2");
    EXPECT_EQ(again.texts, (QStringList{"1", "1"}));
    // RunCountdown leaves the window alive, which is what allowed the second run, so the test
    // frees it itself.
    delete overlay;
}

TEST_F(CountdownWindow, NothingToCountShowsNothing) {
    TCalibrationOverlayForm overlay;
    for (int seconds : {0, -3}) {
        // With zero or a negative count this returns at once: no modal loop starts, and the label
        // never shows 0.
        overlay.RunCountdown(seconds);
        EXPECT_FALSE(overlay.isVisible());
        EXPECT_FALSE(overlay.Timer1->isActive());
        EXPECT_NE(overlay.LabelTimer->text(), "0");
    }
}

}  // namespace
