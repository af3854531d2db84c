#pragma once

#include <string>

namespace emu {

// The master side of a pseudo-terminal in raw mode. It keeps a descriptor of its own slave open,
// so the peer can close and reopen the slave without the master seeing a hang-up.
class Pty {
public:
    Pty();  // throws std::system_error
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    bool IsOpen() const { return master_ >= 0; }

    // Closes both ends held here; the peer's slave descriptor then reads as hung up.
    void Close();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace emu
