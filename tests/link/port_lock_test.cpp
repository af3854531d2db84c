#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "OtherProgram.h"
#include "TestSupport.h"
#include "link/Errors.h"
#include "link/PortLock.h"
#include "link/SerialPort.h"

namespace {

// A program playing a device on its own pseudo-terminal, holding both ends, the master opened at
// the given node; answers its line.
std::string DeviceSide(const char* masterNode) {
    const int master = ::open(masterNode, O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0 || ::open(name, O_RDWR | O_NOCTTY) < 0)
        return "failed";
    return name;
}

std::string LockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

std::string BinaryLock(pid_t pid) {
    const int32_t id = pid;
    return std::string(reinterpret_cast<const char*>(&id), sizeof id);
}

std::string ReadFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "(none)";
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    return std::string(buffer, n);
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The English line of an open's failure.
std::string OpenFailure(SerialPort& port, const std::string& path) {
    try {
        port.Open(path);
    } catch (const EComPort& e) {
        const std::string text = e.what();
        return text.substr(0, text.find('\n'));
    }
    return "opened";
}

// The open in a child process, so that an open that hangs shows as no reply at all.
std::string OpenFailureInChild(const std::string& path, const std::function<bool()>& before = {}) {
    OtherProgram child([&] {
        if (before && !before()) return std::string("setup failed");
        SerialPort port;
        return OpenFailure(port, path);
    });
    return child.Reply();
}

// Drops to the unprivileged user where the tests run as root, so that what a plain user meets
// is not hidden by root's rights.
bool BecomePlainUser() {
    if (geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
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

std::vector<std::string> Temporaries(const QTemporaryDir& folder) {
    std::vector<std::string> names;
    for (const QString& name :
         QDir(folder.path()).entryList({"LTMP.*"}, QDir::Files | QDir::System))
        names.push_back(name.toStdString());
    return names;
}

// Holds a program made with the gate, as a debugger's catchpoint does, at its first entry to the
// system call; opens the gate once the program is watched. False when it cannot be watched or
// ends first.
bool StopAtCall(pid_t pid, StartGate& gate, long call) {
    int status = 0;
    if (ptrace(PTRACE_SEIZE, pid, 0, PTRACE_O_TRACESYSGOOD) != 0 ||
        ptrace(PTRACE_INTERRUPT, pid, 0, 0) != 0 || waitpid(pid, &status, 0) != pid)
        return false;
    gate.Open();
    long signal = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, 0, signal) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFSTOPPED(status))
            return false;
        // A signal for the program is passed on; the watch's own stops are not.
        signal = WSTOPSIG(status) != (SIGTRAP | 0x80) && status >> 16 == 0 ? WSTOPSIG(status) : 0;
        __ptrace_syscall_info info{};
        if (WSTOPSIG(status) == (SIGTRAP | 0x80) &&
            ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_ENTRY && static_cast<long>(info.entry.nr) == call)
            return true;
    }
}

struct PortLockFixture : ::testing::Test {
    PortLockFixture() { PortLock::SetFolder(FolderPath()); }
    ~PortLockFixture() override { PortLock::SetFolder(""); }
    std::string FolderPath() const { return folder.path().toStdString(); }
    std::string LockPath() const { return FolderPath() + "/" + PortLock::FileName(Path()); }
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

// The line is refused before the port is set up or written, so the other program's line keeps
// its settings; once that program is gone the line opens.
TEST_F(PortLockFixture, ALineAnotherProgramHoldsIsRefusedUntouched) {
    termios settings{};
    tcgetattr(peer.SlaveFd(), &settings);
    cfsetspeed(&settings, B1200);
    tcsetattr(peer.SlaveFd(), TCSANOW, &settings);
    OtherProgram holder(Holding(Path()));
    ASSERT_EQ(holder.Reply(), "held");

    const OpenWatch watch(Path());
    EXPECT_EQ(OpenFailure(port, Path()), Busy());
    EXPECT_FALSE(watch.Opened());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(peer.Receive(50).empty());
    tcgetattr(peer.SlaveFd(), &settings);
    EXPECT_EQ(cfgetospeed(&settings), B1200);
    EXPECT_EQ(ReadFile(LockPath()), "(none)");

    holder.End();
    EXPECT_EQ(OpenFailure(port, Path()), "opened");
}

// Without a lock folder to write in the line opens without a lock file; a held line is still
// refused.
TEST_F(PortLockFixture, WithoutALockFolderOnlyHoldersRefuse) {
    PortLock::SetFolder(FolderPath() + "/missing");
    EXPECT_EQ(OpenFailure(port, Path()), "opened");
    port.Close();
    OtherProgram holder(Holding(Path()));
    EXPECT_EQ(OpenFailure(port, Path()), Busy());
}

// A program that holds the master of a pseudo-terminal is the device at the line's other end,
// however it holds the line itself. A master node this user may not open (/dev/pts/ptmx is often
// root's alone) is skipped.
TEST_F(PortLockFixture, TheDeviceSideOfAPseudoTerminalIsNoOtherUser) {
    std::string skipped;
    for (const char* master : {"/dev/ptmx", "/dev/pts/ptmx"}) {
        const int probe = ::open(master, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) {
            skipped += std::string(master) + " cannot be opened here (" + std::strerror(errno) +
                       "), so no device side holds its master through it; ";
            continue;
        }
        ::close(probe);
        OtherProgram device([&] { return DeviceSide(master); });
        ASSERT_EQ(device.Reply().rfind("/dev/pts/", 0), 0u) << master << ": " << device.Reply();
        EXPECT_EQ(OpenFailure(port, device.Reply()), "opened") << master;
        port.Close();
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped << "the other cases ran.";
}

// Of other programs' descriptors the holder scan stats only nodes of the device folder: a file
// that may lie on a hung mount, a pipe or a socket is never touched, and the line's holder is
// still found.
TEST_F(PortLockFixture, TheHolderScanStatsOnlyDeviceNodes) {
    const std::string data = FolderPath() + "/data";
    WriteFile(data, "x");
    OtherProgram holder([&] {
        int ends[2];
        const bool held = ::open(data.c_str(), O_RDONLY) >= 0 && pipe(ends) == 0 &&
                          socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0 &&
                          ::open(Path().c_str(), O_RDWR | O_NOCTTY) >= 0;
        return held ? "held" : "failed";
    });
    ASSERT_EQ(holder.Reply(), "held");
    struct stat line {};
    ASSERT_EQ(stat(Path().c_str(), &line), 0);
    std::vector<std::string> stated;
    EXPECT_TRUE(
        PortLock::OpenElsewhere(line, [&](const char* link) { stated.emplace_back(link); }));
    EXPECT_EQ(std::count(stated.begin(), stated.end(), Path()), 1);
    for (const std::string& link : stated) EXPECT_EQ(link.rfind("/dev/", 0), 0u) << link;
}

// A lock file of a live process refuses the line before it is opened, naming the process and
// the file, and stays; one of a process that has ended, or left by an earlier process under
// this one's id, is replaced by this program's own. Both forms of the id are read.
TEST_F(PortLockFixture, ALockFileRefusesWhileItsProcessLives) {
    OtherProgram sleeping;
    OtherProgram ended;
    ended.End();
    const struct {
        const char* name;
        std::string lock;
        pid_t owner;  // 0: the line opens
    } cases[] = {
        {"Sleeping", LockText(sleeping.Pid()), sleeping.Pid()},
        {"SleepingBinary", BinaryLock(sleeping.Pid()), sleeping.Pid()},
        {"SleepingWithItsName", LockText(sleeping.Pid()).substr(0, 10) + " term root\n",
         sleeping.Pid()},
        {"Init", LockText(1), 1},
        {"Ended", LockText(ended.Pid()), 0},
        {"EndedBinary", BinaryLock(ended.Pid()), 0},
        {"ThisProcessEarlier", LockText(getpid()), 0},
    };
    for (const auto& c : cases) {
        WriteFile(LockPath(), c.lock);
        const OpenWatch watch(Path());
        EXPECT_EQ(OpenFailure(port, Path()), c.owner ? Locked(c.owner) : "opened") << c.name;
        EXPECT_EQ(watch.Opened(), c.owner == 0) << c.name;
        EXPECT_EQ(ReadFile(LockPath()), c.owner ? c.lock : LockText(getpid())) << c.name;
        EXPECT_TRUE(Temporaries(folder).empty()) << c.name;
        port.Close();
        ::unlink(LockPath().c_str());
    }
}

// A lock file in a folder of its own, read as a claim reads it.
struct LockFileReader {
    LockFileReader()
        : fd(::open(folder.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY)) {}
    ~LockFileReader() { ::close(fd); }
    pid_t Read(const std::string& content) const {
        WriteFile(folder.filePath("LCK..x").toStdString(), content);
        return PortLock::ReadLockId(fd, "LCK..x");
    }
    QTemporaryDir folder;
    int fd;
};

// The text form is read only where the whole content is text, the binary form only from four
// bytes that are not: binary ids whose bytes are digits are never taken for text.
TEST(PortLockId, BothFormsAreRead) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        pid_t id;
    } cases[] = {
        {"      1234\n", 1234},
        {"1234", 1234},
        {"  77 term root\n", 77},
        {"\t42\tterm\n", 42},
        {BinaryLock(4321), 4321},
        {BinaryLock(49), 49},            // "1" and NULs
        {BinaryLock(2609), 2609},        // "1\n" and NULs
        {BinaryLock(12849), 12849},      // "12" and NULs
        {BinaryLock(3355185), 3355185},  // "123" and a NUL
        {"", -1},
        {"          ", -1},
        {"12ab\n", -1},
        {"12ab", -1},  // four bytes, no NUL: neither text nor binary
        {"-5\n", -1},
        {"0\n", -1},
        {"99999999999\n", -1},
        {"2147483648\n", -1},
        {"2147483647\n", 2147483647},
        {BinaryLock(-7), -1},
        {BinaryLock(0), -1},
        {"123\n", 123},
        {"123\n\0"s, -1},
        {"  123 \0 name\n"s, -1},
        {"      1234\n" + std::string(117, ' '), 1234},  // 128 bytes
        {"      1234\n" + std::string(118, ' '), -1},
    };
    const LockFileReader reader;
    for (const auto& c : cases) {
        EXPECT_EQ(PortLock::ParseLockId(c.text.data(), c.text.size()), c.id) << c.text;
        EXPECT_EQ(reader.Read(c.text), c.id) << c.text;
    }
}

// Every process id this machine hands out reads back from its binary form; those of up to two
// bytes (every id where pid_max is the kernel's default) also from a lock file holding it.
TEST(PortLockId, EveryBinaryIdReadsBack) {
    std::FILE* limit = std::fopen("/proc/sys/kernel/pid_max", "r");
    ASSERT_TRUE(limit);
    long pidMax = 0;
    ASSERT_EQ(std::fscanf(limit, "%ld", &pidMax), 1);
    std::fclose(limit);
    const LockFileReader reader;
    const int file = ::open(reader.folder.filePath("LCK..x").toLocal8Bit().constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    long misread = 0;
    for (int32_t id = 1; id <= pidMax; ++id) {
        char bytes[sizeof id];
        std::memcpy(bytes, &id, sizeof id);
        pid_t read = PortLock::ParseLockId(bytes, sizeof bytes);
        if (read == id && id <= 0xFFFF) {
            if (pwrite(file, bytes, sizeof bytes, 0) != sizeof bytes) FAIL() << id;
            read = PortLock::ReadLockId(reader.fd, "LCK..x");
        }
        if (read != id && misread++ < 5) ADD_FAILURE() << id << " reads as " << read;
    }
    ::close(file);
    EXPECT_EQ(misread, 0);
}

// Whatever another user puts at the lock file's name, the port choice ends within moments: a
// pipe, a link (to a pipe, to the line itself or to a live process's lock), a folder, or a lock
// file that its live owner's lease keeps from being opened is neither opened nor removed, and
// the box names it.
TEST_F(PortLockFixture, AnythingButAReadableLockAtTheLockNameRefuses) {
    const std::string pipe = FolderPath() + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    const std::string live = FolderPath() + "/live";
    WriteFile(live, LockText(getpid()));  // this process, alive beside the child that claims
    std::unique_ptr<OtherProgram> owner;
    const auto leased = [&] {
        owner = std::make_unique<OtherProgram>([&] {
            signal(SIGIO, SIG_IGN);  // told of every open of its file, it lets the open wait
            const int fd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
            const std::string id = LockText(getpid());
            const bool written = ::write(fd, id.data(), id.size()) == ssize_t(id.size());
            return written && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? "leased" : "failed";
        });
        return owner->Reply() == "leased" ? 0 : -1;
    };
    const struct {
        const char* name;
        std::function<int()> plant;
        std::string refusal;
    } cases[] = {
        {"NamedPipe", [&] { return mkfifo(LockPath().c_str(), 0666); }, NotALock()},
        {"LinkToAPipe", [&] { return symlink(pipe.c_str(), LockPath().c_str()); }, NotALock()},
        {"LinkToTheLine", [&] { return symlink(Path().c_str(), LockPath().c_str()); }, NotALock()},
        {"LinkToALiveLock", [&] { return symlink(live.c_str(), LockPath().c_str()); }, NotALock()},
        {"Folder", [&] { return mkdir(LockPath().c_str(), 0777); }, NotALock()},
        {"LeasedByItsLiveOwner", leased, Unreadable()},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.plant(), 0) << c.name;
        const OpenWatch watch(Path());
        EXPECT_EQ(OpenFailureInChild(Path()), c.refusal) << c.name;
        EXPECT_FALSE(watch.Opened()) << c.name;
        struct stat st {};
        EXPECT_EQ(lstat(LockPath().c_str(), &st), 0) << c.name;
        EXPECT_TRUE(Temporaries(folder).empty()) << c.name;
        owner.reset();
        ::remove(LockPath().c_str());
    }
}

// An empty lock file may be a writer's that has not finished: a lock that it becomes within a
// second refuses the line; one that stays empty is stale after that second.
TEST_F(PortLockFixture, AnEmptyLockFileIsGivenASecondToBecomeALock) {
    OtherProgram sleeping;
    WriteFile(LockPath(), "");
    // A writer in another process that fills the file in place after 300 ms.
    const pid_t writer = fork();
    if (writer == 0) {
        usleep(300 * 1000);
        const int fd = ::open(LockPath().c_str(), O_WRONLY);
        const std::string text = LockText(sleeping.Pid());
        _exit(fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
    }
    EXPECT_EQ(OpenFailure(port, Path()), Locked(sleeping.Pid()));
    int status = -1;
    waitpid(writer, &status, 0);
    EXPECT_EQ(status, 0);

    WriteFile(LockPath(), "");
    EXPECT_EQ(OpenFailure(port, Path()), "opened");
    EXPECT_EQ(ReadFile(LockPath()), LockText(getpid()));
}

// Copies of this program that choose the line at once, with a stale lock there: one opens it,
// and its lock file stays, whatever order their steps take.
TEST_F(PortLockFixture, CopiesRacingForAStaleLockLeaveTheWinnersLock) {
    constexpr int kRounds = 40;
    constexpr int kCopies = 4;
    for (int round = 0; round < kRounds; ++round) {
        OtherProgram ended;
        ended.End();
        WriteFile(LockPath(), LockText(ended.Pid()));
        StartGate gate;
        std::vector<std::unique_ptr<OtherProgram>> copies;
        for (int k = 0; k < kCopies; ++k)
            copies.push_back(std::make_unique<OtherProgram>(CopyChoosingTheLine(), &gate));
        gate.Open();
        pid_t winner = 0;
        for (const auto& copy : copies)
            if (copy->Reply() == "opened") winner = winner ? -1 : copy->Pid();
        ASSERT_GT(winner, 0) << "round " << round;
        for (const auto& copy : copies) {
            if (copy->Pid() == winner) continue;
            EXPECT_TRUE(copy->Reply() == Busy() || copy->Reply() == Locked(winner))
                << copy->Reply();
        }
        ASSERT_EQ(ReadFile(LockPath()), LockText(winner)) << "round " << round;
        copies.clear();
        ClearExclusiveMark();
        ::unlink(LockPath().c_str());
    }
}

// One copy stopped, as by a debugger, at a step of its removal of a stale lock while another
// claims the line from start to end, or while the lock is written again in place: the lock that
// comes second is never removed.
TEST_F(PortLockFixture, ACopyStoppedMidRemovalLeavesTheOthersLock) {
    const std::function<std::string()> copy = CopyChoosingTheLine();
    const struct {
        const char* name;
        long call;
        bool rewrite;       // the other program writes its id into the stale lock; else it claims
        bool stoppedHolds;  // the line and the lock end with the stopped copy; else with the other
    } cases[] = {
        {"WhileItChecksTheOwner", SYS_kill, false, false},
        {"BeforeItLocksTheFile", SYS_flock, false, false},
        {"AtTheUnlink", SYS_unlinkat, false, true},
        {"BeforeItLocksTheFileRewritten", SYS_flock, true, false},
    };
    for (const auto& c : cases) {
        OtherProgram ended;
        ended.End();
        WriteFile(LockPath(), LockText(ended.Pid()));
        StartGate gate;
        OtherProgram stopped(copy, &gate);
        ASSERT_TRUE(StopAtCall(stopped.Pid(), gate, c.call)) << c.name;
        OtherProgram other(c.rewrite ? std::function<std::string()>() : copy);
        if (c.rewrite) WriteFile(LockPath(), LockText(other.Pid()));
        ptrace(PTRACE_DETACH, stopped.Pid(), 0, 0);
        const OtherProgram& holder = c.stoppedHolds ? stopped : other;
        const OtherProgram& refused = c.stoppedHolds ? other : stopped;
        EXPECT_EQ(holder.Reply(), c.rewrite ? "" : "opened") << c.name;
        // Second to the file's lock, a copy finds no stale lock left to remove.
        EXPECT_EQ(refused.Reply(), c.stoppedHolds ? Contended() : Locked(holder.Pid())) << c.name;
        EXPECT_EQ(ReadFile(LockPath()), LockText(holder.Pid())) << c.name;
        stopped.End();
        other.End();
        ClearExclusiveMark();
        ::unlink(LockPath().c_str());
    }
}

// The lock file names this program while the line is open here, and goes with the close or with
// the port itself; another port of this program is refused meanwhile.
TEST_F(PortLockFixture, TheLockFileLastsWhileTheLineIsOpen) {
    port.Open(Path());
    EXPECT_EQ(ReadFile(LockPath()), LockText(getpid()));
    SerialPort second;
    EXPECT_EQ(OpenFailure(second, Path()), Busy());
    EXPECT_EQ(ReadFile(LockPath()), LockText(getpid()));
    port.Close();
    EXPECT_EQ(ReadFile(LockPath()), "(none)");
    {
        SerialPort passing;
        passing.Open(Path());
        EXPECT_EQ(ReadFile(LockPath()), LockText(getpid()));
    }
    EXPECT_EQ(ReadFile(LockPath()), "(none)");
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    // A lock file that names another live process by the close is that process's: it stays.
    OtherProgram sleeping;
    port.Open(Path());
    WriteFile(LockPath(), LockText(sleeping.Pid()));
    port.Close();
    EXPECT_EQ(ReadFile(LockPath()), LockText(sleeping.Pid()));
}

// A claim's temporary file left by a process that has ended goes with the next claim; that of a
// live process stays.
TEST_F(PortLockFixture, TemporaryFilesOfEndedClaimsAreRemoved) {
    OtherProgram sleeping;
    OtherProgram ended;
    ended.End();
    WriteFile(FolderPath() + "/LTMP.ended", LockText(ended.Pid()));
    WriteFile(FolderPath() + "/LTMP.live", LockText(sleeping.Pid()));
    EXPECT_EQ(OpenFailure(port, Path()), "opened");
    EXPECT_EQ(Temporaries(folder), std::vector<std::string>{"LTMP.live"});
}

// Programs that lock the line by flock are kept out while the line is open here, and keep it
// from being opened here while they hold it.
TEST_F(PortLockFixture, ProgramsThatLockByFlockAreKeptOut) {
    port.Open(Path());
    OtherProgram terminal([&] {
        const int fd = ::open(Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return std::string(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? "locked" : "refused");
    });
    EXPECT_EQ(terminal.Reply(), "refused");
    terminal.End();
    port.Close();

    // A line locked by flock is refused, also where its holder is not seen (here: this process).
    const int other = ::open(Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(OpenFailure(port, Path()), Busy());
    EXPECT_EQ(ReadFile(LockPath()), "(none)");
    ::close(other);
    EXPECT_EQ(OpenFailure(port, Path()), "opened");
}

// What a plain user meets: another user's live lock (whose process it may not signal) refuses,
// in a folder it may write and in one it may not, and so does this program's own lock, which
// every user may read; an empty lock it may not remove refuses, naming it. A stale lock in a
// folder it may not write, or none there, lets the line open without a lock file of its own, and
// a line it may not open leaves no lock file. The lock file is looked at while the port lives.
// Where the test itself runs as a plain user, a lock file it plants is that user's own: the cases
// that need another user's file are skipped.
TEST_F(PortLockFixture, APlainUserHonoursOtherUsersLocks) {
    OtherProgram ended;
    ended.End();
    const auto lockedBy = [&](pid_t pid) {
        return [&, pid] { WriteFile(LockPath(), LockText(pid)); };
    };
    const std::string noPermission = "COM port " + Path() + " may not be opened: no permission.";
    const std::string ours = std::to_string(getpid());
    const struct {
        const char* name;
        mode_t folderMode;
        std::function<void()> plant;
        std::string reply;  // the open, and the id of the lock file while the port lives
        mode_t lineMode;
        bool othersFile = false;  // what is planted must be another user's: only root makes it
    } cases[] = {
        {"LiveInASharedFolder", 01777, lockedBy(getpid()), Locked(getpid()) + "; " + ours, 0666},
        {"LiveInAFolderItMayNotWrite", 0555, lockedBy(getpid()), Locked(getpid()) + "; " + ours,
         0666},
        {"OursInASharedFolder", 01777, [&] { port.Open(Path()); }, Locked(getpid()) + "; " + ours,
         0666},
        {"StaleInAFolderItMayNotWrite", 0555, lockedBy(ended.Pid()),
         "opened; " + std::to_string(ended.Pid()), 0666},
        {"NoneInAFolderItMayNotWrite", 0555, [] {}, "opened; none", 0666},
        {"EmptyInASharedFolder", 01777, [&] { WriteFile(LockPath(), ""); }, Unreadable() + "; -1",
         0666, true},
        // Not even its owner may open a line of mode 0, whoever runs the test.
        {"NoneAndALineItMayNotOpen", 01777, [] {}, noPermission + "; none", 0},
    };
    std::string skipped;
    for (const auto& c : cases) {
        if (c.othersFile && geteuid() != 0) {
            skipped += std::string(c.name) +
                       ": run as a plain user, the test cannot plant another user's file; ";
            continue;
        }
        ASSERT_EQ(fchmod(peer.SlaveFd(), c.lineMode), 0) << c.name;
        c.plant();
        const std::string before = ReadFile(LockPath());
        ASSERT_EQ(chmod(FolderPath().c_str(), c.folderMode), 0) << c.name;
        const OpenWatch watch(Path());
        OtherProgram child([&] {
            if (!BecomePlainUser()) return std::string("setup failed");
            SerialPort own;
            const std::string open = OpenFailure(own, Path());
            const std::string lock = ReadFile(LockPath());
            return open + "; " +
                   (lock == "(none)"
                        ? "none"
                        : std::to_string(PortLock::ParseLockId(lock.data(), lock.size())));
        });
        EXPECT_EQ(child.Reply(), c.reply) << c.name;
        EXPECT_EQ(watch.Opened(), c.reply.rfind("opened", 0) == 0) << c.name;
        EXPECT_EQ(ReadFile(LockPath()), before) << c.name;
        chmod(FolderPath().c_str(), 0700);
        port.Close();
        ::unlink(LockPath().c_str());
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped << "the other cases ran.";
}

// The lock file is named after the line, one name for every way to it, never leaving the lock
// folder.
TEST_F(PortLockFixture, LockFilesAreNamedAfterTheLine) {
    const std::string link = FolderPath() + "/by-id";
    ASSERT_EQ(symlink(Path().c_str(), link.c_str()), 0);
    std::string line = Path().substr(std::string("/dev/").size());  // pts/N
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {"/dev/vorka-ttyUSB0", "LCK..vorka-ttyUSB0"},
        {"/dev/vorka-pts/5", "LCK..vorka-pts_5"},
        {"/dev/vorka/../../../etc/x", "LCK..vorka_.._.._.._etc_x"},
        {"/tmp/vorka-port", "LCK..vorka-port"},
        {link, "LCK.." + line.replace(line.find('/'), 1, "_")},
    };
    for (const auto& c : cases) EXPECT_EQ(PortLock::FileName(c.path), c.name) << c.path;
}

// A port name that holds the texts' own placeholders is shown as it stands.
TEST_F(PortLockFixture, APortNameIsShownAsItStands) {
    EXPECT_EQ(OpenFailure(port, "/dev/vorka-%1-%3"),
              "COM port /dev/vorka-%1-%3 was not found: check the cable or the adapter, then "
              "choose the port again.");
}

}  // namespace
