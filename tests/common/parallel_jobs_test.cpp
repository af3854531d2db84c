#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/ParallelJobs.h"

namespace {

struct SpreadCase {
    std::size_t jobs;
    std::size_t maxThreads;
};

// Each job holds its thread a moment, so that jobs on threads beyond the limit would overlap.
TEST(RunJobs, EveryJobRunsOnceWithNoMoreAtATimeThanAllowed) {
    const SpreadCase cases[] = {{0, 4}, {1, 4}, {3, 16}, {40, 1}, {40, 3}};
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (const SpreadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jobs << " jobs on " << c.maxThreads);
        auto runs = std::make_unique<std::atomic<int>[]>(c.jobs);
        std::atomic<std::size_t> active{0}, peak{0};
        EXPECT_TRUE(RunJobs(c.jobs, c.maxThreads, [&](std::size_t k) {
            ++runs[k];
            const std::size_t now = ++active;
            for (std::size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --active;
            return true;
        }));
        for (std::size_t k = 0; k < c.jobs; ++k) ASSERT_EQ(runs[k], 1) << "job " << k;
        EXPECT_LE(peak, std::min({c.jobs, c.maxThreads, cores}));
    }
}

TEST(RunJobs, OnOneThreadTheJobsRunInOrderOnTheCaller) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::size_t> order;
    EXPECT_TRUE(RunJobs(5, 1, [&](std::size_t k) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(k);
        return true;
    }));
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

// A job that fails or throws stops the jobs not yet started and fails the whole; nothing
// escapes to the caller.
TEST(RunJobs, AFailedOrThrowingJobStopsTheRestAndFailsTheWhole) {
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "returns false");
        std::vector<std::size_t> ran;
        EXPECT_FALSE(RunJobs(10, 1, [&](std::size_t k) {
            ran.push_back(k);
            if (k == 3 && throws) throw std::runtime_error("bad slice");
            return k != 3;
        }));
        EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3}));

        // On several threads the jobs under way finish; the whole still fails.
        EXPECT_FALSE(RunJobs(1000, 4, [&](std::size_t k) {
            if (k == 500 && throws) throw std::runtime_error("bad slice");
            return k != 500;
        }));
    }
}

}  // namespace
