#pragma once
// Claims a serial line the way serial programs on Linux do: a line that another process has open
// is refused, and while the line is used here a lock file "LCK..<name>" in the lock folder holds
// this process's id, so that programs that look there keep away as well.
#include <sys/stat.h>

#include <string>

class PortLock {
public:
    PortLock() = default;
    ~PortLock() { Release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // Claims the line open on fd, reached by path: false when another process has the line open
    // or a live process's lock file names it. Where no lock file can be written, the line is
    // claimed without one. Descriptors that are no terminal line are not claimed.
    bool Acquire(int fd, const std::string& path);
    // Removes the lock file taken here, if it still holds this process's id.
    void Release();
    // The lock file held, empty when none is.
    const std::string& LockFile() const { return lockFile_; }

    // The folder of the lock files: /run/lock, or /var/lock where /run/lock is not there. An
    // empty folder restores that choice.
    static void SetFolder(const std::string& folder);
    static std::string Folder();
    // "LCK.." and the line's name under /dev (or its file name elsewhere), each '/' made '_':
    // /dev/ttyUSB0 gives "LCK..ttyUSB0", /dev/pts/5 "LCK..pts_5".
    static std::string FileName(const std::string& path);
    // Whether a process other than this one has the line open. A process that also holds the
    // master of a pseudo-terminal line is the line's device side, not another user of it.
    static bool OpenElsewhere(const struct stat& line);

private:
    bool TakeLockFile(const std::string& folder, const std::string& name);

    std::string lockFile_;
};
