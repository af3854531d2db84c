#include "link/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "link/Errors.h"

namespace {

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ConfigureRaw9600(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// The texts name the port ("%1"), and where a lock refuses it the lock's process ("%2") and
// file ("%3"). One pass, so that a name holding "%1" stays as it is.
std::string Substitute(const char* text, const std::string& device, const PortLock::Claim& lock) {
    const std::string args[] = {device, std::to_string(lock.owner), lock.lockFile};
    std::string out;
    for (const char* at = text; *at; ++at) {
        if (at[0] == '%' && at[1] >= '1' && at[1] <= '3') {
            out += args[at[1] - '1'];
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

}  // namespace

SerialPort::SerialPort() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

SerialPort::~SerialPort() {
    Close();
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

std::string SerialPort::DevicePath(const std::string& name) {
    return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

// The user is told which port failed and what befell it, English then Russian, not the system's
// own error text.
void SerialPort::Fail(Failure failure, const PortLock::Claim& lock) const {
    std::string device;
    {
        std::lock_guard name(deviceMutex_);
        device = device_;
    }
    const char* text =
        "COM port %1 stopped working: choose the port again or press Reconnect.\nCOM порт %1 "
        "перестал работать: выберите порт снова или нажмите Reconnect.";
    switch (failure) {
        case Failure::Missing:
            text =
                "COM port %1 was not found: check the cable or the adapter, then choose the port "
                "again.\nCOM порт %1 не найден: проверьте кабель или адаптер, затем выберите порт "
                "снова.";
            break;
        case Failure::Busy:
            text =
                "COM port %1 is used by another application: close it, then choose the port "
                "again.\nCOM порт %1 используется другим приложением: закройте его, затем "
                "выберите порт снова.";
            break;
        case Failure::Contended:
            text =
                "COM port %1 cannot be locked: other programs keep changing or holding its "
                "lock file %3. Close them, then choose the port again.\nCOM порт %1 нельзя "
                "заблокировать: другие программы постоянно меняют или удерживают его файл "
                "блокировки %3. Закройте их, затем выберите порт снова.";
            break;
        case Failure::NoPermission:
            text =
                "COM port %1 may not be opened: no permission.\nНет прав на открытие COM порта %1.";
            break;
        case Failure::Locked:
            text =
                "COM port %1 is locked by process %2 (lock file %3): close that program, then "
                "choose the port again. If no such program runs, remove %3.\nCOM порт %1 "
                "заблокирован процессом %2 (файл блокировки %3): закройте эту программу, затем "
                "выберите порт снова. Если такой программы нет, удалите %3.";
            break;
        case Failure::NotALock:
            text =
                "COM port %1 cannot be locked: %3 is not a lock file. Remove %3, then choose the "
                "port again.\nCOM порт %1 нельзя заблокировать: %3 не является файлом "
                "блокировки. Удалите %3, затем выберите порт снова.";
            break;
        case Failure::LockUnreadable:
            text =
                "COM port %1 is locked by %3, which cannot be read. If no program uses the port, "
                "remove %3, then choose the port again.\nCOM порт %1 заблокирован файлом %3, "
                "который нельзя прочитать. Если порт не используется, удалите %3, затем "
                "выберите порт снова.";
            break;
        case Failure::NotSerial:
            text = "%1 is not a COM port.\n%1 не является COM портом.";
            break;
        case Failure::NotOpen:
            text = device.empty()
                       ? "No COM port is open: choose the port.\nCOM порт не открыт: выберите порт."
                       : "COM port %1 is not open: choose the port again or press "
                         "Reconnect.\nCOM порт %1 не открыт: выберите порт снова или нажмите "
                         "Reconnect.";
            break;
        case Failure::Lost:
            text =
                "COM port %1 was lost: the cable, the adapter or its Bluetooth link is "
                "disconnected. Connect it, then choose the port again or press Reconnect.\nCOM "
                "порт "
                "%1 потерян: кабель, адаптер или его связь Bluetooth отключены. Подключите его, "
                "затем выберите порт снова или нажмите Reconnect.";
            break;
        case Failure::NoAnswer:
            text =
                "COM port %1 takes no data: the converter doesn't answer. Check the converter, "
                "then "
                "choose the port again or press Reconnect.\nCOM порт %1 не принимает данные: "
                "конвертер не отвечает. Проверьте конвертер, затем выберите порт снова или "
                "нажмите Reconnect.";
            break;
        case Failure::Other:
            break;
    }
    throw EComPort(Substitute(text, device, lock), failureReport_);
}

// A failed system call by its errno: a device that is not there is missing at the open (the
// otherwise of an open) and a lost line afterwards.
void SerialPort::FailWithErrno(Failure otherwise) const {
    switch (errno) {
        case EIO:
        case ENXIO:
        case ENODEV:
        case EPIPE:
            Fail(otherwise == Failure::Missing ? Failure::Missing : Failure::Lost);
        case ENOENT:
        case ENOTDIR:
            Fail(Failure::Missing);
        case EBUSY:
            Fail(Failure::Busy);
        case EACCES:
        case EPERM:
        case EROFS:
            Fail(Failure::NoPermission);
        case ENOTTY:
            Fail(Failure::NotSerial);
        case EBADF:
            Fail(Failure::NotOpen);
        default:
            Fail(otherwise);
    }
}

void SerialPort::Open(const std::string& path) {
    std::lock_guard open(openMutex_);
    if (IsOpen()) Fail(Failure::Busy);
    const std::string device = DevicePath(path);
    {
        std::lock_guard name(deviceMutex_);
        device_ = device;
    }
    failureReport_.Reset();
    // The line is claimed before it is opened: opening a serial line raises its control lines,
    // which resets some devices, so a line that another program uses or has locked stays
    // untouched.
    FailUnlessClaimed(portLock_.Acquire(device));
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        portLock_.Release();
        errno = error;
        FailWithErrno(Failure::Missing);
    }
    // The advisory lock keeps out programs that lock by it, and a second open within this
    // program where no lock file could be written.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        portLock_.Release();
        Fail(Failure::Busy);
    }
    // Marked exclusive, the line refuses every further open while it is open here, also from
    // programs that take no lock.
    if (!ConfigureRaw9600(fd) || ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        portLock_.Release();
        errno = error;
        FailWithErrno(Failure::Other);
    }
    tcflush(fd, TCIOFLUSH);
    fd_.store(fd);
}

void SerialPort::FailUnlessClaimed(const PortLock::Claim& claim) const {
    switch (claim.outcome) {
        case PortLock::Outcome::OpenWithLock:
        case PortLock::Outcome::OpenWithoutLock:
            return;
        case PortLock::Outcome::HeldOpen:
            Fail(Failure::Busy);
        case PortLock::Outcome::Contended:
            Fail(Failure::Contended, claim);
        case PortLock::Outcome::Locked:
            Fail(Failure::Locked, claim);
        case PortLock::Outcome::NotALock:
            Fail(Failure::NotALock, claim);
        case PortLock::Outcome::Unreadable:
            Fail(Failure::LockUnreadable, claim);
    }
}

void SerialPort::Close() {
    std::lock_guard open(openMutex_);
    if (!IsOpen()) return;
    CancelRead();
    std::scoped_lock both(readMutex_, writeMutex_);
    int fd = fd_.exchange(-1);
    // A line that is gone has no exclusive mark left to release.
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    portLock_.Release();
}

int SerialPort::OpenFd() const {
    int fd = fd_.load();
    if (fd < 0) Fail(Failure::NotOpen);
    return fd;
}

void SerialPort::CancelRead() {
    cancels_.fetch_add(1);
    if (wakeWrite_ < 0) return;
    char one = 1;
    [[maybe_unused]] auto r = ::write(wakeWrite_, &one, 1);
}

// Empties the wake pipe; true when a cancel came after the read began.
bool SerialPort::Cancelled(unsigned cancelsAtStart) {
    char drain[16];
    while (::read(wakeRead_, drain, sizeof drain) > 0) {
    }
    return cancels_.load() != cancelsAtStart;
}

int SerialPort::Read(void* buffer, int n) {
    std::lock_guard lock(readMutex_);
    int fd = OpenFd();
    const unsigned cancelsAtStart = cancels_.load();
    auto* out = static_cast<uint8_t*>(buffer);
    int got = 0;
    const long long deadline = NowMs() + readTimeoutMs_;
    for (bool timeUp = false; got < n;) {
        // Bytes already waiting are taken even once the time is up: a reader that the machine
        // held back past its deadline must not report a live line as silent. From then on each
        // look must bring bytes, so a line that polls ready but gives none cannot keep it.
        const long long left = std::max(deadline - NowMs(), 0LL);
        if (timeUp && left == 0) break;
        timeUp = left == 0;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        int r = ::poll(fds, wakeRead_ >= 0 ? 2 : 1, static_cast<int>(left));
        if (r < 0) {
            if (errno == EINTR) continue;
            FailWithErrno(Failure::Other);
        }
        if (r == 0) break;
        if (wakeRead_ >= 0 && (fds[1].revents & POLLIN)) {
            if (Cancelled(cancelsAtStart)) break;
            continue;  // a stale wake-up from before this read
        }
        ssize_t k = ::read(fd, out + got, n - got);
        if (k > 0) {
            got += static_cast<int>(k);
            timeUp = false;
        } else if (k < 0 && errno != EAGAIN && errno != EINTR) {
            FailWithErrno(Failure::Other);
        } else if (k == 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // A hang-up or a vanished device: the line is gone.
            Fail(Failure::Lost);
        }
        // Otherwise nothing was there after all: a purge on another thread took the bytes
        // that woke the poll. Wait on.
    }
    return got;
}

void SerialPort::WaitOutputDrained(int fd, long long deadlineMs) {
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        if (NowMs() >= deadlineMs) Fail(Failure::NoAnswer);
        ::usleep(1000);
    }
}

int SerialPort::Write(const void* buffer, int n) {
    std::lock_guard lock(writeMutex_);
    int fd = OpenFd();
    const auto* in = static_cast<const uint8_t*>(buffer);
    int sent = 0;
    // The line needs its time for the bytes themselves (ten bits a byte at 9600 baud) on top of
    // the time-out, both while the driver takes them and while they drain.
    const long long deadline =
        NowMs() + writeTimeoutMs_ + (static_cast<long long>(n) * 10 * 1000 + 9599) / 9600;
    while (sent < n) {
        long long left = deadline - NowMs();
        if (left <= 0) Fail(Failure::NoAnswer);
        pollfd pfd{fd, POLLOUT, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) FailWithErrno(Failure::Other);
        if (r == 0) Fail(Failure::NoAnswer);
        if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) Fail(Failure::Lost);
        ssize_t k = ::write(fd, in + sent, n - sent);
        if (k > 0)
            sent += static_cast<int>(k);
        else if (k < 0 && errno != EAGAIN && errno != EINTR)
            FailWithErrno(Failure::Other);
    }
    WaitOutputDrained(fd, deadline);
    return sent;
}

void SerialPort::Flush(int queue) {
    int fd = OpenFd();
    if (tcflush(fd, queue) != 0) FailWithErrno(Failure::Other);
}

// Write returns only once its bytes have left, so no output is pending when a purge comes: the
// output purge only checks the port. Flushing the output queue would, on a pseudo-terminal, drop
// bytes already written that the peer has not read yet.
void SerialPort::ClearInput() {
    Flush(TCIFLUSH);
}
void SerialPort::ClearOutput() {
    (void)OpenFd();
}
void SerialPort::ClearInOut() {
    Flush(TCIFLUSH);
}
