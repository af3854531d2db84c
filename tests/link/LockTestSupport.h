#pragma once
// What the tests of the line's claim share: lock files as programs write them, a copy of this
// program choosing the line, and a watch over another program's system calls.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "OtherProgram.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "link/Errors.h"
#include "link/LockFile.h"
#include "link/PortLock.h"
#include "link/SerialPort.h"

inline std::string LockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

inline std::string BinaryLock(pid_t pid) {
    const int32_t id = pid;
    return std::string(reinterpret_cast<const char*>(&id), sizeof id);
}

inline std::string ReadFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "(none)";
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    return std::string(buffer, n);
}

inline void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The English line of an open's failure.
inline std::string OpenFailure(SerialPort& port, const std::string& path) {
    try {
        port.Open(path);
    } catch (const EComPort& e) {
        const std::string text = e.what();
        return text.substr(0, text.find('\n'));
    }
    return "opened";
}

// The open in a child process, so that an open that hangs shows as no reply at all.
inline std::string OpenFailureInChild(const std::string& path,
                                      const std::function<bool()>& before = {}) {
    OtherProgram child([&] {
        if (before && !before()) return std::string("setup failed");
        SerialPort port;
        return OpenFailure(port, path);
    });
    return child.Reply();
}

// Drops to the unprivileged user where the tests run as root, so that what a plain user meets
// is not hidden by root's rights.
inline bool BecomePlainUser() {
    if (geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// Moves the calling program into a mount namespace of its own, whose mounts no other program
// sees; false where it may not.
inline bool InOwnMountNamespace() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Counts the opens of a file while it lives.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() { ::close(fd_); }
    bool Opened() const {
        char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

inline std::vector<std::string> Temporaries(const QTemporaryDir& folder) {
    std::vector<std::string> names;
    for (const QString& name :
         QDir(folder.path()).entryList({"LTMP.*"}, QDir::Files | QDir::System))
        names.push_back(name.toStdString());
    return names;
}

// Follows a program made with the gate through its system calls, as a debugger does, from the
// gate's opening: up to its next entry to a call, or to the end of its work, where the program
// waits in pause to be ended. Every wait ends with the program's next call, so a program whose
// work ends without the awaited call fails the wait instead of hanging it.
class CallTrace {
public:
    CallTrace(pid_t pid, StartGate& gate) : pid_(pid) {
        int status = 0;
        if (ptrace(PTRACE_SEIZE, pid, 0, PTRACE_O_TRACESYSGOOD) != 0 ||
            ptrace(PTRACE_INTERRUPT, pid, 0, 0) != 0 || waitpid(pid, &status, 0) != pid) {
            failure_ = "the program cannot be watched";
            return;
        }
        attached_ = true;
        gate.Open();
    }
    ~CallTrace() { Detach(); }
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    // True at the program's next entry to the call; false where its work ended first, or it
    // could not be watched, told by Failure().
    bool RunTo(long call) { return RunTo(std::vector<long>{call}); }
    bool RunTo(const std::vector<long>& calls) {
        for (long entered; (entered = NextCall()) >= 0;) {
            if (std::find(calls.begin(), calls.end(), entered) != calls.end()) return true;
            if (IsPause(entered)) {
                failure_ = "its work ended before it made system call " + std::to_string(calls[0]);
                return false;
            }
        }
        return false;
    }
    // To its next sleep.
    bool RunToSleep() { return RunTo(std::vector<long>{SYS_clock_nanosleep, SYS_nanosleep}); }
    // Runs the program to the end of its work: how often it entered each call.
    std::map<long, int> CountToEnd() {
        std::map<long, int> counts;
        for (long entered; (entered = NextCall()) >= 0 && !IsPause(entered);) ++counts[entered];
        return counts;
    }
    void Detach() {
        if (attached_) ptrace(PTRACE_DETACH, pid_, 0, 0);
        attached_ = false;
    }
    const std::string& Failure() const { return failure_; }

private:
    static bool IsPause(long call) {
#ifdef SYS_pause
        return call == SYS_pause;
#else
        return call == SYS_ppoll;
#endif
    }
    // The number of the next call the program enters; -1 where it ended or cannot be followed.
    long NextCall() {
        while (attached_) {
            int status = 0;
            if (ptrace(PTRACE_SYSCALL, pid_, 0, signal_) != 0 ||
                waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
                failure_ = "the program ended or cannot be followed";
                attached_ = false;
                return -1;
            }
            // A signal for the program is passed on; the watch's own stops are not.
            const bool callStop = WSTOPSIG(status) == (SIGTRAP | 0x80);
            signal_ = !callStop && status >> 16 == 0 ? WSTOPSIG(status) : 0;
            __ptrace_syscall_info info{};
            if (callStop && ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY)
                return static_cast<long>(info.entry.nr);
        }
        return -1;
    }

    pid_t pid_;
    bool attached_ = false;
    long signal_ = 0;
    std::string failure_;
};

// Waits until the condition holds; false where it never did within a whole run's bound.
inline bool WaitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWholeRunMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct PortLockFixture : ::testing::Test {
    PortLockFixture() { PortLock::SetFolder(FolderPath()); }
    ~PortLockFixture() override { PortLock::SetFolder(""); }
    std::string FolderPath() const { return folder.path().toStdString(); }
    std::string LockPath() const { return FolderPath() + "/" + LockFile::NameFor(Path()); }
    const std::string& Path() const { return peer.Path(); }
    std::string Busy() const {
        return "COM port " + Path() +
               " is used by another application: close it, then choose the port again.";
    }
    std::string Locked(pid_t pid) const {
        return "COM port " + Path() + " is locked by process " + std::to_string(pid) +
               " (lock file " + LockPath() +
               "): close that program, then choose the port again. If no such program runs, "
               "remove " +
               LockPath() + ".";
    }
    std::string Contended() const {
        return "COM port " + Path() + " cannot be locked: other programs keep changing or " +
               "holding its lock file " + LockPath() + ". Close them, then choose the port again.";
    }
    // A copy of this program choosing the line; its port stays open until it is ended.
    std::function<std::string()> CopyChoosingTheLine() const {
        return [this] { return OpenFailure(*new SerialPort, Path()); };
    }
    // A copy ended with the line open never closes it, so the line keeps the copy's exclusive
    // mark while the test holds its end, and every later open but root's is refused. Taken back
    // here as the copy's close would.
    void ClearExclusiveMark() const { ::ioctl(peer.SlaveFd(), TIOCNXCL); }
    std::string Unreadable() const {
        return "COM port " + Path() + " is locked by " + LockPath() +
               ", which cannot be read. If no program uses the port, remove " + LockPath() +
               ", then choose the port again.";
    }
    std::string NotALock() const {
        return "COM port " + Path() + " cannot be locked: " + LockPath() +
               " is not a lock file. Remove " + LockPath() + ", then choose the port again.";
    }

    QTemporaryDir folder;
    PtyPair peer;
    SerialPort port;
};
