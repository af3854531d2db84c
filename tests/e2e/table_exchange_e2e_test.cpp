// The table exchanges and the identity query of the working table against the emulated
// converter: "sv", "sr", "sw" with its progress window and read-back, and "t" during telemetry.
#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConverterEmulator.h"
#include "ProgressModels.h"
#include "TableTestSupport.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "link/Errors.h"
#include "link/Rxtx.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

const char* const kRamCaption = "Запись ОЗУ/ Writing RAM";
const char* const kEepromCaption = "Запись ПЗУ/ Writing EEPROM";

QString NoAnswer(int received) {
    return QString::fromUtf8(kNoAnswerText) + QString::number(received) +
           " of/из 392 Recieved/Получено";
}

// The progress window as the write drives it: every caption, the shows, and a hook that runs
// at the first hide, which comes right before the read-back.
class RecordingWindow : public ProgressWindowModel {
public:
    void SetCaption(const QString& caption) override {
        ProgressWindowModel::SetCaption(caption);
        Captions.append(caption);
    }
    void Show() override {
        ProgressWindowModel::Show();
        ++Shows;
    }
    void Hide() override {
        ProgressWindowModel::Hide();
        if (OnFirstHide) std::exchange(OnFirstHide, nullptr)();
    }

    QStringList Captions;
    int Shows = 0;
    std::function<void()> OnFirstHide;
};

// The bar: the highest position of each phase (a phase begins when the range is set).
class RecordingBar : public ProgressBarModel {
public:
    void SetMaximum(int v) override {
        ProgressBarModel::SetMaximum(v);
        Peaks.push_back(0);
    }
    void SetPosition(int v) override {
        ProgressBarModel::SetPosition(v);
        if (!Peaks.empty()) Peaks.back() = std::max(Peaks.back(), Position());
    }
    std::vector<int> Peaks;
};

// A table whose every byte differs from the emulator's power-up table: codes, default
// parameters, and cells from -30 to +30 in both kinds.
emu::TableBlock DistinctBlock() {
    emu::TableBlock block{};
    for (int i = 0; i < kCodes; ++i) block[i] = (i * 7 + 3) & 0xFF;
    const int params[kParamCount] = {4, 5, 128, 64, 128, 128, 128, 255};
    std::copy(std::begin(params), std::end(params), block.begin() + kParamsAt);
    for (int k = 0; k < kCells; ++k) {
        block[kIatAt + k] = (k % 61) - 30;
        block[kEctAt + k] = 30 - (k % 61);
    }
    return block;
}

Bytes TableBytesOf(const std::vector<int>& tab) {
    const QByteArray bytes = BlockToBytes(tab);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kSw{'s', 'w'};
const Bytes kSr{'s', 'r'};

struct TableExchangeE2E : ::testing::Test {
    TableExchangeE2E() {
        converter.SetByteTime(0ns);
        link.SetComPort(QString::fromStdString(converter.SlavePath()));
        link.SetTimeoutMs(kPatientMs);
        table.Link = &link;
        table.SetProgressForm(&window, &bar);
    }
    // Puts a block into the working table and its parameter boxes.
    void LoadTable(const emu::TableBlock& block) {
        table.Tab1.assign(block.begin(), block.end());
        table.ShowParams(1);
    }
    // Waits until the converter has taken `bytes` and nothing more arrives for a moment.
    Bytes ReceivedAfter(const Bytes& bytes) { return converter.ReceivedAfter(bytes, 100ms); }
    bool PortOpen() const { return link.ComPort->IsOpen(); }

    emu::ConverterEmulator converter;
    RecordingMessages messages;
    TRXTX link{nullptr};
    BoundTable bound;
    Table& table = bound.table;
    RecordingWindow window;
    RecordingBar bar;
};

// ---- identity ----

// What DeviceInfo holds before each query: fields a reply leaves out must keep these.
TDeviceInfo Earlier() {
    return {77, "old fw", 11, "old hw", 12, "old osc", 13};
}

void ExpectInfo(const TDeviceInfo& got, const TDeviceInfo& want) {
    EXPECT_EQ(got.DeviceCode, want.DeviceCode);
    EXPECT_EQ(got.FwVersionText, want.FwVersionText);
    EXPECT_EQ(got.FwVersion, want.FwVersion);
    EXPECT_EQ(got.HwVersionText, want.HwVersionText);
    EXPECT_EQ(got.HwVersion, want.HwVersion);
    EXPECT_EQ(got.FOscText, want.FOscText);
    EXPECT_EQ(got.FOscKhz, want.FOscKhz);
}

struct IdentityCase {
    const char* name;
    Bytes reply;
    QLocale::Language language;
    bool fails;         // the query throws "ErrorConnect"
    TDeviceInfo after;  // DeviceInfo afterwards
};

class Identity : public TableExchangeE2E, public ::testing::WithParamInterface<IdentityCase> {
protected:
    void SetUp() override {
        saved_ = QLocale();
        QLocale::setDefault(QLocale(GetParam().language));
    }
    void TearDown() override { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

TEST_P(Identity, ReplyBecomesDeviceInfo) {
    const IdentityCase& c = GetParam();
    converter.SetIdentityReply(c.reply);
    table.DeviceInfo = Earlier();
    if (c.fails) {
        try {
            table.QueryDeviceInfo();
            ADD_FAILURE() << "the query did not fail";
        } catch (const ELinkStatus& status) {
            EXPECT_EQ(status.Status, "ErrorConnect");
        }
    } else {
        ExpectInfo(table.QueryDeviceInfo(), c.after);
    }
    ExpectInfo(table.DeviceInfo, c.after);
    EXPECT_EQ(converter.Received(), (Bytes{'s', 'v'}));
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(PortOpen());
}

constexpr auto C = QLocale::C;
constexpr auto De = QLocale::German;

// The full reply followed by filler up to `size` bytes in all.
Bytes FullReplyOfSize(size_t size) {
    Bytes reply{0, 2, 1, 38, 1, 2, 0x3E, 0x80};
    reply.resize(size, 9);
    return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Identity,
    ::testing::Values(
        IdentityCase{"Full",
                     {0, 2, 1, 38, 1, 2, 0x3E, 0x80},
                     C,
                     false,
                     {2, "3.8", 38, "2", 2, "16MHz", 16000}},
        IdentityCase{"FullCommaSeparator",
                     {0, 2, 1, 38, 1, 2, 0x39, 0x99},
                     De,
                     false,
                     {2, "3,8", 38, "2", 2, "14,745MHz", 14745}},
        IdentityCase{"WholeVersionsAndHighCode",
                     {0xAB, 0xCD, 1, 40, 1, 255, 0xFF, 0xFF},
                     C,
                     false,
                     {0xABCD, "4", 40, "255", 255, "65.535MHz", 65535}},
        IdentityCase{"TrailingBytesIgnored",
                     {0, 2, 1, 38, 1, 2, 0x3E, 0x80, 9, 9, 9},
                     C,
                     false,
                     {2, "3.8", 38, "2", 2, "16MHz", 16000}},
        // 32 bytes is the longest reply taken; one more is a peer that does not pause.
        IdentityCase{"ThirtyTwoBytes",
                     FullReplyOfSize(32),
                     C,
                     false,
                     {2, "3.8", 38, "2", 2, "16MHz", 16000}},
        IdentityCase{"ThirtyThreeBytes", FullReplyOfSize(33), C, true, Earlier()},
        IdentityCase{"OneByteForm", {38}, De, false, {0xFFFF, "3,8", 0, "", 0, "", 0}},
        IdentityCase{"OneByteFormZero", {0}, C, false, {0xFFFF, "0", 0, "", 0, "", 0}},
        IdentityCase{"NoOptionalFields",
                     {0, 5, 0x3E, 0x80},
                     C,
                     false,
                     {5, "old fw", 11, "old hw", 12, "16MHz", 16000}},
        IdentityCase{"FirmwareOnly",
                     {0, 3, 1, 42, 0x07, 0x01},
                     C,
                     false,
                     {3, "4.2", 42, "old hw", 12, "1.793MHz", 1793}},
        // Without the firmware marker the hardware field cannot follow: the marker is read
        // again at the same place, and the frequency comes from there.
        IdentityCase{"NoMarkerMeansFrequencyNext",
                     {0, 3, 0, 7, 1, 5},
                     C,
                     false,
                     {3, "old fw", 11, "old hw", 12, "0.007MHz", 7}},
        IdentityCase{"FirmwareAnnouncedNotHeld",
                     {0, 2, 1},
                     C,
                     true,
                     {2, "old fw", 11, "old hw", 12, "old osc", 13}},
        IdentityCase{"EndsBeforeFrequency",
                     {0, 2, 1, 38, 1, 2, 0x3E},
                     C,
                     true,
                     {2, "3.8", 38, "2", 2, "old osc", 13}},
        IdentityCase{"CodeOnly", {0, 9}, C, true, {9, "old fw", 11, "old hw", 12, "old osc", 13}},
        IdentityCase{"NoReply", {}, C, true, Earlier()}),
    [](const auto& info) { return std::string(info.param.name); });

// A peer that streams without a pause must not hold the query: it fails after 32 bytes.
TEST_F(TableExchangeE2E, IdentityReplyThatNeverPausesFails) {
    converter.SetByteTime(emu::kLineByteTime);
    converter.SetEndlessIdentity(true);
    table.DeviceInfo = Earlier();
    const auto start = std::chrono::steady_clock::now();
    try {
        table.QueryDeviceInfo();
        ADD_FAILURE() << "the query did not fail";
    } catch (const ELinkStatus& status) {
        EXPECT_EQ(status.Status, "ErrorConnect");
    }
    EXPECT_LT(ElapsedMs(start), 1000);
    ExpectInfo(table.DeviceInfo, Earlier());
}

// Not opened: the "no device" identity, nothing sent. Closed behind the open flag (after a
// link report): the port failure reaches the caller.
TEST_F(TableExchangeE2E, IdentityOnAClosedPort) {
    table.DeviceInfo = Earlier();
    link.Opened = 0;
    ExpectInfo(table.QueryDeviceInfo(), {0xFFFF, "", 0, "", 0, "", 0});
    ExpectInfo(table.DeviceInfo, Earlier());

    link.Opened = 1;
    link.ComPort->Close();
    EXPECT_THROW(table.QueryDeviceInfo(), EComPort);
    ExpectInfo(table.DeviceInfo, Earlier());
    EXPECT_TRUE(converter.Received().empty());
    EXPECT_TRUE(messages.Shown.isEmpty());
}

// ---- read ----

TEST_F(TableExchangeE2E, ReadTakesTheConvertersTable) {
    emu::TableBlock block = DistinctBlock();
    block[kParamsAt + 3] = 100;  // enleanment 78 %
    block[300] = -30;            // sent as 0xE2
    converter.SetEepromTable(block);
    const int history = table.HistoryCount;
    const int redraws = bound.view.Redraws;

    table.ReadFromConverter();

    EXPECT_EQ(table.Tab1, std::vector<int>(block.begin(), block.end()));
    EXPECT_EQ(table.Tab1[300], -30);
    EXPECT_EQ(bound.view.Texts[0][3], "78");
    EXPECT_EQ(table.HistoryCount, history + 1);
    EXPECT_GT(bound.view.Redraws, redraws);
    EXPECT_EQ(converter.Received(), kSr);
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(PortOpen());
}

// A short reply changes nothing of the table, reports the counts and disconnects; the next
// exchange then meets the closed port, a failure the user has been told about.
TEST_F(TableExchangeE2E, ShortReadKeepsTheTable) {
    for (int cut : {391, 0}) {
        SCOPED_TRACE(cut);
        link.SetComPort(QString::fromStdString(converter.SlavePath()));
        link.SetTimeoutMs(kSilenceMs);
        messages.Shown.clear();
        converter.SetEepromTable(DistinctBlock());
        const std::vector<int> before = table.Tab1;
        const int history = table.HistoryCount;
        converter.CutNextReply(cut);

        table.ReadFromConverter();

        EXPECT_EQ(table.Tab1, before);
        EXPECT_EQ(table.HistoryCount, history);
        EXPECT_EQ(messages.Shown, QStringList{NoAnswer(cut)});
        EXPECT_FALSE(PortOpen());
        EXPECT_EQ(link.Opened, 1);

        table.ReadFromConverter();
        EXPECT_EQ(messages.Shown, QStringList{NoAnswer(cut)});
        EXPECT_EQ(table.Tab1, before);
    }
}

TEST_F(TableExchangeE2E, ReadRefusedWhileTheLoggerHoldsThePort) {
    converter.SetEepromTable(DistinctBlock());
    const std::vector<int> before = table.Tab1;
    link.PortFree = false;

    table.ReadFromConverter();

    EXPECT_EQ(messages.Shown,
              QStringList{"Waiting  for a dataloger's stop.\nPlease try again.\n\nЖдем остановки "
                          "даталогера\nПожалуйста попробуйте еще раз"});
    EXPECT_EQ(table.Tab1, before);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(converter.Received().empty());
    EXPECT_TRUE(PortOpen());
}

// ---- write ----

TEST_F(TableExchangeE2E, WriteStoresTheTableWithProgress) {
    const emu::TableBlock block = DistinctBlock();
    LoadTable(block);

    table.WriteToConverter();

    const Bytes written = TableBytesOf(table.Tab1);
    EXPECT_EQ(table.Tab1, std::vector<int>(block.begin(), block.end()));
    const emu::TableBytes eeprom = converter.EepromBytes();
    EXPECT_EQ(Bytes(eeprom.begin(), eeprom.end()), written);
    EXPECT_EQ(converter.Received(), Concat({kSw, written, kSr}));
    EXPECT_EQ(window.Captions, (QStringList{kRamCaption, kEepromCaption}));
    EXPECT_EQ(window.Shows, 1);
    EXPECT_GE(window.Repaints, 2);
    EXPECT_FALSE(window.Visible);
    EXPECT_EQ(bar.Maximum(), 391);
    EXPECT_EQ(bar.Peaks, (std::vector<int>{391, 391}));
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(PortOpen());
}

// The parameters are taken from their edit boxes before the bytes go out.
TEST_F(TableExchangeE2E, WriteTakesTheParametersFromTheirBoxes) {
    LoadTable(DistinctBlock());
    bound.view.Texts[0][0] = "9";

    table.WriteToConverter();

    EXPECT_EQ(table.Tab1[kMafTime], 9);
    EXPECT_EQ(converter.EepromTable()[kMafTime], 9);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

struct EchoCase {
    const char* name;
    bool wrong;  // a wrong echo; otherwise the reply is cut before this byte
    int index;
};

class EchoFailure : public TableExchangeE2E, public ::testing::WithParamInterface<EchoCase> {};

// The write stops at the byte: its message, no read-back, the port stays connected.
TEST_P(EchoFailure, StopsTheWriteWithoutVerification) {
    const EchoCase& c = GetParam();
    LoadTable(DistinctBlock());
    const Bytes bytes = TableBytesOf(table.Tab1);
    const int tx = bytes[c.index];
    if (c.wrong) {
        converter.WrongEchoAt(c.index);
    } else {
        converter.CutNextReply(c.index);
        link.SetTimeoutMs(kSilenceMs);
    }

    table.WriteToConverter();

    const QString rx = c.wrong ? QString::number(~tx & 0xFF) : QString();
    EXPECT_EQ(
        messages.Shown,
        QStringList{
            QString("Error! Coverter doesen't respond i=%1 tx=%2 rx=").arg(c.index).arg(tx) + rx});
    const Bytes sent(bytes.begin(), bytes.begin() + c.index + 1);
    EXPECT_EQ(ReceivedAfter(Concat({kSw, sent})), Concat({kSw, sent}));
    EXPECT_EQ(window.Captions, QStringList{kRamCaption});
    EXPECT_FALSE(window.Visible);
    EXPECT_EQ(bar.Peaks, std::vector<int>{c.index});
    EXPECT_TRUE(PortOpen());
}

INSTANTIATE_TEST_SUITE_P(Echoes, EchoFailure,
                         ::testing::Values(EchoCase{"WrongAt17", true, 17},
                                           EchoCase{"WrongAtFirst", true, 0},
                                           EchoCase{"WrongAtLast", true, 391},
                                           EchoCase{"MissingAt5", false, 5},
                                           EchoCase{"MissingAtFirst", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Silence ends the EEPROM phase wherever it comes; the read-back then completes the write.
TEST_F(TableExchangeE2E, SilenceEndsTheEepromPhase) {
    link.SetTimeoutMs(kSilenceMs);
    for (int progressBytes : {0, 100}) {
        SCOPED_TRACE(progressBytes);
        bar.Peaks.clear();
        converter.ClearReceived();
        LoadTable(DistinctBlock());
        table.Tab1[0] = progressBytes;  // a table the converter does not hold yet
        converter.CutNextReply(kTableSize + progressBytes);

        table.WriteToConverter();

        const Bytes written = TableBytesOf(table.Tab1);
        EXPECT_EQ(converter.Received(), Concat({kSw, written, kSr}));
        EXPECT_EQ(bar.Peaks, (std::vector<int>{391, progressBytes}));
        EXPECT_TRUE(messages.Shown.isEmpty());
        EXPECT_FALSE(window.Visible);
    }
}

struct EndlessCase {
    const char* name;
    std::chrono::nanoseconds byteTime;
    int limitMs;
    int leastMs;  // the exchange lasts at least this long
};

class EndlessEepromPhase : public TableExchangeE2E,
                           public ::testing::WithParamInterface<EndlessCase> {};

// A peer that never stops sending progress is cut off by the byte or the time limit and ends
// as a lost connection, without a read-back.
TEST_P(EndlessEepromPhase, EndsAsLostConnection) {
    const EndlessCase& c = GetParam();
    converter.SetByteTime(c.byteTime);
    converter.SetEndlessEepromPhase(true);
    table.EepromPhaseLimitMs = c.limitMs;
    LoadTable(DistinctBlock());
    const auto start = std::chrono::steady_clock::now();

    table.WriteToConverter();

    EXPECT_LT(ElapsedMs(start), 15000);
    EXPECT_GE(ElapsedMs(start), c.leastMs);
    EXPECT_EQ(messages.Shown, (QStringList{"ErrorConnect", NoAnswer(0)}));
    EXPECT_FALSE(window.Visible);
    EXPECT_FALSE(PortOpen());
    EXPECT_EQ(link.Opened, 1);
    const Bytes received = converter.Received();
    EXPECT_EQ(received, Concat({kSw, TableBytesOf(table.Tab1)}));
}

INSTANTIATE_TEST_SUITE_P(Limits, EndlessEepromPhase,
                         ::testing::Values(EndlessCase{"ByteLimit", 0ns, 30000, 0},
                                           EndlessCase{"TimeLimit", 5ms, 1000, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableExchangeE2E, ShortVerificationReadDisconnects) {
    link.SetTimeoutMs(kSilenceMs);
    LoadTable(DistinctBlock());
    window.OnFirstHide = [&] { converter.CutNextReply(391); };

    table.WriteToConverter();

    EXPECT_EQ(messages.Shown, (QStringList{"391", "ErrorConnect=", NoAnswer(391)}));
    EXPECT_FALSE(PortOpen());
    EXPECT_EQ(link.Opened, 1);
    EXPECT_FALSE(window.Visible);
}

struct MismatchCase {
    const char* name;
    std::vector<int> corrupted;  // entries that read back different; the first is named
};

class VerificationMismatch : public TableExchangeE2E,
                             public ::testing::WithParamInterface<MismatchCase> {};

// Every entry is compared, the first and the last of each part of the block among them: the
// first difference is named with both bytes, then the status and the link's report follow.
TEST_P(VerificationMismatch, NamesTheFirstDifference) {
    const std::vector<int>& corrupted = GetParam().corrupted;
    LoadTable(DistinctBlock());
    const Bytes bytes = TableBytesOf(table.Tab1);
    emu::TableBytes different{};
    std::copy(bytes.begin(), bytes.end(), different.begin());
    for (int k : corrupted) different[k] ^= 0x0F;
    window.OnFirstHide = [&] { converter.SetEepromTable(different); };

    table.WriteToConverter();

    const int first = corrupted.front();
    EXPECT_EQ(
        messages.Shown,
        (QStringList{
            QString("Error i=%1 Tab=%2 buf=%3").arg(first).arg(bytes[first]).arg(different[first]),
            "VerificationError", QString::fromUtf8(kVerificationErrorText)}));
    EXPECT_EQ(converter.Received(), Concat({kSw, bytes, kSr}));
    EXPECT_TRUE(PortOpen());
    EXPECT_FALSE(window.Visible);
}

INSTANTIATE_TEST_SUITE_P(Positions, VerificationMismatch,
                         ::testing::Values(MismatchCase{"FirstCode", {0}},
                                           MismatchCase{"LastCode", {255}},
                                           MismatchCase{"FirstParameter", {256}},
                                           MismatchCase{"LastCell", {391}},
                                           MismatchCase{"FirstOfTwo", {200, 300}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- closed port ----

// Not opened: no exchange sends or shows anything. Closed behind the open flag: each shows the
// port message and the write leaves no window behind.
TEST_F(TableExchangeE2E, ExchangesOnAClosedPort) {
    LoadTable(DistinctBlock());
    const std::vector<int> before = table.Tab1;
    const std::vector<std::pair<const char*, std::function<void()>>> exchanges = {
        {"read", [&] { table.ReadFromConverter(); }},
        {"write", [&] { table.WriteToConverter(); }},
        {"upload", [&] { table.UploadToRam(); }},
    };
    for (const auto& [name, run] : exchanges) {
        SCOPED_TRACE(name);
        messages.Shown.clear();
        link.Opened = 0;
        run();
        EXPECT_TRUE(messages.Shown.isEmpty());
        EXPECT_FALSE(window.Visible);

        link.Opened = 1;
        link.ComPort->Close();
        run();
        EXPECT_EQ(
            messages.Shown,
            QStringList{PortErrorBox(NotOpenText(QString::fromStdString(converter.SlavePath())))});
        EXPECT_FALSE(window.Visible);
        link.SetComPort(QString::fromStdString(converter.SlavePath()));
        link.SetTimeoutMs(kPatientMs);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(converter.Received().empty());
    EXPECT_EQ(table.Tab1, before);
}

// ---- upload during telemetry ----

bool FrameValid(const uint8_t* frame) {
    return emu::Crc8(frame, emu::kFrameSize - 1) == frame[emu::kFrameSize - 1];
}

// The first offset from which `count` frames in a row carry a good check byte.
std::optional<size_t> FindFrames(const Bytes& stream, size_t count) {
    const size_t span = count * emu::kFrameSize;
    for (size_t at = 0; at + span <= stream.size(); ++at) {
        bool all = true;
        for (size_t f = 0; f < count && all; ++f) all = FrameValid(&stream[at + f * 10]);
        if (all) return at;
    }
    return std::nullopt;
}

// The upload's purge drops the frames in flight, also the rest of the frame being read: the
// stream read on from there falls back into whole frames, which soon carry the uploaded table.
TEST_F(TableExchangeE2E, UploadDuringTelemetryKeepsTheStreamReadable) {
    converter.SetByteTime(emu::kLineByteTime);
    const char start[] = {'s', 'l'};
    link.Write(start, 2);
    Bytes head(25);  // two frames and the head of a third
    ASSERT_EQ(link.Read(head.data(), 25), 25);
    ASSERT_TRUE(FrameValid(&head[0]));

    LoadTable(DistinctBlock());
    table.UploadToRam();

    const Bytes uploaded = TableBytesOf(table.Tab1);
    ASSERT_TRUE(
        converter.WaitForReceived(std::span<const uint8_t>(Concat({{'t'}, uploaded})), kPatience));
    ASSERT_TRUE(converter.WaitUntil(
        [&] {
            const emu::TableBytes ram = converter.RamBytes();
            return std::equal(ram.begin(), ram.end(), uploaded.begin());
        },
        kPatience));
    EXPECT_TRUE(converter.Streaming());
    EXPECT_TRUE(messages.Shown.isEmpty());

    // The reader's view: the head of the cut frame, then whatever follows the purge.
    Bytes stream(head.begin() + 20, head.end());
    Bytes after(400);
    ASSERT_EQ(link.Read(after.data(), 400), 400);
    stream.insert(stream.end(), after.begin(), after.end());
    const std::optional<size_t> at = FindFrames(stream, 5);
    ASSERT_TRUE(at.has_value());
    EXPECT_GT(*at, 0u);
    EXPECT_LT(*at, 2 * emu::kFrameSize);
    size_t last = *at;
    for (size_t f = *at; f + emu::kFrameSize <= stream.size(); f += emu::kFrameSize) {
        ASSERT_TRUE(FrameValid(&stream[f])) << "frame at " << f;
        last = f;
    }
    for (size_t f = last - 5 * emu::kFrameSize; f <= last; f += emu::kFrameSize)
        EXPECT_EQ(stream[f + 2], uploaded[stream[f + 3]]) << "frame at " << f;
}

}  // namespace
