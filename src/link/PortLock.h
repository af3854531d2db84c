#pragma once
// Claims a serial line the way serial programs on Linux do, before the line is opened: a line
// that another process holds open is refused (LineHolders.h tells which holders a user can see),
// so is one that a live process's lock file "LCK..<name>" in the lock folder names (LockFile.h),
// and while the line is used here such a lock file holds this process's id.
#include <optional>
#include <string>

#include "link/HeldLockFile.h"

class PortLock {
public:
    // What a claim found: the first two say go on and open the line.
    enum class Outcome {
        OpenWithLock,     // our lock file names the line now
        OpenWithoutLock,  // no lock of ours to take: no terminal line, no lock folder, a folder
                          // that takes no file here or no name that long, or a stale lock that
                          // may not be removed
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

    // Claims the line at path before it is opened. It releases this object's earlier claim,
    // scans /proc for the line's holders and sweeps the temporary files of ended claims from the
    // lock folder, each bounded by what lies there, not by what others do with it. It waits only
    // where a lock file may be changing: up to a second for a writer to fill an empty or
    // unreadable lock file, and up to a second for another claim that is removing a stale lock.
    Claim Acquire(const std::string& path);
    // Removes the lock file taken here, if it still names this process; nothing waits for it.
    void Release();

    // The folder of the lock files: /run/lock, or /var/lock where /run/lock is not there. An
    // empty folder restores that choice.
    static void SetFolder(const std::string& folder);

private:
    static std::string Folder();
    Claim ClaimLockFile(int folder, const std::string& folderPath, const std::string& name);
    std::optional<Claim> TakeFreeName(const std::string& folderPath, const std::string& name,
                                      const std::string& file);

    std::optional<HeldLockFile> held_;  // the lock file taken here
};
