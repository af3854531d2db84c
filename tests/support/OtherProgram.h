#pragma once
// Another program on the machine, for the tests of a line that someone else holds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// Another program: a child process that keeps none of the test's descriptors, does its work,
// answers with work's reply and waits until it is ended. A work that gives no reply within
// kReplyWaitMs leaves the reply as far as it came.
class OtherProgram {
public:
    explicit OtherProgram(const std::function<std::string()>& work = {}) {
        int answer[2];
        if (pipe(answer) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != answer[1]) ::close(fd);
            const std::string reply = (work ? work() : std::string()) + "\n";
            [[maybe_unused]] auto r = ::write(answer[1], reply.data(), reply.size());
            for (;;) pause();
        }
        ::close(answer[1]);
        // A work that hangs gives no reply: the wait for it is bounded.
        pollfd ready{answer[0], POLLIN, 0};
        char c;
        while (::poll(&ready, 1, kReplyWaitMs) == 1 && ::read(answer[0], &c, 1) == 1 && c != '\n')
            reply_ += c;
        ::close(answer[0]);
    }
    ~OtherProgram() { End(); }
    pid_t Pid() const { return pid_; }
    const std::string& Reply() const { return reply_; }
    // Ends and reaps it: its id names no live process any more.
    void End() {
        if (ended_ || pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
    }

    static constexpr int kReplyWaitMs = 20000;

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string reply_;
};

// Holds the line open as a shell's "exec 3<>/dev/pts/N" does, taking no lock.
inline std::function<std::string()> Holding(const std::string& path) {
    return [path] { return ::open(path.c_str(), O_RDWR | O_NOCTTY) >= 0 ? "held" : "failed"; };
}
