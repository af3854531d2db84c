#include "link/PortLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "link/LineHolders.h"
#include "link/LockFile.h"
#include "link/UniqueFd.h"

namespace {

std::mutex folderMutex;
std::string chosenFolder;  // empty: the system's folder

// An empty or unreadable lock file may be a writer's that has not finished: it is given this
// long to become a lock before it counts as stale.
constexpr auto kPendingWait = std::chrono::seconds(1);
constexpr auto kPendingPoll = std::chrono::milliseconds(20);
// Another claim removes a stale lock within a moment: its lock is waited for this long.
constexpr int kRemovalWaitMs = 1000;
// How often a claim looks at the lock file's name before it gives up on a folder that keeps
// changing under it.
constexpr int kMaxLooks = 200;

using Outcome = PortLock::Outcome;
using Claim = PortLock::Claim;

// Removes a stale lock file: nothing when the claim looks again, else the claim's answer, which
// is whenItStays where the file may not be removed.
std::optional<Claim> RemoveStale(int folder, const std::string& name, const std::string& file,
                                 const LockFile::Entry& entry, Outcome whenItStays) {
    switch (LockFile::Remove(folder, name.c_str(), entry, kRemovalWaitMs)) {
        case LockFile::Removal::Done:
            return std::nullopt;
        case LockFile::Removal::Stays:
            return Claim{whenItStays, file, 0};
        case LockFile::Removal::Contended:
            break;
    }
    return Claim{Outcome::Contended, file, 0};
}

// A lock file naming a process: ours while this process holds it, a live process's, or stale (of
// an ended process, or left by an earlier process under this one's id). A stale one that may not
// be removed is passed over, as in a folder that takes no file.
std::optional<Claim> JudgeOwner(int folder, const std::string& name, const std::string& file,
                                const LockFile::Entry& entry) {
    if (entry.ids.Names(getpid()) && HeldLockFile::Held(file))
        return Claim{Outcome::HeldOpen, file, 0};
    if (const pid_t live = entry.ids.Live(getpid()); live > 0)
        return Claim{Outcome::Locked, file, live};
    return RemoveStale(folder, name, file, entry, Outcome::OpenWithoutLock);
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

Claim PortLock::Acquire(const std::string& path) {
    Release();
    const std::optional<TerminalLine> line = FindTerminalLine(path);
    if (!line) return {Outcome::OpenWithoutLock, {}, 0};
    if (OpenElsewhere(*line)) return {Outcome::HeldOpen, {}, 0};
    const std::string folderPath = Folder();
    const UniqueFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string name = LockFile::NameFor(path);
    // No lock folder, or a name no lock file can have: no lock to honour or to take.
    if (!folder || !LockFile::NameFits(folder.get(), name))
        return {Outcome::OpenWithoutLock, {}, 0};
    LockFile::SweepEndedTemporaries(folder.get());
    return ClaimLockFile(folder.get(), folderPath, name);
}

// The free name taken for this process: the claim, or nothing when another claim came first. It
// is marked held before it is linked, so that another port of this process never takes it for a
// lock left by an earlier process.
std::optional<Claim> PortLock::TakeFreeName(const std::string& folderPath, const std::string& name,
                                            const std::string& file) {
    HeldLockFile mark(file);
    switch (LockFile::Write(folderPath, name)) {
        case LockFile::Take::Taken:
            held_ = std::move(mark);
            return Claim{Outcome::OpenWithLock, file, 0};
        case LockFile::Take::Unwritable:
            // The folder takes no file here: go on without one.
            return Claim{Outcome::OpenWithoutLock, file, 0};
        case LockFile::Take::Exists:
            break;
    }
    return std::nullopt;
}

// Looks at the lock file's name until the line is ours or refused: a lock of a process that has
// ended is removed, one that names no process yet is waited for, and anything that is no plain
// file refuses the line and stays. A lock file that cannot be read proves nothing: it refuses.
Claim PortLock::ClaimLockFile(int folder, const std::string& folderPath, const std::string& name) {
    const std::string file = folderPath + "/" + name;
    const auto pendingEnd = std::chrono::steady_clock::now() + kPendingWait;
    for (int look = 0; look < kMaxLooks; ++look) {
        const LockFile::Entry entry = LockFile::Read(folder, name.c_str());
        std::optional<Claim> claim;
        switch (entry.kind) {
            case LockFile::Entry::Foreign:
                return {Outcome::NotALock, file, 0};
            case LockFile::Entry::Missing:
                claim = TakeFreeName(folderPath, name, file);
                break;
            case LockFile::Entry::Owner:
                claim = JudgeOwner(folder, name, file, entry);
                break;
            case LockFile::Entry::NoId:
            case LockFile::Entry::Unreadable:
                if (std::chrono::steady_clock::now() < pendingEnd)
                    std::this_thread::sleep_for(kPendingPoll);
                else if (entry.kind == LockFile::Entry::Unreadable)
                    return {Outcome::Unreadable, file, 0};
                else
                    claim = RemoveStale(folder, name, file, entry, Outcome::Unreadable);
                break;
        }
        if (claim) return *claim;
    }
    return {Outcome::Contended, file, 0};
}

void PortLock::Release() {
    if (!held_) return;
    const std::string& file = held_->File();
    const size_t slash = file.rfind('/');
    const UniqueFd folder(
        ::open(file.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) LockFile::RemoveOwn(folder.get(), file.c_str() + slash + 1);
    held_.reset();
}
