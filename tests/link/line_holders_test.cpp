#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "LockTestSupport.h"
#include "link/LineHolders.h"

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

// A FUSE daemon of one file, "file", that hangs: once it has let one program open the file, it
// answers no request at all. Its end cuts the file system off, so that whatever waits on it goes
// on.
class HungFuse {
public:
    // In a program of its own: mounts the file system at dir in a mount namespace of its own;
    // "mounted", or why it could not.
    static std::string Mount(const std::string& dir) {
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) return "/dev/fuse cannot be opened: " + std::string(std::strerror(errno));
        char options[128];
        std::snprintf(options, sizeof options, "fd=%d,rootmode=40000,user_id=0,group_id=0", fuse);
        if (!InOwnMountNamespace() ||
            mount("vorka", dir.c_str(), "fuse", MS_NOSUID | MS_NODEV, options) != 0)
            return "FUSE cannot be mounted: " + std::string(std::strerror(errno));
        std::thread([fuse] { Serve(fuse); }).detach();
        return "mounted";
    }

    // In another program: opens the file in the daemon's mount namespace; "held" once it has.
    static std::string Hold(pid_t daemon, const std::string& dir) {
        const std::string space = "/proc/" + std::to_string(daemon) + "/ns/mnt";
        const int ns = ::open(space.c_str(), O_RDONLY | O_CLOEXEC);
        return ns >= 0 && setns(ns, CLONE_NEWNS) == 0 &&
                       ::open((dir + "/file").c_str(), O_RDONLY) >= 0
                   ? "held"
                   : "failed";
    }

private:
    static void Serve(int fuse) {
        std::vector<char> request(FUSE_MIN_READ_BUFFER + (1 << 20));
        for (bool opened = false; !opened;) {
            const ssize_t n = ::read(fuse, request.data(), request.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) break;
            const auto& in = *reinterpret_cast<const fuse_in_header*>(request.data());
            Answer(fuse, in, request.data() + sizeof in);
            opened = in.opcode == FUSE_OPEN;
        }
        for (;;) pause();
    }

    static void Answer(int fuse, const fuse_in_header& in, const char* body) {
        switch (in.opcode) {
            case FUSE_INIT: {
                const auto* init = reinterpret_cast<const fuse_init_in*>(body);
                fuse_init_out out{};
                out.major = FUSE_KERNEL_VERSION;
                out.minor = std::min<uint32_t>(init->minor, FUSE_KERNEL_MINOR_VERSION);
                out.max_readahead = init->max_readahead;
                out.max_write = 4096;
                return Reply(fuse, in, &out, sizeof out);
            }
            case FUSE_LOOKUP: {
                fuse_entry_out out{};
                out.nodeid = 2;
                out.attr = Attributes(2);
                return Reply(fuse, in, &out, sizeof out);
            }
            case FUSE_GETATTR: {
                fuse_attr_out out{};
                out.attr = Attributes(in.nodeid);
                return Reply(fuse, in, &out, sizeof out);
            }
            case FUSE_OPEN: {
                fuse_open_out out{};
                out.fh = 1;
                return Reply(fuse, in, &out, sizeof out);
            }
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
            case FUSE_INTERRUPT:
                return;
            default:
                return Reply(fuse, in, nullptr, 0, -ENOSYS);
        }
    }

    // Attributes that are never cached: every stat asks the daemon.
    static fuse_attr Attributes(uint64_t node) {
        fuse_attr attr{};
        attr.ino = node;
        attr.mode = node == FUSE_ROOT_ID ? S_IFDIR | 0755 : S_IFREG | 0644;
        attr.nlink = 1;
        return attr;
    }

    static void Reply(int fuse, const fuse_in_header& in, const void* body, size_t size,
                      int error = 0) {
        fuse_out_header head{};
        head.len = static_cast<uint32_t>(sizeof head + size);
        head.error = error;
        head.unique = in.unique;
        iovec parts[2] = {{&head, sizeof head}, {const_cast<void*>(body), size}};
        [[maybe_unused]] auto r = ::writev(fuse, parts, size ? 2 : 1);
    }
};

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

// Of other programs' descriptors the holder scan stats only those on the line's file system: a
// file elsewhere, a pipe or a socket is never touched, and the line's holder is still found.
TEST_F(PortLockFixture, TheHolderScanStatsOnlyTheLinesFileSystem) {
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
    const std::optional<TerminalLine> line = FindTerminalLine(Path());
    ASSERT_TRUE(line);
    std::vector<std::string> elsewhere;
    int stated = 0;
    EXPECT_TRUE(OpenElsewhere(*line, [&](const std::string& descriptor) {
        ++stated;
        struct stat st {};
        if (stat(descriptor.c_str(), &st) == 0 && st.st_dev != line->node.st_dev)
            elsewhere.push_back(descriptor);
    }));
    EXPECT_GT(stated, 0);
    EXPECT_TRUE(elsewhere.empty()) << elsewhere.front();
}

// Another program's file on a FUSE mount under /dev whose daemon has stopped answering cannot
// hold the port choice up: the line opens.
TEST_F(PortLockFixture, AHungFileSystemElsewhereCannotHoldTheChoiceUp) {
    char dir[] = "/dev/shm/vorka-fuse-XXXXXX";
    if (!mkdtemp(dir)) GTEST_SKIP() << "no folder under /dev/shm: " << std::strerror(errno);
    const std::unique_ptr<char, int (*)(const char*)> removed(dir, &::rmdir);
    OtherProgram daemon([&] { return HungFuse::Mount(dir); });
    if (daemon.Reply() != "mounted") GTEST_SKIP() << daemon.Reply();
    OtherProgram holder([&] { return HungFuse::Hold(daemon.Pid(), dir); });
    const std::string held = holder.Reply();
    std::optional<OtherProgram> copy;
    if (held == "held") copy.emplace([&] { return OpenFailure(*new SerialPort, Path()); });
    const std::string reply = copy ? copy->Reply() : "";
    // The daemon's end cuts its file system off, so that the holder, and a copy stuck on the
    // file system, can end.
    daemon.End();
    ASSERT_EQ(held, "held");
    EXPECT_EQ(reply, "opened");
}

// A program that reached the line through a bind mount of the pseudo-terminals' folder, in a
// mount namespace of its own, holds it as much as through /dev/pts.
TEST_F(PortLockFixture, AHolderThroughABindMountIsFound) {
    const std::string pts = FolderPath() + "/pts";
    ASSERT_EQ(mkdir(pts.c_str(), 0755), 0);
    OtherProgram holder([&] {
        if (!InOwnMountNamespace() ||
            mount("/dev/pts", pts.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "no bind mount here: " + std::string(std::strerror(errno));
        const std::string line = pts + Path().substr(Path().rfind('/'));
        return std::string(::open(line.c_str(), O_RDWR | O_NOCTTY) >= 0 ? "held" : "failed");
    });
    if (holder.Reply().rfind("no bind mount", 0) == 0) GTEST_SKIP() << holder.Reply();
    ASSERT_EQ(holder.Reply(), "held");
    const OpenWatch watch(Path());
    EXPECT_EQ(OpenFailure(port, Path()), Busy());
    EXPECT_FALSE(watch.Opened());
}

// A program whose node of the line was removed after it opened it still holds the line, also
// beside the master of a pseudo-terminal, as a terminal program holds one. Lines other than
// pseudo-terminals may have nodes anywhere: here a virtual console, through nodes made for the
// test.
TEST_F(PortLockFixture, AHolderOfANodeRemovedSinceIsFound) {
    const dev_t console = makedev(4, 63);
    const std::string line = FolderPath() + "/line";
    if (mknod(line.c_str(), S_IFCHR | 0600, console) != 0)
        GTEST_SKIP() << "device nodes cannot be made here: " << std::strerror(errno);
    const int probe = ::open(line.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) GTEST_SKIP() << "no virtual console here: " << std::strerror(errno);
    ::close(probe);
    for (const bool besideATerminal : {false, true}) {
        const char* name = besideATerminal ? "beside a terminal" : "alone";
        const std::string held = FolderPath() + "/held";
        ASSERT_EQ(mknod(held.c_str(), S_IFCHR | 0600, console), 0) << std::strerror(errno);
        OtherProgram holder([&] {
            const int fd = ::open(held.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const bool master = !besideATerminal || posix_openpt(O_RDWR | O_NOCTTY) >= 0;
            return fd >= 0 && master && ::unlink(held.c_str()) == 0 ? "held" : "failed";
        });
        ASSERT_EQ(holder.Reply(), "held") << name;
        EXPECT_EQ(OpenFailure(port, line),
                  "COM port " + line +
                      " is used by another application: close it, then choose the port again.")
            << name;
    }
}

}  // namespace
