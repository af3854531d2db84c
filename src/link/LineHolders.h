#pragma once
// Which other processes hold a terminal line open. A process's descriptors are seen only where
// this user may read them: every process's for root, only its own processes' for a plain user,
// who keeps other users' holders out only by the line's exclusive mark and its flock, which the
// open sets and checks.
// The scan calls into no file system but the line's: a descriptor's file system is told by its
// mount, read from /proc, and only descriptors on the line's own are stat'ed, so a hung network
// or FUSE mount elsewhere (under /dev too) cannot hold it up. A holder is found by what its
// descriptor is, whatever path it took to the line: a bind mount, a chroot, another mount
// namespace, a node removed since.
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

struct TerminalLine {
    struct stat node {};   // the line's node, links followed
    dev_t fileSystem = 0;  // the file system the node is on, as the mount table names it
};

// The terminal line at path: a pseudo-terminal line or a device of the tty class (a device the
// system does not describe counts as a line); nothing where the path is no such line.
std::optional<TerminalLine> FindTerminalLine(const std::string& path);

// Whether a process other than this one has the line open. A process that also holds the master
// of a pseudo-terminal line is the line's device side, not another user of it. Each descriptor
// stat'ed ("/proc/<pid>/fd/<n>") is told to beforeStat first.
using BeforeStat = std::function<void(const std::string& descriptor)>;
bool OpenElsewhere(const TerminalLine& line, const BeforeStat& beforeStat = {});
