#include "link/PortLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::mutex folderMutex;
std::string chosenFolder;  // empty: the system's folder

// The lock files this process holds now: a lock file naming this process is one of its own only
// when it is among them; otherwise an earlier process under the same id left it.
std::mutex heldMutex;
std::multiset<std::string> heldFiles;  // one entry for each claim that marked it

// An empty or unreadable lock file may be a writer's that has not finished: it is given this
// long to become a lock before it counts as stale.
constexpr auto kPendingWait = std::chrono::seconds(1);
constexpr auto kPendingPoll = std::chrono::milliseconds(20);
// Another claim removes a stale lock within a moment; anyone who may read a file may lock it, so
// the wait for its lock is bounded.
constexpr auto kRemovalWait = std::chrono::seconds(1);
constexpr auto kRemovalPoll = std::chrono::milliseconds(5);
// How often a claim looks at the lock file's name before it gives up on a folder that keeps
// changing under it.
constexpr int kMaxLooks = 200;
// A lock file holds an id, and maybe its writer's name: a longer file holds no id.
constexpr size_t kLockFileMax = 128;

constexpr unsigned kPtySlaveMajor = 136;  // pseudo-terminal lines take majors 136 to 143
constexpr unsigned kPtySlaveMajors = 8;

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool IsPtyLine(dev_t device) {
    return major(device) >= kPtySlaveMajor && major(device) < kPtySlaveMajor + kPtySlaveMajors;
}

long PtyIndex(dev_t device) {
    return static_cast<long>(major(device) - kPtySlaveMajor) * 256 + minor(device);
}

bool IsPtyMaster(const struct stat& st) {
    return S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 2);
}

// A terminal line: a pseudo-terminal line, or a device of the tty class. A device that the
// system does not describe counts as a line.
bool IsTerminalLine(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    if (IsPtyLine(st.st_rdev)) return true;
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/subsystem", major(st.st_rdev),
                  minor(st.st_rdev));
    char target[PATH_MAX];
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n < 0) return true;
    target[n] = '\0';
    const size_t length = static_cast<size_t>(n);
    return length >= 4 && std::strcmp(target + length - 4, "/tty") == 0;
}

// The same line: the same device number; pseudo-terminal numbers repeat in each devpts mount, so
// those must also be the same node.
bool SameLine(const struct stat& line, const struct stat& other) {
    if (!S_ISCHR(other.st_mode) || other.st_rdev != line.st_rdev) return false;
    return !IsPtyLine(line.st_rdev) || (other.st_dev == line.st_dev && other.st_ino == line.st_ino);
}

// A whole number after blanks, or -1 when there is none.
long ParseNumber(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text < '0' || *text > '9') return -1;
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    return errno == 0 && value <= INT_MAX ? value : -1;
}

// Blanks, digits, then the end, a blank or a newline: the number, or -1 when it is none or zero.
pid_t ParseTextId(std::string_view text) {
    const size_t at = text.find_first_not_of(" \t");
    const size_t end = at == std::string_view::npos ? at : text.find_first_not_of("0123456789", at);
    if (at == std::string_view::npos || end == at) return -1;
    if (end != std::string_view::npos && text[end] != ' ' && text[end] != '\t' && text[end] != '\n')
        return -1;
    long value = 0;
    for (const char digit : text.substr(at, end - at)) {
        value = value * 10 + (digit - '0');
        if (value > INT_MAX) return -1;
    }
    return value > 0 ? static_cast<pid_t>(value) : -1;
}

// Reads a file of /proc.
std::string ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool Alive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// What a process holds of the line: the line itself, and pseudo-terminal masters.
struct Holdings {
    bool line = false;
    std::vector<std::string> masters;  // descriptor numbers
};

// Whether a descriptor's link names a node in the device folder, where lines and pseudo-terminal
// masters (/dev/ptmx, /dev/pts/ptmx) are. Pipes, sockets, anonymous inodes and files elsewhere
// are never stat'ed: a file on a hung network or FUSE mount would block the stat. A node removed
// since it was opened (its path followed by " (deleted)") is still stat'ed, through the
// descriptor.
bool NamesDeviceNode(const char* link) {
    return std::strncmp(link, "/dev/", 5) == 0;
}

// Each descriptor's link is read first, which touches no file; only device nodes are stat'ed.
// Descriptors that cannot be read are passed over.
Holdings ScanDescriptors(const std::string& process, const struct stat& line,
                         const PortLock::BeforeStat& beforeStat) {
    Holdings held;
    DIR* fds = opendir((process + "/fd").c_str());
    if (!fds) return held;
    while (const dirent* entry = readdir(fds)) {
        char link[PATH_MAX];
        const ssize_t n = entry->d_name[0] == '.'
                              ? -1
                              : readlinkat(dirfd(fds), entry->d_name, link, sizeof link - 1);
        if (n <= 0) continue;
        link[n] = '\0';
        if (!NamesDeviceNode(link)) continue;
        if (beforeStat) beforeStat(link);
        struct stat st {};
        if (fstatat(dirfd(fds), entry->d_name, &st, 0) != 0) continue;
        if (SameLine(line, st)) held.line = true;
        if (IsPtyMaster(st)) held.masters.emplace_back(entry->d_name);
    }
    closedir(fds);
    return held;
}

// Whether one of the masters is that of the pseudo-terminal line.
bool HoldsMasterOf(const std::string& process, const Holdings& held, const struct stat& line) {
    if (!IsPtyLine(line.st_rdev)) return false;
    for (const std::string& fd : held.masters) {
        const std::string info = ReadSmallFile(process + "/fdinfo/" + fd);
        const size_t at = info.find("tty-index:");
        if (at != std::string::npos &&
            ParseNumber(info.c_str() + at + std::strlen("tty-index:")) == PtyIndex(line.st_rdev))
            return true;
    }
    return false;
}

// What stands at a name in the lock folder.
struct Entry {
    enum Kind {
        Missing,     // nothing
        Owner,       // a plain file naming a process
        NoId,        // a plain file naming none: empty, half written or something else
        Unreadable,  // a plain file that cannot be opened or read, or a name not to be looked at
        Foreign,     // no plain file: a link, a pipe, a device, a folder
    } kind = Missing;
    pid_t pid = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    // The plain file, open for reading: while it is open, its inode is not given to another file.
    Fd file;
};

// Opens for reading the plain file that pathFd (a descriptor opened as a path only) stands for,
// never blocking and never taking a terminal. Without /proc, the name is opened again and kept
// only when it is still that file.
int ReopenForReading(int pathFd, int folder, const char* name, const struct stat& seen) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
    const int fd = ::open(self.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int again = openat(folder, name, flags | O_NOFOLLOW);
    struct stat now {};
    if (again >= 0 &&
        (fstat(again, &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino)) {
        ::close(again);
        return -1;
    }
    return again;
}

// Up to size bytes of the file from its start, fewer only at its end; -1 when it cannot be read.
ssize_t ReadFromStart(int fd, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, buffer + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// The id in the whole content of an open lock file, -1 when it holds none; nothing when it cannot
// be read.
std::optional<pid_t> ReadId(int file) {
    char content[kLockFileMax + 1];
    const ssize_t n = ReadFromStart(file, content, sizeof content);
    if (n < 0) return std::nullopt;
    return PortLock::ParseLockId(content, static_cast<size_t>(n));
}

// Looks at a name in the folder without following a link; only a plain file is opened and read.
Entry ReadEntry(int folder, const char* name) {
    Entry entry;
    const Fd path(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!path || fstat(path.get(), &st) != 0) {
        entry.kind = errno == ENOENT ? Entry::Missing : Entry::Unreadable;
        return entry;
    }
    entry.dev = st.st_dev;
    entry.ino = st.st_ino;
    if (!S_ISREG(st.st_mode)) {
        entry.kind = Entry::Foreign;
        return entry;
    }
    entry.file = Fd(ReopenForReading(path.get(), folder, name, st));
    const std::optional<pid_t> id = entry.file ? ReadId(entry.file.get()) : std::nullopt;
    entry.kind = !id ? Entry::Unreadable : *id > 0 ? Entry::Owner : Entry::NoId;
    entry.pid = id.value_or(-1);
    return entry;
}

// Only one claim at a time removes a given file: it holds the file's lock from its last look to
// the removal, so that whoever locks it second finds the name no longer standing for it.
bool LockForRemoval(int file) {
    const auto end = std::chrono::steady_clock::now() + kRemovalWait;
    while (flock(file, LOCK_EX | LOCK_NB) != 0) {
        // Where files take no flock, the removal goes on as it can.
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kRemovalPoll);
    }
    return true;
}

enum class Removal {
    Done,       // removed, or the name stands for something else now: look again
    Stays,      // it may not be removed
    Contended,  // another holds its lock
};

// Removes the plain file looked at, unless its name stands for another file since or it names
// another process now. Its lock goes with the entry.
Removal RemoveEntry(int folder, const char* name, const Entry& entry) {
    if (!LockForRemoval(entry.file.get())) return Removal::Contended;
    struct stat now {};
    if (fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Removal::Done : Removal::Stays;
    if (now.st_dev != entry.dev || now.st_ino != entry.ino ||
        ReadId(entry.file.get()) != std::optional<pid_t>(entry.pid))
        return Removal::Done;
    return unlinkat(folder, name, 0) == 0 || errno == ENOENT ? Removal::Done : Removal::Stays;
}

// Removes a stale lock file: nothing when the claim looks again, else the claim's answer, which
// is whenItStays where the file may not be removed.
std::optional<PortLock::Claim> RemoveStale(int folder, const std::string& file, const Entry& entry,
                                           PortLock::Outcome whenItStays) {
    switch (RemoveEntry(folder, file.substr(file.rfind('/') + 1).c_str(), entry)) {
        case Removal::Done:
            return std::nullopt;
        case Removal::Stays:
            return PortLock::Claim{whenItStays, file, 0};
        case Removal::Contended:
            break;
    }
    return PortLock::Claim{PortLock::Outcome::Contended, file, 0};
}

// Temporary files of claims whose process has ended: each holds its writer's id.
void RemoveEndedTemporaries(int folder, const std::string& folderPath) {
    DIR* listing = opendir(folderPath.c_str());
    if (!listing) return;
    std::vector<std::string> names;
    while (const dirent* item = readdir(listing))
        if (std::strncmp(item->d_name, "LTMP.", 5) == 0) names.emplace_back(item->d_name);
    closedir(listing);
    for (const std::string& name : names) {
        const Entry temp = ReadEntry(folder, name.c_str());
        if (temp.kind == Entry::Owner && !Alive(temp.pid)) RemoveEntry(folder, name.c_str(), temp);
    }
}

// A temporary file of a claim, removed when the claim ends, whatever way it ends.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// A temporary file in the folder holding this process's id as lock files hold it: ten places,
// right-aligned, and a newline. Empty when the folder takes no file.
std::string WriteOwnId(const std::string& folderPath) {
    std::string temp = folderPath + "/LTMP.XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return {};
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    const bool written = fchmod(fd, 0644) == 0 && ::write(fd, text, length) == length;
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

enum class Take { Taken, Exists, Unwritable };

// Written whole under a temporary name and linked into place, so that no program reads a lock
// file half written and only one of two programs gets it.
Take TakeLockFile(const std::string& folderPath, const std::string& file) {
    const TemporaryFile temp{WriteOwnId(folderPath)};
    if (temp.path.empty()) return Take::Unwritable;
    if (::link(temp.path.c_str(), file.c_str()) == 0) return Take::Taken;
    return errno == EEXIST ? Take::Exists : Take::Unwritable;
}

bool HeldHere(const std::string& file) {
    std::lock_guard lock(heldMutex);
    return heldFiles.count(file) != 0;
}

void SetHeld(const std::string& file, bool held) {
    std::lock_guard lock(heldMutex);
    if (held) {
        heldFiles.insert(file);
    } else if (const auto at = heldFiles.find(file); at != heldFiles.end()) {
        heldFiles.erase(at);
    }
}

}  // namespace

void PortLock::SetFolder(const std::string& folder) {
    std::lock_guard lock(folderMutex);
    chosenFolder = folder;
}

std::string PortLock::Folder() {
    {
        std::lock_guard lock(folderMutex);
        if (!chosenFolder.empty()) return chosenFolder;
    }
    struct stat st {};
    return stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) ? "/run/lock" : "/var/lock";
}

std::string PortLock::FileName(const std::string& path) {
    std::string resolved = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    const std::string dev = "/dev/";
    std::string name = resolved.rfind(dev, 0) == 0 ? resolved.substr(dev.size())
                                                   : resolved.substr(resolved.rfind('/') + 1);
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

// The text form where the whole content is text: blanks, the digits, and then the end, a blank or
// a newline (some programs write their name after the id). A NUL byte is never text: such a
// content holds the id in binary, in a file of exactly four bytes.
pid_t PortLock::ParseLockId(const char* data, size_t size) {
    if (size > kLockFileMax) return -1;
    const std::string_view content(data, size);
    if (content.find('\0') == std::string_view::npos) return ParseTextId(content);
    int32_t value = 0;
    if (size != sizeof value) return -1;
    std::memcpy(&value, data, sizeof value);
    return value > 0 ? static_cast<pid_t>(value) : -1;
}

pid_t PortLock::ReadLockId(int folder, const char* name) {
    return ReadEntry(folder, name).pid;
}

bool PortLock::OpenElsewhere(const struct stat& line, const BeforeStat& beforeStat) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    const long self = getpid();
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(proc);
        if (!entry) break;
        const long pid = ParseNumber(entry->d_name);
        if (pid <= 0 || pid == self) continue;
        const std::string process = "/proc/" + std::string(entry->d_name);
        const Holdings held = ScanDescriptors(process, line, beforeStat);
        found = held.line && !HoldsMasterOf(process, held, line);
    }
    closedir(proc);
    return found;
}

PortLock::Claim PortLock::Acquire(const std::string& path) {
    Release();
    struct stat line {};
    if (stat(path.c_str(), &line) != 0 || !IsTerminalLine(line))
        return {Outcome::OpenWithoutLock, {}, 0};
    if (OpenElsewhere(line)) return {Outcome::HeldOpen, {}, 0};
    const std::string folderPath = Folder();
    const Fd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // No lock folder: no lock to honour or to take.
    if (!folder) return {Outcome::OpenWithoutLock, {}, 0};
    RemoveEndedTemporaries(folder.get(), folderPath);
    return ClaimLockFile(folder.get(), folderPath, FileName(path));
}

// Looks at the lock file's name until the line is ours or refused: a lock of a process that has
// ended is removed, one that names no process yet is waited for, and anything that is no plain
// file refuses the line and stays. A lock file that cannot be read proves nothing: it refuses.
PortLock::Claim PortLock::ClaimLockFile(int folder, const std::string& folderPath,
                                        const std::string& name) {
    const std::string file = folderPath + "/" + name;
    const auto pendingEnd = std::chrono::steady_clock::now() + kPendingWait;
    for (int look = 0; look < kMaxLooks; ++look) {
        const Entry entry = ReadEntry(folder, name.c_str());
        switch (entry.kind) {
            case Entry::Foreign:
                return {Outcome::NotALock, file, 0};
            case Entry::Missing:
                // Marked held before it is linked, so that another port of this process never
                // takes it for a lock left by an earlier process.
                SetHeld(file, true);
                switch (TakeLockFile(folderPath, file)) {
                    case Take::Taken:
                        lockFile_ = file;
                        return {Outcome::OpenWithLock, file, 0};
                    case Take::Unwritable:
                        SetHeld(file, false);
                        // The folder takes no file here: go on without one.
                        return {Outcome::OpenWithoutLock, file, 0};
                    case Take::Exists:
                        SetHeld(file, false);
                        break;  // another claim came first: look at its lock
                }
                break;
            case Entry::Owner:
                if (entry.pid == getpid() && HeldHere(file)) return {Outcome::HeldOpen, file, 0};
                if (entry.pid != getpid() && Alive(entry.pid))
                    return {Outcome::Locked, file, entry.pid};
                // The lock of a process that has ended; one that may not be removed is passed
                // over, as in a folder that takes no file.
                if (const auto end = RemoveStale(folder, file, entry, Outcome::OpenWithoutLock))
                    return *end;
                break;
            case Entry::NoId:
            case Entry::Unreadable:
                if (std::chrono::steady_clock::now() < pendingEnd) {
                    std::this_thread::sleep_for(kPendingPoll);
                    break;
                }
                if (entry.kind == Entry::Unreadable) return {Outcome::Unreadable, file, 0};
                if (const auto end = RemoveStale(folder, file, entry, Outcome::Unreadable))
                    return *end;
                break;
        }
    }
    return {Outcome::Contended, file, 0};
}

void PortLock::Release() {
    if (lockFile_.empty()) return;
    const size_t slash = lockFile_.rfind('/');
    const std::string name = lockFile_.substr(slash + 1);
    const Fd folder(::open(lockFile_.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const Entry entry = folder ? ReadEntry(folder.get(), name.c_str()) : Entry{};
    if (entry.kind == Entry::Owner && entry.pid == getpid())
        RemoveEntry(folder.get(), name.c_str(), entry);
    SetHeld(lockFile_, false);
    lockFile_.clear();
}
