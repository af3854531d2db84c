// The serial link against the converter emulator: the port choice, a reply within the time-out,
// and the line vanishing under the program.
#include <gtest/gtest.h>

#include <chrono>

#include "ConverterEmulator.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "link/Errors.h"
#include "link/Rxtx.h"

namespace {

using namespace std::chrono;

struct LinkE2E : ::testing::Test {
    emu::ConverterEmulator converter;
    TVorkaBroadcaster bus;
    RecordingMessages messages;
    TRXTX link{&bus};
    void Choose() {
        TMsgSetComPort msg;
        msg.Port = QString::fromStdString(converter.SlavePath());
        bus.Broadcast(msg);
    }
};

TEST_F(LinkE2E, ChosenTwiceTheConverterStillAnswers) {
    Choose();
    Choose();
    ASSERT_EQ(link.Opened, 1);
    link.ClearInOut();
    ASSERT_EQ(link.Write("sv", 2), 2);
    uint8_t reply[8] = {};
    EXPECT_EQ(link.Read(reply, 8), 8);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 8), emu::IdentityReply(emu::Identity{}));
    // The identity ends on silence: a further read waits the whole time-out for nothing.
    uint8_t more;
    auto start = steady_clock::now();
    EXPECT_EQ(link.Read(&more, 1), 0);
    EXPECT_GE(ElapsedMs(start), 950);
}

TEST_F(LinkE2E, APortHeldByAnotherProgramIsRefused) {
    TRXTX other(nullptr);
    other.SetComPort(QString::fromStdString(converter.SlavePath()));
    EXPECT_THROW(Choose(), EComPort);
    EXPECT_EQ(link.Opened, 0);
}

TEST_F(LinkE2E, AVanishedLineFailsEveryOperation) {
    Choose();
    link.SetTimeoutMs(kSilenceMs);
    converter.HangUp();
    uint8_t buf[10];
    EXPECT_THROW(link.Read(buf, 10), EComPort);
    EXPECT_THROW(link.Write("s", 1), EComPort);
}

}  // namespace
