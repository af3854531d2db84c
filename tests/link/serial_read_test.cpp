#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LockTestSupport.h"

namespace {

using namespace std::chrono;

// The serial line's reads, with the test playing the converter at the line's other end.
using SerialRead = PortLockFixture;

// The calls a read makes to look at the line.
const std::vector<long> kLookCalls = {
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll};

std::string Bytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (const uint8_t byte : bytes) text += (text.empty() ? "" : " ") + std::to_string(byte);
    return text;
}

// A line that sends a byte every 50 ms, more slowly than the read asks for them, cannot keep the
// read past its time-out: it returns before the trickle ends, with the bytes that came, in order.
TEST_F(SerialRead, ATrickleEndsTheReadAtItsTimeOut) {
    constexpr int kTimeoutMs = 300;
    constexpr int kTrickled = 200;  // ten seconds of bytes, far longer than the read may take
    port.Open(Path());
    port.SetReadTimeoutMs(kTimeoutMs);
    const pid_t trickle = fork();
    if (trickle == 0) {
        for (int k = 1; k <= kTrickled; ++k) {
            peer.Send({static_cast<uint8_t>(k)});
            ::usleep(50 * 1000);
        }
        _exit(0);
    }
    std::vector<uint8_t> got(kTrickled);
    const auto start = steady_clock::now();
    const int n = port.Read(got.data(), kTrickled);
    const long long ms = ElapsedMs(start);
    kill(trickle, SIGKILL);
    waitpid(trickle, nullptr, 0);
    EXPECT_LT(n, kTrickled);
    EXPECT_LT(ms, kPatientMs);
    ASSERT_GE(n, 0);
    std::vector<uint8_t> expected(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) expected[static_cast<size_t>(k)] = static_cast<uint8_t>(k + 1);
    got.resize(static_cast<size_t>(n));
    EXPECT_EQ(got, expected);
}

// A reader that the machine holds back past its deadline (here a debugger's stop at each of its
// looks at the line) takes the bytes waiting for it at once, and goes on taking them for as long
// as each look brings more; the first look that brings none ends the read.
TEST_F(SerialRead, AReaderHeldPastItsDeadlineTakesWhatWaits) {
    constexpr int kTimeoutMs = 50;
    const struct {
        const char* name;
        std::vector<std::vector<uint8_t>> batches;  // one sent at each held look
    } cases[] = {
        {"BytesWaiting", {{1, 2, 3}}},
        {"BytesComingAtEachLook", {{1, 2}, {3, 4, 5}, {6}, {7, 8}}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> all;
        for (const auto& batch : c.batches) all.insert(all.end(), batch.begin(), batch.end());
        StartGate gate;
        OtherProgram reader(
            [&] {
                SerialPort own;
                const std::string open = OpenFailure(own, Path());
                if (open != "opened") return open;
                own.SetReadTimeoutMs(kTimeoutMs);
                std::vector<uint8_t> buffer(64);
                buffer.resize(static_cast<size_t>(own.Read(buffer.data(), 64)));
                return Bytes(buffer);
            },
            &gate);
        CallTrace trace(reader.Pid(), gate);
        for (size_t k = 0; k < c.batches.size(); ++k) {
            ASSERT_TRUE(trace.RunTo(kLookCalls))
                << c.name << ", look " << k + 1 << ": " << trace.Failure();
            // The read took its deadline before its first look: held until it has passed.
            if (k == 0) std::this_thread::sleep_for(milliseconds(kTimeoutMs + 5));
            peer.Send(c.batches[k]);
            ASSERT_TRUE(WaitUntil([&] {
                int queued = 0;
                return ::ioctl(peer.SlaveFd(), TIOCINQ, &queued) == 0 &&
                       queued >= static_cast<int>(c.batches[k].size());
            })) << c.name;
        }
        trace.Detach();
        EXPECT_EQ(reader.Reply(), Bytes(all)) << c.name;
    }
}

}  // namespace
