#pragma once
// Painting a window while the user-interface thread is about to stay busy (a converter exchange):
// what is not painted before it starts stays off the screen, or stale, until it ends.
class QWidget;

// Paints the window now and lets the window system take it, leaving user input queued.
void PaintNow(QWidget* window);
// Waits until the window system exposes the window, at most 500 ms with user input left queued,
// then paints it: a window just shown once it is mapped, a shown one once it is exposed again (a
// dialog that covered it has gone).
void PaintOnceExposed(QWidget* window);
