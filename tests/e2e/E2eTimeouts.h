#pragma once
// How long the end-to-end tests give the emulated converter and the program.
#include <chrono>

// A link time-out for reads that only a fault leaves short, and the bound of a wait for an
// event: far beyond any stall of a busy machine (a thread starved of the processor), so that
// only the fault runs out of it. A wait that ends at its event costs nothing more for it.
constexpr int kPatientMs = 3000;
constexpr std::chrono::milliseconds kPatience{kPatientMs};
