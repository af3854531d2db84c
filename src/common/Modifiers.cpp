#include "common/Modifiers.h"

ModifierState& ModifierState::Instance() {
    static ModifierState state;
    return state;
}

bool ModifierState::IsDown(Modifier m) const {
    int bits = sticky_ | (keyboard_ ? keyboard_() : 0);
    return (bits & static_cast<int>(m)) != 0;
}

void ModifierState::SetSticky(Modifier m, bool down) {
    if (down)
        sticky_ |= static_cast<int>(m);
    else
        sticky_ &= ~static_cast<int>(m);
}

bool ModifierState::Sticky(Modifier m) const {
    return (sticky_ & static_cast<int>(m)) != 0;
}

void ModifierState::ClearSticky() {
    sticky_ = 0;
}

void ModifierState::SetKeyboardReader(std::function<int()> reader) {
    keyboard_ = std::move(reader);
}
