/*
 * Keeps a process-wide, mutex-guarded multiset of file names in which each live mark owns one
 * entry, handed over by a move without touching the set.
 */
#include "link/HeldLockFile.h"

#include <mutex>
#include <set>
#include <utility>

namespace {

std::mutex heldMutex;
std::multiset<std::string> heldFiles;  // one entry for each mark

void Unmark(const std::string& file) {
    // A moved-from mark has no entry left to remove.
    if (file.empty()) return;
    std::lock_guard lock(heldMutex);
    // Erasing through the iterator removes one entry; erasing by name would also drop other marks
    // on the same file.
    if (const auto at = heldFiles.find(file); at != heldFiles.end()) heldFiles.erase(at);
}

}  // namespace

HeldLockFile::HeldLockFile(std::string file) : file_(std::move(file)) {
    std::lock_guard lock(heldMutex);
    heldFiles.insert(file_);
}

HeldLockFile::~HeldLockFile() {
    Unmark(file_);
}

HeldLockFile::HeldLockFile(HeldLockFile&& other) noexcept : file_(std::exchange(other.file_, {})) {}

HeldLockFile& HeldLockFile::operator=(HeldLockFile&& other) noexcept {
    if (this != &other) {
        Unmark(file_);
        file_ = std::exchange(other.file_, {});
    }
    return *this;
}

bool HeldLockFile::Held(const std::string& file) {
    std::lock_guard lock(heldMutex);
    return heldFiles.count(file) != 0;
}
