#pragma once
// Small helpers shared by the test programs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Messages.h"
#include "link/Rxtx.h"
#include "link/Vorkabroadcaster.h"

// The colours of the autocorrection decisions (0x00BBGGRR), by their look.
constexpr int32_t kPaleYellow = 0x6CF0ED;
constexpr int32_t kSkyBlue = 0xF0CAA6;
constexpr int32_t kGrey = 0x808080;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x008000;
constexpr int32_t kLime = 0x00FF00;

// Records every message box instead of showing it; installs itself for its lifetime.
class RecordingMessages : public IMessages {
public:
    RecordingMessages() : previous_(SetMessages(this)) {}
    ~RecordingMessages() override { SetMessages(previous_); }
    void ShowMessage(const QString& text) override { Shown.append(text); }
    void ShowException(const QString& text) override { Exceptions.append(text); }

    QStringList Shown;
    QStringList Exceptions;

private:
    IMessages* previous_;
};

// The own text of a port that is not open: which port, and what to do.
inline QString NotOpenText(const QString& port) {
    return "COM port " + port + " is not open: choose the port again or press Reconnect.\nCOM " +
           QString::fromUtf8("порт ") + port +
           QString::fromUtf8(" не открыт: выберите порт снова или нажмите Reconnect.");
}

// The box for a failed port around a converter exchange: the fixed text, then the port's own.
inline QString PortErrorBox(const QString& portText) {
    return QString::fromUtf8(kComPortErrorText) + "\n\n" + portText;
}

// Keeps every point pick that the bus delivers to it.
class PickRecorder : public TSubscriber {
public:
    void Dispatch(const TMsgBase& msg) override {
        if (msg.Msg == MSG_PICK_TABLE_POINT)
            Picks.push_back(static_cast<const TMsgPickTablePoint&>(msg));
    }
    std::vector<TMsgPickTablePoint> Picks;
};

// A bare pseudo-terminal pair in raw mode: the test plays the converter on the master side.
class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            termios tio{};
            tcgetattr(master_, &tio);
            cfmakeraw(&tio);
            tcsetattr(master_, TCSANOW, &tio);
            path_ = name;
        }
    }
    ~PtyPair() { HangUp(); }
    const std::string& Path() const { return path_; }
    // The test's own descriptor of the program's side, for asking the line's state.
    int SlaveFd() const { return slave_; }
    void Send(const std::vector<uint8_t>& bytes) const {
        [[maybe_unused]] auto r = ::write(master_, bytes.data(), bytes.size());
    }
    // Reads what the program sent, waiting up to timeoutMs for the first byte.
    std::vector<uint8_t> Receive(int timeoutMs = 200) const {
        std::vector<uint8_t> out;
        pollfd pfd{master_, POLLIN, 0};
        while (::poll(&pfd, 1, out.empty() ? timeoutMs : 20) > 0) {
            uint8_t buf[512];
            ssize_t k = ::read(master_, buf, sizeof buf);
            if (k <= 0) break;
            out.insert(out.end(), buf, buf + k);
        }
        return out;
    }
    // Closes both ends: the program's port sees the line vanish.
    void HangUp() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        master_ = slave_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;  // kept open so the program may close and reopen its end
    std::string path_;
};

inline long long ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}
