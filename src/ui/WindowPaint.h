#pragma once
// Painting a window while the user-interface thread is about to stay busy (a converter exchange):
// what is not painted before it starts stays off the screen, or stale, until it ends.
#include <memory>

class QWidget;

// How long a paint waits for the window system at most, unless told otherwise.
constexpr int kLongestExposeWaitMs = 500;

// Paints the window now and lets the window system take it, leaving user input queued.
void PaintNow(QWidget* window);

// Notes the window system's exposures of a window from its creation on, so that a paint that
// comes later still knows of an exposure that came meanwhile.
class ExposureWait {
public:
    explicit ExposureWait(QWidget* window);
    ~ExposureWait();
    ExposureWait(const ExposureWait&) = delete;
    ExposureWait& operator=(const ExposureWait&) = delete;

    // Waits until the window system has exposed the window, at most longestWaitMs with user input
    // left queued, then paints it: a window not yet mapped once it is mapped, a mapped one once it
    // has been exposed since this watch began (a dialog that covered it has gone).
    void PaintOnceExposed(int longestWaitMs = kLongestExposeWaitMs);

private:
    class Watch;

    QWidget* window_;
    bool wasMapped_;
    std::unique_ptr<Watch> watch_;
};

// The same, watching from now on: a window just shown once it is mapped, a shown one once it is
// exposed again.
void PaintOnceExposed(QWidget* window, int longestWaitMs = kLongestExposeWaitMs);
