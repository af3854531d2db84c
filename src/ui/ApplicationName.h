#pragma once
// The application's name, as the window system and the message boxes show it.

// Names the application "VorkaConfigurator". No display name of its own is set: the X11
// integration would append it to every window title ("<caption> — <display name>"), and the
// window's title is its caption alone. Message boxes show the application name.
void NameApplication();
