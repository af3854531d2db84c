#pragma once
// Claims a serial line the way serial programs on Linux do, before the line is opened: a line
// that another process has open is refused, so is one that a live process's lock file
// "LCK..<name>" in the lock folder names, and while the line is used here such a lock file holds
// this process's id. The lock folder is writable by every user: what lies there is read without
// following links, without blocking and without taking a terminal.
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

class PortLock {
public:
    // What a claim found: the first two say go on and open the line.
    enum class Outcome {
        OpenWithLock,     // our lock file names the line now
        OpenWithoutLock,  // no lock of ours to take: no terminal line, no lock folder, a folder
                          // that takes no file here, or a stale lock that may not be removed
        HeldOpen,         // another process, or another port of this one, has the line
        Locked,           // a live process's lock file names the line
        NotALock,         // something other than a plain file stands at the lock file's name
        Unreadable,       // a lock file that cannot be read, or holds no id and may not be removed
        Contended,        // other claims kept changing the lock file, or held it, while we looked
    };
    struct Claim {
        Outcome outcome = Outcome::OpenWithoutLock;
        // The lock file's path wherever the claim came to the lock folder; empty where it did
        // not (no terminal line, a line another process holds open, no lock folder).
        std::string lockFile;
        pid_t owner = 0;  // the process a Locked file names
    };

    PortLock() = default;
    ~PortLock() { Release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // Claims the line at path before it is opened.
    Claim Acquire(const std::string& path);
    // Removes the lock file taken here, if it still holds this process's id.
    void Release();

    // The folder of the lock files: /run/lock, or /var/lock where /run/lock is not there. An
    // empty folder restores that choice.
    static void SetFolder(const std::string& folder);
    // "LCK.." and the line's name under /dev (or its file name elsewhere), each '/' made '_':
    // /dev/ttyUSB0 gives "LCK..ttyUSB0", /dev/pts/5 "LCK..pts_5".
    static std::string FileName(const std::string& path);
    // Whether a process other than this one has the line open. A process that also holds the
    // master of a pseudo-terminal line is the line's device side, not another user of it. Of the
    // processes' descriptors only those whose link names a node under /dev are stat'ed, each
    // told to beforeStat first.
    using BeforeStat = std::function<void(const char* link)>;
    static bool OpenElsewhere(const struct stat& line, const BeforeStat& beforeStat = {});
    // The process id that a lock file's whole content holds: as text (blanks, digits, then the
    // end, a blank or a newline), or in binary in the machine's order in a content of exactly
    // four bytes that is not text; -1 when it holds none (as does any content over 128 bytes).
    static pid_t ParseLockId(const char* data, size_t size);
    // The process id in the lock file at name in the folder, read as a claim reads it: -1 where
    // it holds none, cannot be read or is no plain file.
    static pid_t ReadLockId(int folder, const char* name);

private:
    static std::string Folder();
    Claim ClaimLockFile(int folder, const std::string& folderPath, const std::string& name);

    std::string lockFile_;
};
