#pragma once
// How long the tests give the link, the emulated converter and other programs: each bound once,
// named for what it waits for.
#include <chrono>

// The link time-out where a test waits a silent converter out, silence being what it tests.
// Short, since the test waits all of it; yet every reply that comes before the silence (a whole
// table's echoes, the bytes of a cut reply) gets this long, so that a thread of the converter or
// of the program held back on a busy machine is not taken for silence.
constexpr int kSilenceMs = 500;

// A link time-out for reads that only a fault leaves short, and the bound of a wait for an
// event: far beyond any stall of a busy machine (a thread starved of the processor), so that
// only the fault runs out of it. A wait that ends at its event costs nothing more for it.
constexpr int kPatientMs = 3000;
constexpr std::chrono::milliseconds kPatience{kPatientMs};

// The bound of a wait for a whole piece of work to end by itself: a logging run up to the
// silence after its last frame, a whole table write, another program's work. Many times what a
// busy machine takes for it, so that only a fault (a run that never ends, a wait for a silence
// that should not be waited for, a program that hangs) runs out of it.
constexpr int kWholeRunMs = 30000;
