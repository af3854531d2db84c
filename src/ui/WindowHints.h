#pragma once
// What a window asks of the window manager beyond Qt's window flags.
class QWidget;

// Asks for a title bar and a border alone: no window menu, no minimize, maximize or close button
// and function, and no resizing. On X11 this is the window's _MOTIF_WM_HINTS, set here in full
// (Qt leaves the decorations to the window manager); elsewhere the window flags say it. Call it
// before each show: the window manager reads the hints when it maps the window.
void AskForTitleBarOnly(QWidget* window);
