#pragma once
// The lock files of serial lines, "LCK..<name>" in a lock folder that every user may write: their
// names, their content, and reading, writing and removing them there. Whatever lies in the folder
// is read without following links, without blocking and without taking a terminal.
#include <sys/types.h>

#include <string>

#include "link/UniqueFd.h"

namespace LockFile {

// The process ids a lock file's content can be read to name: the text form is blanks, then
// digits, then the end or any other byte (some programs write their name or "\r\n" after the
// id); the binary form, in the machine's order, is a content of exactly four bytes holding a NUL
// (every process id is below 2^24, so its four bytes always hold one). Four bytes such as "12\n\0"
// read both ways. A content over 128 bytes names no process. -1 where a form names none.
struct Ids {
    pid_t text = -1;
    pid_t binary = -1;

    bool Any() const { return text > 0 || binary > 0; }
    bool Names(pid_t pid) const { return pid > 0 && (text == pid || binary == pid); }
    // The first id that names a live process other than skip, binary before text (four bytes
    // holding a NUL are most likely written in binary); -1 if none.
    pid_t Live(pid_t skip) const;
    bool operator==(const Ids&) const = default;
};
Ids Parse(const char* data, size_t size);

// "LCK.." and the line's name under /dev (or its file name elsewhere), each '/' made '_':
// /dev/ttyUSB0 gives "LCK..ttyUSB0", /dev/pts/5 "LCK..pts_5".
std::string NameFor(const std::string& linePath);
// Whether a file of that name can be made in the folder: a longer name is no lock file.
bool NameFits(int folder, const std::string& name);

// What stands at a name in the lock folder.
struct Entry {
    enum Kind {
        Missing,     // nothing
        Owner,       // a plain file naming a process
        NoId,        // a plain file naming none: empty, half written or something else
        Unreadable,  // a plain file that cannot be opened or read, or a name not to be looked at
        Foreign,     // no plain file: a link, a pipe, a device, a folder
    } kind = Missing;
    Ids ids;
    dev_t dev = 0;
    ino_t ino = 0;
    // The plain file, open for reading: while it is open, its inode is not given to another file.
    UniqueFd file;
};
// Looks at a name in the folder without following a link; only a plain file is opened and read.
Entry Read(int folder, const char* name);

enum class Removal {
    Done,       // removed, or the name stands for something else now: look again
    Stays,      // it may not be removed
    Contended,  // another holds its lock
};
// Removes a file looked at by another process's claim, unless its name stands for another file
// since or its content changed. Only one remover at a time: it holds the file's lock from its last
// look to the removal, so that whoever locks it second finds the name no longer standing for it.
// The lock is tried for up to waitMs, which a remover at work gives up within.
Removal Remove(int folder, const char* name, const Entry& entry, int waitMs);
// Removes this process's own lock file, if it still names this process: no lock is needed against
// itself, so no reader of the file can hold the removal up.
void RemoveOwn(int folder, const char* name);

// Links a file holding this process's id, as lock files hold it ("%10d\n"), at the name: written
// whole under a temporary name "LTMP.*" first, so that no program reads it half written and only
// one of two programs gets it.
enum class Take { Taken, Exists, Unwritable };
Take Write(const std::string& folderPath, const std::string& name);

// Removes the temporary files of writers that have ended. Housekeeping that holds no claim up by
// more than a bounded look: at most a few thousand names of the folder are listed, a few dozen
// temporary files looked at, each lock tried once; a busy file, one that holds no id of an ended
// process yet, or one this user may not remove stays for a later claim.
void SweepEndedTemporaries(int folder);

}  // namespace LockFile
