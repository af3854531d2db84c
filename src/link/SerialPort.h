#pragma once
// A serial port over POSIX termios: raw 9600 8N1 without flow control. One thread may read while
// another writes; every failure throws EComPort, whose text names the port and says what befell
// it in the user's words. The byte operations are virtual, so that a stand-in can play the
// converter in tests.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/FailureReport.h"
#include "link/PortLock.h"

class SerialPort {
public:
    SerialPort();
    virtual ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the path (a name without '/' is looked up under /dev) exclusively: claimed first
    // (refused while another program holds or has locked it), then under an advisory lock, and
    // marked exclusive so that no other program opens the line while it is open here. A new open
    // also starts a new failure to tell.
    virtual void Open(const std::string& path);
    // Closes the port, releasing its exclusive mark; a read in progress is woken and finishes
    // first.
    virtual void Close();
    bool IsOpen() const { return fd_.load() >= 0; }

    // Returns when n bytes arrived or when the whole time-out has passed, with what arrived;
    // a read in progress when CancelRead is called returns at once with what it has. Bytes that
    // wait when the time is up are still taken, for as long as each look brings some: a line
    // that keeps polling ready but gives nothing ends the read at once.
    virtual int Read(void* buffer, int n);
    virtual void CancelRead();
    // Returns once the bytes have left the output queue; throws on a short write or time-out.
    virtual int Write(const void* buffer, int n);
    virtual void ClearInput();
    virtual void ClearOutput();
    virtual void ClearInOut();

    void SetReadTimeoutMs(int ms) { readTimeoutMs_ = ms; }
    void SetWriteTimeoutMs(int ms) { writeTimeoutMs_ = ms; }
    int ReadTimeoutMs() const { return readTimeoutMs_; }
    int WriteTimeoutMs() const { return writeTimeoutMs_; }

    // The report of this port's failure, carried by every exception it throws; each open starts
    // a new failure.
    FailureReport Report() const { return failureReport_; }

    static std::string DevicePath(const std::string& name);

private:
    enum class Failure {
        Missing,
        Busy,
        Contended,
        Locked,
        NotALock,
        LockUnreadable,
        NoPermission,
        NotSerial,
        NotOpen,
        Lost,
        NoAnswer,
        Other
    };
    [[noreturn]] void Fail(Failure failure, const PortLock::Claim& lock = {}) const;
    void FailUnlessClaimed(const PortLock::Claim& claim) const;
    [[noreturn]] void FailWithErrno(Failure otherwise) const;
    int OpenFd() const;
    void Flush(int queue);
    void WaitOutputDrained(int fd, long long deadlineMs);
    bool Cancelled(unsigned cancelsAtStart);

    std::atomic<int> fd_{-1};
    PortLock portLock_;  // refuses a line another program uses; holds its lock file while open
    int wakeRead_ = -1;  // self-pipe that wakes a blocked read on a cancel or a close
    int wakeWrite_ = -1;
    std::atomic<unsigned> cancels_{0};  // a wake-up counts only for reads begun before it
    std::mutex readMutex_;
    std::mutex writeMutex_;
    std::mutex openMutex_;
    std::atomic<int> readTimeoutMs_{1000};
    std::atomic<int> writeTimeoutMs_{1000};
    mutable std::mutex deviceMutex_;
    std::string device_;  // the path of the last open, for the failure texts
    FailureReport failureReport_ = FailureReport::NewFailure();
};
