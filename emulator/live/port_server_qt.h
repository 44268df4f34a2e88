#pragma once
// The port's server (emulator/core/port_server.h) driven by Qt's event loop, which the
// emulator's window needs: each descriptor the server waits for is a QSocketNotifier, the time
// it waits until a single-shot timer, and whatever fires hands the wait's outcome to the server
// and asks it for the next wait, as the poll loop of PortServer::Serve does. An ending signal
// quits the event loop.

#include "emulator/core/port_server.h"

#include <QSocketNotifier>
#include <QTimer>

#include <map>
#include <memory>

namespace zuv::emu {

class PortServerQt {
public:
    // Starts serving at once; Server and Backend must outlive this object.
    PortServerQt(PortServer& Server, PortBackend& Backend);
    PortServerQt(const PortServerQt&) = delete;
    PortServerQt& operator=(const PortServerQt&) = delete;

private:
    // Fd: the descriptor that turned readable, or -1 for the timer.
    void Woken(int Fd);
    void WaitNext();

    PortServer& FServer;
    PortBackend& FBackend;
    PortWait FWait;
    // One for each descriptor ever waited for, enabled while it is waited for (a notifier is
    // never deleted from within its own signal).
    std::map<int, std::unique_ptr<QSocketNotifier>> FNotifiers;
    QTimer FTimer;
    bool FEnded = false;
};

} // namespace zuv::emu
