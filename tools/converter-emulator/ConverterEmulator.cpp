/*
 * Emulates a converter on a pseudo-terminal with one worker thread that does all the reading,
 * parsing and writing. Each round of the loop polls, feeds the bytes read through a small state
 * machine, drops an overdue wait, lets the running producer make one unit of output, and writes
 * what is queued in tx_. One mutex guards the shared state and is released only while polling, so
 * the public methods take it, change or copy state, and the setters then wake the worker. A
 * version counter, raised on changes, lets waiting callers re-check their condition without
 * missing one.
 */
#include "ConverterEmulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace emu {
namespace {

// How long an 's' waits for the second letter of "sl", "sv", "sr", "sw", "sy" or "se".
constexpr std::chrono::milliseconds kSecondLetterWait{50};
// Silence that abandons a half-received payload or firmware record.
constexpr std::chrono::milliseconds kPayloadGap{1000};
// In the loader a record length whose high byte is a lower-case letter cannot be a record (no
// record is that long): the bytes are a command and the loader has ended.
constexpr std::uint8_t kFirstCommandLetter = 0x60;
constexpr std::size_t kRecordHeader = 2;
constexpr std::array<std::uint8_t, 8> kDefaultParams{4, 5, 128, 64, 128, 128, 128, 255};
constexpr int kPeriodNumerator = 1500000;  // engine period = this / rpm

// Reads the byte as two's complement: 0x02 is 2 and 0xFE is -2.
int SignedByte(std::uint8_t byte) {
    return static_cast<std::int8_t>(byte);
}

// Whole size of a record, header included, from its big-endian length field. The bytes 0x01 0x04
// give 2 + 256 + 4 = 262. Both header bytes must have arrived before this is called.
std::size_t RecordLength(const std::vector<std::uint8_t>& record) {
    return kRecordHeader + record[0] * 256u + record[1];
}

}  // namespace

std::uint8_t Crc8(const std::uint8_t* data, std::size_t size) {
    // With no data this start value is also the result.
    std::uint8_t crc = 0xF3;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0x07)
                               : static_cast<std::uint8_t>(crc << 1);
        }
    }
    return crc;
}

// Entries 0 to 263 stay unsigned and the temperature cells from 264 on become signed: a byte of
// 200 is 200 at index 10 but -56 at index 300.
TableBlock ToBlock(const TableBytes& bytes) {
    TableBlock block{};
    for (std::size_t i = 0; i < kTableSize; ++i) {
        block[i] = i < kIatCellsBegin ? bytes[i] : SignedByte(bytes[i]);
    }
    return block;
}

TableBytes ToBytes(const TableBlock& block) {
    TableBytes bytes{};
    // Keeps the low byte only, so -2 becomes 254 and ToBlock() turns it back into -2 in a cell. A
    // value outside the byte range is not restored: 300 becomes 44.
    std::transform(block.begin(), block.end(), bytes.begin(),
                   [](int entry) { return static_cast<std::uint8_t>(entry & 0xFF); });
    return bytes;
}

TableBytes OneToOneTable() {
    TableBytes table{};
    for (std::size_t i = 0; i < kParamsBegin; ++i) table[i] = static_cast<std::uint8_t>(i);
    // The eight parameters fill 256 to 263 exactly, up to the first temperature cell. The cells
    // keep the zeros of the initialisation.
    std::copy(kDefaultParams.begin(), kDefaultParams.end(), table.begin() + kParamsBegin);
    return table;
}

std::vector<std::uint8_t> IdentityReply(const Identity& identity) {
    // Two-byte fields go high byte first: 16000 kHz is sent as 0x3E 0x80.
    return {static_cast<std::uint8_t>(identity.deviceCode >> 8),
            static_cast<std::uint8_t>(identity.deviceCode & 0xFF),
            0x01,
            identity.firmware,
            0x01,
            identity.hardware,
            static_cast<std::uint8_t>(identity.oscillatorKhz >> 8),
            static_cast<std::uint8_t>(identity.oscillatorKhz & 0xFF)};
}

// ---- life cycle and the worker loop ----

ConverterEmulator::ConverterEmulator(std::uint32_t seed)
    : engine_(seed),
      eeprom_(OneToOneTable()),
      ram_(eeprom_),
      identityReply_(IdentityReply(Identity{})),
      worker_(&ConverterEmulator::Run, this) {}

// The flag is set under the lock and the worker woken afterwards, because it may be in a poll
// without a time limit. Joining here keeps the members alive until the thread has ended; after
// HangUp() the thread has already returned and the join is immediate.
ConverterEmulator::~ConverterEmulator() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.Wake();
    worker_.join();
}

void ConverterEmulator::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::array<pollfd, 2> fds{{{wake_.ReadEnd(), POLLIN, 0}, {pty_.Master(), POLLIN, 0}}};
        // Room for writing is asked about only when bytes are waiting; otherwise a writable
        // terminal would end each poll at once and the loop would spin.
        if (!tx_.empty()) fds[1].events |= POLLOUT;
        // Computed while the lock is still held. A setter that changes the state after the unlock
        // wakes the poll through the pipe, so an outdated timeout does no harm.
        const int timeout = PollTimeoutMs();
        lock.unlock();
        poll(fds.data(), fds.size(), timeout);
        lock.lock();
        wake_.Drain();
        // The worker closes the terminal itself, so the descriptor never goes away under a running
        // poll. Changed() then releases the caller waiting in HangUp().
        if (hangUpRequested_) {
            pty_.Close();
            Changed();
            return;
        }
        // One time stamp serves the whole round, so deadlines set while parsing and the checks
        // after it agree.
        now_ = Clock::now();
        // Input comes before the deadline check: a byte read in the same round in which a wait
        // runs out still continues the command or payload.
        if (fds[1].revents & POLLIN) ReadInput();
        ExpireDeadline();
        Produce();
        Flush();
    }
}

// Sleeps until the parser deadline or the next planned output, whichever is earlier. Output is
// left out while tx_ holds bytes, since POLLOUT then ends the poll, and while silent. With nothing
// planned, -1 waits without limit.
int ConverterEmulator::PollTimeoutMs() const {
    std::optional<Clock::time_point> next = deadline_;
    if (producer_ != Producer::None && !faults_.silent && tx_.empty()) {
        next = next ? std::min(*next, nextOutput_) : nextOutput_;
    }
    if (!next) return -1;
    // Rounded up, so 0.4 ms becomes 1 ms; rounding down would give 0 and make the loop spin until
    // the time came. A time already past gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

void ConverterEmulator::ReadInput() {
    std::array<std::uint8_t, 4096> buffer{};
    ssize_t count = 0;
    while ((count = read(pty_.Master(), buffer.data(), buffer.size())) > 0) {
        received_.insert(received_.end(), buffer.begin(), buffer.begin() + count);
        // A silent converter still logs its input but does not parse it, so the parser stays in
        // the state it had.
        if (faults_.silent) continue;
        for (ssize_t i = 0; i < count; ++i) Feed(buffer[i]);
    }
    Changed();
}

void ConverterEmulator::Flush() {
    if (tx_.empty()) return;
    while (!tx_.empty()) {
        const ssize_t written = write(pty_.Master(), tx_.data(), tx_.size());
        if (written < 0 && errno == EINTR) continue;
        // The terminal is full: the rest stays queued and the next round polls for POLLOUT.
        if (written < 0 && errno == EAGAIN) return;
        if (written <= 0) {
            tx_.clear();  // the line is gone; nothing can be sent any more
            break;
        }
        tx_.erase(tx_.begin(), tx_.begin() + written);
    }
    Changed();  // drained
}

// Ends whichever wait is running: after a lone 's' the next byte starts a new command, and a
// half-received payload or record is thrown away.
void ConverterEmulator::ExpireDeadline() {
    if (!deadline_ || now_ < *deadline_) return;
    deadline_.reset();
    payload_.clear();
    // The loader waits for the next record; anything else takes the next byte as a command.
    if (expect_ != Expect::Loader) expect_ = Expect::Command;
}

void ConverterEmulator::Produce() {
    // Nothing new is made until the previous unit has been written out completely, so a peer that
    // stops reading cannot make tx_ grow with frames.
    if (producer_ == Producer::None || faults_.silent || !tx_.empty() || now_ < nextOutput_) {
        return;
    }
    std::size_t bytes = 1;
    switch (producer_) {
        case Producer::Stream:
            SendFrame();
            // A frame moves the planned time by ten byte times. At the default pace a frame
            // planned for 100 ms but made at 105 ms is followed by one at 110.4 ms; made at 200
            // ms, the next is due at 200 ms.
            bytes = kFrameSize;
            break;
        case Producer::EepromProgress:
            SendProgressByte();
            break;
        case Producer::EndlessIdentity:
            SendIdentityByte();
            break;
        case Producer::None:
            break;
    }
    // Pace from the planned time, but do not make up for a stall with a burst.
    nextOutput_ =
        std::max<Clock::time_point>(nextOutput_ + std::chrono::duration_cast<Clock::duration>(
                                                      byteTime_ * static_cast<std::int64_t>(bytes)),
                                    now_);
    Changed();
}

// Call with the mutex held. WaitUntil() compares the counter, so a change that comes before its
// wait begins still counts.
void ConverterEmulator::Changed() {
    ++version_;
    changed_.notify_all();
}

// For changes made outside the worker: besides the waiting callers, the worker must leave its poll
// and work out a new timeout.
void ConverterEmulator::Notify() {
    Changed();
    wake_.Wake();
}

// ---- command parsing ----

void ConverterEmulator::Feed(std::uint8_t byte) {
    // A running progress or endless reply ends once the program speaks again.
    if (producer_ != Producer::Stream) producer_ = Producer::None;
    // A stream is not ended by input as such, so 't', 'c' and 'g' work while frames flow and show
    // in later frames.
    switch (expect_) {
        case Expect::Command:
            OnCommandByte(byte);
            break;
        case Expect::SecondLetter:
            OnSecondLetter(byte);
            break;
        case Expect::Payload:
            OnPayloadByte(byte);
            break;
        case Expect::Loader:
            OnLoaderByte(byte);
            break;
    }
}

// 's' stops the stream at once and then waits briefly for a second letter. No command starts
// with a letter that can follow 's', so any other byte means the 's' stood alone.
void ConverterEmulator::OnCommandByte(std::uint8_t byte) {
    switch (byte) {
        case 's':
            StopStream();
            expect_ = Expect::SecondLetter;
            deadline_ = now_ + kSecondLetterWait;
            break;
        case 't':
            BeginPayload(Payload::RamTable, kTableSize);
            break;
        case 'c':
            BeginPayload(Payload::LiveCorrection, 2);
            break;
        case 'g':
            BeginPayload(Payload::CorrectionWindow, 2);
            break;
        case 'k':
            Reset();
            break;
        case 'f':
            BeginPayload(Payload::LoaderWord, 3);  // "iud"
            break;
        default:
            break;  // not a command: ignored
    }
}

void ConverterEmulator::OnSecondLetter(std::uint8_t byte) {
    // Back to the command state first, because the cases below may choose another one. In "sk" the
    // 'k' is handed on as a command and resets; in "ss" the second 's' starts the 50 ms wait
    // again.
    expect_ = Expect::Command;
    deadline_.reset();
    switch (byte) {
        case 'l':
            StartStream();
            break;
        case 'v':
            BeginReply();
            Send(identityReply_);
            // The first reply is queued whole above; the producer then goes on from its first
            // byte.
            if (faults_.endlessIdentity) StartProducer(Producer::EndlessIdentity);
            break;
        case 'r':
            BeginReply();
            Send(eeprom_);
            break;
        case 'w':
            BeginReply();
            // The fault moves into this write, so it spoils one "sw" only and stays armed until
            // one comes.
            echoFaultAt_ = std::exchange(faults_.wrongEchoAt, std::nullopt);
            BeginPayload(Payload::EepromTable, kTableSize);
            break;
        case 'y':
            BeginReply();
            Send(sensor_);
            break;
        case 'e':
            BeginPayload(Payload::Sensor, kSensorSize);
            break;
        default:
            OnCommandByte(byte);
            break;
    }
}

void ConverterEmulator::BeginPayload(Payload kind, std::size_t size) {
    expect_ = Expect::Payload;
    payloadKind_ = kind;
    payloadSize_ = size;
    payload_.clear();
    deadline_ = now_ + kPayloadGap;
}

void ConverterEmulator::OnPayloadByte(std::uint8_t byte) {
    payload_.push_back(byte);
    // Each byte renews the limit, so it measures the silence between bytes and not the length of
    // the whole payload.
    deadline_ = now_ + kPayloadGap;
    // The echo comes before the size check because it may abandon the write, which changes expect_
    // and must keep FinishPayload() from running.
    if (payloadKind_ == Payload::EepromTable) EchoTableByte(byte);
    if (expect_ == Expect::Payload && payload_.size() == payloadSize_) FinishPayload();
}

// A bad or cut-off echo makes the program give up the write, and so does the converter.
void ConverterEmulator::EchoTableByte(std::uint8_t byte) {
    // The byte is already in payload_, so its index is size - 1 and cannot wrap below zero. An
    // unset echoFaultAt_ never compares equal.
    const bool wrong = echoFaultAt_ == payload_.size() - 1;
    const std::uint8_t echo = wrong ? static_cast<std::uint8_t>(~byte) : byte;
    // Send() returns 0 once a cut reply has used up its budget. With a cut of 10, ten entries are
    // echoed and the eleventh ends the write, leaving the EEPROM table as it was.
    if (Send({&echo, 1}) == 0 || wrong) {
        expect_ = Expect::Command;
        deadline_.reset();
        payload_.clear();
    }
}

void ConverterEmulator::FinishPayload() {
    // Set before the switch so that the loader word can replace it with the loader state.
    expect_ = Expect::Command;
    deadline_.reset();
    switch (payloadKind_) {
        case Payload::RamTable:
            std::copy(payload_.begin(), payload_.end(), ram_.begin());
            break;
        case Payload::EepromTable:
            std::copy(payload_.begin(), payload_.end(), eeprom_.begin());
            ram_ = eeprom_;
            StartProducer(Producer::EepromProgress);
            break;
        case Payload::LiveCorrection:
            StoreLiveCommand('c');
            // The second byte is the sign: 5, 0 means +5 and 5, 1 means -5.
            correction_ = payload_[1] != 0 ? -payload_[0] : payload_[0];
            break;
        case Payload::CorrectionWindow:
            StoreLiveCommand('g');
            windowBegin_ = payload_[0];
            windowEnd_ = payload_[1];
            break;
        case Payload::Sensor:
            std::copy(payload_.begin(), payload_.end(), sensor_.begin());
            break;
        case Payload::LoaderWord:
            // Any other three bytes after 'f' are dropped without an answer.
            if (payload_ == std::vector<std::uint8_t>{'i', 'u', 'd'}) {
                StopStream();
                expect_ = Expect::Loader;
            }
            break;
    }
    payload_.clear();
}

// Keeps the raw bytes; the payload must hold two.
void ConverterEmulator::StoreLiveCommand(char command) {
    liveCommands_.push_back({command, payload_[0], payload_[1]});
}

void ConverterEmulator::OnLoaderByte(std::uint8_t byte) {
    // Only the first byte of a record is tested, since later ones may have any value. An 's'
    // (0x73) here leaves the loader and is handled as a command at once.
    if (payload_.empty() && byte >= kFirstCommandLetter) {
        expect_ = Expect::Command;
        OnCommandByte(byte);
        return;
    }
    payload_.push_back(byte);
    deadline_ = now_ + kPayloadGap;
    // The size test comes first because RecordLength() reads both header bytes. A length of zero
    // completes the record with the header alone.
    if (payload_.size() >= kRecordHeader && payload_.size() == RecordLength(payload_)) {
        FinishRecord();
    }
}

void ConverterEmulator::FinishRecord() {
    std::uint8_t reply = kFirmwareAck;
    if (faults_.nakRecords > 0) {
        --faults_.nakRecords;
        reply = faults_.nakByte;
    }
    // Refused records are kept too. The flag follows the byte sent, so a refusal set up to answer
    // with kFirmwareAck counts as accepted.
    firmware_.push_back({std::move(payload_), reply == kFirmwareAck});
    payload_.clear();
    deadline_.reset();
    BeginReply();
    Send({&reply, 1});
}

// Brings back the EEPROM table and a window over all airflow codes without correction. Sensor
// settings, the frame count and the logs are kept.
void ConverterEmulator::Reset() {
    StopStream();
    ram_ = eeprom_;
    correction_ = 0;
    windowBegin_ = 0;
    windowEnd_ = 255;
    ++resets_;
}

// ---- output ----

void ConverterEmulator::BeginReply() {
    // Taking the cut here uses it up, and a reply without one clears the old budget. One budget
    // covers a whole "sw": with 400, all 392 echoes and eight progress bytes get through.
    replyBudget_ = std::exchange(faults_.cutNextReply, std::nullopt);
}

// Queues a reply's bytes, as far as a cut-short reply still allows; returns how many.
std::size_t ConverterEmulator::Send(std::span<const std::uint8_t> bytes) {
    std::size_t count = bytes.size();
    if (replyBudget_) {
        count = std::min(count, *replyBudget_);
        *replyBudget_ -= count;
    }
    tx_.insert(tx_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

void ConverterEmulator::StartProducer(Producer producer) {
    producer_ = producer;
    produced_ = 0;
    // Due at once: the first unit can go out in the same round as the command that started it, if
    // tx_ is empty.
    nextOutput_ = now_;
}

void ConverterEmulator::StartStream() {
    // Stray bytes go straight into the queue, and as Produce() waits for an empty queue, they
    // leave before the first frame.
    tx_.insert(tx_.end(), std::exchange(faults_.strayBytes, 0), kStrayByte);
    skipOfNextFrame_ = std::exchange(faults_.skipOfFirstFrame, 0);
    StartProducer(Producer::Stream);
}

// Drops the unsent rest of a frame so that nothing follows the stop on the line.
void ConverterEmulator::StopStream() {
    // Without a stream the queue may hold another reply, which must not be cleared.
    if (producer_ != Producer::Stream) return;
    producer_ = Producer::None;
    tx_.clear();
}

void ConverterEmulator::SendFrame() {
    std::optional<std::uint64_t>& left = faults_.framesUntilStop;
    // Covers a limit of 0, which ends the stream before any frame. Otherwise the count drops after
    // each frame, so a limit of 2 ends it right after the second.
    if (left && *left == 0) {
        left.reset();
        producer_ = Producer::None;
        return;
    }
    Frame frame = NextFrame();
    ++framesSent_;
    if (faults_.damagedFrames != 0) {
        // Inverting the check byte guarantees a mismatch. A negative count such as kEveryFrame is
        // never lowered and so lasts until it is set again.
        frame[9] ^= 0xFF;
        if (faults_.damagedFrames > 0) --faults_.damagedFrames;
    }
    // Recorded before the skip below, so a frame sent without its head is still kept whole.
    if (recordFrames_) sentFrames_.push_back(frame);
    // A skip of 3 sends bytes 3 to 9 of the first frame; 10 or more sends none of it, though the
    // frame still counts as sent.
    const std::size_t skip = std::min(std::exchange(skipOfNextFrame_, 0), kFrameSize);
    tx_.insert(tx_.end(), frame.begin() + static_cast<std::ptrdiff_t>(skip), frame.end());
    if (left && --*left == 0) {
        left.reset();
        producer_ = Producer::None;
    }
}

// Byte 0 is what the converter sends the engine: the RAM table at the airflow code plus the
// temperature cells plus the live correction inside its window. Byte 8 cycles through the
// four sub-channels: intake and coolant codes, then their corrections.
Frame ConverterEmulator::NextFrame() {
    // The engine advances one step per frame, so its course depends on the number of frames and
    // not on the time passed.
    const EngineSample sample = engine_.Step();
    const int table = ram_[static_cast<std::size_t>(sample.airflow)];
    // Each cell covers four temperature codes: code 100 uses cell 25, which is entry 289 for the
    // intake and 353 for the coolant.
    const std::uint8_t iatCell =
        ram_[kIatCellsBegin + static_cast<std::size_t>(sample.intakeTemp / 4)];
    const std::uint8_t ectCell =
        ram_[kEctCellsBegin + static_cast<std::size_t>(sample.coolantTemp / 4)];
    // Both ends belong to the window; a begin above the end leaves no code inside it.
    const bool inWindow = sample.airflow >= windowBegin_ && sample.airflow <= windowEnd_;
    // A table value of 250 with cells of 3 and -1 and a correction of 10 adds up to 262 and is
    // sent as 255.
    const int output = std::clamp(
        table + SignedByte(iatCell) + SignedByte(ectCell) + (inWindow ? correction_ : 0), 0, 255);
    // At 3000 rpm the period is 500, sent as 0x01 0xF4. The lower bound of 1 prevents a division
    // by zero when the engine stands still.
    const int period = kPeriodNumerator / std::max(sample.rpm, 1);
    // SendFrame() raises the count after this call, so the first frame carries sub-channel 0. The
    // cycle runs on across streams.
    const auto subChannel = static_cast<std::uint8_t>(framesSent_ % 4);
    const std::array<std::uint8_t, 4> subValues{static_cast<std::uint8_t>(sample.intakeTemp),
                                                static_cast<std::uint8_t>(sample.coolantTemp),
                                                iatCell, ectCell};
    Frame frame{static_cast<std::uint8_t>(output),
                subChannel,
                static_cast<std::uint8_t>(table),
                static_cast<std::uint8_t>(sample.airflow),
                static_cast<std::uint8_t>(sample.throttle),
                static_cast<std::uint8_t>(period >> 8),
                static_cast<std::uint8_t>(period & 0xFF),
                engine_.SenseLambda(sample, output),
                subValues[subChannel],
                0};
    // Computed last, over the nine bytes before it, as each of them must be final.
    frame[9] = Crc8(frame.data(), kFrameSize - 1);
    return frame;
}

// One progress byte per entry written; the last of them is 0x00.
void ConverterEmulator::SendProgressByte() {
    ++produced_;
    // A normal write gives 391 busy bytes and then the 0x00. In the endless phase no byte is the
    // last, so only input or a cut reply ends it.
    const bool last = produced_ >= kTableSize && !faults_.endlessEeprom;
    const std::uint8_t progress = last ? 0x00 : kEepromBusy;
    if (Send({&progress, 1}) == 0 || last) producer_ = Producer::None;
}

// Repeats the identity reply without a pause.
void ConverterEmulator::SendIdentityByte() {
    // An empty reply would make the remainder below divide by zero.
    if (identityReply_.empty()) {
        producer_ = Producer::None;
        return;
    }
    const std::uint8_t byte = identityReply_[produced_++ % identityReply_.size()];
    if (Send({&byte, 1}) == 0) producer_ = Producer::None;
}

// ---- settings ----

void ConverterEmulator::SetEepromTable(const TableBytes& table) {
    std::lock_guard lock(mutex_);
    eeprom_ = table;
    ram_ = table;
    Notify();
}

void ConverterEmulator::SetEepromTable(const TableBlock& table) {
    // Takes no lock here: the other overload does, and the mutex cannot be locked twice by one
    // thread.
    SetEepromTable(ToBytes(table));
}

void ConverterEmulator::SetIdentity(const Identity& identity) {
    SetIdentityReply(IdentityReply(identity));
}

void ConverterEmulator::SetIdentityReply(std::vector<std::uint8_t> reply) {
    std::lock_guard lock(mutex_);
    identityReply_ = std::move(reply);
    Notify();
}

void ConverterEmulator::SetSensorSettings(const SensorBytes& settings) {
    std::lock_guard lock(mutex_);
    sensor_ = settings;
    Notify();
}

void ConverterEmulator::SetByteTime(std::chrono::nanoseconds byteTime) {
    std::lock_guard lock(mutex_);
    byteTime_ = byteTime;
    // The next output was planned at the old pace; after a very slow one the new pace would
    // otherwise start late.
    nextOutput_ = Clock::now();
    Notify();
}

void ConverterEmulator::SetLambdaSensor(LambdaSensor sensor) {
    std::lock_guard lock(mutex_);
    engine_.SetLambdaSensor(sensor);
    Notify();
}

void ConverterEmulator::SetInLoader(bool inLoader) {
    std::lock_guard lock(mutex_);
    expect_ = inLoader ? Expect::Loader : Expect::Command;
    // A half-received payload belongs to the old state and would be read as the start of a record.
    payload_.clear();
    deadline_.reset();
    Notify();
}

void ConverterEmulator::RecordFrames(bool record) {
    std::lock_guard lock(mutex_);
    recordFrames_ = record;
    Notify();
}

// ---- faults ----

void ConverterEmulator::SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    faults_.silent = silent;
    // Queued bytes are lost, but a running producer is only held back and goes on when the silence
    // ends.
    if (silent) tx_.clear();
    Notify();
}

void ConverterEmulator::CutNextReply(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    faults_.cutNextReply = bytes;
    Notify();
}

void ConverterEmulator::WrongEchoAt(std::size_t index) {
    std::lock_guard lock(mutex_);
    faults_.wrongEchoAt = index;
    Notify();
}

void ConverterEmulator::DamageFrames(int count) {
    std::lock_guard lock(mutex_);
    faults_.damagedFrames = count;
    Notify();
}

void ConverterEmulator::StartStreamInsideFrame(std::size_t skip) {
    std::lock_guard lock(mutex_);
    faults_.skipOfFirstFrame = skip;
    Notify();
}

void ConverterEmulator::StartStreamAfterStrayBytes(std::size_t count) {
    std::lock_guard lock(mutex_);
    faults_.strayBytes = count;
    Notify();
}

void ConverterEmulator::StopStreamAfter(std::uint64_t frames) {
    std::lock_guard lock(mutex_);
    faults_.framesUntilStop = frames;
    Notify();
}

void ConverterEmulator::NakFirmwareRecords(int count, std::uint8_t reply) {
    std::lock_guard lock(mutex_);
    faults_.nakRecords = count;
    faults_.nakByte = reply;
    Notify();
}

void ConverterEmulator::SetEndlessEepromPhase(bool endless) {
    std::lock_guard lock(mutex_);
    faults_.endlessEeprom = endless;
    Notify();
}

void ConverterEmulator::SetEndlessIdentity(bool endless) {
    std::lock_guard lock(mutex_);
    faults_.endlessIdentity = endless;
    Notify();
}

void ConverterEmulator::HangUp() {
    std::unique_lock lock(mutex_);
    // A second call returns at once, since no worker is left to answer it.
    if (!pty_.IsOpen()) return;
    hangUpRequested_ = true;
    wake_.Wake();
    // The wait releases the mutex, which the worker needs to close the terminal.
    changed_.wait(lock, [this] { return !pty_.IsOpen(); });
}

// ---- inspection ----

std::vector<std::uint8_t> ConverterEmulator::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void ConverterEmulator::ClearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

TableBytes ConverterEmulator::EepromBytes() const {
    std::lock_guard lock(mutex_);
    return eeprom_;
}

TableBytes ConverterEmulator::RamBytes() const {
    std::lock_guard lock(mutex_);
    return ram_;
}

std::vector<LiveCommand> ConverterEmulator::LiveCommands() const {
    std::lock_guard lock(mutex_);
    return liveCommands_;
}

int ConverterEmulator::LiveCorrection() const {
    std::lock_guard lock(mutex_);
    return correction_;
}

std::vector<FirmwareRecord> ConverterEmulator::FirmwareRecords() const {
    std::lock_guard lock(mutex_);
    return firmware_;
}

bool ConverterEmulator::InLoader() const {
    std::lock_guard lock(mutex_);
    return expect_ == Expect::Loader;
}

SensorBytes ConverterEmulator::SensorSettings() const {
    std::lock_guard lock(mutex_);
    return sensor_;
}

std::uint64_t ConverterEmulator::FramesSent() const {
    std::lock_guard lock(mutex_);
    return framesSent_;
}

// Only the swap happens under the lock, so that the stream is never held up by a copy.
std::vector<Frame> ConverterEmulator::TakeSentFrames() {
    std::deque<Frame> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(sentFrames_);
    }
    return {taken.begin(), taken.end()};
}

bool ConverterEmulator::Streaming() const {
    std::lock_guard lock(mutex_);
    return producer_ == Producer::Stream;
}

bool ConverterEmulator::OutputDrained() const {
    std::lock_guard lock(mutex_);
    // Also true in the gaps between the frames of a running stream.
    return tx_.empty();
}

int ConverterEmulator::Resets() const {
    std::lock_guard lock(mutex_);
    return resets_;
}

// The version is read before the condition is tested, so a change in between makes the wait return
// at once. The condition runs without the mutex because it usually calls public methods that lock
// it.
bool ConverterEmulator::WaitUntil(const std::function<bool()>& condition,
                                  std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            seen = version_;
        }
        if (condition()) return true;
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [&] { return version_ != seen; })) {
            // Time is up: the lock is released first, then the condition gets a last chance.
            lock.unlock();
            return condition();
        }
    }
}

bool ConverterEmulator::WaitForReceived(std::span<const std::uint8_t> bytes,
                                        std::chrono::milliseconds timeout) const {
    return WaitUntil(
        [&] {
            const auto received = Received();
            return std::search(received.begin(), received.end(), bytes.begin(), bytes.end()) !=
                   received.end();
        },
        timeout);
}

bool ConverterEmulator::WaitForReceived(std::string_view text,
                                        std::chrono::milliseconds timeout) const {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return WaitForReceived(bytes, timeout);
}

std::vector<std::uint8_t> ConverterEmulator::ReceivedAfter(const std::vector<std::uint8_t>& tail,
                                                           std::chrono::milliseconds quiet) const {
    // The result is not used: if the tail never comes, the caller still gets what did arrive.
    WaitForReceived(tail, std::chrono::seconds(10));
    std::this_thread::sleep_for(quiet);
    return Received();
}

}  // namespace emu
