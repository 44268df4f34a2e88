#pragma once
// Ends a file-writing command cleanly on SIGINT, SIGTERM or SIGHUP: the temporary file named
// with Remove is unlinked and the process exits with 128 + the signal's number (130, 143,
// 129), whatever its threads are doing at that moment (blocked in a read of a FIFO, in a
// write, or between the two).
//
// The three signals are blocked from the constructor on in the constructing thread, and so in
// every thread it starts later; a watcher thread takes them from a signalfd. Nothing is done
// in a signal handler, and nothing needs to be async-signal-safe beyond unlink and _exit.

#include "common/unique_fd.h"

#include <signal.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zuv::emu {

class InterruptGuard {
public:
    // Blocks the signals and starts watching. Should the signalfd or the thread not be had,
    // the signals are left as they were (the default action ends the process).
    InterruptGuard();
    // Stops watching and restores the signal mask.
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // The file to unlink on a signal (replaces any earlier one); an empty path: none.
    void Remove(std::string Path);
    // Runs Step with the watcher held off, so that a signal is acted on either before it or
    // after it, never half-way (for the rename that publishes a finished file). Returns what
    // Step returns.
    template <class F> auto Atomically(F&& Step)
    {
        std::lock_guard lock(FLock);
        return std::forward<F>(Step)();
    }

private:
    void Watch();

    std::recursive_mutex FLock; // Remove may be called from a step run Atomically
    std::string FPath;
    sigset_t FSignals{};
    sigset_t FOldMask{};
    bool FBlocked = false;
    UniqueFd FSignalFd;
    UniqueFd FStopFd;
    std::thread FWatcher;
};

} // namespace zuv::emu
