/*
 * Turns a blocked signal into an orderly exit. The constructor starts Watch on its own thread,
 * which sleeps in poll on a signalfd and on an eventfd that the destructor writes to. FPath,
 * guarded by FLock, tells the watcher what to unlink.
 */
#include "emulator/dsp/interrupt_guard.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace zuv::emu {

InterruptGuard::InterruptGuard()
{
    sigemptyset(&FSignals);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&FSignals, s);
    if (pthread_sigmask(SIG_BLOCK, &FSignals, &FOldMask) != 0)
        return;
    FBlocked = true;
    FSignalFd = UniqueFd(::signalfd(-1, &FSignals, SFD_CLOEXEC));
    FStopFd = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    if (FSignalFd.Valid() && FStopFd.Valid()) {
        try {
            FWatcher = std::thread([this] { Watch(); });
            return;
        } catch (...) {
        }
    }
    // Reached when a descriptor or the thread could not be had; FBlocked goes false so the
    // destructor leaves the mask alone.
    pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
    FBlocked = false;
}

InterruptGuard::~InterruptGuard()
{
    if (FWatcher.joinable()) {
        const std::uint64_t one = 1;
        // Wakes the watcher's endless poll; without it the join would never return.
        [[maybe_unused]] const ssize_t n = ::write(FStopFd.Get(), &one, sizeof one);
        FWatcher.join();
    }
    if (FBlocked)
        pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
}

void InterruptGuard::Remove(std::string Path)
{
    std::lock_guard lock(FLock);
    FPath = std::move(Path);
}

void InterruptGuard::Watch()
{
    std::array<pollfd, 2> fds{{{FSignalFd.Get(), POLLIN, 0}, {FStopFd.Get(), POLLIN, 0}}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue; // EINTR: the watched signals are blocked, others may still arrive
        // Stop wins when both are ready: the unread signal stays pending until the destructor
        // restores the mask.
        if (fds[1].revents != 0)
            return;
        signalfd_siginfo info{};
        if (fds[0].revents != 0 && ::read(FSignalFd.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            FLock.lock(); // held until the process ends: nothing is renamed after this
            if (!FPath.empty())
                ::unlink(FPath.c_str());
            ::_exit(128 + static_cast<int>(info.ssi_signo));
        }
    }
}

} // namespace zuv::emu
