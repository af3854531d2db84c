/*
 * Keeps the on-screen modifiers in a single shared object and merges the keyboard's into them only
 * when asked what is held, so the sticky keys never pick up a physical key.
 */
#include "common/Modifiers.h"

ModifierState& ModifierState::Instance() {
    static ModifierState state;
    return state;
}

ModifierKeys ModifierState::Held() const {
    // Calling an empty std::function throws, so without a reader the sticky keys alone are the
    // answer.
    return keyboard_ ? sticky_ | keyboard_() : sticky_;
}

ModifierKeys ModifierState::StickyKeys() const {
    return sticky_;
}

bool ModifierState::IsDown(Modifier m) const {
    return Held().Has(m);
}

void ModifierState::SetSticky(Modifier m, bool down) {
    sticky_ = sticky_.With(m, down);
}

bool ModifierState::Sticky(Modifier m) const {
    return sticky_.Has(m);
}

void ModifierState::ClearSticky() {
    sticky_ = {};
}

void ModifierState::SetKeyboardReader(std::function<ModifierKeys()> reader) {
    keyboard_ = std::move(reader);
}

ModifierKeys ModifierKeysOf(Qt::KeyboardModifiers modifiers) {
    return ModifierKeys()
        .With(Modifier::Shift, modifiers.testFlag(Qt::ShiftModifier))
        .With(Modifier::Ctrl, modifiers.testFlag(Qt::ControlModifier))
        .With(Modifier::Alt, modifiers.testFlag(Qt::AltModifier));
}

void ReleaseShiftKey() {
    ModifierState::Instance().SetSticky(Modifier::Shift, false);
}
