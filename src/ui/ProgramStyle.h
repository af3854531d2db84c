#pragma once
// The program's look: the Fusion style with a light amethyst palette.
class QApplication;

// Applies the look to the whole application; when the Fusion style is missing the program goes
// on with the platform's default look. Returns whether the style was applied.
bool ApplyProgramStyle(QApplication& app);
