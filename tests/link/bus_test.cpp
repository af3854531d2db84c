/*
 * Broadcasts messages through a real bus to recording subscribers and compares one shared journal
 * with the expected sequence. Since all recorders append to the same vector, its order is the
 * delivery order across subscribers, which is what the tests on nesting and exceptions rely on. A
 * last test needs no bus and checks the colour that an autocorrection record takes from its
 * decision.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "link/Vorkabroadcaster.h"

namespace {

// Records what it received as "name:id"; optionally rebroadcasts or throws on one id.
class Recorder : public TSubscriber {
public:
    Recorder(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {}
    // The entry is written before the throw or the nested broadcast, so the journal also shows the
    // message that set them off. The cast to TMsgSetComPort relies on the id alone, so a record
    // with that id must be of that type.
    void Dispatch(const TMsgBase& msg) override {
        if (msg.Msg == MSG_SET_COM_PORT)
            journal_.push_back(name_ + ":" +
                               static_cast<const TMsgSetComPort&>(msg).Port.toStdString());
        else
            journal_.push_back(name_ + ":" + std::to_string(msg.Msg));
        if (msg.Msg == throwOn) throw std::runtime_error("handler failed");
        if (msg.Msg == nestOn && bus) bus->Broadcast(TMsgLogStop());
        // Ids other than these three go on to the base class, so the unknown-id test runs the
        // default handling as well.
        if (msg.Msg != MSG_LOG_START && msg.Msg != MSG_LOG_STOP && msg.Msg != MSG_SET_COM_PORT)
            TSubscriber::Dispatch(msg);
    }
    // Zero stands for no id in both fields, which works as long as no broadcast message has id 0.
    uint32_t throwOn = 0;
    uint32_t nestOn = 0;
    TVorkaBroadcaster* bus = nullptr;

private:
    std::string name_;
    std::vector<std::string>& journal_;
};

struct BusFixture : ::testing::Test {
    // Declared before the recorders, which keep a reference to it.
    std::vector<std::string> journal;
    TVorkaBroadcaster bus;
    Recorder window{"window", journal}, link{"link", journal}, log{"log", journal};
    void SubscribeAll() {
        bus.Subscribe(&window);
        bus.Subscribe(&link);
        bus.Subscribe(&log);
    }
};

TEST_F(BusFixture, BroadcastBeforeAnySubscriberDoesNothing) {
    TMsgLogStop stop;
    bus.Broadcast(stop);
    EXPECT_TRUE(journal.empty());
    // The bus still holds the address of the last message after delivery, so the message is a
    // named local that outlives the broadcast.
    EXPECT_EQ(bus.CurrentMessage, &stop);
}

TEST_F(BusFixture, DeliversTheSameRecordInSubscriptionOrder) {
    SubscribeAll();
    TMsgSetComPort msg;
    msg.Port = "COM7";
    bus.Broadcast(msg);
    TMsgBase unknown;
    // 0x8042 is 32834 in decimal, the form std::to_string puts in the journal.
    unknown.Msg = 0x8042;
    bus.Broadcast(unknown);
    EXPECT_EQ(journal, (std::vector<std::string>{"window:COM7", "link:COM7", "log:COM7",
                                                 "window:32834", "link:32834", "log:32834"}));
}

TEST_F(BusFixture, NestedBroadcastIsDeliveredWholeBeforeTheOuterGoesOn) {
    SubscribeAll();
    // Only link nests, and only on the start message, so the stop it sends does not nest again.
    // log gets the stop before the start that caused it.
    link.nestOn = MSG_LOG_START;
    link.bus = &bus;
    bus.Broadcast(TMsgLogStart());
    const std::string start = std::to_string(MSG_LOG_START), stop = std::to_string(MSG_LOG_STOP);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"window:" + start, "link:" + start, "window:" + stop,
                                        "link:" + stop, "log:" + stop, "log:" + start}));
}

TEST_F(BusFixture, ExceptionEndsDeliveryAndReachesTheSender) {
    SubscribeAll();
    link.throwOn = MSG_SET_COM_PORT;
    TMsgSetComPort msg;
    msg.Port = "COM3";
    EXPECT_THROW(bus.Broadcast(msg), std::runtime_error);
    EXPECT_EQ(journal, (std::vector<std::string>{"window:COM3", "link:COM3"}));
}

// A decision record carries its state and the colour that tells it; a fresh one tells none.
TEST(AutocorrStepRecord, EachDecisionCarriesItsColour) {
    const TMsgAutocorrStep fresh;
    EXPECT_EQ(fresh.Decision, AutocorrDecision::NoDecision);
    EXPECT_EQ(fresh.Colour, kPaleYellow);
    const std::pair<AutocorrDecision, int32_t> cases[] = {
        {AutocorrDecision::ForcedIdle, kSkyBlue}, {AutocorrDecision::LearnedOrDone, kGrey},
        {AutocorrDecision::SpreadTooLarge, kRed}, {AutocorrDecision::FastPace, kGreen},
        {AutocorrDecision::FinePace, kLime},      {AutocorrDecision::NoDecision, kPaleYellow},
    };
    // One record is reused for all cases, so each SetDecision must replace the colour left by the
    // one before. The last case has to bring lime back to pale yellow.
    TMsgAutocorrStep msg;
    for (const auto& [decision, colour] : cases) {
        msg.SetDecision(decision);
        EXPECT_EQ(msg.Decision, decision);
        EXPECT_EQ(msg.Colour, colour) << std::hex << colour;
    }
}

}  // namespace
