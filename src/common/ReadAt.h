#pragma once
// Reading a file by offset, so that several threads read one file at once.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Reads exactly bytes bytes at offset at; false on an error or an end of file before them.
inline bool ReadAt(int fd, void* to, std::size_t bytes, int64_t at) {
    auto* p = static_cast<char*>(to);
    while (bytes > 0) {
        const ssize_t k = pread(fd, p, bytes, static_cast<off_t>(at));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        bytes -= static_cast<std::size_t>(k);
        at += k;
    }
    return true;
}
