#pragma once
// The lock files this process holds now, across all its ports: a lock file naming this process is
// one of its own only while it is held here; otherwise an earlier process under the same id left
// it.
#include <string>

class HeldLockFile {
public:
    // Marks the file held until the mark goes.
    explicit HeldLockFile(std::string file);
    ~HeldLockFile();
    HeldLockFile(HeldLockFile&& other) noexcept;
    HeldLockFile& operator=(HeldLockFile&& other) noexcept;
    HeldLockFile(const HeldLockFile&) = delete;
    HeldLockFile& operator=(const HeldLockFile&) = delete;

    const std::string& File() const { return file_; }
    // Whether some mark of this process holds the file.
    static bool Held(const std::string& file);

private:
    std::string file_;  // empty once moved from
};
