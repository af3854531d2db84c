#include "link/PortLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex folderMutex;
std::string chosenFolder;  // empty: the system's folder

constexpr unsigned kPtySlaveMajor = 136;  // pseudo-terminal lines take majors 136 to 143
constexpr unsigned kPtySlaveMajors = 8;

bool IsPtyLine(dev_t device) {
    return major(device) >= kPtySlaveMajor && major(device) < kPtySlaveMajor + kPtySlaveMajors;
}

long PtyIndex(dev_t device) {
    return static_cast<long>(major(device) - kPtySlaveMajor) * 256 + minor(device);
}

bool IsPtyMaster(const struct stat& st) {
    return S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 2);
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

std::string ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The process id a lock file holds, or -1 when it holds none readable.
pid_t LockOwner(const std::string& path) {
    return static_cast<pid_t>(ParseNumber(ReadSmallFile(path).c_str()));
}

bool Alive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// What a process holds of the line: the line itself, and pseudo-terminal masters.
struct Holdings {
    bool line = false;
    std::vector<std::string> masters;  // descriptor numbers
};

// Descriptors that cannot be read are passed over.
Holdings ScanDescriptors(const std::string& process, const struct stat& line) {
    Holdings held;
    DIR* fds = opendir((process + "/fd").c_str());
    if (!fds) return held;
    while (const dirent* entry = readdir(fds)) {
        struct stat st {};
        if (entry->d_name[0] == '.' || fstatat(dirfd(fds), entry->d_name, &st, 0) != 0) continue;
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

// A temporary file in the folder holding this process's id as lock files hold it: ten places,
// right-aligned, and a newline. Empty when the folder takes no file.
std::string WriteOwnId(const std::string& folder) {
    std::string temp = folder + "/LTMP.XXXXXX";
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

bool PortLock::OpenElsewhere(const struct stat& line) {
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
        const Holdings held = ScanDescriptors(process, line);
        found = held.line && !HoldsMasterOf(process, held, line);
    }
    closedir(proc);
    return found;
}

bool PortLock::Acquire(int fd, const std::string& path) {
    Release();
    struct stat line {};
    if (!isatty(fd) || fstat(fd, &line) != 0) return true;
    if (OpenElsewhere(line)) return false;
    return TakeLockFile(Folder(), FileName(path));
}

// Written whole under a temporary name and linked into place, so that no program reads a lock
// file half written and only one of two programs gets it.
bool PortLock::TakeLockFile(const std::string& folder, const std::string& name) {
    const std::string temp = WriteOwnId(folder);
    if (temp.empty()) return true;  // the folder takes no file here: go on without one
    const std::string path = folder + "/" + name;
    bool free = true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::link(temp.c_str(), path.c_str()) == 0) {
            lockFile_ = path;
            break;
        }
        if (errno != EEXIST) break;
        if (Alive(LockOwner(path))) {
            free = false;
            break;
        }
        // The lock of a process that has ended; one we may not remove is left alone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) break;
    }
    ::unlink(temp.c_str());
    return free;
}

void PortLock::Release() {
    if (lockFile_.empty()) return;
    if (LockOwner(lockFile_) == getpid()) ::unlink(lockFile_.c_str());
    lockFile_.clear();
}
