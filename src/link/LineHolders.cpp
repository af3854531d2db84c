#include "link/LineHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "link/UniqueFd.h"

namespace {

constexpr unsigned kPtySlaveMajor = 136;  // pseudo-terminal lines take majors 136 to 143
constexpr unsigned kPtySlaveMajors = 8;

bool IsPtyLine(dev_t device) {
    return major(device) >= kPtySlaveMajor && major(device) < kPtySlaveMajor + kPtySlaveMajors;
}

long PtyIndex(dev_t device) {
    return static_cast<long>(major(device) - kPtySlaveMajor) * 256 + minor(device);
}

// A pseudo-terminal line, or a device of the tty class.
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

// A file of /proc, whole.
std::string ReadProcFile(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string content;
    char buffer[4096];
    ssize_t n = 0;
    while (fd && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(n));
    return content;
}

// The number after "key:" at a line's start in a descriptor's information; -1 where there is
// none.
long Field(const std::string& info, const char* key) {
    const std::string start = std::string(key) + ":";
    for (size_t at = 0; at < info.size(); at = info.find('\n', at) + 1) {
        if (info.compare(at, start.size(), start) == 0)
            return ParseNumber(info.c_str() + at + start.size());
        if (info.find('\n', at) == std::string::npos) break;
    }
    return -1;
}

// Mount ids and the device of the file system each one mounts.
using Mounts = std::unordered_map<long, dev_t>;

Mounts ReadMounts(const std::string& process) {
    Mounts mounts;
    const std::string table = ReadProcFile(process + "/mountinfo");
    for (size_t at = 0; at < table.size();) {
        const size_t end = std::min(table.find('\n', at), table.size());
        long id = 0;
        unsigned parent = 0, major = 0, minor = 0;
        if (std::sscanf(table.c_str() + at, "%ld %u %u:%u", &id, &parent, &major, &minor) == 4)
            mounts.emplace(id, makedev(major, minor));
        at = end + 1;
    }
    return mounts;
}

// The file system of the file a descriptor stands for, found from its mount without calling into
// it; 0 where it cannot be told.
dev_t FileSystemOf(const Mounts& mounts, const std::string& info) {
    const auto at = mounts.find(Field(info, "mnt_id"));
    return at == mounts.end() ? 0 : at->second;
}

// The mount tables of the processes looked at: processes of one mount namespace share one, read
// once.
class MountTables {
public:
    const Mounts& Of(const std::string& process) {
        char name[64];
        const ssize_t n = readlink((process + "/ns/mnt").c_str(), name, sizeof name - 1);
        const std::string space = n > 0 ? std::string(name, static_cast<size_t>(n)) : process;
        auto at = byNamespace_.find(space);
        if (at == byNamespace_.end()) at = byNamespace_.emplace(space, ReadMounts(process)).first;
        return at->second;
    }

private:
    std::map<std::string, Mounts> byNamespace_;
};

// Whether the process holds the line, and not as its device side. Only descriptors that name a
// file (a path, not a pipe, socket or anonymous inode) are looked at, through their information
// in /proc; those on the line's file system are stat'ed. Descriptors that cannot be read are
// passed over.
bool HoldsLine(const std::string& process, const TerminalLine& line, MountTables& mountTables,
               const BeforeStat& beforeStat) {
    DIR* fds = opendir((process + "/fd").c_str());
    if (!fds) return false;
    bool holds = false;
    bool deviceSide = false;
    const Mounts* mounts = nullptr;  // read at the first descriptor that needs it
    while (const dirent* entry = readdir(fds)) {
        char link[8];
        if (entry->d_name[0] == '.' ||
            readlinkat(dirfd(fds), entry->d_name, link, sizeof link) <= 0 || link[0] != '/')
            continue;
        const std::string info = ReadProcFile(process + "/fdinfo/" + entry->d_name);
        // Only the master of a pseudo-terminal tells its line's index.
        if (const long index = Field(info, "tty-index"); index >= 0) {
            deviceSide = deviceSide ||
                         (IsPtyLine(line.node.st_rdev) && index == PtyIndex(line.node.st_rdev));
            continue;
        }
        if (!mounts) mounts = &mountTables.Of(process);
        if (FileSystemOf(*mounts, info) != line.fileSystem) continue;
        const std::string descriptor = process + "/fd/" + entry->d_name;
        if (beforeStat) beforeStat(descriptor);
        struct stat st {};
        if (fstatat(dirfd(fds), entry->d_name, &st, 0) == 0 && SameLine(line.node, st))
            holds = true;
    }
    closedir(fds);
    return holds && !deviceSide;
}

}  // namespace

std::optional<TerminalLine> FindTerminalLine(const std::string& path) {
    const UniqueFd node(::open(path.c_str(), O_PATH | O_CLOEXEC));
    TerminalLine line;
    if (!node || fstat(node.get(), &line.node) != 0 || !IsTerminalLine(line.node))
        return std::nullopt;
    const std::string info = ReadProcFile("/proc/self/fdinfo/" + std::to_string(node.get()));
    line.fileSystem = FileSystemOf(ReadMounts("/proc/self"), info);
    if (line.fileSystem == 0) line.fileSystem = line.node.st_dev;
    return line;
}

bool OpenElsewhere(const TerminalLine& line, const BeforeStat& beforeStat) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    const long self = getpid();
    MountTables mountTables;
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(proc);
        if (!entry) break;
        const long pid = ParseNumber(entry->d_name);
        if (pid <= 0 || pid == self) continue;
        found = HoldsLine("/proc/" + std::string(entry->d_name), line, mountTables, beforeStat);
    }
    closedir(proc);
    return found;
}
