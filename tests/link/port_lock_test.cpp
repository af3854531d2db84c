#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>

#include "OtherProgram.h"
#include "TestSupport.h"
#include "link/Errors.h"
#include "link/PortLock.h"
#include "link/SerialPort.h"

namespace {

// A program playing a device on its own pseudo-terminal, holding both ends; answers its line.
std::string DeviceSide() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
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
    std::fputs(text.c_str(), f);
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

struct PortLockFixture : ::testing::Test {
    PortLockFixture() { PortLock::SetFolder(folder.path().toStdString()); }
    ~PortLockFixture() override { PortLock::SetFolder(""); }
    std::string LockPath() const { return PortLock::Folder() + "/" + PortLock::FileName(Path()); }
    const std::string& Path() const { return peer.Path(); }
    std::string Busy() const {
        return "COM port " + Path() +
               " is used by another application: close it, then choose the port again.";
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

    EXPECT_EQ(OpenFailure(port, Path()), Busy());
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
TEST_F(PortLockFixture, WithoutAWritableLockFolderOnlyHoldersRefuse) {
    PortLock::SetFolder(folder.path().toStdString() + "/missing");
    EXPECT_EQ(OpenFailure(port, Path()), "opened");
    port.Close();
    OtherProgram holder(Holding(Path()));
    EXPECT_EQ(OpenFailure(port, Path()), Busy());
}

// A program that holds the master of a pseudo-terminal is the device at the line's other end,
// however it holds the line itself.
TEST_F(PortLockFixture, TheDeviceSideOfAPseudoTerminalIsNoOtherUser) {
    OtherProgram device(DeviceSide);
    ASSERT_EQ(device.Reply().rfind("/dev/pts/", 0), 0u) << device.Reply();
    EXPECT_EQ(OpenFailure(port, device.Reply()), "opened");
}

// A lock file of a live process refuses the line and stays; one of a process that has ended is
// replaced by this program's own.
TEST_F(PortLockFixture, ALockFileRefusesWhileItsProcessLives) {
    OtherProgram sleeping;
    OtherProgram ended;
    ended.End();
    const struct {
        const char* name;
        pid_t owner;
        bool opens;
    } cases[] = {
        {"SleepingProgram", sleeping.Pid(), false},
        {"Init", 1, false},
        {"EndedProgram", ended.Pid(), true},
    };
    for (const auto& c : cases) {
        WriteFile(LockPath(), LockText(c.owner));
        EXPECT_EQ(OpenFailure(port, Path()), c.opens ? "opened" : Busy()) << c.name;
        EXPECT_EQ(ReadFile(LockPath()), LockText(c.opens ? getpid() : c.owner)) << c.name;
        port.Close();
        ::unlink(LockPath().c_str());
    }
}

// The lock file names this program while the line is open here, and goes with the close or with
// the port itself.
TEST_F(PortLockFixture, TheLockFileLastsWhileTheLineIsOpen) {
    port.Open(Path());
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
}

// The lock file is named after the line, one name for every way to it, never leaving the lock
// folder.
TEST_F(PortLockFixture, LockFilesAreNamedAfterTheLine) {
    const std::string link = folder.path().toStdString() + "/by-id";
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

}  // namespace
