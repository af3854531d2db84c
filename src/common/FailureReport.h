#pragma once
// A failure is told once per user action: one click, key or menu command, with all that it runs
// (the steps inside it and what runs while its boxes wait), shows at most one box for one
// failure, and the next action that meets it tells again.
//
// Who calls what: the window calls BeginUserAction at each user action and SetWindowClosing
// around its close; the serial port makes its failure with NewFailure, hands it to every
// exception it throws and calls Reset at each open; every box that tells a failure calls Claim
// first, on the report of that failure (FailureReport::Of of the exception caught, or the
// port's own when no exception carries it).
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

// Starts a new user action (the window, at each user action).
void BeginUserAction();
// While the window closes, a failure already told stays silent, whichever action told it (the
// window's close).
void SetWindowClosing(bool closing);

// Whether a failure has been told in the action under way. Copies share one failure: a serial
// port holds one and every exception it throws carries a copy, so that whichever reporter meets
// the failure first in an action shows it and the others of that action stay silent. Safe to
// claim from any thread.
class FailureReport {
public:
    // Carries no failure: every claim is granted.
    FailureReport() = default;
    // A failure of its own, not told yet.
    static FailureReport NewFailure();
    // The report an exception carries; one that carries none is always told.
    static FailureReport Of(const std::exception& e);

    // Claims the report for a box about to show the failure (every such box): true when it has
    // not been told in the action under way, and from then on it counts as told in it, for every
    // copy. A failure never told is told even while the window closes.
    bool Claim();
    // Makes the failure a new one, not told yet, for every copy (the port, at each open).
    void Reset();

private:
    // The action that last told the failure (0: never).
    std::shared_ptr<std::atomic<uint64_t>> toldIn_;
};

// The part of an exception that carries a failure report; FailureReport::Of is the one way to
// reach it, so a caught exception offers no claim or reset of its own.
class CarriesFailureReport {
protected:
    explicit CarriesFailureReport(FailureReport report) : report_(std::move(report)) {}

private:
    friend class FailureReport;
    FailureReport report_;
};
