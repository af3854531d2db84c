// The converter emulator against a bare pseudo-terminal peer: the frame check, the replies the
// program relies on, and the faults that the end-to-end tests inject.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ConverterEmulator.h"
#include "Timeouts.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The program's side of the line, as plain POSIX: raw mode, reads bounded by a total time-out.
class PortPeer {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process. Raw mode is needed because the default terminal settings echo input, translate some
    // bytes and hold a line back until its newline, which would spoil a binary protocol.
    explicit PortPeer(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios settings{};
        tcgetattr(fd_, &settings);
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
    ~PortPeer() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor a second time.
    PortPeer(const PortPeer&) = delete;
    PortPeer& operator=(const PortPeer&) = delete;

    bool HungUp() const { return hungUp_; }
    void ClearInput() { tcflush(fd_, TCIFLUSH); }
    // The -1 tells the destructor that nothing is left to close.
    void Close() {
        close(fd_);
        fd_ = -1;
    }

    // ASSERT_EQ needs a function that returns void and leaves only this one: after a short write
    // the test is marked as failed, but the caller goes on.
    void Write(const Bytes& bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void Write(std::string_view text) { Write(Bytes(text.begin(), text.end())); }

    // Returns when `count` bytes arrived or `timeout` passed in all.
    Bytes Read(std::size_t count, std::chrono::milliseconds timeout = kPatience) {
        Bytes bytes;
        // The deadline is fixed once, so bytes that trickle in do not prolong the wait.
        const auto deadline = Clock::now() + timeout;
        while (bytes.size() < count && !hungUp_) {
            // Rounded up, because 0.4 ms rounded down would be 0 and end the read before its
            // deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !WaitReadable(static_cast<int>(left.count()))) break;
            // Asks for no more than is missing, so bytes beyond `count` stay in the input queue
            // for the next read.
            ReadSome(bytes, count - bytes.size());
        }
        return bytes;
    }

    // The `count` bytes of a reply, however long a busy machine takes for them, and whatever
    // follows them before the line falls quiet.
    Bytes ReadReply(std::size_t count) {
        Bytes bytes = Read(count);
        // Surplus bytes lengthen the result, so a comparison with the expected reply fails on them
        // too.
        const Bytes more = ReadUntilSilence(100ms);
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    }

    // Reads until nothing arrives for `silence`.
    Bytes ReadUntilSilence(std::chrono::milliseconds silence, std::size_t limit = 1 << 20) {
        Bytes bytes;
        // The wait starts afresh after each chunk, so a sender that never pauses is bounded only
        // by `limit`, by default 1048576 bytes.
        while (bytes.size() < limit && !hungUp_ &&
               WaitReadable(static_cast<int>(silence.count()))) {
            ReadSome(bytes, limit - bytes.size());
        }
        return bytes;
    }

private:
    // A time-out or a failed poll returns false and leaves the hang-up flag alone. An event
    // without POLLIN, such as POLLHUP by itself, sets the flag; if POLLIN is there as well, the
    // waiting bytes are read first.
    bool WaitReadable(int timeoutMs) {
        pollfd fd{fd_, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        if ((fd.revents & POLLIN) == 0) hungUp_ = true;
        return (fd.revents & POLLIN) != 0;
    }

    // Takes at most 4096 bytes a call; the loops of the callers fetch the rest.
    void ReadSome(Bytes& bytes, std::size_t most) {
        std::uint8_t buffer[4096];
        const ssize_t count = read(fd_, buffer, std::min(most, sizeof buffer));
        if (count <= 0) {
            // End of file and EIO are how a terminal whose other end has gone shows itself in a
            // read. After another error the flag stays false and the caller's loop tries again.
            hungUp_ = count == 0 || errno == EIO;
            return;
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
    }

    int fd_;
    // Once true, Read and ReadUntilSilence end, and they still return the bytes gathered before.
    bool hungUp_ = false;
};

// The tenth byte of a frame is the check over the nine before it.
bool CrcOk(const std::uint8_t* frame) {
    return emu::Crc8(frame, 9) == frame[9];
}

// Does not look for a frame boundary: `from` has to be one. A rest shorter than a frame is
// dropped, so 1200 bytes from offset 6 give 119 frames and leave 4 bytes out.
std::vector<emu::Frame> SplitFrames(const Bytes& bytes, std::size_t from = 0) {
    std::vector<emu::Frame> frames;
    for (std::size_t i = from; i + emu::kFrameSize <= bytes.size(); i += emu::kFrameSize) {
        emu::Frame frame;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i), emu::kFrameSize, frame.begin());
        frames.push_back(frame);
    }
    return frames;
}

// A table unlike the 1:1 table the emulator starts with: falling outputs, cells -30..+30.
emu::TableBlock DistinctTable() {
    emu::TableBlock block{};
    for (int i = 0; i < 256; ++i) block[i] = 255 - i;
    const int params[] = {4, 5, 128, 64, 128, 128, 128, 255};
    std::copy(std::begin(params), std::end(params), block.begin() + emu::kParamsBegin);
    // i % 61 runs from 0 to 60, so the cells run from -30 to 30. Cell 305 gives 305 % 61 = 0 and
    // so -30, the value that the read-back test looks for.
    for (std::size_t i = emu::kIatCellsBegin; i < emu::kTableSize; ++i) block[i] = int(i % 61) - 30;
    return block;
}

Bytes ToVector(const emu::TableBytes& table) {
    return Bytes(table.begin(), table.end());
}

class EmulatorTest : public ::testing::Test {
protected:
    // Tests that depend on the pace of the line set emu::kLineByteTime themselves.
    void SetUp() override { emulator.SetByteTime(0ns); }

    // Starts the stream, takes `count` bytes and stops it again.
    Bytes Stream(std::size_t count) {
        peer.Write("sl");
        Bytes bytes = peer.Read(count);
        peer.Write("s");
        // Only when the emulator no longer streams can the line be emptied for good: the purge
        // drops what is queued, and the read until silence takes what was still on its way.
        // Otherwise leftover frames would come ahead of the next reply.
        EXPECT_TRUE(emulator.WaitUntil([&] { return !emulator.Streaming(); }, kPatience));
        peer.ClearInput();
        peer.ReadUntilSilence(100ms);
        return bytes;
    }

    // The order of these two members matters: the peer opens the path of the emulator built before
    // it, and is destroyed before it.
    emu::ConverterEmulator emulator;
    PortPeer peer{emulator.SlavePath()};
};

// ---- frame check ----

// The check as a shift register preset to 0xFF: the message bits and then eight zero bits are
// shifted in, most significant first, XOR-ing 0x107 whenever bit 8 is set.
std::uint8_t ShiftRegisterCrc(const Bytes& message) {
    unsigned reg = 0xFF;
    Bytes augmented = message;
    // One zero byte supplies the eight zero bits that push the end of the message through the
    // register.
    augmented.push_back(0);
    for (std::uint8_t byte : augmented) {
        for (int bit = 7; bit >= 0; --bit) {
            reg = (reg << 1) | ((byte >> bit) & 1u);
            // 0x107 has bit 8 set itself, so the XOR clears it and the register fits into eight
            // bits again. From the preset 0xFF, a 0 bit gives 0x1FE, and 0x1FE ^ 0x107 = 0xF9.
            if (reg & 0x100) reg ^= 0x107;
        }
    }
    return static_cast<std::uint8_t>(reg);
}

// Fixed values hold down both forms of the check; the random comparison in the next test could not
// tell if both were wrong in the same way.
TEST(EmulatorCrc, CheckValues) {
    struct Case {
        Bytes message;
        std::uint8_t crc;
    };
    const Case cases[] = {
        {Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xD9},
        {Bytes(9, 0x00), 0x2D},
        {Bytes{0x00, 0x01, 0x7F, 0x60, 0x20, 0x12, 0x34, 0x50, 0x3C}, 0x60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emu::Crc8(c.message.data(), c.message.size()), c.crc);
        EXPECT_EQ(ShiftRegisterCrc(c.message), c.crc);
    }
}

TEST(EmulatorCrc, AgreesWithShiftRegisterForm) {
    // The fixed seed gives the same messages in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        Bytes message(9);
        for (auto& byte : message) byte = static_cast<std::uint8_t>(random());
        ASSERT_EQ(emu::Crc8(message.data(), message.size()), ShiftRegisterCrc(message));
    }
}

// ---- stream ----

TEST_F(EmulatorTest, StreamedFramesAreSoundAndFollowTheTable) {
    // Takes one whole engine cycle, because the speed checks at the end need both its idle and its
    // full-power part.
    const auto frames = SplitFrames(Stream(emu::EngineModel::kCycleFrames * emu::kFrameSize));
    ASSERT_EQ(frames.size(), emu::EngineModel::kCycleFrames);
    int lowestRpm = 100000, highestRpm = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        ASSERT_TRUE(CrcOk(f.data())) << "frame " << i;
        ASSERT_EQ(f[1], i % 4) << "frame " << i;
        ASSERT_EQ(f[2], f[3]) << "1:1 table, frame " << i;
        ASSERT_EQ(f[0], f[2]) << "no cells, no correction, frame " << i;
        // Bytes 5 and 6 hold a period, high byte first, so a larger number means a slower engine:
        // 1600 gives 937 rpm, 250 gives 6000.
        const int rpm = 1500000 / (f[5] * 256 + f[6]);
        lowestRpm = std::min(lowestRpm, rpm);
        highestRpm = std::max(highestRpm, rpm);
    }
    EXPECT_LT(lowestRpm, 950);    // idles
    EXPECT_GT(highestRpm, 5500);  // and reaches full power in one cycle
}

TEST_F(EmulatorTest, OutputAddsTemperatureCellsAndLiveCorrectionInsideItsWindow) {
    emu::TableBlock table = emu::ToBlock(emu::OneToOneTable());
    std::fill(table.begin() + emu::kIatCellsBegin, table.begin() + emu::kEctCellsBegin, 5);
    std::fill(table.begin() + emu::kEctCellsBegin, table.end(), -2);
    emulator.SetEepromTable(table);
    // The first byte after 'c' is the amount and the second the sign: 03 00 becomes +3, and 05 01
    // further down becomes -5.
    peer.Write("c");
    peer.Write(Bytes{0x03, 0x00});
    // The stream may start only when the correction is in force, or the first frames would lack
    // the 3.
    ASSERT_TRUE(emulator.WaitUntil([&] { return emulator.LiveCorrection() == 3; }, kPatience));

    for (const auto& f : SplitFrames(Stream(400 * emu::kFrameSize))) {
        ASSERT_TRUE(CrcOk(f.data()));
        // A table output of 100 gives 100 + 5 - 2 + 3 = 106; for 252 the sum would be 258 and is
        // held at 255.
        EXPECT_EQ(f[0], std::min(f[2] + 5 - 2 + 3, 255));
        // Byte 1 tells what byte 8 carries: with 2 it is the first group's cell, 5, and with 3 the
        // second group's cell, -2, sent as its low byte 0xFE. For 0 and 1 byte 8 is not checked
        // here.
        const std::uint8_t cell = f[1] == 2 ? 5 : 0xFE;
        if (f[1] >= 2) {
            EXPECT_EQ(f[8], cell);
        }
    }

    peer.Write("c");
    peer.Write(Bytes{0x05, 0x01});
    peer.Write("g");
    peer.Write(Bytes{0x00, 0xFF});
    // The 'c' from the first half counts too, which makes three. Waiting for all of them shows
    // that the 'g' after the second 'c' leaves the correction at -5.
    ASSERT_TRUE(emulator.WaitUntil([&] { return emulator.LiveCommands().size() == 3; }, kPatience));
    EXPECT_EQ(emulator.LiveCorrection(), -5);
    EXPECT_EQ(emulator.LiveCommands().back(), (emu::LiveCommand{'g', 0x00, 0xFF}));
}

TEST_F(EmulatorTest, SameSeedGivesTheSameStream) {
    const Bytes first = Stream(500 * emu::kFrameSize);
    // Only the byte time is set on the twin, as SetUp does for the first emulator, so both stream
    // from the same starting state and must agree byte for byte.
    emu::ConverterEmulator twin;
    twin.SetByteTime(0ns);
    PortPeer twinPeer(twin.SlavePath());
    twinPeer.Write("sl");
    EXPECT_EQ(twinPeer.Read(first.size()), first);
}

// Richer output must read richer (higher) on the narrowband sensor, and the ideal output must
// read near the ideal code, so that autocorrection can steer by it.
TEST(EmulatorEngine, LambdaFollowsTheMixture) {
    std::vector<double> means;
    for (int offset : {-10, 0, 10}) {
        // Each offset gets an emulator of its own, so the three runs differ in nothing but the
        // table.
        emu::ConverterEmulator emulator;
        emulator.SetByteTime(0ns);
        emu::TableBlock table = emu::ToBlock(emu::OneToOneTable());
        for (int maf = 0; maf < 256; ++maf) {
            // The clamp keeps each output within a byte: a need of 4 with the offset -10 would be
            // -6 and becomes 0.
            table[maf] = std::clamp(emu::EngineModel::NeededOutput(maf) + offset, 0, 255);
        }
        emulator.SetEepromTable(table);
        PortPeer peer(emulator.SlavePath());
        peer.Write("sl");
        std::vector<int> codes;
        // Read counts bytes, and the 10 is the length of a frame, so this is one engine cycle.
        for (const auto& f : SplitFrames(peer.Read(emu::EngineModel::kCycleFrames * 10))) {
            if (f[4] > 40) codes.push_back(f[7]);  // throttle open: no fuel cut
        }
        // Guards the mean: without frames at open throttle it would divide by zero, and a few
        // would say little.
        ASSERT_GT(codes.size(), 1000u);
        means.push_back(std::accumulate(codes.begin(), codes.end(), 0.0) / codes.size());
    }
    // The indices follow the order of the offsets: 0 is ten steps leaner than needed, 1 as needed,
    // 2 ten steps richer. Each side has to differ from the middle by more than 8 codes.
    EXPECT_LT(means[0], means[1] - 8);
    EXPECT_GT(means[2], means[1] + 8);
    EXPECT_NEAR(means[1], emu::EngineModel::kNarrowbandIdeal, 2.0);
}

// An 's' alone stops the stream; what follows it at once is still understood.
TEST_F(EmulatorTest, LoneStopIsToldFromTwoLetterCommands) {
    struct Case {
        std::string written;
        Bytes reply;
        int resets;
    };
    // In "ssv" the first 's' ends the stream and "sv" asks for the identity, whereas "sk" is one
    // command that resets, so its 's' must not be taken for a stop with a 'k' left over.
    const Case cases[] = {
        {"s", {}, 0},
        {"ssv", emu::IdentityReply({}), 0},
        {"sk", {}, 1},
    };
    emulator.SetByteTime(emu::kLineByteTime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // The emulator serves all cases in turn, so resets are counted as a difference.
        const int resetsBefore = emulator.Resets();
        peer.Write("sl");
        ASSERT_EQ(peer.Read(50).size(), 50u);
        peer.Write(c.written);
        // Taken and answered: what the converter sends for it is on the line.
        ASSERT_TRUE(emulator.WaitForReceived("sl" + c.written, kPatience));
        ASSERT_TRUE(emulator.WaitUntil([&] { return emulator.OutputDrained(); }, kPatience));
        const Bytes after = peer.ReadUntilSilence(200ms);
        // Must stop the test here, since the next line steps back from the end by the length of
        // the reply.
        ASSERT_GE(after.size(), c.reply.size());
        // The reply has to be the very last thing sent; before it may come frames that were still
        // under way. With 28 bytes and a reply of 8, the other 20 are two whole frames.
        EXPECT_TRUE(std::equal(c.reply.begin(), c.reply.end(), after.end() - c.reply.size()));
        EXPECT_EQ((after.size() - c.reply.size()) % emu::kFrameSize, 0u) << "whole frames only";
        EXPECT_FALSE(emulator.Streaming());
        EXPECT_EQ(emulator.Resets() - resetsBefore, c.resets);
        EXPECT_TRUE(peer.ReadUntilSilence(100ms).empty());
    }
}

// ---- commands ----

TEST_F(EmulatorTest, IdentityReplies) {
    struct Case {
        std::function<void()> set;
        Bytes reply;
    };
    // The order counts, as the cases share one emulator: the first sees the identity it starts
    // with. Bytes 1, 3 and 5 carry the first three numbers and bytes 6 and 7 the last, high byte
    // first, so 14745 (0x3999) ends the second reply as 39 99.
    const Case cases[] = {
        {[] {}, {0x00, 0x02, 0x01, 0x26, 0x01, 0x02, 0x3E, 0x80}},
        {[&] {
             emulator.SetIdentity({5, 41, 3, 14745});
         },
         {0x00, 0x05, 0x01, 0x29, 0x01, 0x03, 0x39, 0x99}},
        {[&] { emulator.SetIdentityReply({38}); }, {38}},
    };
    for (const Case& c : cases) {
        c.set();
        peer.Write("sv");
        EXPECT_EQ(peer.ReadReply(c.reply.size()), c.reply);
    }
}

TEST_F(EmulatorTest, TableWriteEchoesThenReportsProgressAndReadsBack) {
    const emu::TableBytes table = emu::ToBytes(DistinctTable());
    peer.Write("sw");
    // Keeps step with the emulator: a byte goes out only after the echo of the one before it has
    // come back.
    for (std::size_t i = 0; i < emu::kTableSize; ++i) {
        peer.Write(Bytes{table[i]});
        ASSERT_EQ(peer.Read(1), Bytes{table[i]}) << "echo " << i;
    }
    const Bytes progress = peer.ReadReply(390);
    ASSERT_GE(progress.size(), 390u);
    // The zero byte ends the progress report, so it has to come last and nowhere earlier, or a
    // program waiting for it would stop too soon.
    EXPECT_EQ(progress.back(), 0x00);
    EXPECT_EQ(std::count(progress.begin(), progress.end() - 1, 0x00), 0);

    peer.Write("sr");
    EXPECT_EQ(peer.Read(emu::kTableSize), ToVector(table));
    EXPECT_EQ(emulator.EepromTable(), DistinctTable());
    EXPECT_EQ(emulator.EepromBytes()[305], 0xE2);  // a cell of -30 travels as its low byte
    EXPECT_EQ(emulator.EepromTable()[305], -30);
    EXPECT_EQ(emulator.RamBytes(), table);
}

TEST_F(EmulatorTest, RamUploadTakesEffectWhileStreamingUntilReset) {
    emulator.SetByteTime(emu::kLineByteTime);  // whole frames only, so a purge keeps step
    emu::TableBytes ram = emu::OneToOneTable();
    // Changes only the 256 outputs, so byte 2 of a frame tells which table it was made from.
    std::fill(ram.begin(), ram.begin() + 256, 200);
    peer.Write("sl");
    peer.Read(100);
    peer.Write("t");
    peer.Write(ToVector(ram));
    ASSERT_TRUE(emulator.WaitUntil([&] { return emulator.RamBytes() == ram; }, kPatience));
    // Drops the frames made from the old table. This works only after the wait for the upload;
    // purged sooner, old frames could still follow.
    peer.ClearInput();
    const auto frames = SplitFrames(peer.Read(100));
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_TRUE(emulator.Streaming());
    for (const auto& f : frames) {
        EXPECT_TRUE(CrcOk(f.data()));
        EXPECT_EQ(f[2], 200);
    }
    // The upload leaves the EEPROM as it was, which is why the reset below brings the 1:1 table
    // back into RAM.
    EXPECT_EQ(emulator.EepromBytes(), emu::OneToOneTable());

    peer.Write("k");
    ASSERT_TRUE(emulator.WaitUntil([&] { return emulator.Resets() == 1; }, kPatience));
    EXPECT_EQ(emulator.RamBytes(), emu::OneToOneTable());
    EXPECT_FALSE(emulator.Streaming());
}

TEST_F(EmulatorTest, ContactlessSensorSettingsReadAndStore) {
    peer.Write("sy");
    EXPECT_EQ(peer.Read(5), (Bytes{90, 135, 1, 0x00, 0x33}));
    peer.Write("se");
    // Leaves a gap between the command and its five bytes, as the program's calibration does, so
    // the emulator has to go on waiting for them.
    usleep(200'000);
    peer.Write(Bytes{80, 0x87, 0, 0x03, 0xB5});
    ASSERT_TRUE(emulator.WaitUntil(
        [&] {
            return emulator.SensorSettings() == emu::SensorBytes{80, 0x87, 0, 0x03, 0xB5};
        },
        kPatience));
    peer.Write("sy");
    EXPECT_EQ(peer.Read(5), (Bytes{80, 0x87, 0, 0x03, 0xB5}));
}

TEST_F(EmulatorTest, FirmwareRecordsAreAcknowledgedAndCommandsEndTheLoader) {
    emulator.NakFirmwareRecords(2);
    peer.Write("fiud");
    // A record starts with the number of bytes that follow, high byte first: 00 03 and then three
    // bytes.
    const Bytes first{0x00, 0x03, 0xAA, 0xBB, 0xCC};
    const Bytes second{0x00, 0x02, 0xDD, 0xEE};
    // The two refusals asked for above both hit the first record, which is sent three times until
    // it is accepted. With the second record that makes four, as refused ones are recorded too.
    for (std::uint8_t expected : {emu::kFirmwareNak, emu::kFirmwareNak, emu::kFirmwareAck}) {
        peer.Write(first);
        EXPECT_EQ(peer.Read(1), Bytes{expected});
    }
    peer.Write(second);
    EXPECT_EQ(peer.Read(1), Bytes{emu::kFirmwareAck});
    const auto records = emulator.FirmwareRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].bytes, first);
    EXPECT_FALSE(records[1].accepted);
    EXPECT_TRUE(records[2].accepted);
    EXPECT_EQ(records[3].bytes, second);
    EXPECT_TRUE(emulator.InLoader());

    peer.Write("sv");
    EXPECT_EQ(peer.ReadReply(8), emu::IdentityReply({}));
    EXPECT_FALSE(emulator.InLoader());
}

TEST_F(EmulatorTest, PortCanBeClosedAndReopened) {
    // For a moment nobody holds the program's side of the line open, and the emulator has to
    // outlast that.
    peer.Close();
    PortPeer again(emulator.SlavePath());
    again.Write("sv");
    EXPECT_EQ(again.ReadReply(8), emu::IdentityReply({}));
}

// ---- faults ----

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// A fault and the marks it leaves in the stream. `inject` gets the emulator as an argument because
// the parameters are made before a fixture exists.
struct StreamFault {
    const char* name;
    std::function<void(emu::ConverterEmulator&)> inject;
    std::size_t junk;  // bytes before the first frame boundary
    // Counted from the first frame after the junk; kAll is above each index, so with it no frame
    // may pass the check.
    std::size_t badFrames;
    std::ptrdiff_t stray;  // of the junk bytes, how many are stray bytes
};

class EmulatorStreamFault : public EmulatorTest,
                            public ::testing::WithParamInterface<StreamFault> {};

TEST_P(EmulatorStreamFault, ShowsInTheStream) {
    // Has to come before Stream sends "sl", as some of the faults concern how a stream starts.
    GetParam().inject(emulator);
    const Bytes bytes = Stream(120 * emu::kFrameSize);
    const auto frames = SplitFrames(bytes, GetParam().junk);
    ASSERT_GE(frames.size(), 110u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Works both ways: with badFrames 3, frames 0 to 2 must fail the check and those from 3 on
        // must pass it.
        EXPECT_EQ(CrcOk(frames[i].data()), i >= GetParam().badFrames) << "frame " << i;
    }
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + GetParam().junk, emu::kStrayByte),
              GetParam().stray);
}

// Starting 4 bytes into a frame of 10 leaves 6 bytes before the next boundary, none of them a
// stray byte; three stray bytes put the boundary at 3. The names become part of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, EmulatorStreamFault,
    ::testing::Values(
        StreamFault{"None", [](auto&) {}, 0, 0, 0},
        StreamFault{"DamagedThree", [](auto& e) { e.DamageFrames(3); }, 0, 3, 0},
        StreamFault{"DamagedAll", [](auto& e) { e.DamageFrames(emu::kEveryFrame); }, 0, kAll, 0},
        StreamFault{"InsideFrame", [](auto& e) { e.StartStreamInsideFrame(4); }, 6, 0, 0},
        StreamFault{"StrayBytes", [](auto& e) { e.StartStreamAfterStrayBytes(3); }, 3, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The record of sent frames is handed over whole and goes on empty.
TEST_F(EmulatorTest, StreamStopsByItselfAfterSomeFrames) {
    emulator.RecordFrames(true);
    emulator.StopStreamAfter(5);
    peer.Write("sl");
    // ReadReply also collects what comes after the fifth frame, so a sixth would show in the size.
    const Bytes bytes = peer.ReadReply(5 * emu::kFrameSize);
    EXPECT_EQ(bytes.size(), 5 * emu::kFrameSize);
    EXPECT_FALSE(emulator.Streaming());
    EXPECT_EQ(emulator.FramesSent(), 5u);
    EXPECT_EQ(emulator.TakeSentFrames(), SplitFrames(bytes));
    EXPECT_TRUE(emulator.TakeSentFrames().empty());
}

TEST_F(EmulatorTest, RepliesCanBeCutOrWithheld) {
    emulator.CutNextReply(391);
    peer.Write("sr");
    EXPECT_EQ(peer.ReadReply(391).size(), 391u);
    peer.Write("sr");
    EXPECT_EQ(peer.ReadReply(emu::kTableSize).size(), emu::kTableSize) << "only the next reply";

    emulator.SetSilent(true);
    peer.Write("sv");
    EXPECT_TRUE(peer.ReadUntilSilence(200ms).empty());
    // Silence concerns only the replies: the command itself is still taken.
    EXPECT_TRUE(emulator.WaitForReceived("sv", kPatience));
}

TEST_F(EmulatorTest, WrongEchoEndsTheWriteWithoutStoring) {
    emulator.WrongEchoAt(17);
    const emu::TableBytes table = emu::ToBytes(DistinctTable());
    peer.Write("sw");
    // Ends with byte 17, the one echoed wrongly. The emulator must then have left the write, or it
    // would take the "sr" below for table data.
    for (std::size_t i = 0; i <= 17; ++i) {
        peer.Write(Bytes{table[i]});
        const Bytes echo = peer.Read(1);
        ASSERT_EQ(echo.size(), 1u);
        EXPECT_EQ(echo[0] == table[i], i != 17) << "echo " << i;
    }
    peer.Write("sr");
    EXPECT_EQ(peer.Read(emu::kTableSize), ToVector(emu::OneToOneTable()));
}

TEST_F(EmulatorTest, EndlessRepliesRunUntilTheProgramMovesOn) {
    emulator.SetEndlessEepromPhase(true);
    peer.Write("sw");
    peer.Write(ToVector(emu::OneToOneTable()));
    const Bytes progress = peer.Read(emu::kTableSize * 2 + 4000);
    ASSERT_EQ(progress.size(), emu::kTableSize * 2 + 4000);
    // The first kTableSize bytes are the echoes and stay out of the count, because the table may
    // contain zeros itself.
    EXPECT_EQ(std::count(progress.begin() + emu::kTableSize, progress.end(), 0x00), 0);

    emulator.SetEndlessIdentity(true);
    peer.Write("sv");
    peer.ClearInput();
    const Bytes identity = peer.Read(4000);
    ASSERT_EQ(identity.size(), 4000u);
    const Bytes reply = emu::IdentityReply({});
    // Searched for rather than expected at the start, since progress bytes may still arrive after
    // the purge.
    EXPECT_NE(std::search(identity.begin(), identity.end(), reply.begin(), reply.end()),
              identity.end());

    peer.Write("k");  // the program speaks again: the endless reply stops
    ASSERT_TRUE(emulator.WaitUntil([&] { return emulator.Resets() == 1; }, kPatience));
    // The limit is above the default so that silence, not the amount of backlog, ends this read;
    // the next one must then find nothing.
    peer.ReadUntilSilence(100ms, 1 << 24);
    EXPECT_TRUE(peer.ReadUntilSilence(100ms).empty());
}

TEST_F(EmulatorTest, HangUpBreaksThePeersPort) {
    peer.Write("sl");
    peer.Read(100);
    emulator.HangUp();
    // The peer notices the hang-up only while reading, so it has to read on past the frames still
    // queued.
    peer.ReadUntilSilence(500ms);
    EXPECT_TRUE(peer.HungUp());
}

}  // namespace
