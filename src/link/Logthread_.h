#pragma once
// The telemetry thread: reads the converter's 10-byte frames through the link, checks their
// CRC-8, falls into step with the frame boundaries after damage, and appends one row per good
// frame to its sink. Its stop and its error text go to the user-interface thread as one
// hand-over tagged with its run; it never waits on that thread.
#include <QString>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>

#include "common/FailureReport.h"
#include "link/TelemetrySink.h"

// CRC-8: polynomial 0x07, initial value 0xF3, not reflected, no final XOR.
uint8_t FrameCrc8(const uint8_t* bytes, size_t count);

// The converter's telemetry frame: nine data bytes and the CRC-8 of them.
struct LogFrame {
    static constexpr int kSize = 10;
    std::array<uint8_t, kSize> Bytes{};

    bool CrcOk() const { return FrameCrc8(Bytes.data(), kSize - 1) == Bytes[kSize - 1]; }
    // The sub-channel (0 to 3) whose value byte 8 carries.
    int SubChannelNumber() const { return Bytes[1] & 3; }
    int RpmPeriod() const { return Bytes[5] * 256 + Bytes[6]; }
};

// How the run's lambda sensor type turns a frame's lambda code into the "O2" column value; the
// log fills it when it creates the thread.
struct O2Conversion {
    int32_t O2SensorType = 0;           // the type's index in the sensor list
    std::array<int32_t, 256> Values{};  // the "O2" value of each code
};

class TLogThread {
public:
    static constexpr int kMaxBadFrames = 200;

    // Runs at once unless createSuspended; frames are converted by o2, rows and hand-overs go to
    // owner, and run tags the hand-overs.
    TLogThread(bool createSuspended, const O2Conversion& o2, TTelemetrySink* owner,
               uint64_t run = 0);
    // Tells the thread to end and waits for it.
    ~TLogThread();
    TLogThread(const TLogThread&) = delete;
    TLogThread& operator=(const TLogThread&) = delete;

    void Start();
    // Asks the thread to end; its read in progress returns at once.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Waits for the thread's end (returns at once when it never started or already joined).
    void WaitFor();

    // The thread body: the liveness read, then frame steps until told to end or stopped.
    void Execute();
    // One frame step; false when the run has ended.
    bool ReadFrame();
    // Checks one frame; a good one is decoded and appended to the log. Returns whether it was
    // good; a bad one raises BadFrameCount.
    bool AcceptFrame(const LogFrame& frame);
    // The log row of a good frame (stores its sub-channel value first).
    LogRow DecodeFrame(const LogFrame& frame);

    // Hands the stop to the user-interface thread, unless told to end.
    void BroadcastMessage();
    // Hands ErrorText and ErrorReport to the user-interface thread, with the stop when thenStop.
    void ShowError(bool thenStop);

    TTelemetrySink* Owner;
    int32_t O2SensorType;
    uint64_t Run;
    int32_t BadFrameCount = 0;
    QString ErrorText;
    FailureReport ErrorReport;  // the caught failure's report, for the box that tells it
    LogFrame Frame;

private:
    int ReadWithHandshake(void* buffer, int count);
    // Frees the port and keeps the text and report of what was caught, for ShowError.
    void TakeError(const std::exception& e);
    void HandOver(bool showError, bool stop);

    std::array<int32_t, 256> o2Values_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};
