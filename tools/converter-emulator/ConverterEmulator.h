#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "EngineModel.h"
#include "Pty.h"
#include "WakePipe.h"

namespace emu {

constexpr std::size_t kTableSize = 392;  // entries of a table block, one byte each on the wire
constexpr std::size_t kParamsBegin = 256;
constexpr std::size_t kIatCellsBegin = 264;
constexpr std::size_t kEctCellsBegin = 328;
constexpr std::size_t kFrameSize = 10;
constexpr std::size_t kSensorSize = 5;
constexpr std::uint8_t kFirmwareAck = 0x11;
constexpr std::uint8_t kFirmwareNak = 0x13;
constexpr std::uint8_t kEepromBusy = 0x01;  // progress byte while the EEPROM is written
constexpr std::uint8_t kStrayByte = 0xA5;   // noise sent ahead of a stream on request
constexpr int kEveryFrame = -1;             // DamageFrames(): damage until told otherwise

// One byte on a 9600 baud line (start bit, 8 data bits, stop bit): a frame every 10.4 ms.
constexpr std::chrono::nanoseconds kLineByteTime{1'041'667};

using TableBytes = std::array<std::uint8_t, kTableSize>;  // low byte of each entry
using TableBlock = std::array<int, kTableSize>;  // codes and parameters unsigned, cells signed
using Frame = std::array<std::uint8_t, kFrameSize>;
using SensorBytes = std::array<std::uint8_t, kSensorSize>;  // angle, type, direction, cal hi, lo

// Frame check: CRC-8, polynomial 0x07, initial value 0xF3, not reflected.
std::uint8_t Crc8(const std::uint8_t* data, std::size_t size);

TableBlock ToBlock(const TableBytes& bytes);
TableBytes ToBytes(const TableBlock& block);
TableBytes OneToOneTable();  // output = airflow code, default parameters, zero cells

struct Identity {
    std::uint16_t deviceCode = 2;  // the contactless-sensor model
    std::uint8_t firmware = 38;    // version x 10
    std::uint8_t hardware = 2;
    std::uint16_t oscillatorKhz = 16000;
};
// The 8-byte answer to "sv": code, 0x01, firmware, 0x01, hardware, oscillator (big-endian).
std::vector<std::uint8_t> IdentityReply(const Identity& identity);

// A 'c' or 'g' command as received: the letter and its two data bytes.
struct LiveCommand {
    char command;
    std::uint8_t first;
    std::uint8_t second;
    bool operator==(const LiveCommand&) const = default;
};

struct FirmwareRecord {
    std::vector<std::uint8_t> bytes;  // length field and content, as sent
    bool accepted;                    // answered with kFirmwareAck
};

// An emulated converter on a pseudo-terminal. A worker thread answers the commands written to
// SlavePath() and streams telemetry frames from a small engine model. Every public member is
// thread-safe.
//
// 's' stops the stream at once; if 'l', 'v', 'r', 'w', 'y' or 'e' follows within 50 ms it is a
// two-letter command, otherwise the 's' stood alone and the byte starts the next command.
// "fiud" enters the loader, which takes records until a byte that can only start a command.
// A payload or record that stalls for a second is dropped. Any byte received ends a running
// EEPROM progress or endless identity reply.
class ConverterEmulator {
public:
    explicit ConverterEmulator(std::uint32_t seed = 1);  // throws std::system_error
    ~ConverterEmulator();
    ConverterEmulator(const ConverterEmulator&) = delete;
    ConverterEmulator& operator=(const ConverterEmulator&) = delete;

    const std::string& SlavePath() const { return pty_.SlavePath(); }

    // Settings.
    void SetEepromTable(const TableBytes& table);  // the RAM table too, as after power-up
    void SetEepromTable(const TableBlock& table);
    void SetIdentity(const Identity& identity);
    void SetIdentityReply(std::vector<std::uint8_t> reply);  // any reply, e.g. the one-byte form
    void SetSensorSettings(const SensorBytes& settings);
    void SetByteTime(std::chrono::nanoseconds byteTime);  // line pace; zero: as fast as possible
    void SetLambdaSensor(LambdaSensor sensor);
    void SetInLoader(bool inLoader);  // as if "fiud" had been received
    void RecordFrames(bool record);   // keep every frame sent from now on (TakeSentFrames())

    // Faults.
    void SetSilent(bool silent);           // read everything, answer nothing
    void CutNextReply(std::size_t bytes);  // send only the first bytes of the next reply
    void WrongEchoAt(std::size_t index);   // next "sw": bad echo of entry index, then quit
    void DamageFrames(int count);          // wrong CRC on the next count frames or kEveryFrame
    void StartStreamInsideFrame(std::size_t skip);       // next stream drops the first frame's head
    void StartStreamAfterStrayBytes(std::size_t count);  // next stream: count stray bytes first
    void StopStreamAfter(std::uint64_t frames);  // the stream ends by itself after frames more
    void NakFirmwareRecords(int count, std::uint8_t reply = kFirmwareNak);
    void SetEndlessEepromPhase(bool endless);  // "sw" progress never sends its final 0x00
    void SetEndlessIdentity(bool endless);     // "sv" reply never pauses
    void HangUp();  // closes the pseudo-terminal: the peer's port reads as hung up

    // Inspection.
    std::vector<std::uint8_t> Received() const;
    void ClearReceived();
    TableBytes EepromBytes() const;
    TableBytes RamBytes() const;
    TableBlock EepromTable() const { return ToBlock(EepromBytes()); }
    TableBlock RamTable() const { return ToBlock(RamBytes()); }
    std::vector<LiveCommand> LiveCommands() const;
    int LiveCorrection() const;  // signed value of the last 'c'; 0 after a reset
    std::vector<FirmwareRecord> FirmwareRecords() const;
    bool InLoader() const;
    SensorBytes SensorSettings() const;
    std::uint64_t FramesSent() const;
    // The frames recorded so far, as sent, damage included; the record goes on empty.
    std::vector<Frame> TakeSentFrames();
    bool Streaming() const;
    bool OutputDrained() const;  // nothing it has to send still waits for the line
    int Resets() const;

    // Waits until condition() holds, re-checking whenever the emulator's state changes.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;
    // Waits until the received bytes contain `bytes` in a row.
    bool WaitForReceived(std::span<const std::uint8_t> bytes,
                         std::chrono::milliseconds timeout) const;
    bool WaitForReceived(std::string_view text, std::chrono::milliseconds timeout) const;
    // Everything received, once `tail` has arrived (or 10 s passed) and the line then stayed
    // quiet for `quiet`.
    std::vector<std::uint8_t> ReceivedAfter(const std::vector<std::uint8_t>& tail,
                                            std::chrono::milliseconds quiet) const;

private:
    using Clock = std::chrono::steady_clock;
    enum class Expect { Command, SecondLetter, Payload, Loader };
    enum class Payload {
        RamTable,
        EepromTable,
        LiveCorrection,
        CorrectionWindow,
        Sensor,
        LoaderWord,
    };
    enum class Producer { None, Stream, EepromProgress, EndlessIdentity };

    struct Faults {
        bool silent = false;
        std::optional<std::size_t> cutNextReply;
        std::optional<std::size_t> wrongEchoAt;
        int damagedFrames = 0;
        std::size_t skipOfFirstFrame = 0;
        std::size_t strayBytes = 0;
        std::optional<std::uint64_t> framesUntilStop;
        int nakRecords = 0;
        std::uint8_t nakByte = kFirmwareNak;
        bool endlessEeprom = false;
        bool endlessIdentity = false;
    };

    void Run();
    int PollTimeoutMs() const;
    void ReadInput();
    void Flush();
    void ExpireDeadline();
    void Produce();
    void Changed();
    void Notify();

    void Feed(std::uint8_t byte);
    void OnCommandByte(std::uint8_t byte);
    void OnSecondLetter(std::uint8_t byte);
    void OnPayloadByte(std::uint8_t byte);
    void OnLoaderByte(std::uint8_t byte);
    void BeginPayload(Payload kind, std::size_t size);
    void FinishPayload();
    void FinishRecord();
    void EchoTableByte(std::uint8_t byte);
    void StoreLiveCommand(char command);

    void StartStream();
    void StopStream();
    void StartProducer(Producer producer);
    void SendFrame();
    Frame NextFrame();
    void SendProgressByte();
    void SendIdentityByte();
    void Reset();

    void BeginReply();
    std::size_t Send(std::span<const std::uint8_t> bytes);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t version_ = 0;
    bool stopping_ = false;
    bool hangUpRequested_ = false;

    Pty pty_;
    WakePipe wake_;
    EngineModel engine_;

    TableBytes eeprom_;
    TableBytes ram_;
    std::vector<std::uint8_t> identityReply_;
    SensorBytes sensor_{90, 135, 1, 0x00, 0x33};
    std::chrono::nanoseconds byteTime_ = kLineByteTime;
    int correction_ = 0;
    std::uint8_t windowBegin_ = 0;
    std::uint8_t windowEnd_ = 255;
    Faults faults_;

    std::vector<std::uint8_t> received_;
    std::vector<LiveCommand> liveCommands_;
    std::vector<FirmwareRecord> firmware_;
    std::uint64_t framesSent_ = 0;
    bool recordFrames_ = false;
    std::deque<Frame> sentFrames_;  // grows by blocks: a long stream never copies it
    int resets_ = 0;

    Clock::time_point now_;
    Expect expect_ = Expect::Command;
    Payload payloadKind_ = Payload::RamTable;
    std::size_t payloadSize_ = 0;
    std::vector<std::uint8_t> payload_;
    std::optional<Clock::time_point> deadline_;
    std::optional<std::size_t> replyBudget_;
    std::optional<std::size_t> echoFaultAt_;

    Producer producer_ = Producer::None;
    Clock::time_point nextOutput_;
    std::size_t produced_ = 0;  // bytes of the current progress or endless reply
    std::size_t skipOfNextFrame_ = 0;
    std::vector<std::uint8_t> tx_;  // bytes waiting for room in the pseudo-terminal

    std::thread worker_;  // last: starts once everything above exists
};

}  // namespace emu
