// The log's runs on a link whose peer the test plays: start, the stream's end, stop, the thread's
// hand-overs, save and load during a run, and destruction during one.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "LogTestSupport.h"
#include "TestSupport.h"
#include "link/Errors.h"

namespace {

using namespace std::chrono;
using Bytes = std::vector<uint8_t>;

struct PtyPeer {
    PtyPair peer;
};

// A log on a link whose peer the test plays on a pseudo-terminal.
struct RunFixture : ::testing::Test, PtyPeer, LogOnLink {
    RunFixture() : LogOnLink(peer.Path(), 150) {}

    void Start(LambdaSensor type = LambdaSensor::ZeroToOneVolt) {
        log->StartLogging(type);
        ASSERT_EQ(peer.Receive(), (Bytes{'s', 'l'}));
    }
};

TEST_F(RunFixture, TheFirstFrameIsNeverLoggedAndAStreamThatStopsEndsTheRun) {
    log->HeaderTpsMin = 12;  // the pair of the file loaded last outlives runs
    log->HeaderTpsMax = 230;
    Start();
    EXPECT_EQ(log->Logging, 1);
    EXPECT_EQ(log->NotLogging, 0);
    EXPECT_TRUE(log->LogTimer->isActive());
    peer.Send(Frames(0, 5));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ColumnValues(*log, LogCol::Converter), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(peer.Receive(), Bytes{'s'});
    EXPECT_EQ(log->Logging, 0);
    EXPECT_EQ(log->NotLogging, 1);
    EXPECT_FALSE(log->LogTimer->isActive());
    // Five rows are too few to draw: the chart is left without curves and its gestures inert.
    EXPECT_EQ(log->DataPresent, 0);
    ASSERT_EQ(view.Curves.size(), 17u);
    for (const LogCurve& c : view.Curves) EXPECT_TRUE(c.X.empty()) << c.Title.toStdString();
    ASSERT_EQ(log->ViewStack.size(), 1u);
    EXPECT_EQ(log->ViewStack[0].Last, 4);
    EXPECT_EQ(log->HeaderTpsMin, 12);
    EXPECT_EQ(log->HeaderTpsMax, 230);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

// What the window sets through the log (the held marker key, the correction in force) is what
// the run's rows carry, and letting go is carried too.
TEST_F(RunFixture, TheMarkerAndCorrectionSetOnTheLogEnterTheRows) {
    log->SetMarkerDown(true);
    log->SetCurrentCorrection(-4);
    Start();
    peer.Send(Frames(0, 2));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ColumnValues(*log, LogCol::Marker), (std::vector<int32_t>{128, 128}));
    EXPECT_EQ(ColumnValues(*log, LogCol::Corr), (std::vector<int32_t>{-4, -4}));
    EXPECT_EQ(peer.Receive(), Bytes{'s'});

    log->SetMarkerDown(false);
    log->SetCurrentCorrection(0);
    Start();
    peer.Send(Frames(0, 1));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ColumnValues(*log, LogCol::Marker), (std::vector<int32_t>{0}));
    EXPECT_EQ(ColumnValues(*log, LogCol::Corr), (std::vector<int32_t>{0}));
}

// A run that brings no frame after a drawn log: the chart keeps its axes but shows no curve of
// that log, and its gestures, with nothing drawn, are inert.
TEST_F(RunFixture, SilenceAfterStartEndsTheRunAndLeavesNoCurveOfTheLogBefore) {
    for (int r = 0; r < 200; ++r) log->AppendRow(LogRow{{r % 256}});
    log->ResetView();
    log->Redraw(1);
    ASSERT_EQ(log->DataPresent, 1);
    const int axisCalls = view.AxisCalls;
    Start();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(peer.Receive(), Bytes{'s'});
    EXPECT_EQ(log->Rows(), 0);
    EXPECT_EQ(log->DataPresent, 0);
    EXPECT_EQ(view.AxisCalls, axisCalls);
    EXPECT_EQ(view.Draws, 2);
    ASSERT_EQ(view.Curves.size(), 17u);
    for (const LogCurve& c : view.Curves) EXPECT_TRUE(c.X.empty()) << c.Title.toStdString();
    for (const LogCurve& c : log->DrawnCurves) EXPECT_TRUE(c.X.empty()) << c.Title.toStdString();
    EXPECT_TRUE(log->ViewStack.empty());
}

TEST_F(RunFixture, AUserStopJoinsWithinTheTimeOutSmoothsAndShowsTheRun) {
    link.SetTimeoutMs(1000);  // the real time-out
    Start(LambdaSensor::InnovateMtxL);
    Bytes stream;
    for (int n = 0; n <= 150; ++n)
        Append(stream, Frame({static_cast<uint8_t>(n), 0, 0, 9, 0, 0, 0, 128, 0}));
    peer.Send(stream);
    ASSERT_TRUE(WaitRows(150));
    const auto start = steady_clock::now();
    log->StopLogging();
    EXPECT_LT(ElapsedMs(start), 1800);  // one read time-out at most
    EXPECT_EQ(peer.Receive(), Bytes{'s'});
    EXPECT_FALSE(log->Thread);
    const auto smooth = ColumnValues(*log, LogCol::O2Sm);
    ASSERT_EQ(smooth.size(), 150u);
    EXPECT_EQ(smooth[29], 0);
    EXPECT_EQ(smooth[30], 148);  // code 128 of the first wideband type
    EXPECT_EQ(smooth[130], 148);
    EXPECT_EQ(smooth[131], 0);
    EXPECT_EQ(view.Draws, 1);
    ASSERT_EQ(log->ViewStack.size(), 1u);
    EXPECT_EQ(log->ViewStack[0].Last, 149);
    EXPECT_EQ(log->ViewLast, 148);
    EXPECT_EQ(log->Decimation, 1);
    // The hand-over the thread may not have made is not made later.
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

// The stop cancels the liveness read in progress instead of waiting out its time-out.
TEST_F(RunFixture, AStopRightAfterTheStartEndsAtOnceAndLeavesTheChartWithoutCurves) {
    link.SetTimeoutMs(1000);
    for (int r = 0; r < 5; ++r) log->AppendRow(LogRow{});
    Start();
    std::this_thread::sleep_for(milliseconds(50));  // the thread waits in its first read
    const auto start = steady_clock::now();
    log->StopLogging();
    EXPECT_LT(ElapsedMs(start), 500);
    EXPECT_EQ(peer.Receive(), Bytes{'s'});
    EXPECT_EQ(log->Rows(), 0);
    EXPECT_EQ(log->DataPresent, 0);
    EXPECT_EQ(log->Logging, 0);
    EXPECT_EQ(view.AxisCalls, 0);
    EXPECT_EQ(view.Draws, 1);  // the curves of no log
    for (const LogCurve& c : view.Curves) EXPECT_TRUE(c.X.empty()) << c.Title.toStdString();
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(RunFixture, AStartWithoutAConverterKeepsTheLogAndStaysIdle) {
    for (int r = 0; r < 7; ++r) log->AppendRow(LogRow{});
    log->DataPresent = 1;
    link.ComPort->Close();  // chosen, but the port went away
    EXPECT_THROW(log->StartLogging(LambdaSensor::ZeroToOneVolt), EComPort);
    EXPECT_EQ(log->Rows(), 7);
    EXPECT_EQ(log->DataPresent, 1);
    EXPECT_EQ(log->Logging, 0);
    EXPECT_EQ(log->NotLogging, 1);
    EXPECT_FALSE(log->Thread);
    EXPECT_FALSE(log->LogTimer->isActive());
}

TEST_F(RunFixture, AStartDuringARunIsIgnored) {
    Start();
    TLogThread* thread = log->Thread.get();
    TMsgLogStart again;
    again.O2SensorType = 3;
    bus.Broadcast(again);
    EXPECT_EQ(log->Thread.get(), thread);
    EXPECT_EQ(log->O2SensorType, LambdaSensor::ZeroToOneVolt);
    EXPECT_TRUE(peer.Receive(100).empty());
}

TEST_F(RunFixture, AStopWhileIdleOnlySendsTheStopCommand) {
    for (int r = 0; r < 200; ++r) log->AppendRow(LogRow{{}});
    log->DataPresent = 1;  // a loaded log on show
    log->ViewStack = {{0, 199, -30, 300}, {10, 20, 0, 100}};
    bus.Broadcast(TMsgLogStop());
    EXPECT_EQ(peer.Receive(), Bytes{'s'});
    EXPECT_EQ(log->ViewStack.size(), 2u);
    EXPECT_EQ(view.AxisCalls + view.Draws, 0);
    EXPECT_EQ(log->NotLogging, 1);

    // Other ids pass through without effect.
    log->Dispatch(TMsgDashData());
    log->Dispatch(TMsgSetComPort());
    EXPECT_TRUE(peer.Receive(50).empty());
}

TEST_F(RunFixture, AnErrorInTheLivenessReadIsShownAndLoggingStaysOnUntilTheUserStops) {
    Start();
    peer.HangUp();
    ASSERT_TRUE(PumpUntil([&] { return messages.Shown.size() == 1; }));
    EXPECT_FALSE(messages.Shown[0].isEmpty());
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(log->Logging, 1);
    ASSERT_TRUE(log->Thread);
    // The stop command cannot be written on the vanished line: the run still ends.
    EXPECT_THROW(log->StopLogging(), EComPort);
    EXPECT_FALSE(log->Thread);
    EXPECT_EQ(log->Logging, 0);
    EXPECT_EQ(log->NotLogging, 1);
    EXPECT_EQ(messages.Shown.size(), 1);
}

TEST_F(RunFixture, AnErrorInAFrameStepIsShownThenTheRunEndsWithItsRows) {
    link.SetTimeoutMs(1000);
    Start();
    Bytes stream;
    for (int n = 0; n <= 130; ++n) Append(stream, NumberedFrame(n));
    peer.Send(stream);
    ASSERT_TRUE(WaitRows(130));
    peer.HangUp();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(messages.Shown.size(), 1);
    EXPECT_TRUE(messages.Exceptions.isEmpty());  // the failed "s" of that stop adds nothing
    EXPECT_EQ(log->Rows(), 130);
    EXPECT_EQ(log->Logging, 0);
    EXPECT_EQ(view.Draws, 1);
    EXPECT_GT(ColumnValues(*log, LogCol::O2Sm)[30], 40);  // smoothed at the stop
}

TEST_F(RunFixture, AHandOverOfARunThatIsOverIsDropped) {
    Start();
    peer.Send(Frames(0, 2));
    // The thread sees the stream stop and hands its stop over; nobody serves it yet.
    std::this_thread::sleep_for(milliseconds(500));
    log->StopLogging();
    EXPECT_EQ(peer.Receive(), Bytes{'s'});
    Start();
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(log->Logging, 1);
    ASSERT_TRUE(log->Thread);
    peer.Send(Frames(0, 3));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ColumnValues(*log, LogCol::Converter), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(RunFixture, ASaveDuringARunWritesWholeRowsAndALoadIsRefused) {
    link.SetTimeoutMs(1000);
    QTemporaryDir dir;
    Start();
    Bytes stream;
    for (int n = 0; n <= 300; ++n) Append(stream, NumberedFrame(n));
    peer.Send(Bytes(stream.begin(), stream.begin() + 2000));
    ASSERT_TRUE(WaitRows(150));
    peer.Send(Bytes(stream.begin() + 2000, stream.end()));
    log->SaveToFile(dir.filePath("live"));
    const qint64 size = QFileInfo(dir.filePath("live.log")).size();
    EXPECT_GE(size, 15 + 150 * 15);
    EXPECT_EQ((size - 15) % 15, 0);

    log->LoadFromFile(dir.filePath("live.log"));
    ASSERT_EQ(messages.Shown.size(), 1);
    ASSERT_TRUE(WaitRows(300));
    log->StopLogging();
    EXPECT_EQ(log->Rows(), 300);
}

TEST_F(RunFixture, DestroyingTheLogDuringARunJoinsWithoutAStopCommand) {
    link.SetTimeoutMs(1000);
    Start();
    peer.Send(Frames(0, 3));
    ASSERT_TRUE(WaitRows(3));
    const auto start = steady_clock::now();
    log.reset();
    EXPECT_LT(ElapsedMs(start), 1800);  // one read time-out at most
    EXPECT_TRUE(peer.Receive(100).empty());
    log = std::make_unique<Log>(nullptr, &link, &bus);  // for the fixture's tear-down
    PumpUntil([] { return false; }, 50);                // a stray hand-over finds no log
}

}  // namespace
