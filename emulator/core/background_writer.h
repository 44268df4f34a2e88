#pragma once
// Writes to a descriptor on a thread of its own, so that a reader that stops reading (a
// stopped pipeline, a FIFO nobody empties) holds up nobody but that thread: a far-end program
// keeps reading its port, and still ends on a signal within a bounded time.
//
// What is queued waits in memory up to a budget. Past it, each piece handed over is either
// dropped and counted (a log: the lines that still fit stay whole) or the output stops there
// for good (a capture, which must stay a true prefix of what came).

#include "common/unique_fd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zuv::emu {

class BackgroundWriter {
public:
    enum class WhenFull {
        DropPiece, // the piece is dropped and counted; later pieces may fit again
        Stop,      // nothing more is taken
    };

    struct Outcome {
        bool complete = true;          // everything taken was written, and the descriptor closed well
        int error = 0;                 // errno of the first failed write or close, or 0
        std::uint64_t dropped = 0;     // pieces not taken because the queue was full
        bool stopped = false;          // WhenFull::Stop: the budget ran out
        std::uint64_t unwritten = 0;   // bytes taken but never written (the reader never came back)
        std::uint64_t unwrittenPieces = 0; // the pieces they belong to
    };

    // Told, on the writer's thread, of the first failed write or close (its errno).
    using FailureReport = std::function<void(int Error)>;

    // Writes to Fd (owned; closed when the writer finishes) from a new thread.
    BackgroundWriter(UniqueFd Fd, std::size_t Budget, WhenFull Policy, FailureReport OnFailure);
    // Finish() with no time to spare, when it has not been called.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues Piece. Returns false when it is not taken: the queue is full, the output stopped,
    // or a write failed before.
    bool Put(std::string Piece);

    // The errno of the first failed write (the output then takes nothing more), or 0.
    int Error() const;

    // Takes nothing more and lets the thread end once it has written what is queued; returns
    // at once. Several writers that must end by one deadline begin together.
    void BeginFinish();

    // BeginFinish(), then waits at most until Deadline. A thread still held up then is
    // left to the end of the process; what it holds counts as unwritten. Returns what became
    // of the output; later calls return the same.
    Outcome Finish(std::chrono::steady_clock::time_point Deadline);

private:
    struct State;
    static void Run(const std::shared_ptr<State>& S);

    std::shared_ptr<State> FState;
    std::thread FThread;
    bool FFinished = false;
    Outcome FOutcome;
};

} // namespace zuv::emu
