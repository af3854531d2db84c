/*
 * Runs a worker thread that turns checksummed frames from the link into log rows on its owner.
 * Execute wants one full frame's worth of bytes as a sign of life, then repeats ReadFrame, which
 * passes each frame through AcceptFrame to DecodeFrame. Stops and caught errors leave through
 * HandOver, which drops them once Terminate has been called. Owner and its Link must outlive this
 * object, since both the thread and the destructor use them.
 */
#include "link/Logthread_.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "link/Rxtx.h"

namespace {

constexpr uint8_t kCrcPolynomial = 0x07;
constexpr uint8_t kCrcInitial = 0xF3;

// Each entry is the CRC of one byte started from zero: 0x01 shifts up to 0x80 in seven steps, and
// the eighth drops that bit and gives 0x07.
constexpr std::array<uint8_t, 256> MakeCrcTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = static_cast<uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ kCrcPolynomial : crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kCrcTable = MakeCrcTable();

// One step above normal priority where the system allows it; the thread runs either way.
void RaisePriority() {
    const pid_t tid = gettid();
    // getpriority can rightly return -1, so only errno, cleared beforehand, tells a failure from a
    // nice value.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) setpriority(PRIO_PROCESS, tid, nice - 1);
}

}  // namespace

uint8_t FrameCrc8(const uint8_t* bytes, size_t count) {
    uint8_t crc = kCrcInitial;
    for (size_t i = 0; i < count; ++i) crc = kCrcTable[crc ^ bytes[i]];
    return crc;
}

TLogThread::TLogThread(bool createSuspended, const O2Conversion& o2, TTelemetrySink* owner,
                       uint64_t run)
    : Owner(owner), O2SensorType(o2.O2SensorType), Run(run), o2Values_(o2.Values) {
    if (!createSuspended) Start();
}

TLogThread::~TLogThread() {
    // The thread must be joined before the members go: destroying a joinable std::thread ends the
    // program.
    Terminate();
    WaitFor();
}

void TLogThread::Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TLogThread::Terminate() {
    // Set before the read is cancelled, so that the loop finds the flag when the read returns.
    terminated_.store(true);
    if (Owner && Owner->Link) Owner->Link->CancelRead();
}

void TLogThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void TLogThread::Execute() {
    pthread_setname_np(pthread_self(), "LogThread");
    RaisePriority();
    TRXTX& link = *Owner->Link;
    try {
        // The liveness read only shows that the stream runs; its bytes are not decoded.
        uint8_t alive[LogFrame::kSize];
        if (ReadWithHandshake(alive, LogFrame::kSize) < LogFrame::kSize) {
            BroadcastMessage();
            return;
        }
        Owner->DataPresent.store(1);
        while (!Terminated() && ReadFrame()) {
        }
        link.PortFree = true;
    } catch (const std::exception& e) {
        // Logging stays on until the user stops it.
        TakeError(e);
        ShowError(false);
    }
}

bool TLogThread::ReadFrame() {
    try {
        const int got = ReadWithHandshake(Frame.Bytes.data(), LogFrame::kSize);
        // 200 bad frames in a row end the run at the next step, whose frame is read but not
        // checked; one good frame sets the count back to 0.
        if (got < LogFrame::kSize || BadFrameCount == kMaxBadFrames) {
            BroadcastMessage();
            return false;
        }
        if (!AcceptFrame(Frame)) {
            // Move the read position one byte on, to fall into step with the frame boundaries.
            uint8_t dropped;
            // A bad step thus uses 11 bytes and shifts the start by one: reading from byte 7 of a
            // frame, three bad steps reach byte 0 of a later one.
            Owner->Link->Read(&dropped, 1);
        }
        return true;
    } catch (const std::exception& e) {
        TakeError(e);
        ShowError(true);
        return false;
    }
}

bool TLogThread::AcceptFrame(const LogFrame& frame) {
    if (!frame.CrcOk()) {
        ++BadFrameCount;
        return false;
    }
    BadFrameCount = 0;
    Owner->AppendRow(DecodeFrame(frame));
    return true;
}

LogRow TLogThread::DecodeFrame(const LogFrame& frame) {
    auto& sub = Owner->SubChannel;
    const auto& b = frame.Bytes;
    // Stored before the corrections are read, so a frame that carries sub-channel 2 or 3 is
    // already corrected by its own value.
    sub[frame.SubChannelNumber()] = b[8];
    // The stored byte is signed: 0xFE counts as -2, so a table output of 100 with an ectCorrection
    // of 3 gives 101.
    const int32_t iatCorrection = static_cast<int8_t>(sub[2]);
    const int32_t ectCorrection = static_cast<int8_t>(sub[3]);
    LogRow row{};
    row[LogCol::Converter] = b[0];
    row[LogCol::Marker] = Owner->MarkerDown.load(std::memory_order_relaxed) ? 128 : 0;
    row[LogCol::CorrectedTableOutput] = b[2] + iatCorrection + ectCorrection;
    row[LogCol::Maf] = b[3];
    row[LogCol::Tps] = b[4];
    row[LogCol::RpmPeriod] = frame.RpmPeriod();
    row[LogCol::O2] = o2Values_[b[7]];
    row[LogCol::Corr] = Owner->CurrentCorrection.load(std::memory_order_relaxed);
    row[LogCol::Iat] = sub[0];
    row[LogCol::Ect] = sub[1];
    row[LogCol::IatCorrection] = iatCorrection;
    row[LogCol::EctCorrection] = ectCorrection;
    return row;
}

void TLogThread::BroadcastMessage() {
    HandOver(false, true);
}

void TLogThread::ShowError(bool thenStop) {
    HandOver(true, thenStop);
}

int TLogThread::ReadWithHandshake(void* buffer, int count) {
    TRXTX& link = *Owner->Link;
    // If Read throws, the flag stays false until TakeError sets it again.
    link.PortFree = false;
    const int got = link.Read(buffer, count);
    link.PortFree = true;
    return got;
}

void TLogThread::TakeError(const std::exception& e) {
    Owner->Link->PortFree = true;
    ErrorText = QString::fromStdString(e.what());
    ErrorReport = FailureReport::Of(e);
}

void TLogThread::HandOver(bool showError, bool stop) {
    // A thread told to end belongs to a run that is over: nothing to hand over.
    if (Terminated()) return;
    Owner->PostThreadHandOver({Run, showError ? ErrorText : QString(),
                               showError ? ErrorReport : FailureReport(), showError, stop});
}
