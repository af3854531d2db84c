#pragma once
// Shift, Ctrl and Alt as held for one user action. The chart or window that takes the action hands
// them to the model with it, so that no model reads the keyboard.
#include <initializer_list>

enum class Modifier { Shift = 1, Ctrl = 2, Alt = 4 };

class ModifierKeys {
public:
    constexpr ModifierKeys() = default;
    constexpr ModifierKeys(std::initializer_list<Modifier> held) {
        for (Modifier m : held) bits_ |= Bit(m);
    }

    constexpr bool Has(Modifier m) const { return (bits_ & Bit(m)) != 0; }
    // These keys with m held (down) or let go.
    constexpr ModifierKeys With(Modifier m, bool down) const {
        ModifierKeys keys = *this;
        keys.bits_ = down ? bits_ | Bit(m) : bits_ & ~Bit(m);
        return keys;
    }
    constexpr ModifierKeys operator|(ModifierKeys other) const {
        ModifierKeys keys = *this;
        keys.bits_ |= other.bits_;
        return keys;
    }
    constexpr bool operator==(const ModifierKeys&) const = default;

private:
    static constexpr int Bit(Modifier m) { return static_cast<int>(m); }
    int bits_ = 0;
};
