// converter-emulator: a converter on a pseudo-terminal for trying the configurator without one.
// Prints the port path on its first line, then serves until SIGINT or SIGTERM.

#include <signal.h>

#include <cstring>
#include <exception>
#include <iostream>

#include "ConverterEmulator.h"

namespace {

struct Options {
    bool fast = false;
    bool oldIdentity = false;
    bool help = false;
};

constexpr const char* kUsage =
    "Usage: converter-emulator [--fast] [--old-identity] [--help]\n"
    "Emulates an airflow-signal converter on a pseudo-terminal and prints its path.\n"
    "  --fast          stream telemetry frames as fast as the reader takes them\n"
    "  --old-identity  answer \"sv\" with the old one-byte firmware version\n"
    "  --help          show this text\n";

// Parsing goes on after --help, so "--help --bogus" still fails with the usage text on stderr and
// exit status 2.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fast") == 0) {
            options.fast = true;
        } else if (std::strcmp(argv[i], "--old-identity") == 0) {
            options.oldIdentity = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            options.help = true;
        } else {
            std::cerr << "converter-emulator: unknown option " << argv[i] << "\n" << kUsage;
            return false;
        }
    }
    return true;
}

int Serve(const Options& options) {
    // Block the stop signals before the worker thread starts, so only sigwait() sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Destroyed when Serve() returns, so a stop signal ends in normal cleanup instead of the
    // default action killing the process.
    emu::ConverterEmulator emulator;
    // Both settings are applied before the path is printed, so a peer that waits for the path
    // can't connect ahead of them.
    if (options.fast) emulator.SetByteTime(std::chrono::nanoseconds::zero());
    if (options.oldIdentity) emulator.SetIdentityReply({emu::Identity{}.firmware});
    // std::endl flushes: a script reading through a pipe gets the path now, not after sigwait()
    // returns.
    std::cout << emulator.SlavePath() << std::endl;

    int signal = 0;
    // A signal that arrived during startup stays pending while blocked and is taken here at once.
    // Either one ends the run with status 0.
    sigwait(&stopSignals, &signal);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    // Startup failures such as a std::system_error become one line on stderr and status 1,
    // distinct from 2 for bad options.
    try {
        return Serve(options);
    } catch (const std::exception& error) {
        std::cerr << "converter-emulator: " << error.what() << "\n";
        return 1;
    }
}
