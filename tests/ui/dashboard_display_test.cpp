// The main window's dashboard display: records of the live timer broadcast on the window's bus
// move the gauges, labels, extremes and the log limit; autocorrection decisions move the
// correction window and value, apply finished corrections, colour the dashboard chart and choose
// the state's sound. Also the sound player and the sound files themselves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "ConverterEmulator.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "WindowFixture.h"
#include "charts/ChartSupport.h"
#include "charts/DashboardChartView.h"
#include "link/Rxtx.h"
#include "log/Xrpm_table.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/SoundPlayer.h"
#include "ui/Unit1.h"

namespace {

using namespace std::chrono_literals;
using Decision = AutocorrDecision;

// Sets a toggle without running its click handler.
void SetQuietly(QToolButton* button, bool down) {
    // The blocker lives until the function returns, so the toggle changes state while slots
    // connected to its signals stay silent. Tests use it to reach a button state without the work
    // a real click would start.
    QSignalBlocker quiet(button);
    button->setChecked(down);
}

// A main window with the sounds it asks for recorded.
class DashboardWindowFixture : public WindowFixture {
protected:
    // The order matters. Build has to run before PlaySound can be replaced on the form, and the
    // message lists are emptied last so that text shown during construction cannot fail a later
    // ExpectNoMessages or isEmpty check.
    void SetUp() override {
        WindowFixture::SetUp();
        Build();
        // Takes the place of the real player: nothing is heard, and each requested path is kept in
        // call order for the tests to compare.
        form->PlaySound = [this](const QString& file) { sounds << file; };
        messages.Shown.clear();
        messages.Exceptions.clear();
    }

    // Most tests read the widgets straight after this call without running the event loop, so they
    // rely on the bus delivering the record before Broadcast returns.
    void SendDash(const TMsgDashData& msg) { form->Bus->Broadcast(msg); }
    // Fills just the airflow and the converter output; the other fields keep the defaults of
    // TMsgDashData.
    void SendDash(int maf, int out) {
        TMsgDashData msg;
        msg.Maf = maf;
        msg.ConvOut = out;
        SendDash(msg);
    }
    // One decision record. The step is a signed change to the correction, not its new value. The
    // done and hold flags are narrowed to a byte, so only 0 to 255 would survive the cast.
    void SendStep(int mafMin, int mafMax, int step, Decision decision, int done = 0, int hold = 0) {
        TMsgAutocorrStep msg;
        msg.MafMin = mafMin;
        msg.MafMax = mafMax;
        msg.Step = step;
        msg.SetDecision(decision);
        msg.Done = static_cast<uint8_t>(done);
        msg.Hold = static_cast<uint8_t>(hold);
        form->Bus->Broadcast(msg);
    }
    // The table as 1:1 with nothing learned but code 0.
    void OneToOneTable() {
        // With every output equal to its code, a correction can be read straight off the table: an
        // entry of i + 6 means 6 was added.
        for (int i = 0; i < kCodes; ++i) {
            form->MainTable->Tab1[i] = i;
            form->MainTable->Trained[i] = 0;
        }
    }
    // The background colour the dashboard chart shows.
    QColor DashboardColour() const { return form->ChartDashboard->ChartArea()->GradientMiddle(); }

    // Bound to the smart pointer and not to the window inside it, so it is valid before Build has
    // run and then sees whatever window Build stores.
    std::unique_ptr<TForm1>& form = window;  // the window by the name these tests use
    QStringList sounds;
};

// ---- dashboard record ----

// The gauge labels keep one width whatever they show, so the chart beside them stays put.
TEST_F(DashboardWindowFixture, GaugeTextsOfAnyLengthLeaveTheChartInPlace) {
    // The window must be visible with the dashboard as its current page, because Qt lays out
    // hidden pages only when they are shown and the geometry read below would be meaningless.
    form->resize(1280, 860);
    form->show();
    form->MainPageControl->setCurrentWidget(form->DashboardTabSheet);
    // Layout changes travel as posted events, and handling one may post another, so several passes
    // are made before a geometry is read.
    const auto serve = [] {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    serve();
    // Taken once after the first layout; each row is compared with this and not with the row
    // before, so small shifts cannot add up unnoticed.
    const QRect chart = form->ChartDashboard->geometry();
    // The texts run from one or two characters up to lengths beyond normal driving values, such as
    // seven digits of rpm, so a label sized by its content would push the chart.
    const struct {
        int rpm;
        const char* tps;
        const char* o2;
        const char* percent;
    } rows[] = {
        {0, "0N0V", "0V", " "},
        {850, "12N0.24V", "14.7", "-42%"},
        {6400, "254N4.98V", "4.98V", "101%"},
        {1500000, "255N5V", "25.5", "14600%"},
    };
    for (const auto& r : rows) {
        TMsgDashData msg;
        msg.Rpm = r.rpm;
        msg.TpsText = r.tps;
        msg.O2Text = r.o2;
        msg.O2PercentText = r.percent;
        SendDash(msg);
        serve();
        // Proves that the record reached the labels; without it, an unmoved chart could just mean
        // that nothing was updated.
        EXPECT_EQ(form->LabelRpmDash->text(), QString::number(r.rpm));
        EXPECT_EQ(form->ChartDashboard->geometry(), chart) << r.rpm << " " << r.tps;
    }
}

TEST_F(DashboardWindowFixture, RecordMovesGaugesAndLabelsClampedToTheirRanges) {
    form->Xrpm.TpsMin = 20;
    form->Xrpm.TpsMax = 220;
    // Copied after the limits are set, so the expected percentage for raw 120 is worked out over
    // the same 20 to 220 range the window uses.
    XrpmTable reference = form->Xrpm;
    TMsgDashData msg;
    msg.ConvOut = 300;  // beyond GaugeConv's 255
    msg.Maf = 140;
    msg.TpsRaw = 120;
    msg.Marker = 200;  // beyond GaugeMarker's 128
    msg.TpsText = "120N2.35V";
    msg.Rpm = 9100;     // beyond GaugeRpm's 7000
    msg.O2Gauge = -40;  // a negative lambda gauge value
    msg.O2Colour = kRed;
    msg.O2Text = "13.2";
    msg.O2PercentText = "11%";
    SendDash(msg);

    EXPECT_EQ(form->GaugeRpm->value(), 7000);
    // Only the gauge is limited. The label keeps the true 9100 while the bar stops at 7000.
    EXPECT_EQ(form->LabelRpmDash->text(), "9100");
    EXPECT_EQ(form->GaugeTps->value(), reference.TpsPercent(120));
    EXPECT_EQ(form->LabelTpsDash->text(), "120N2.35V");
    EXPECT_EQ(form->GaugeMarker->value(), 128);
    // Qt's QProgressBar ignores a value outside its range instead of clamping it, so -40 can only
    // show as 0 if it is limited before it is set.
    EXPECT_EQ(form->GaugeO2->value(), 0);
    EXPECT_EQ(form->GaugeO2_1->value(), 0);
    EXPECT_EQ(form->LabelO2Val->text(), "13.2");
    EXPECT_EQ(form->LabelDashO2Percent->text(), "11%");
    EXPECT_EQ(form->GaugeConv->value(), 255);
    // This gauge takes the raw throttle value, whereas GaugeTps above shows the same 120 as a
    // percentage.
    EXPECT_EQ(form->GaugeTps_1->value(), 120);
    EXPECT_EQ(form->GaugeMaf_1->value(), 140);
    EXPECT_EQ(form->LastMaf, 140);
    for (QProgressBar* gauge : {form->GaugeO2, form->GaugeO2_1})
        EXPECT_EQ(gauge->palette().color(QPalette::Highlight), QColor(255, 0, 0));

    // A second record on the same window shows that gauges leave their limits again and that the
    // colour is replaced, not kept from the first record.
    msg.O2Gauge = 130;
    msg.O2Colour = 0x00A5FF;  // orange as 0x00BBGGRR
    msg.Maf = 90;
    SendDash(msg);
    EXPECT_EQ(form->GaugeO2->value(), 130);
    // 0x00A5FF splits into blue 0x00, green 0xA5 = 165 and red 0xFF = 255, which is QColor(255,
    // 165, 0) once the byte order is turned round.
    EXPECT_EQ(form->GaugeO2->palette().color(QPalette::Highlight), QColor(255, 165, 0));
    EXPECT_EQ(form->LastMaf, 90);
    ExpectNoMessages();
}

TEST_F(DashboardWindowFixture, OutputExtremeFollowsTheCharacteristic) {
    struct Case {
        bool toyota;
        int start;
        std::vector<int> outputs;
        QStringList labels;
    };
    // The third output of each row falls back from the extreme and must not change the label:
    // after 100 and 150, 120 leaves the maximum at 150; after 200 and 150, 180 leaves the minimum
    // at 150.
    const Case cases[] = {
        {false, 0, {100, 150, 120}, {"MaxOut=100", "MaxOut=150", "MaxOut=150"}},
        {true, 255, {200, 150, 180}, {"MinOut=200", "MinOut=150", "MinOut=150"}},
    };
    for (const Case& c : cases) {
        SetQuietly(form->SpeedButtonToyota, c.toyota);
        // MaxOut holds the maximum or, with the Toyota button down, the minimum. It has to start
        // at the opposite end of the range, 0 or 255, or the first output might not replace it.
        form->MaxOut = c.start;  // as Start sets it
        for (size_t k = 0; k < c.outputs.size(); ++k) {
            SendDash(50, c.outputs[k]);
            EXPECT_EQ(form->LabelMaxOut->text(), c.labels[k]) << "toyota " << c.toyota;
        }
    }
}

TEST_F(DashboardWindowFixture, ExtremeLabelsStayClearOfEachOtherWithThreeDigits) {
    for (const bool toyota : {false, true}) {
        SetQuietly(form->SpeedButtonToyota, toyota);
        form->MaxOut = toyota ? 255 : 0;
        form->MaxMafSeen = 0;
        // Both labels need three digits for the widest text. The minimum uses 100 because it must
        // be below the starting 255 and still have three digits.
        SendDash(255, toyota ? 100 : 255);
        for (QLabel* label : {form->LabelMaxMaf, form->LabelMaxOut}) {
            const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
            // A label narrower than its text would cut it off, and the overlap check below would
            // then pass on geometry alone.
            EXPECT_GE(label->width(), textWidth) << label->text().toStdString();
        }
        EXPECT_LT(form->LabelMaxMaf->geometry().right(), form->LabelMaxOut->x())
            << "toyota " << toyota;
        // Label positions are relative to the parent, so the comparison above means something only
        // when both labels share one.
        EXPECT_EQ(form->LabelMaxMaf->parentWidget(), form->LabelMaxOut->parentWidget());
    }
}

TEST_F(DashboardWindowFixture, HighestAirflowMovesTheLogLimitUnlessLocked) {
    // The flag follows is false only when the limit is locked and autocorrection is not both on
    // and free of manual borders. So locked with autocorrection follows, locked with
    // autocorrection and manual borders does not, and an unlocked limit follows in both rows that
    // have it.
    struct Case {
        bool locked, autocorr, manualBorders, follows;
    };
    const Case cases[] = {
        {false, false, false, true}, {true, false, false, false}, {true, true, false, true},
        {true, true, true, false},   {false, true, true, true},
    };
    for (const Case& c : cases) {
        SetQuietly(form->LockLogLimitSpeedButton, c.locked);
        SetQuietly(form->SpeedButtonAutocorr, c.autocorr);
        SetQuietly(form->SpeedButtonManualBorders, c.manualBorders);
        form->MaxMafSeen = 0;
        {
            // The window is shared by all cases, so the slider goes back to 255 before each one,
            // with its signals blocked so the reset is not handled as a user's move.
            QSignalBlocker quiet(form->LogLimitTrackBar);
            form->LogLimitTrackBar->setValue(255);
        }
        SendDash(80, 0);
        // A lower airflow after the peak: the label, the table line and the slider must all stay
        // with 80.
        SendDash(60, 0);
        const std::string what = "locked " + std::to_string(c.locked) + " autocorr " +
                                 std::to_string(c.autocorr) + " F8 " +
                                 std::to_string(c.manualBorders);
        EXPECT_EQ(form->LabelMaxMaf->text(), "MaxMaf=80") << what;
        EXPECT_EQ(form->MainTable->MaxMafAnywayLine, 80) << what;
        // The slider runs the other way round from the airflow: a limit of 80 puts it at 255 - 80
        // = 175.
        EXPECT_EQ(form->LogLimitTrackBar->value(), c.follows ? 255 - 80 : 255) << what;
    }
}

// ---- autocorrection decision ----

TEST_F(DashboardWindowFixture, DecisionMovesWindowAndStepsTheCorrection) {
    struct Case {
        int mafMin, mafMax, step;
        Decision decision;
        int32_t colour;
        int hold;
        int correction;  // after the record
    };
    // The rows share one window, so the correction builds up from row to row: 0, then 1, then 2,
    // back to 0 through the hold, then -1 and -2. Reordering the rows changes the expected values.
    const Case cases[] = {
        // Autocorrection off: the window still follows.
        {100, 110, 0, Decision::NoDecision, kPaleYellow, 0, 0},
        {120, 130, 1, Decision::FastPace, kGreen, 0, 1},
        {120, 128, 1, Decision::FastPace, kGreen, 0, 2},
        {60, 70, 0, Decision::ForcedIdle, kSkyBlue, 1, 0},  // hold: back to 0
        {60, 70, -1, Decision::FinePace, kLime, 0, -1},
        {60, 70, -1, Decision::FinePace, kLime, 0, -2},
    };
    for (const Case& c : cases) {
        SendStep(c.mafMin, c.mafMax, c.step, c.decision, 0, c.hold);
        EXPECT_EQ(form->TrackBarMafNach->value(), c.mafMin);
        EXPECT_EQ(form->TrackBarMafKon->value(), c.mafMax);
        EXPECT_EQ(form->UpDownCorrection->value(), c.correction) << "step " << c.step;
        EXPECT_EQ(form->MainTable->DashboardState, c.decision);
        EXPECT_EQ(DashboardColour(), ColorFromBgr(c.colour));
    }
    // At 255 a further step of 1 leaves the value where it is and raises no message.
    form->UpDownCorrection->setValue(255);
    SendStep(60, 70, 1, Decision::FastPace);
    EXPECT_EQ(form->UpDownCorrection->value(), 255);
    ExpectNoMessages();
}

TEST_F(DashboardWindowFixture, EachStateShowsItsColourAndPlaysItsSoundFromTheLanguageFolder) {
    struct Case {
        Decision decision;
        int32_t colour;
        const char* file;  // nullptr: no sound
    };
    const Case cases[] = {
        {Decision::SpreadTooLarge, kRed, "puls.wav"},
        {Decision::FastPace, kGreen, "corr.wav"},
        {Decision::FinePace, kLime, "training.wav"},
        {Decision::LearnedOrDone, kGrey, "ready.wav"},
        {Decision::ForcedIdle, kSkyBlue, "forcedidle.wav"},
        {Decision::NoDecision, kPaleYellow, nullptr},
    };
    for (int language : {1, 0}) {
        // Index 1 selects the English folder and index 0 the Russian one. The sound list is
        // cleared after the switch, so only the decision's own request is compared.
        form->ComboBoxLanguage->setCurrentIndex(language);
        const QString folder = language == 1 ? "Sound/En/" : "Sound/Ru/";
        for (const Case& c : cases) {
            sounds.clear();
            // Done stays 0 even for LearnedOrDone, so no case here applies a correction to the
            // table; only the colour and the sound are under test.
            SendStep(10, 12, 0, c.decision, 0, 1);
            EXPECT_EQ(DashboardColour(), ColorFromBgr(c.colour));
            const QStringList expected = c.file ? QStringList{folder + c.file} : QStringList{};
            EXPECT_EQ(sounds, expected) << std::hex << c.colour;
        }
    }
}

TEST_F(DashboardWindowFixture, ManualBordersWithoutAutocorrectionIgnoreTheDecision) {
    SetQuietly(form->SpeedButtonManualBorders, true);
    SetQuietly(form->SpeedButtonAutocorr, false);
    form->TrackBarMafNach->setValue(30);
    form->TrackBarMafKon->setValue(40);
    form->UpDownCorrection->setValue(3);
    const QColor colour = DashboardColour();
    // Two records are sent: one would step the correction and the other would apply it. Neither
    // may move the window, the correction or the colour, and neither may ask for a sound.
    SendStep(100, 110, 1, Decision::FastPace);
    SendStep(100, 110, 0, Decision::LearnedOrDone, 1);
    EXPECT_EQ(form->TrackBarMafNach->value(), 30);
    EXPECT_EQ(form->TrackBarMafKon->value(), 40);
    EXPECT_EQ(form->UpDownCorrection->value(), 3);
    EXPECT_EQ(DashboardColour(), colour);
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(DashboardWindowFixture, ManualBordersWithAutocorrectionCloseOnTheNextLearnedPoint) {
    OneToOneTable();
    // These two are the only learned points above code 0, so the results below can be traced by
    // hand.
    form->MainTable->Trained[150] = 150;
    form->MainTable->Trained[170] = 170;
    SetQuietly(form->SpeedButtonManualBorders, true);
    SetQuietly(form->SpeedButtonAutocorr, true);
    form->UpDownCorrection->setValue(4);
    // The search starts two codes below the window's top.
    for (const auto& [mafMax, point] : {std::pair{140, 150}, {152, 150}, {153, 170}, {200, 255}}) {
        sounds.clear();
        SendStep(mafMax - 10, mafMax, 1, Decision::FastPace);
        EXPECT_EQ(form->TrackBarMafNach->value(), point) << mafMax;
        EXPECT_EQ(form->TrackBarMafKon->value(), point) << mafMax;
        EXPECT_TRUE(sounds.isEmpty());
    }
    // Green is what FastPace shows when the decision is followed, so its absence tells that the
    // decision's colour was not taken over.
    EXPECT_NE(DashboardColour(), ColorFromBgr(kGreen));
}

TEST_F(DashboardWindowFixture, DoneWithTheTableButtonUpChangesNeitherTableNorCorrection) {
    OneToOneTable();
    {
        // The inner scope ends the blocking before any record is sent, so the button's signals
        // work again for the rest of the test.
        QSignalBlocker quiet(form->SpeedButtonApplyCorrToIat);
        form->SpeedButtonApplyCorrToIat->setChecked(true);  // the group lets the table go up
    }
    // The whole test depends on this state, so it stops here if pressing the other button did not
    // release the table button.
    ASSERT_FALSE(form->SpeedButtonAplToTable->isChecked());
    form->UpDownCorrection->setValue(5);
    const std::vector<int> before = form->MainTable->Tab1;
    SendStep(100, 110, 0, Decision::LearnedOrDone, 1);
    EXPECT_EQ(form->MainTable->Tab1, before);
    EXPECT_EQ(form->UpDownCorrection->value(), 5);
    // The table button governs only the applying; the colour and the sound of a finished
    // correction come regardless.
    EXPECT_EQ(DashboardColour(), ColorFromBgr(kGrey));
    EXPECT_EQ(sounds, QStringList{"Sound/En/ready.wav"});
}

// A finished correction goes into the table over the window and the table into the converter.
TEST_F(DashboardWindowFixture, DoneAppliesTheCorrectionAndUploadsTheTable) {
    emu::ConverterEmulator converter;
    // A byte time of zero keeps the emulated line from slowing the upload, which has to finish
    // within the wait below.
    converter.SetByteTime(0ns);
    TMsgSetComPort port;
    port.Port = QString::fromStdString(converter.SlavePath());
    form->Bus->Broadcast(port);
    // The port is opened through the bus record, as in the running program; with no open link the
    // upload check could never succeed, so the test stops here.
    ASSERT_TRUE(form->Link->Opened);
    OneToOneTable();
    form->MainTable->PushHistory();
    // Puts the window on 100 to 110 first with a step of 0. The correction is set only afterwards,
    // so it is still 5 when the finishing record arrives.
    SendStep(100, 110, 0, Decision::FastPace);
    form->UpDownCorrection->setValue(5);
    const int historyBefore = form->MainTable->HistoryCount;
    converter.ClearReceived();

    SendStep(100, 110, 1, Decision::LearnedOrDone,
             1);  // the timer sends 0 with done; a step still counts

    // The step is counted before the correction is applied: 5 + 1 = 6, so code 100 becomes 106 and
    // code 110 becomes 116. Both ends of the window are included.
    for (int i = 100; i <= 110; ++i) EXPECT_EQ(form->MainTable->Tab1[i], i + 6) << i;
    EXPECT_EQ(form->UpDownCorrection->value(), 0);
    // Applying adds a history entry on top of the one pushed above.
    EXPECT_GT(form->MainTable->HistoryCount, historyBefore);
    const std::vector<int> table = form->MainTable->Tab1;
    // The table reaches the converter after the broadcast has returned, so the emulator's memory
    // is polled for up to three seconds until all codes match the copy taken here.
    EXPECT_TRUE(converter.WaitUntil(
        [&] {
            const emu::TableBlock ram = converter.RamTable();
            for (int i = 0; i < kCodes; ++i)
                if (ram[i] != table[i]) return false;
            return true;
        },
        3000ms));
    EXPECT_EQ(DashboardColour(), ColorFromBgr(kGrey));
    // Only the last request is compared, because the earlier FastPace record has already asked for
    // its own sound.
    EXPECT_EQ(sounds.last(), "Sound/En/ready.wav");
    ExpectNoMessages();
}

// ---- sounds ----

TEST(StateSoundFiles, EverySoundIsAShortPcmWaveInBothFolders) {
    const QString root = QStringLiteral(VORKA_SOURCE_DIR) + "/resources/Sound/";
    for (const char* folder : {"Ru", "En"}) {
        for (const char* name :
             {"puls.wav", "corr.wav", "training.wav", "ready.wav", "forcedidle.wav"}) {
            QFile file(root + folder + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QByteArray bytes = file.readAll();
            EXPECT_LT(bytes.size(), 20 * 1024) << name;
            // A plain PCM wave header takes 44 bytes, so a longer file has room for samples. Being
            // an assertion, it also keeps the reads below inside the buffer.
            ASSERT_GT(bytes.size(), 44) << name;
            EXPECT_EQ(bytes.left(4), "RIFF");
            // Finding the format chunk directly after the WAVE mark fixes the layout: 12 bytes of
            // RIFF header and 8 of chunk header put the format tag at offset 20.
            EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
            uint16_t format = 0;
            // Copying the two bytes avoids reading a 16-bit value through a pointer that may not
            // be aligned for it.
            std::memcpy(&format, bytes.constData() + 20, 2);
            EXPECT_EQ(format, 1) << name << " is not plain PCM";
        }
    }
}

class SoundPlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        ASSERT_TRUE(dir.isValid());
        // The path is relative and lands in the temporary directory, since the dir member is
        // constructed before SetUp runs. Only the English folder is made, which the missing-file
        // test relies on.
        QDir().mkpath("Sound/En");
        const QString source = QStringLiteral(VORKA_SOURCE_DIR) + "/resources/Sound/En/";
        for (const char* name : {"ready.wav", "corr.wav"})
            ASSERT_TRUE(QFile::copy(source + name, QString("Sound/En/") + name));
    }

    RecordingMessages messages;
    TempCurrentDir dir;
};

TEST_F(SoundPlayerFixture, ASoundThatPlaysIsNotCutOff) {
    SoundPlayer player;
    player.Play("Sound/En/ready.wav");
    const QString ready = QDir::current().absoluteFilePath("Sound/En/ready.wav");
    EXPECT_EQ(player.PlayingFile(), ready);
    // The second request is dropped while the first sound is still current; it does not replace
    // it.
    player.Play("Sound/En/corr.wav");
    EXPECT_EQ(player.PlayingFile(), ready);
}

TEST_F(SoundPlayerFixture, AStalledSoundGivesWay) {
    SoundPlayer player;
    // With a limit of 0, a sound counts as stalled as soon as any measurable time has passed.
    player.StallLimitMs = 0;
    player.Play("Sound/En/ready.wav");
    // Makes sure the clock has moved past the zero limit before the next request, even if it
    // counts in whole milliseconds.
    std::this_thread::sleep_for(5ms);
    player.Play("Sound/En/corr.wav");
    EXPECT_EQ(player.PlayingFile(), QDir::current().absoluteFilePath("Sound/En/corr.wav"));
}

TEST_F(SoundPlayerFixture, AMissingFilePlaysNothingAndSaysNothing) {
    SoundPlayer player;
    player.Play("Sound/Ru/ready.wav");
    // A request that fails must leave no current file behind, or the next one would be refused as
    // if a sound were playing.
    EXPECT_TRUE(player.PlayingFile().isEmpty());
    player.Play("Sound/En/corr.wav");  // the next request is not held up
    EXPECT_EQ(player.PlayingFile(), QDir::current().absoluteFilePath("Sound/En/corr.wav"));
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(messages.Exceptions.isEmpty());
}

}  // namespace
