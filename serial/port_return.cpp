#include "serial/port_return.h"

#include "serial/serial_platform.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

#include <utility>

namespace zuv {

namespace {

// The entry of COM<Number> in the mapping as it stands now, when there is one.
bool FindMapped(int Number, ComPortInfo& Info)
{
    for (ComPortInfo& entry : PlatformPortMap()) {
        if (entry.number == Number) {
            Info = std::move(entry);
            return true;
        }
    }
    return false;
}

} // namespace

std::string ComPortIdentity(int Number)
{
    ComPortInfo info;
    return FindMapped(Number, info) ? PlatformPortIdentity(info) : std::string();
}

TPortReturnWatch::TPortReturnWatch(int Number, std::string Identity, std::function<void()> OnReturn)
    : FNumber(Number), FIdentity(std::move(Identity)), FOnReturn(std::move(OnReturn)), FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(LookIntervalMs);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Look(); });
    // Only where the thread has an event loop to run it (a one-shot tool has none).
    if (QAbstractEventDispatcher::instance(QThread::currentThread()))
        FTimer->start();
}

TPortReturnWatch::~TPortReturnWatch() = default;

void TPortReturnWatch::Look()
{
    ++FLooks;
    if (FIdentity.empty())
        return;
    ComPortInfo info;
    if (!FindMapped(FNumber, info) || info.state != PortState::Ok || PlatformPortIdentity(info) != FIdentity)
        return;
    // The callback may end the watch (and so this object): nothing of it is touched after.
    if (FOnReturn)
        FOnReturn();
}

} // namespace zuv
