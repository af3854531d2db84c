#pragma once
// The application-wide modifier state: the sticky on-screen +Shift/+Ctrl/+Alt buttons, OR-ed with
// the real keyboard modifiers where the window asks what is held. The models never read it: the
// charts and the window hand them what an action finds held.
#include <qnamespace.h>

#include <functional>

#include "common/ModifierKeys.h"

class ModifierState {
public:
    static ModifierState& Instance();

    // The on-screen modifiers with the real keyboard's.
    ModifierKeys Held() const;
    // The on-screen modifiers alone.
    ModifierKeys StickyKeys() const;
    bool IsDown(Modifier m) const;
    void SetSticky(Modifier m, bool down);
    bool Sticky(Modifier m) const;
    void ClearSticky();
    // The window installs a reader of the real keyboard modifiers; tests leave it empty.
    void SetKeyboardReader(std::function<ModifierKeys()> reader);

private:
    ModifierKeys sticky_;
    std::function<ModifierKeys()> keyboard_;
};

// Shift, Ctrl and Alt of a Qt event or keyboard state.
ModifierKeys ModifierKeysOf(Qt::KeyboardModifiers modifiers);

// The on-screen Shift let go (the window's close).
void ReleaseShiftKey();
