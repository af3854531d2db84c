#pragma once

namespace emu {

// A self-pipe that interrupts a poll() in another thread.
class WakePipe {
public:
    WakePipe();  // throws std::system_error
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int ReadEnd() const { return read_; }
    void Wake();
    void Drain();

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace emu
