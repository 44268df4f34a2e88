/*
 * Moves bytes from an owner that must not block to a descriptor that may. Put queues a piece under
 * the mutex if the budget allows, and Run swaps out the whole queue and writes it with the mutex
 * free, so a stuck write never holds up Put. BeginFinish raises a flag, Run drains the queue,
 * closes and sets done, and Finish waits for that. Both sides hold the state by shared pointer,
 * which lets Finish abandon a thread that is still blocked.
 */
#include "emulator/core/background_writer.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace zuv::emu {

// Shared by the owner and the thread, so that a thread left behind never outlives its data.
struct BackgroundWriter::State {
    UniqueFd fd;
    std::size_t budget = 0;
    WhenFull policy = WhenFull::DropPiece;
    FailureReport onFailure;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queue;
    std::size_t queued = 0;   // bytes in the queue and in the thread's hands
    std::size_t pieces = 0;   // the pieces they make up
    std::uint64_t dropped = 0;
    bool stopped = false;
    int error = 0;
    bool finishing = false;
    bool done = false;
};

BackgroundWriter::BackgroundWriter(UniqueFd Fd, std::size_t Budget, WhenFull Policy, FailureReport OnFailure)
    : FState(std::make_shared<State>())
{
    // These fields are filled before the thread starts, as Run reads the descriptor and the report
    // without the lock. The thread gets its own copy of the shared pointer.
    FState->onFailure = std::move(OnFailure);
    FState->fd = std::move(Fd);
    FState->budget = Budget;
    FState->policy = Policy;
    FThread = std::thread(&BackgroundWriter::Run, FState);
}

BackgroundWriter::~BackgroundWriter()
{
    Finish(std::chrono::steady_clock::now());
}

bool BackgroundWriter::Put(std::string Piece)
{
    {
        std::lock_guard lock(FState->mutex);
        State& s = *FState;
        if (s.error != 0 || s.stopped || s.finishing)
            return false;
        // With a budget of 10 and 8 bytes held, a piece of 3 is refused but one of 2 still fits.
        // Under DropPiece a shorter piece can thus be taken after a longer one was dropped.
        if (s.queued + Piece.size() > s.budget) {
            if (s.policy == WhenFull::Stop)
                s.stopped = true;
            else
                ++s.dropped;
            return false;
        }
        s.queued += Piece.size();
        ++s.pieces;
        s.queue.push_back(std::move(Piece));
    }
    FState->changed.notify_one();
    return true;
}

int BackgroundWriter::Error() const
{
    std::lock_guard lock(FState->mutex);
    return FState->error;
}

void BackgroundWriter::Run(const std::shared_ptr<State>& S)
{
    std::unique_lock lock(S->mutex);
    for (;;) {
        S->changed.wait(lock, [&] { return !S->queue.empty() || S->finishing; });
        if (S->queue.empty())
            break; // finishing, and all written
        std::deque<std::string> batch;
        batch.swap(S->queue);
        // Pieces queued while a write was failing still arrive as a later batch. The carried error
        // skips their writes, so they are only counted off and the failure is not reported twice.
        const int failed = S->error;
        lock.unlock();
        int error = failed;
        std::size_t written = 0;
        for (const std::string& piece : batch) {
            for (std::size_t at = 0; error == 0 && at < piece.size();) {
                const ssize_t n = ::write(S->fd.Get(), piece.data() + at, piece.size() - at);
                if (n > 0)
                    at += static_cast<std::size_t>(n);
                else if (n < 0 && errno != EINTR)
                    error = errno;
            }
            written += piece.size();
        }
        if (failed == 0 && error != 0 && S->onFailure)
            S->onFailure(error);
        // The batch leaves the budget only here, so bytes in the thread's hands keep counting
        // against Put.
        lock.lock();
        S->queued -= written;
        S->pieces -= batch.size();
        if (S->error == 0 && error != 0)
            S->error = error;
    }
    // Reached with the lock held and the queue empty. A failed close is recorded only if no write
    // failed before, so error stays the first one.
    if (!S->fd.Close() && S->error == 0) {
        S->error = errno;
        lock.unlock();
        if (S->onFailure)
            S->onFailure(S->error);
        lock.lock();
    }
    S->done = true;
    S->changed.notify_all();
}

void BackgroundWriter::BeginFinish()
{
    {
        std::lock_guard lock(FState->mutex);
        FState->finishing = true;
    }
    FState->changed.notify_all();
}

BackgroundWriter::Outcome BackgroundWriter::Finish(std::chrono::steady_clock::time_point Deadline)
{
    // The thread can be joined or detached only once, so later calls get the stored outcome.
    // FFinished and FOutcome have no lock: one thread must make these calls.
    if (FFinished)
        return FOutcome;
    FFinished = true;
    BeginFinish();
    std::unique_lock lock(FState->mutex);
    const bool done = FState->changed.wait_until(lock, Deadline, [&] { return FState->done; });
    FOutcome.error = FState->error;
    FOutcome.dropped = FState->dropped;
    FOutcome.stopped = FState->stopped;
    FOutcome.unwritten = done ? 0 : FState->queued;
    FOutcome.unwrittenPieces = done ? 0 : FState->pieces;
    FOutcome.complete = done && FState->error == 0 && !FState->stopped;
    lock.unlock();
    if (done)
        FThread.join();
    else
        FThread.detach(); // blocked in a write; the process's end ends it
    return FOutcome;
}

} // namespace zuv::emu
