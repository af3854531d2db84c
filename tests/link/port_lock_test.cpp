#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "LockTestSupport.h"

namespace {

// Holds the line open beside the master of another pseudo-terminal, as a terminal window or a
// terminal multiplexer does: the device side of that other line, and a user of this one.
std::function<std::string()> HoldingBesideATerminal(const std::string& path) {
    return [path] {
        return posix_openpt(O_RDWR | O_NOCTTY) >= 0 ? Holding(path)() : std::string("failed");
    };
}

// The line is refused before the port is set up or written, so the other program's line keeps
// its settings; once that program is gone the line opens.
TEST_F(PortLockFixture, ALineAnotherProgramHoldsIsRefusedUntouched) {
    const struct {
        const char* name;
        std::function<std::string()> holding;
    } cases[] = {
        {"AShell", Holding(Path())},
        {"ATerminalProgram", HoldingBesideATerminal(Path())},
    };
    for (const auto& c : cases) {
        termios settings{};
        tcgetattr(peer.SlaveFd(), &settings);
        cfsetspeed(&settings, B1200);
        tcsetattr(peer.SlaveFd(), TCSANOW, &settings);
        OtherProgram holder(c.holding);
        ASSERT_EQ(holder.Reply(), "held") << c.name;

        const OpenWatch watch(Path());
        EXPECT_EQ(OpenFailure(port, Path()), Busy()) << c.name;
        EXPECT_FALSE(watch.Opened()) << c.name;
        EXPECT_FALSE(port.IsOpen()) << c.name;
        EXPECT_TRUE(peer.Receive(50).empty()) << c.name;
        tcgetattr(peer.SlaveFd(), &settings);
        EXPECT_EQ(cfgetospeed(&settings), B1200) << c.name;
        EXPECT_EQ(ReadFile(LockPath()), "(none)") << c.name;

        holder.End();
        EXPECT_EQ(OpenFailure(port, Path()), "opened") << c.name;
        port.Close();
    }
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

// A program whose id's binary form starts with no digit, so that it reads as no text id.
std::unique_ptr<OtherProgram> WithBinaryIdNoText() {
    for (;;) {
        auto program = std::make_unique<OtherProgram>();
        const int low = program->Pid() & 0xFF;
        if (low < '0' || low > '9') return program;
    }
}

// A lock file of a live process refuses the line before it is opened, naming the process and
// the file, and stays; one of a process that has ended, or left by an earlier process under
// this one's id, is replaced by this program's own. Both forms of the id are read, and a text id
// with an unusual ending is still its process's; four bytes that read both ways are honoured
// where either reading names a live process.
TEST_F(PortLockFixture, ALockFileRefusesWhileItsProcessLives) {
    const std::unique_ptr<OtherProgram> asleep = WithBinaryIdNoText();
    const std::unique_ptr<OtherProgram> gone = WithBinaryIdNoText();
    const OtherProgram& sleeping = *asleep;
    const OtherProgram& ended = *gone;
    gone->End();
    const struct {
        const char* name;
        std::string lock;
        pid_t owner;  // 0: the line opens
    } cases[] = {
        {"Sleeping", LockText(sleeping.Pid()), sleeping.Pid()},
        {"SleepingBinary", BinaryLock(sleeping.Pid()), sleeping.Pid()},
        {"SleepingWithItsName", LockText(sleeping.Pid()).substr(0, 10) + " term root\n",
         sleeping.Pid()},
        {"SleepingCrLf", std::to_string(sleeping.Pid()) + "\r\n", sleeping.Pid()},
        {"SleepingThenNul", LockText(sleeping.Pid()) + std::string(1, '\0'), sleeping.Pid()},
        {"Init", LockText(1), 1},
        // "1\n", a NUL and a byte that makes the binary id too large for any process.
        {"InitInFourBytes", BinaryLock(0x01000A31), 1},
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
        CallTrace trace(stopped.Pid(), gate);
        ASSERT_TRUE(trace.RunTo(c.call)) << c.name << ": " << trace.Failure();
        OtherProgram other(c.rewrite ? std::function<std::string()>() : copy);
        if (c.rewrite) WriteFile(LockPath(), LockText(other.Pid()));
        trace.Detach();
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

// A lock folder that takes a file but no further link to it, as a small file system out of
// inodes does: the claim cannot link its lock, so the line opens without one, as in a folder that
// takes no file, and nothing of the claim stays in the folder.
TEST_F(PortLockFixture, AFullLockFolderOpensTheLineWithoutALock) {
    const std::string full = FolderPath() + "/full";
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    OtherProgram copy([&] {
        // In a mount namespace of the copy's own, a file system of two inodes: the folder and
        // one file.
        if (!InOwnMountNamespace() ||
            mount("vorka", full.c_str(), "tmpfs", 0, "nr_inodes=2,mode=0755") != 0)
            return "no mount here: " + std::string(std::strerror(errno));
        // A file can be made there, but no link to it.
        const std::string probe = full + "/probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return "no file can be made there: " + std::string(std::strerror(errno));
        const bool linked = ::link(probe.c_str(), (probe + "-link").c_str()) == 0;
        const int error = errno;
        ::close(fd);
        ::unlink(probe.c_str());
        ::unlink((probe + "-link").c_str());
        if (linked || error != ENOSPC)
            return "no full file system here: the link " +
                   std::string(linked ? "was made" : std::strerror(error));
        PortLock::SetFolder(full);
        SerialPort own;
        const std::string open = OpenFailure(own, Path());
        const QDir lockFolder(QString::fromStdString(full));
        return open + (lockFolder.isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden |
                                          QDir::NoDotAndDotDot)
                           ? "; empty"
                           : "; left: " + lockFolder.entryList().join(' ').toStdString());
    });
    if (copy.Reply().rfind("no ", 0) == 0) GTEST_SKIP() << copy.Reply();
    EXPECT_EQ(copy.Reply(), "opened; empty");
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

// Any user may read this program's lock file and hold a shared lock on it: the close still
// removes it at once, and the next claim takes the line.
TEST_F(PortLockFixture, AReaderOfOurLockCannotStallTheClose) {
    port.Open(Path());
    OtherProgram reader([&] {
        const int fd = ::open(LockPath().c_str(), O_RDONLY);
        return fd >= 0 && flock(fd, LOCK_SH) == 0 ? "reading" : "failed";
    });
    ASSERT_EQ(reader.Reply(), "reading");
    port.Close();
    EXPECT_EQ(ReadFile(LockPath()), "(none)");
    EXPECT_EQ(OpenFailure(port, Path()), "opened");
}

// A claim's temporary file left by a process that has ended goes with the next claim; that of a
// live process stays, and so does one still being written: empty, or with no id yet.
TEST_F(PortLockFixture, TemporaryFilesOfEndedClaimsAreRemoved) {
    OtherProgram sleeping;
    OtherProgram ended;
    ended.End();
    WriteFile(FolderPath() + "/LTMP.ended", LockText(ended.Pid()));
    WriteFile(FolderPath() + "/LTMP.live", LockText(sleeping.Pid()));
    WriteFile(FolderPath() + "/LTMP.empty", "");
    WriteFile(FolderPath() + "/LTMP.noid", "     ");
    EXPECT_EQ(OpenFailure(port, Path()), "opened");
    EXPECT_EQ(Temporaries(folder),
              (std::vector<std::string>{"LTMP.empty", "LTMP.live", "LTMP.noid"}));
}

// However many temporary files of ended claims lie in the folder, a claim looks at a bounded
// number of them: the rest stay for later claims, which take them in turn.
TEST_F(PortLockFixture, ManyEndedTemporaryFilesAreLeftToLaterClaims) {
    OtherProgram ended;
    ended.End();
    constexpr int kPlanted = 300;
    for (int k = 0; k < kPlanted; ++k)
        WriteFile(FolderPath() + "/LTMP.ended" + std::to_string(k), LockText(ended.Pid()));
    EXPECT_EQ(OpenFailure(port, Path()), "opened");
    port.Close();
    const size_t left = Temporaries(folder).size();
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, size_t{kPlanted});
    for (int claim = 1; claim < kPlanted && !Temporaries(folder).empty(); ++claim) {
        ASSERT_EQ(OpenFailure(port, Path()), "opened") << "claim " << claim;
        port.Close();
    }
    EXPECT_TRUE(Temporaries(folder).empty());
}

// The sweep of temporary files holds no claim up: a file that another process keeps locked is
// tried once and left for a later claim.
TEST_F(PortLockFixture, LockedTemporaryFilesAreTriedOnce) {
    OtherProgram ended;
    ended.End();
    constexpr int kLocked = 5;
    const auto temporary = [&](int k) { return FolderPath() + "/LTMP.locked" + std::to_string(k); };
    for (int k = 0; k < kLocked; ++k) WriteFile(temporary(k), LockText(ended.Pid()));
    OtherProgram locker([&] {
        for (int k = 0; k < kLocked; ++k) {
            const int fd = ::open(temporary(k).c_str(), O_RDONLY);
            if (fd < 0 || flock(fd, LOCK_SH) != 0) return "failed";
        }
        return "locked";
    });
    ASSERT_EQ(locker.Reply(), "locked");
    StartGate gate;
    OtherProgram copy(CopyChoosingTheLine(), &gate);
    CallTrace trace(copy.Pid(), gate);
    std::map<long, int> calls = trace.CountToEnd();
    trace.Detach();
    EXPECT_EQ(copy.Reply(), "opened");
    // One try for each temporary file, and the line's own lock.
    EXPECT_LE(calls[SYS_flock], kLocked + 1);
    EXPECT_EQ(Temporaries(folder).size(), size_t{kLocked});
}

// Temporary files that this user may not remove are not even read, however many another user
// plants: they cost a claim nothing and stay.
TEST_F(PortLockFixture, OtherUsersTemporaryFilesAreLeftUnread) {
    if (geteuid() != 0)
        GTEST_SKIP() << "run as a plain user, the test cannot plant another user's files";
    OtherProgram ended;
    ended.End();
    constexpr int kPlanted = 2000;
    for (int k = 0; k < kPlanted; ++k)
        WriteFile(FolderPath() + "/LTMP.planted" + std::to_string(k), LockText(ended.Pid()));
    ASSERT_EQ(chmod(FolderPath().c_str(), 01777), 0);
    ASSERT_EQ(fchmod(peer.SlaveFd(), 0666), 0);
    StartGate gate;
    OtherProgram copy(
        [&] {
            if (!BecomePlainUser()) return std::string("setup failed");
            return OpenFailure(*new SerialPort, Path());
        },
        &gate);
    CallTrace trace(copy.Pid(), gate);
    std::map<long, int> calls = trace.CountToEnd();
    trace.Detach();
    EXPECT_EQ(copy.Reply(), "opened");
    // Each file read would be one process looked for.
    EXPECT_EQ(calls[SYS_kill], 0);
    EXPECT_EQ(Temporaries(folder).size(), size_t{kPlanted});
    chmod(FolderPath().c_str(), 0700);
}

// Another claim's lock on a stale lock file is waited for: the line is taken once it is let go.
TEST_F(PortLockFixture, AStaleLockAnotherHoldsBrieflyIsTaken) {
    OtherProgram ended;
    ended.End();
    WriteFile(LockPath(), LockText(ended.Pid()));
    auto locker = std::make_unique<OtherProgram>([&] {
        const int fd = ::open(LockPath().c_str(), O_RDONLY);
        return fd >= 0 && flock(fd, LOCK_EX) == 0 ? "locked" : "failed";
    });
    ASSERT_EQ(locker->Reply(), "locked");
    StartGate gate;
    OtherProgram copy(CopyChoosingTheLine(), &gate);
    CallTrace trace(copy.Pid(), gate);
    ASSERT_TRUE(trace.RunToSleep()) << trace.Failure();
    locker.reset();
    trace.Detach();
    EXPECT_EQ(copy.Reply(), "opened");
    EXPECT_EQ(ReadFile(LockPath()), LockText(copy.Pid()));
}

// A lock file that cannot be read yet is given its second too: a lease that its live owner lets
// go within it shows the owner, not an unreadable lock.
TEST_F(PortLockFixture, ALeaseLetGoWithinTheSecondShowsTheOwner) {
    OtherProgram owner([&] {
        static int fd = -1;
        fd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        const std::string id = LockText(getpid());
        struct sigaction release {};
        // Told of an open that its lease holds back, it lets the lease go.
        release.sa_handler = [](int) { fcntl(fd, F_SETLEASE, F_UNLCK); };
        const bool written = ::write(fd, id.data(), id.size()) == ssize_t(id.size());
        return written && sigaction(SIGIO, &release, nullptr) == 0 &&
                       fcntl(fd, F_SETLEASE, F_WRLCK) == 0
                   ? "leased"
                   : "failed";
    });
    ASSERT_EQ(owner.Reply(), "leased");
    StartGate gate;
    OtherProgram copy(CopyChoosingTheLine(), &gate);
    CallTrace trace(copy.Pid(), gate);
    // The copy met the lease and waits: it goes on once the lease is gone.
    ASSERT_TRUE(trace.RunToSleep()) << trace.Failure();
    ASSERT_TRUE(WaitUntil([&] {
        const int fd = ::open(LockPath().c_str(), O_RDONLY | O_NONBLOCK);
        return fd >= 0 && ::close(fd) == 0;
    }));
    trace.Detach();
    EXPECT_EQ(copy.Reply(), Locked(owner.Pid()));
}

// A line whose lock file's name would be too long for the folder opens at once without one: no
// program can lock it by such a file either.
TEST_F(PortLockFixture, ALineNamedTooLongForALockFileOpensAtOnce) {
    const std::string inner = "/dev/shm/" + std::string(200, 'a') + "/" + std::string(60, 'b');
    const std::string line = inner + Path().substr(Path().rfind('/'));
    OtherProgram copy([&] {
        // The line, in a mount namespace of the copy's own, at a long path under /dev.
        if (!InOwnMountNamespace() || mount("vorka", "/dev/shm", "tmpfs", 0, nullptr) != 0 ||
            mkdir(inner.substr(0, inner.rfind('/')).c_str(), 0755) != 0 ||
            mkdir(inner.c_str(), 0755) != 0 ||
            mount("/dev/pts", inner.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "no mount here: " + std::string(std::strerror(errno));
        return OpenFailure(*new SerialPort, line);
    });
    if (copy.Reply().rfind("no mount here", 0) == 0) GTEST_SKIP() << copy.Reply();
    EXPECT_EQ(copy.Reply(), "opened");
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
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
                        : std::to_string(LockFile::Parse(lock.data(), lock.size()).text));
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

// A port name that holds the texts' own placeholders is shown as it stands.
TEST_F(PortLockFixture, APortNameIsShownAsItStands) {
    EXPECT_EQ(OpenFailure(port, "/dev/vorka-%1-%3"),
              "COM port /dev/vorka-%1-%3 was not found: check the cable or the adapter, then "
              "choose the port again.");
}

}  // namespace
