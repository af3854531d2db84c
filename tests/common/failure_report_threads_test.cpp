// Claims are safe from any thread: two threads that claim one failure in one action, each on its
// own copy as each caught exception holds one, are granted exactly once between them.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "common/FailureReport.h"

namespace {

TEST(FailureReportThreads, TwoThreadsClaimingOneFailureInOneActionAreGrantedOnce) {
    constexpr int kActions = 5000;
    for (const bool toldBefore : {false, true}) {
        SCOPED_TRACE(toldBefore ? "told in the action before" : "never told");
        FailureReport failure = FailureReport::NewFailure();
        std::atomic<int> granted{0};
        // Each action: this thread begins it, both claimers claim at once, this thread counts.
        std::barrier step(3);
        const auto claimer = [&, report = failure]() mutable {
            for (int action = 0; action < kActions; ++action) {
                step.arrive_and_wait();
                if (report.Claim()) ++granted;
                step.arrive_and_wait();
            }
        };
        std::jthread first(claimer), second(claimer);
        int wrongActions = 0, firstWrong = -1, grantsThen = 0;
        for (int action = 0; action < kActions; ++action) {
            if (!toldBefore) failure.Reset();
            BeginUserAction();
            granted = 0;
            step.arrive_and_wait();
            step.arrive_and_wait();
            if (granted != 1 && wrongActions++ == 0) {
                firstWrong = action;
                grantsThen = granted;
            }
        }
        EXPECT_EQ(wrongActions, 0)
            << "first in action " << firstWrong << ", granted " << grantsThen << " times";
    }
}

}  // namespace
