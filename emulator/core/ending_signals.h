#pragma once
// The signals that end a far-end program (SIGINT, SIGTERM, SIGHUP), taken as events instead of
// interrupts: blocked in every thread and read from a descriptor, so that the port is
// unpublished and the outputs finished by the ordinary clean-up, and so that a wait of the
// start-up (a capture FIFO without a reader) can end on them as well.

#include "common/unique_fd.h"

#include <chrono>
#include <optional>
#include <string>

namespace zuv::emu {

class EndingSignals {
public:
    // Blocks the ending signals in the calling thread (call before any other thread starts, so
    // that every thread inherits the mask) and opens their descriptor; ignores SIGPIPE, so a
    // closed output is a failed write. Returns nullopt with a one-line Error when the
    // descriptor cannot be made.
    static std::optional<EndingSignals> Take(std::string& Error);

    // Turns readable when an ending signal is waiting.
    int Fd() const { return FFd.Get(); }

    // Takes the waiting ending signals; waits at most Timeout for one. Returns whether one came.
    bool Arrived(std::chrono::milliseconds Timeout = std::chrono::milliseconds(0));

private:
    explicit EndingSignals(UniqueFd Fd) : FFd(std::move(Fd)) {}

    UniqueFd FFd;
};

} // namespace zuv::emu
