#pragma once
// Another program on the machine, for the tests of a line that someone else holds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "Timeouts.h"

// Holds back the programs made with it until it opens, so that they start their work together.
class StartGate {
public:
    StartGate() {
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~StartGate() {
        Open();
        if (fds_[0] >= 0) ::close(fds_[0]);
    }
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;
    // Lets every program waiting at it go.
    void Open() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }
    // In a program: the descriptor it keeps, and the wait until the gate opens.
    int WaitFd() const { return fds_[0]; }
    void Wait() const {
        char c;
        while (::read(fds_[0], &c, 1) > 0) {
        }
    }

private:
    int fds_[2];
};

// Another program: a child process that keeps none of the test's descriptors, does its work,
// answers with work's reply and waits until it is ended. A work that gives no reply within
// kWholeRunMs leaves the reply as far as it came. Made with a gate, it starts its work when the
// gate opens, and its reply is waited for when it is asked for.
class OtherProgram {
public:
    explicit OtherProgram(const std::function<std::string()>& work = {},
                          const StartGate* gate = nullptr) {
        int answer[2];
        if (pipe(answer) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != answer[1] && !(gate && fd == gate->WaitFd())) ::close(fd);
            if (gate) gate->Wait();
            const std::string reply = (work ? work() : std::string()) + "\n";
            [[maybe_unused]] auto r = ::write(answer[1], reply.data(), reply.size());
            for (;;) pause();
        }
        ::close(answer[1]);
        answer_ = answer[0];
        if (!gate) Reply();
    }
    ~OtherProgram() {
        End();
        if (answer_ >= 0) ::close(answer_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    pid_t Pid() const { return pid_; }
    const std::string& Reply() const {
        // A work that hangs gives no reply: the wait for it is bounded.
        pollfd ready{answer_, POLLIN, 0};
        char c;
        while (answer_ >= 0 && ::poll(&ready, 1, kWholeRunMs) == 1 && ::read(answer_, &c, 1) == 1 &&
               c != '\n')
            reply_ += c;
        if (answer_ >= 0) ::close(answer_);
        answer_ = -1;
        return reply_;
    }
    // Ends and reaps it: its id names no live process any more.
    void End() {
        if (ended_ || pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    mutable int answer_ = -1;  // open until the reply has been read
    mutable std::string reply_;
};

// Holds the line open as a shell's "exec 3<>/dev/pts/N" does, taking no lock.
inline std::function<std::string()> Holding(const std::string& path) {
    return [path] { return ::open(path.c_str(), O_RDWR | O_NOCTTY) >= 0 ? "held" : "failed"; };
}
