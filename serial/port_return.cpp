#include "serial/port_return.h"

#include "serial/serial_platform.h"

#include <QAbstractEventDispatcher>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>

#include <optional>
#include <utility>

namespace zuv {

ComPortMark MarkComPort(int Number)
{
    ComPortMark mark;
    mark.number = Number;
    if (const std::optional<ComPortInfo> info = PlatformFindPort(Number)) {
        mark.identity = PlatformPortIdentity(*info);
        mark.folders = PlatformPortFolders(*info);
    }
    return mark;
}

TPortReturnWatch::TPortReturnWatch(ComPortMark Mark, std::function<void()> OnReturn)
    : FMark(std::move(Mark)), FOnReturn(std::move(OnReturn)), FTimer(std::make_unique<QTimer>())
{
    if (!QAbstractEventDispatcher::instance(QThread::currentThread()))
        return; // a one-shot tool has no loop to run the watch
    FTimer->setInterval(LookIntervalMs);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Look(); });
    FTimer->start();
    // A change of a folder is looked at from a timer of its own, at once: the owner may end the
    // watch from the look, which must not happen inside the folder watcher's own report.
    FSoon = std::make_unique<QTimer>();
    FSoon->setSingleShot(true);
    FSoon->setInterval(0);
    QObject::connect(FSoon.get(), &QTimer::timeout, FSoon.get(), [this] { Look(); });
    FFolders = std::make_unique<QFileSystemWatcher>();
    QObject::connect(FFolders.get(), &QFileSystemWatcher::directoryChanged, FSoon.get(), [this] { FSoon->start(); });
    WatchFolders();
}

// The folder watcher goes first: the timers are never asked to look by a dying watch.
TPortReturnWatch::~TPortReturnWatch()
{
    FFolders.reset();
    FSoon.reset();
    FTimer.reset();
}

// The folders that exist now (one made since, such as the by-id folder of a first adapter, is
// taken on at the next look).
void TPortReturnWatch::WatchFolders()
{
    const QStringList watched = FFolders->directories();
    for (const std::string& folder : FMark.folders)
        if (const QString path = QString::fromStdString(folder); !watched.contains(path))
            FFolders->addPath(path);
}

void TPortReturnWatch::Look()
{
    ++FLooks;
    if (FMark.identity.empty())
        return;
    WatchFolders();
    const std::optional<ComPortInfo> info = PlatformFindPort(FMark.number);
    if (!info || info->state != PortState::Ok || PlatformPortIdentity(*info) != FMark.identity)
        return;
    // The callback may end the watch, and so this object: nothing of it is touched after.
    if (FOnReturn)
        FOnReturn();
}

} // namespace zuv
