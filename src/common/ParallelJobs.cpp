/*
 * Shares out job numbers through an atomic counter that the calling thread and its helpers draw
 * from until the numbers run out or a job fails.
 */
#include "common/ParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

bool RunJobs(std::size_t jobs, std::size_t maxThreads,
             const std::function<bool(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        for (std::size_t k = next++; k < jobs && ok; k = next++) {
            try {
                if (!job(k)) ok = false;
            } catch (const std::exception&) {
                ok = false;
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min({jobs, maxThreads, cores});
    std::vector<std::thread> helpers;
    try {
        // Counts from 1 because the caller works too; helpers started before a failed creation
        // stay and are joined.
        for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
    for (std::thread& t : helpers) t.join();
    return ok;
}
