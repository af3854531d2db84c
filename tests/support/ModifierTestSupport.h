#pragma once
// The on-screen Shift held down in the application-wide modifier state, as the window's "+Shift"
// buttons hold it; ReleaseShiftKey, which the window's close calls, lets it go.
#include "common/Modifiers.h"

inline void PressShiftKey() {
    ModifierState::Instance().SetSticky(Modifier::Shift, true);
}
