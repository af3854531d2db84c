#include "link/Rxtx.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>

#include "TestSupport.h"
#include "common/FailureReport.h"
#include "link/Errors.h"

namespace {

using namespace std::chrono;

struct LinkFixture : ::testing::Test {
    TVorkaBroadcaster bus;
    RecordingMessages messages;
    PtyPair peer;
    TRXTX link{&bus};
    QString Port() const { return QString::fromStdString(peer.Path()); }
};

TEST_F(LinkFixture, StartsClosedWithPortFree) {
    EXPECT_EQ(link.Opened, 0);
    EXPECT_TRUE(link.PortFree);
    ASSERT_EQ(bus.Subscribers.size(), 1u);
    EXPECT_EQ(bus.Subscribers[0], &link);
}

TEST_F(LinkFixture, PortChosenThroughTheBusOpensAndTwiceReopens) {
    TMsgSetComPort msg;
    msg.Port = Port();
    bus.Broadcast(msg);
    EXPECT_EQ(link.Opened, 1);
    bus.Broadcast(msg);
    EXPECT_EQ(link.Opened, 1);
    EXPECT_EQ(link.Write("sv", 2), 2);
    EXPECT_EQ(peer.Receive(), (std::vector<uint8_t>{'s', 'v'}));
    peer.Send({1, 2, 3});
    uint8_t reply[3] = {};
    EXPECT_EQ(link.Read(reply, 3), 3);
    EXPECT_EQ(reply[2], 3);
}

TEST_F(LinkFixture, MissingOrBusyPortThrowsAndStaysClosed) {
    EXPECT_THROW(link.SetComPort("/dev/no-such-port-here"), EComPort);
    EXPECT_EQ(link.Opened, 0);

    TRXTX other(nullptr);
    other.SetComPort(Port());
    EXPECT_THROW(link.SetComPort(Port()), EComPort);
    EXPECT_EQ(link.Opened, 0);
    uint8_t b;
    EXPECT_THROW(link.Read(&b, 1), EComPort);
}

TEST_F(LinkFixture, EveryOperationOnAClosedPortThrows) {
    uint8_t buf[4] = {};
    EXPECT_THROW(link.Write(buf, 1), EComPort);
    EXPECT_THROW(link.Read(buf, 1), EComPort);
    EXPECT_THROW(link.ClearInOut(), EComPort);
    EXPECT_THROW(link.ClearOut(), EComPort);
}

TEST_F(LinkFixture, ReadReturnsWhatArrivedAfterTheWholeTimeOut) {
    link.SetComPort(Port());  // the real 1000 ms time-out
    peer.Send({7, 8});
    uint8_t buf[392];
    auto start = steady_clock::now();
    EXPECT_EQ(link.Read(buf, 392), 2);
    long long ms = ElapsedMs(start);
    EXPECT_GE(ms, 950);
    EXPECT_LT(ms, 1500);
    EXPECT_EQ(buf[1], 8);
}

// A reader that the machine held back past its deadline still takes the bytes that wait for it:
// a time-out of 0 stands for a deadline already passed when the read looks.
TEST_F(LinkFixture, BytesWaitingWhenTheTimeIsUpAreTaken) {
    link.SetComPort(Port());
    peer.Send({4, 5, 6});
    pollfd waiting{peer.SlaveFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
    link.SetTimeoutMs(0);
    uint8_t buf[3] = {};
    EXPECT_EQ(link.Read(buf, 3), 3);
    EXPECT_EQ(buf[2], 6);
    EXPECT_EQ(link.Read(buf, 1), 0);
}

TEST_F(LinkFixture, ClearInOutDropsPendingInput) {
    link.SetComPort(Port());
    link.SetTimeoutMs(100);
    peer.Send({1, 2, 3, 4});
    std::this_thread::sleep_for(milliseconds(50));
    link.ClearInOut();
    uint8_t buf[4];
    EXPECT_EQ(link.Read(buf, 4), 0);
}

// Bytes that keep arriving after a stop are taken until the line is quiet, and a line that never
// goes quiet holds the caller no longer than the limit.
TEST_F(LinkFixture, DrainTakesTheBytesInFlightAndEndsAtItsLimit) {
    link.SetComPort(Port());
    link.SetTimeoutMs(100);
    std::atomic<bool> streaming{true};
    std::atomic<int> bursts{5};
    std::thread peerSide([&] {
        while (streaming && bursts-- > 0) {
            peer.Send({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
            std::this_thread::sleep_for(10ms);
        }
    });
    link.DrainUntilQuiet(300, 5000);
    peerSide.join();
    uint8_t b;
    EXPECT_EQ(link.Read(&b, 1), 0);  // nothing followed the five bursts
    EXPECT_EQ(link.ComPort->ReadTimeoutMs(), 100);

    bursts = 1000000;
    std::thread endless([&] {
        while (streaming) {
            peer.Send({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
            std::this_thread::sleep_for(5ms);
        }
    });
    const auto start = steady_clock::now();
    link.DrainUntilQuiet(100, 300);
    const auto tookMs = duration_cast<milliseconds>(steady_clock::now() - start).count();
    streaming = false;
    endless.join();
    EXPECT_LT(tookMs, 2000);
}

TEST_F(LinkFixture, PurgeAfterAWriteKeepsTheBytesOnTheWire) {
    link.SetComPort(Port());
    link.Write("sl", 2);
    link.ClearOut();
    link.ClearInOut();
    link.Write("s", 1);
    link.ClearInOut();
    EXPECT_EQ(peer.Receive(), (std::vector<uint8_t>{'s', 'l', 's'}));
}

// A write larger than the driver's buffer waits for the line as long as its bytes need, not only
// the bare time-out: a peer that starts reading late still gets every byte.
TEST_F(LinkFixture, ALargeWriteWaitsForTheLineBeyondTheTimeOut) {
    link.SetComPort(Port());
    link.ComPort->SetWriteTimeoutMs(100);
    std::vector<uint8_t> block(256 * 1024, 0xA5);
    std::vector<uint8_t> got;
    std::thread reader([&] {
        std::this_thread::sleep_for(milliseconds(400));
        while (got.size() < block.size()) {
            auto part = peer.Receive(1000);
            if (part.empty()) break;
            got.insert(got.end(), part.begin(), part.end());
        }
    });
    int written = 0;
    std::string error;
    try {
        written = link.Write(block.data(), static_cast<int>(block.size()));
    } catch (const std::exception& e) {
        error = e.what();
    }
    reader.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(written, static_cast<int>(block.size()));
    EXPECT_EQ(got.size(), block.size());
}

TEST_F(LinkFixture, ReadAndWriteRunAtOnceFromTwoThreads) {
    link.SetComPort(Port());
    std::vector<uint8_t> frames(100, 0x5A);
    int got = 0;
    std::thread reader([&] {
        std::vector<uint8_t> buf(100);
        got = link.Read(buf.data(), 100);
    });
    std::this_thread::sleep_for(milliseconds(50));
    // The write goes through while the read waits for its bytes.
    EXPECT_EQ(link.Write("t", 1), 1);
    EXPECT_EQ(peer.Receive(), (std::vector<uint8_t>{'t'}));
    peer.Send(frames);
    reader.join();
    EXPECT_EQ(got, 100);
}

TEST_F(LinkFixture, ReadOnAVanishedLineThrows) {
    link.SetComPort(Port());
    link.SetTimeoutMs(300);
    peer.HangUp();
    uint8_t buf[10];
    EXPECT_THROW(link.Read(buf, 10), EComPort);
}

// A RAM upload purges the input while the telemetry thread reads: bytes that woke the read and
// were purged before it took them leave a live line, not a hung-up one.
TEST_F(LinkFixture, PurgeDuringAReadIsNotTakenForAHangUp) {
    link.SetComPort(Port());
    link.SetTimeoutMs(50);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::thread reader([&] {
        uint8_t buf[10];
        while (!stop) {
            try {
                link.Read(buf, sizeof buf);
            } catch (const EComPort& e) {
                if (failures++ == 0) firstFailure = e.what();
            }
        }
    });
    const auto start = steady_clock::now();
    while (ElapsedMs(start) < 1500 && failures == 0) {
        for (int i = 0; i < 100; ++i) {
            peer.Send({0x5A});
            link.ClearInOut();
        }
    }
    stop = true;
    reader.join();
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_TRUE(link.ComPort->IsOpen());
}

TEST_F(LinkFixture, ClosingWakesAReadInProgress) {
    link.SetComPort(Port());
    std::thread reader([&] {
        uint8_t buf[10];
        EXPECT_EQ(link.Read(buf, 10), 0);
    });
    std::this_thread::sleep_for(milliseconds(50));
    auto start = steady_clock::now();
    link.ComPort->Close();
    reader.join();
    EXPECT_LT(ElapsedMs(start), 500);
}

TEST_F(LinkFixture, CancelEndsOnlyTheReadInProgress) {
    link.SetComPort(Port());
    link.SetTimeoutMs(300);
    link.CancelRead();  // no read in progress: the next one keeps its whole time-out
    uint8_t buf[10];
    auto start = steady_clock::now();
    EXPECT_EQ(link.Read(buf, 10), 0);
    EXPECT_GE(ElapsedMs(start), 250);

    link.SetTimeoutMs(5000);
    peer.Send({1, 2, 3});
    std::thread reader([&] { EXPECT_EQ(link.Read(buf, 10), 3); });
    std::this_thread::sleep_for(milliseconds(50));
    start = steady_clock::now();
    link.CancelRead();
    reader.join();
    EXPECT_LT(ElapsedMs(start), 1000);
}

TEST_F(LinkFixture, PortErrorReportsByExceptionClass) {
    link.ReportPortError(EComPort("busy"));
    link.ReportPortError(std::runtime_error("Something else"));
    ASSERT_EQ(messages.Shown.size(), 1);
    EXPECT_EQ(messages.Shown[0],
              "COM port doesn't open or used by other application \nCOM порт не выбран или "
              "используется  другим приложением\n\nbusy");
    EXPECT_EQ(messages.Exceptions, QStringList{"Something else"});
}

TEST_F(LinkFixture, LinkStatusReportsByFirstCharacter) {
    const QString noAnswer =
        "Converter doesn't respond. Please check supply voltage,COM port cable, Bluetooth "
        "adapter.\n\nКонвертер не отвечает. Проверьте наличие питания, кабель COM порта, адаптер "
        "Bluetooth\n\n\n";
    struct Case {
        QString status;
        std::pair<int, int> counts;
        QString shown;  // empty: nothing shown
        bool closes;
    } cases[] = {
        {"ErrorConnect", {0, 392}, noAnswer + "0 of/из 392 Recieved/Получено", true},
        {"ErrorConnect=", {391, 392}, noAnswer + "391 of/из 392 Recieved/Получено", true},
        {"VerificationError",
         {392, 392},
         "Verification error.\n\nОшибка верификации.\n\n\n",
         false},
        {"Other", {0, 0}, "", false},
        {"", {0, 0}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        link.SetComPort(Port());
        messages.Shown.clear();
        link.ReportLinkStatus(c.status, c.counts);
        EXPECT_EQ(messages.Shown, c.shown.isEmpty() ? QStringList{} : QStringList{c.shown});
        EXPECT_EQ(link.ComPort->IsOpen(), !c.closes);
        EXPECT_EQ(link.Opened, 1);  // the flag survives the disconnect
    }
}

// Whether the line is marked exclusive: no further open of it gets through.
int ExclusiveMark(const PtyPair& peer) {
    int exclusive = -1;
    ioctl(peer.SlaveFd(), TIOCGEXCL, &exclusive);
    return exclusive;
}

TEST_F(LinkFixture, AnOpenPortIsExclusiveUntilClosed) {
    link.SetComPort(Port());
    EXPECT_EQ(ExclusiveMark(peer), 1);
    SerialPort second;
    EXPECT_THROW(second.Open(peer.Path()), EComPort);
    link.ComPort->Close();
    EXPECT_EQ(ExclusiveMark(peer), 0);
    EXPECT_NO_THROW(second.Open(peer.Path()));
    EXPECT_EQ(ExclusiveMark(peer), 1);
    second.Close();
    EXPECT_EQ(ExclusiveMark(peer), 0);
}

// The English line of a failure's text: which port, and what befell it.
std::string FailureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const EComPort& e) {
        const std::string text = e.what();
        return text.substr(0, text.find('\n'));
    }
    return "no failure";
}

TEST_F(LinkFixture, FailuresNameThePortAndWhatBefellIt) {
    const std::string port = peer.Path();
    TRXTX other(nullptr);
    other.SetComPort(Port());
    other.SetTimeoutMs(300);
    uint8_t byte;
    const struct {
        const char* name;
        std::function<void()> operation;
        std::string english;
    } cases[] = {
        {"Missing", [&] { link.SetComPort("/dev/vorka-no-such-port"); },
         "COM port /dev/vorka-no-such-port was not found: check the cable or the adapter, then "
         "choose the port again."},
        {"HeldByAnother", [&] { link.SetComPort(Port()); },
         "COM port " + port +
             " is used by another application: close it, then choose the port again."},
        {"NotOpen", [&] { link.Read(&byte, 1); },
         "COM port " + port + " is not open: choose the port again or press Reconnect."},
        {"HungUpRead", [&] { peer.HangUp(), other.Read(&byte, 1); },
         "COM port " + port +
             " was lost: the cable, the adapter or its Bluetooth link is "
             "disconnected. Connect it, then choose the port again or press Reconnect."},
        {"HungUpPurge", [&] { other.ClearInOut(); },
         "COM port " + port +
             " was lost: the cable, the adapter or its Bluetooth link is "
             "disconnected. Connect it, then choose the port again or press Reconnect."},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureOf(c.operation), c.english) << c.name;
}

// A caught port error reaches its failure only through FailureReport::Of: it is no report and
// offers no claim or reset of its own.
template <class E>
concept OffersClaim = requires(E& e) {
    e.Claim();
};
template <class E>
concept OffersReset = requires(E& e) {
    e.Reset();
};
static_assert(!OffersClaim<EComPort> && !OffersReset<EComPort> &&
              !std::is_convertible_v<EComPort*, FailureReport*>);

// One user action shows at most one box for a failure of the port, whichever reporter meets
// it; the next action that meets it tells again, once. The close tells no failure told before.
TEST_F(LinkFixture, AFailureIsShownOncePerUserAction) {
    uint8_t byte;
    const auto readAndReport = [&] {
        try {
            link.Read(&byte, 1);
        } catch (const EComPort& e) {
            link.ReportPortError(e);
            ShowExceptionBox(e);
        }
    };
    const QString noAnswer = QString::fromUtf8(kNoAnswerText) + "0 of/из 392 Recieved/Получено";
    const QString notOpen = QString::fromUtf8(kComPortErrorText) + "\n\nCOM port " +
                            QString::fromStdString(peer.Path()) + " is not open: choose the port";

    BeginUserAction();
    link.SetComPort(Port());
    link.ReportLinkStatus("ErrorConnect", {0, 392});
    readAndReport();
    link.ReportLinkStatus("ErrorConnect", {0, 392});
    ASSERT_EQ(messages.Shown, QStringList{noAnswer});

    BeginUserAction();
    readAndReport();
    readAndReport();
    link.ReportLinkStatus("ErrorConnect", {0, 392});
    ASSERT_EQ(messages.Shown.size(), 2);
    EXPECT_TRUE(messages.Shown[1].startsWith(notOpen)) << messages.Shown[1].toStdString();

    BeginUserAction();
    link.ReportLinkStatus("ErrorConnect", {0, 392});
    EXPECT_EQ(messages.Shown.size(), 3);
    EXPECT_EQ(messages.Shown.back(), noAnswer);
    EXPECT_TRUE(messages.Exceptions.isEmpty());

    // Closing: silent on what was told, but a failure not told since the port opened shows.
    SetWindowClosing(true);
    BeginUserAction();
    readAndReport();
    EXPECT_EQ(messages.Shown.size(), 3);
    link.SetComPort(Port());
    link.ComPort->Close();
    readAndReport();
    readAndReport();
    SetWindowClosing(false);
    EXPECT_EQ(messages.Shown.size(), 4);
    EXPECT_TRUE(messages.Shown.back().startsWith(notOpen));
}

}  // namespace
