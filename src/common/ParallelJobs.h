#pragma once
// Numbered jobs shared out among a few threads, the calling one among them.
#include <cstddef>
#include <functional>

// Runs job(0) to job(jobs - 1) on at most maxThreads threads, the caller's included; each thread
// takes the next job in number order, so with one thread they run in order. After a job fails
// (returns false or throws) no further job starts. Returns whether every job succeeded. Where no
// further thread can be had, the threads there are do the jobs.
bool RunJobs(std::size_t jobs, std::size_t maxThreads, const std::function<bool(std::size_t)>& job);
