#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "TelemetryTestSupport.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "common/FailureReport.h"
#include "link/Rxtx.h"

namespace {

using namespace std::chrono;
using Bytes = std::vector<uint8_t>;

Bytes BadFrames(int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        auto bad = Frame({0xEE, 1, 2, 3, 4, 5, 6, 7, 8});
        bad[9] ^= 0x5A;
        Append(out, bad);
        out.push_back(0x99);  // the byte dropped after each bad frame
    }
    return out;
}

// A telemetry thread on a link whose peer the test plays, writing to a recording sink.
struct ThreadFixture : ::testing::Test {
    TVorkaBroadcaster bus;
    PtyPair peer;
    TRXTX link{&bus};
    RecordingSink sink{&link};
    std::unique_ptr<TLogThread> thread;
    uint64_t run = 0;

    ThreadFixture() {
        link.SetComPort(QString::fromStdString(peer.Path()));
        link.SetTimeoutMs(150);
    }

    // Starts a run on an emptied line, as the log does; the thread of the previous run ends first.
    void Start() {
        thread.reset();
        link.ClearInOut();
        thread = std::make_unique<TLogThread>(false, RawO2Conversion(), &sink, ++run);
    }
    // Waits until pred holds, within the patient bound; returns pred().
    static bool Until(const std::function<bool()>& pred) {
        const auto end = steady_clock::now() + kPatience;
        while (!pred() && steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(1));
        return pred();
    }
    // The first hand-over of this run that pred accepts.
    std::optional<ThreadHandOver> HandOverOfRun(
        const std::function<bool(const ThreadHandOver&)>& pred) const {
        for (const ThreadHandOver& h : sink.HandOvers())
            if (h.Run == run && pred(h)) return h;
        return std::nullopt;
    }
    // Waits until the thread has handed over the stop of its run, then joins it.
    bool WaitStopped() {
        if (!Until([&] {
                return HandOverOfRun([](const ThreadHandOver& h) { return h.Stop; }).has_value();
            }))
            return false;
        thread->WaitFor();
        return true;
    }
};

TEST_F(ThreadFixture, AStreamAfterStrayBytesLogsFromTheFrameAfterThem) {
    link.SetTimeoutMs(80);
    for (int g = 0; g <= 9; ++g) {
        SCOPED_TRACE(g);
        sink.ClearRows();
        Start();
        Bytes stream(g, 0xA5);
        // One window in 256 across two frames passes the CRC by chance; these frames have none.
        for (int n = 0; n <= 20; ++n)
            Append(stream, Frame({static_cast<uint8_t>(n), 0, 0, static_cast<uint8_t>(n * 3), 20, 5,
                                  0xDC, static_cast<uint8_t>(40 + n % 7), 0}));
        peer.Send(stream);
        ASSERT_TRUE(WaitStopped());
        const auto converter = sink.Column(LogCol::Converter);
        ASSERT_EQ(converter.size(), static_cast<size_t>(20 - g));
        EXPECT_EQ(converter.front(), g + 1);
        EXPECT_EQ(converter.back(), 20);
    }
}

TEST_F(ThreadFixture, BadFramesInARowUpTo199AreSurvivedAndTheCountStartsAgain) {
    Bytes stream = Frames(0, 0);
    Append(stream, BadFrames(199));
    Append(stream, Frames(1, 1));
    Append(stream, BadFrames(199));
    Append(stream, Frames(2, 3));
    Start();
    peer.Send(stream);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(sink.Column(LogCol::Converter), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(ThreadFixture, TwoHundredBadFramesEndTheRunAndTheNextRunCountsFromZero) {
    Bytes stream = Frames(0, 0);
    Append(stream, BadFrames(200));
    Append(stream, Frames(1, 5));  // dropped: the run ends on the read after the 200th
    Start();
    peer.Send(stream);
    ASSERT_TRUE(WaitStopped());
    EXPECT_TRUE(sink.Rows().empty());
    EXPECT_EQ(sink.DataPresent, 1);

    stream = Frames(0, 0);
    Append(stream, BadFrames(199));
    Append(stream, Frames(1, 2));
    Start();
    peer.Send(stream);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(sink.Column(LogCol::Converter), (std::vector<int32_t>{1, 2}));
}

TEST_F(ThreadFixture, SubChannelsCarryOverAcrossRunsAndTheMarkerAndCorrectionAreLogged) {
    Start();
    Bytes stream = Frames(0, 0);
    Append(stream, Frames(1, 1, 0, 50));
    Append(stream, Frames(2, 2, 1, 60));
    Append(stream, Frames(3, 3, 2, 0xFE));
    Append(stream, Frames(4, 4, 3, 3));
    peer.Send(stream);
    ASSERT_TRUE(WaitStopped());

    sink.ClearRows();
    sink.MarkerDown = 1;
    sink.CurrentCorrection = -4;
    Start();
    stream = Frames(0, 0, 0, 99);  // the liveness frame's value is not taken
    Append(stream, Frames(1, 2, 1, 61));
    peer.Send(stream);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(sink.Column(LogCol::Iat), (std::vector<int32_t>{50, 50}));
    EXPECT_EQ(sink.Column(LogCol::Ect), (std::vector<int32_t>{61, 61}));
    EXPECT_EQ(sink.Column(LogCol::IatCorrection), (std::vector<int32_t>{-2, -2}));
    EXPECT_EQ(sink.Column(LogCol::EctCorrection), (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(sink.Column(LogCol::CorrectedTableOutput), (std::vector<int32_t>{101, 101}));
    EXPECT_EQ(sink.Column(LogCol::Marker), (std::vector<int32_t>{128, 128}));
    EXPECT_EQ(sink.Column(LogCol::Corr), (std::vector<int32_t>{-4, -4}));
}

// The error a run hands over carries the report of its failure: the box that tells it leaves the
// port's failure told in that action. Met in the liveness read, or in a frame step after rows.
class HandedOverError : public ThreadFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(HandedOverError, CarriesThePortsFailure) {
    const bool afterRows = GetParam();
    link.SetTimeoutMs(30000);  // the read waits for the hang-up, however slow the machine
    Start();
    if (afterRows) {
        peer.Send(Frames(0, 2));
        ASSERT_TRUE(Until([&] { return sink.Rows().size() == 2; }));
    }
    peer.HangUp();
    std::optional<ThreadHandOver> error;
    ASSERT_TRUE(Until([&] {
        error = HandOverOfRun([](const ThreadHandOver& h) { return h.ShowError; });
        return error.has_value();
    }));
    thread->WaitFor();
    EXPECT_FALSE(error->ErrorText.isEmpty());
    EXPECT_EQ(error->Stop, afterRows);  // the liveness read leaves logging on

    BeginUserAction();
    EXPECT_TRUE(error->ErrorReport.Claim());
    EXPECT_FALSE(link.ComPort->Report().Claim());
    BeginUserAction();
    EXPECT_TRUE(link.ComPort->Report().Claim());
    EXPECT_FALSE(error->ErrorReport.Claim());
}

INSTANTIATE_TEST_SUITE_P(Where, HandedOverError, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "InAFrameStep" : "InTheLivenessRead";
                         });

}  // namespace
