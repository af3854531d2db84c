#include "WakePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace emu {

WakePipe::WakePipe() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    read_ = fds[0];
    write_ = fds[1];
}

WakePipe::~WakePipe() {
    close(read_);
    close(write_);
}

void WakePipe::Wake() {
    const char byte = 1;
    // A full pipe already wakes the reader, so a failed write needs no handling.
    [[maybe_unused]] const auto written = write(write_, &byte, 1);
}

void WakePipe::Drain() {
    std::array<char, 64> sink{};
    while (read(read_, sink.data(), sink.size()) > 0) {
    }
}

}  // namespace emu
