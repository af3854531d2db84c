/*
 * Decides whether a failure still gets a box by comparing the number of the action under way with
 * the one stored when the failure was last told, in an atomic that copies of a report share.
 */
#include "common/FailureReport.h"

namespace {

// Actions count from 1, so that 0 means never told.
std::atomic<uint64_t> currentAction{1};
std::atomic<bool> windowClosing{false};

}  // namespace

void BeginUserAction() {
    currentAction.fetch_add(1);
}

void SetWindowClosing(bool closing) {
    windowClosing.store(closing);
}

FailureReport FailureReport::NewFailure() {
    FailureReport report;
    report.toldIn_ = std::make_shared<std::atomic<uint64_t>>(0);
    return report;
}

FailureReport FailureReport::Of(const std::exception& e) {
    const auto* carrier = dynamic_cast<const CarriesFailureReport*>(&e);
    return carrier ? carrier->report_ : FailureReport();
}

bool FailureReport::Claim() {
    if (!toldIn_) return true;
    const uint64_t now = currentAction.load();
    // The exchange reads and marks in one step: if two threads claim a new failure in action 5,
    // one gets 0 and shows it, the other gets 5 and stays silent.
    const uint64_t before = toldIn_->exchange(now);
    if (before == 0) return true;
    return before != now && !windowClosing.load();
}

void FailureReport::Reset() {
    if (toldIn_) toldIn_->store(0);
}
