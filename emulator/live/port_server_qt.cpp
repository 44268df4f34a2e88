/*
 * Turns the server's waits into Qt events. WaitNext arms the notifiers and the timer for the
 * server's next wait; whichever fires calls Woken, which passes the outcome to AfterWait and arms
 * again. Once AfterWait returns false, everything is disarmed and the event loop is told to quit.
 */
#include "emulator/live/port_server_qt.h"

#include <QCoreApplication>

#include <algorithm>

namespace zuv::emu {

PortServerQt::PortServerQt(PortServer& Server, PortBackend& Backend) : FServer(Server), FBackend(Backend)
{
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Woken(-1); });
    WaitNext();
}

void PortServerQt::Woken(int Fd)
{
    if (FEnded)
        return;
    std::vector<pollfd> ready = FWait.Fds;
    // The timer's -1 matches no real descriptor, so the server sees what poll gives on a timeout.
    for (pollfd& p : ready)
        p.revents = p.fd == Fd ? POLLIN : 0;
    if (!FServer.AfterWait(FBackend, ready)) {
        FEnded = true;
        FTimer.stop();
        for (auto& [fd, notifier] : FNotifiers)
            notifier->setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    WaitNext();
}

void PortServerQt::WaitNext()
{
    FWait = FServer.NextWait(FBackend);
    for (auto& [fd, notifier] : FNotifiers) {
        const bool wanted = std::any_of(FWait.Fds.begin(), FWait.Fds.end(), [fd = fd](const pollfd& p) { return p.fd == fd; });
        notifier->setEnabled(wanted);
    }
    for (const pollfd& p : FWait.Fds) {
        if (FNotifiers.count(p.fd) != 0)
            continue;
        auto notifier = std::make_unique<QSocketNotifier>(p.fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, fd = p.fd] { Woken(fd); });
        FNotifiers.emplace(p.fd, std::move(notifier));
    }
    if (!FWait.Until) {
        FTimer.stop();
        return;
    }
    // Rounded up, because 0.4 ms cut to 0 would wake before the time and spin; a time already past
    // is clamped to 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*FWait.Until - PortWait::Clock::now()).count();
    FTimer.start(static_cast<int>(std::max<decltype(left)>(left, 0)));
}

} // namespace zuv::emu
