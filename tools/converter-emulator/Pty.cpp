/*
 * Opens a pseudo-terminal pair, puts both ends in raw mode at 9600 baud and makes the master
 * non-blocking. Construction either finishes with both descriptors open or closes what it had
 * opened and rethrows. Close() serves that failure path as well as the destructor, and may be
 * called repeatedly.
 */
#include "Pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace emu {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) ThrowErrno("tcgetattr");
    cfmakeraw(&settings);
    cfsetspeed(&settings, B9600);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) ThrowErrno("tcsetattr");
}

}  // namespace

Pty::Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) ThrowErrno("posix_openpt");
    // The destructor doesn't run when a constructor throws, so the catch block has to release the
    // descriptors.
    try {
        if (grantpt(master_) != 0) ThrowErrno("grantpt");
        if (unlockpt(master_) != 0) ThrowErrno("unlockpt");
        std::array<char, 128> name{};
        if (ptsname_r(master_, name.data(), name.size()) != 0) ThrowErrno("ptsname_r");
        slavePath_ = name.data();
        MakeRaw(master_);
        slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) ThrowErrno("open slave");
        MakeRaw(slave_);
        // Adds to the flags already set; the slave descriptor stays blocking.
        if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) ThrowErrno("fcntl");
    } catch (...) {
        Close();
        throw;
    }
}

Pty::~Pty() {
    Close();
}

void Pty::Close() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    slave_ = -1;
    master_ = -1;
}

}  // namespace emu
