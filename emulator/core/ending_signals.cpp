/*
 * Turns the ending signals into a readable descriptor that a wait loop can poll. Take must succeed
 * first; Arrived then empties the descriptor and reports the whole batch as one event.
 */
#include "emulator/core/ending_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zuv::emu {

std::optional<EndingSignals> EndingSignals::Take(std::string& Error)
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN); // a capture past the size limit is a failed write
    // The signals are blocked by now; otherwise their default action would still end the process.
    // Non-blocking mode is what lets the read loop in Arrived stop once nothing is waiting.
    UniqueFd fd(::signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd.Valid()) {
        Error = std::string("cannot watch signals: ") + std::strerror(errno);
        return std::nullopt;
    }
    return EndingSignals(std::move(fd));
}

bool EndingSignals::Arrived(std::chrono::milliseconds Timeout)
{
    pollfd p{FFd.Get(), POLLIN, 0};
    // A timeout and a failed poll both count as no signal.
    if (::poll(&p, 1, static_cast<int>(Timeout.count())) <= 0)
        return false;
    bool any = false;
    signalfd_siginfo info{};
    while (::read(FFd.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        any = true;
    return any;
}

} // namespace zuv::emu
