// The EEPROM progress phase of the table write, against a converter the test plays byte for byte
// on a bare pseudo-terminal: which progress byte ends the phase, and how far the bar goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProgressModels.h"
#include "TableTestSupport.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "link/Rxtx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Echoes the 392 bytes of a "sw", sends the scripted progress bytes at once, then answers "sr"
// with the bytes it took.
class ScriptedConverter {
public:
    explicit ScriptedConverter(Bytes progress) : progress_(std::move(progress)) {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios tio{};
        tcgetattr(master_, &tio);
        cfmakeraw(&tio);
        tcsetattr(master_, TCSANOW, &tio);
        path_ = name;
        worker_ = std::thread([this] { Run(); });
    }
    ~ScriptedConverter() {
        stop_ = true;
        if (worker_.joinable()) worker_.join();
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string& Path() const { return path_; }
    // The block it took; complete once the write has returned.
    Bytes Taken() const {
        std::lock_guard lock(mutex_);
        return taken_;
    }

private:
    bool ReadByte(uint8_t& byte) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{master_, POLLIN, 0};
            if (::poll(&pfd, 1, 20) > 0 && ::read(master_, &byte, 1) == 1) return true;
        }
        return false;
    }
    bool Expect(const char* command) {
        uint8_t byte = 0;
        for (const char* c = command; *c; ++c)
            if (!ReadByte(byte) || byte != static_cast<uint8_t>(*c)) return false;
        return true;
    }
    void Send(const Bytes& bytes) {
        [[maybe_unused]] auto r = ::write(master_, bytes.data(), bytes.size());
    }
    void Run() {
        if (!Expect("sw")) return;
        for (int i = 0; i < kTableSize; ++i) {
            uint8_t byte = 0;
            if (!ReadByte(byte)) return;
            {
                std::lock_guard lock(mutex_);
                taken_.push_back(byte);
            }
            Send({byte});
        }
        Send(progress_);
        if (Expect("sr")) Send(taken_);
    }

    Bytes progress_;
    mutable std::mutex mutex_;  // the test reads what the converter's thread took
    Bytes taken_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// The highest bar position of the EEPROM phase (the second time the range is set).
class PeakBar : public ProgressBarModel {
public:
    void SetMaximum(int v) override {
        ProgressBarModel::SetMaximum(v);
        ++phase_;
        Peak = 0;
    }
    void SetPosition(int v) override {
        ProgressBarModel::SetPosition(v);
        if (phase_ == 2) Peak = std::max(Peak, Position());
    }
    int Peak = 0;

private:
    int phase_ = 0;
};

Bytes Progress(int ones, std::initializer_list<uint8_t> tail) {
    Bytes bytes(ones, 0x01);
    bytes.insert(bytes.end(), tail);
    return bytes;
}

struct PhaseCase {
    const char* name;
    Bytes progress;
    int peak;  // the bar where the phase ended
};

class EepromPhase : public ::testing::TestWithParam<PhaseCase> {
protected:
    // The real time-out: each byte's echo comes from another thread, which a busy machine may
    // hold back for a while.
    void Write(ScriptedConverter& converter, bool withWindow, int timeoutMs = 1000) {
        link.SetComPort(QString::fromStdString(converter.Path()));
        link.SetTimeoutMs(timeoutMs);
        bound.table.Link = &link;
        if (withWindow) bound.table.SetProgressForm(&window, &bar);
        bound.table.WriteToConverter();
    }

    RecordingMessages messages;
    TRXTX link{nullptr};
    BoundTable bound;
    ProgressWindowModel window;
    PeakBar bar;
};

// A 0 ends the phase only from bar position 389 on; bytes the converter sends after it are
// dropped by the read-back's purge, so the write still verifies.
TEST_P(EepromPhase, EndsWhereTheBarSays) {
    ScriptedConverter converter(GetParam().progress);
    Write(converter, true);
    EXPECT_EQ(bar.Peak, GetParam().peak);
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    const QByteArray written = BlockToBytes(bound.table.Tab1);
    EXPECT_EQ(converter.Taken(), Bytes(written.begin(), written.end()));
    EXPECT_FALSE(window.Visible);
}

INSTANTIATE_TEST_SUITE_P(
    Progress, EepromPhase,
    ::testing::Values(PhaseCase{"EarlyZeroDoesNotEnd", Progress(10, {0, 1, 1, 1}), 14},
                      PhaseCase{"ZeroAt389Ends", Progress(388, {0, 1, 1, 1, 1, 1}), 389},
                      PhaseCase{"ZeroAt388ThenAt389", Progress(387, {0, 0, 1, 1, 1}), 389},
                      PhaseCase{"BarStopsAtItsEnd", Progress(600, {0, 1, 1}), 391},
                      PhaseCase{"SilenceAtOnce", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a bound window the write keeps the count itself: the 0 at 389 ends the phase at once,
// not the silence after it. The time-out is the bound of a whole write, so that a wait for the
// silence shows however slowly a busy machine runs the write.
TEST_F(EepromPhase, CountsWithoutAWindow) {
    ScriptedConverter converter(Progress(388, {0}));
    const auto start = std::chrono::steady_clock::now();
    Write(converter, false, kWholeRunMs);
    EXPECT_LT(ElapsedMs(start), kWholeRunMs);
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
    EXPECT_EQ(converter.Taken().size(), size_t{kTableSize});
}

}  // namespace
