#pragma once
// The application-wide modifier state: the sticky on-screen +Shift/+Ctrl/+Alt buttons OR-ed with
// the real keyboard modifiers, read wherever the program asks whether Shift, Ctrl or Alt is down.
#include <functional>

enum class Modifier { Shift = 1, Ctrl = 2, Alt = 4 };

class ModifierState {
public:
    static ModifierState& Instance();

    bool IsDown(Modifier m) const;
    void SetSticky(Modifier m, bool down);
    bool Sticky(Modifier m) const;
    void ClearSticky();
    // The window installs a reader of the real keyboard modifiers; tests leave it empty.
    void SetKeyboardReader(std::function<int()> reader);

private:
    int sticky_ = 0;
    std::function<int()> keyboard_;
};
