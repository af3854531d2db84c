#include "link/LockFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace LockFile {
namespace {

// A lock file holds an id, and maybe its writer's name: a longer file holds no id.
constexpr size_t kContentMax = 128;
constexpr auto kLockPoll = std::chrono::milliseconds(5);
// The sweep of temporary files: how many names of the folder it lists, and how many temporary
// files it looks at, in one claim.
constexpr int kSweepListed = 4096;
constexpr int kSweepLooks = 64;

bool Alive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Blanks, then digits: the number, or -1 where there is none, it is zero or it is no process id.
// Whatever follows the digits is the writer's affair.
pid_t ParseText(std::string_view text) {
    const size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos || text[at] < '0' || text[at] > '9') return -1;
    long value = 0;
    for (size_t i = at; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) return -1;
    }
    return value > 0 ? static_cast<pid_t>(value) : -1;
}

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

// The ids in the whole content of an open lock file; nothing when it cannot be read.
std::optional<Ids> ReadIds(int file) {
    char content[kContentMax + 1];
    const ssize_t n = ReadFromStart(file, content, sizeof content);
    if (n < 0) return std::nullopt;
    return Parse(content, static_cast<size_t>(n));
}

// The file's lock, tried for up to waitMs; where files take no lock, the removal goes on as it
// can.
bool LockForRemoval(int file, int waitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kLockPoll);
    }
    return true;
}

// Whether the name in the folder still stands for the entry's file: nothing when it cannot be
// told.
std::optional<bool> StillThere(int folder, const char* name, const Entry& entry) {
    struct stat now {};
    if (fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::optional<bool>(false) : std::nullopt;
    return now.st_dev == entry.dev && now.st_ino == entry.ino;
}

// Whether this user may remove the files of others in the folder, or only its own.
struct FolderRights {
    bool writable = false;
    bool anyFile = false;
};

FolderRights RightsIn(int folder) {
    struct stat st {};
    if (fstat(folder, &st) != 0 || faccessat(folder, ".", W_OK, AT_EACCESS) != 0) return {};
    const uid_t self = geteuid();
    return {true, self == 0 || !(st.st_mode & S_ISVTX) || st.st_uid == self};
}

// A temporary file this program writes ("LTMP.*"), of an ended writer, that this user may remove.
bool EndedTemporary(int folder, const char* name, const FolderRights& rights, Entry& entry) {
    struct stat st {};
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        (!rights.anyFile && st.st_uid != geteuid()))
        return false;
    entry = Read(folder, name);
    return entry.kind == Entry::Owner && entry.ids.Live(0) < 0;
}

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

// A temporary file, removed when it goes out of scope, whatever way the write ends.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

pid_t Ids::Live(pid_t skip) const {
    for (const pid_t id : {binary, text})
        if (id > 0 && id != skip && Alive(id)) return id;
    return -1;
}

Ids Parse(const char* data, size_t size) {
    Ids ids;
    if (size > kContentMax) return ids;
    ids.text = ParseText(std::string_view(data, size));
    int32_t value = 0;
    if (size == sizeof value && std::memchr(data, '\0', size) != nullptr) {
        std::memcpy(&value, data, sizeof value);
        ids.binary = value > 0 ? static_cast<pid_t>(value) : -1;
    }
    return ids;
}

std::string NameFor(const std::string& linePath) {
    std::string resolved = linePath;
    if (char* real = realpath(linePath.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    const std::string dev = "/dev/";
    std::string name = resolved.rfind(dev, 0) == 0 ? resolved.substr(dev.size())
                                                   : resolved.substr(resolved.rfind('/') + 1);
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

bool NameFits(int folder, const std::string& name) {
    const long longest = fpathconf(folder, _PC_NAME_MAX);
    return name.size() <= static_cast<size_t>(longest > 0 ? longest : NAME_MAX);
}

Entry Read(int folder, const char* name) {
    Entry entry;
    const UniqueFd path(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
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
    entry.file = UniqueFd(ReopenForReading(path.get(), folder, name, st));
    const std::optional<Ids> ids = entry.file ? ReadIds(entry.file.get()) : std::nullopt;
    entry.kind = !ids ? Entry::Unreadable : ids->Any() ? Entry::Owner : Entry::NoId;
    entry.ids = ids.value_or(Ids{});
    return entry;
}

Removal Remove(int folder, const char* name, const Entry& entry, int waitMs) {
    if (!LockForRemoval(entry.file.get(), waitMs)) return Removal::Contended;
    const std::optional<bool> there = StillThere(folder, name, entry);
    if (!there) return Removal::Stays;
    if (!*there || ReadIds(entry.file.get()) != std::optional<Ids>(entry.ids)) return Removal::Done;
    return unlinkat(folder, name, 0) == 0 || errno == ENOENT ? Removal::Done : Removal::Stays;
}

void RemoveOwn(int folder, const char* name) {
    const Entry entry = Read(folder, name);
    if (entry.kind == Entry::Owner && entry.ids.text == getpid() &&
        StillThere(folder, name, entry) == std::optional<bool>(true))
        unlinkat(folder, name, 0);
}

Take Write(const std::string& folderPath, const std::string& name) {
    const TemporaryFile temp{WriteOwnId(folderPath)};
    if (temp.path.empty()) return Take::Unwritable;
    if (::link(temp.path.c_str(), (folderPath + "/" + name).c_str()) == 0) return Take::Taken;
    return errno == EEXIST ? Take::Exists : Take::Unwritable;
}

void SweepEndedTemporaries(int folder) {
    const FolderRights rights = RightsIn(folder);
    if (!rights.writable) return;
    // Listed through a descriptor of its own, which the listing takes and closes.
    const int own = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = own >= 0 ? fdopendir(own) : nullptr;
    if (!listing) {
        if (own >= 0) ::close(own);
        return;
    }
    std::vector<std::string> names;
    for (int listed = 0; listed < kSweepListed && names.size() < size_t{kSweepLooks}; ++listed) {
        const dirent* item = readdir(listing);
        if (!item) break;
        if (std::strncmp(item->d_name, "LTMP.", 5) == 0) names.emplace_back(item->d_name);
    }
    closedir(listing);
    for (const std::string& name : names) {
        Entry temp;
        if (EndedTemporary(folder, name.c_str(), rights, temp))
            Remove(folder, name.c_str(), temp, 0);
    }
}

}  // namespace LockFile
