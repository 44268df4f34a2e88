#pragma once
// A port that went away, watched for its return. A COM number is only a name: once the device
// behind it has gone, the number may come to lead somewhere else (a second adapter moving up,
// another pinned target). The watch therefore remembers which device the number led to when it
// was opened, its identity, and reports the number as back only when it leads to that same
// device again and the mapping says it may be opened.
//
// The watch looks at once when one of the folders that make the mapping changes (the ports
// folder, the device folders: inotify), and otherwise once a second; it opens nothing, and it
// looks at no number but its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace zuv {

// What the watch needs to know of the device behind a COM number, taken while it is there.
struct ComPortMark {
    int number = 0;
    // What tells the device from any other (PlatformPortIdentity); empty when nothing stands
    // behind the number or the device cannot be told apart, and then no return is reported.
    std::string identity;
    // The folders whose changes may bring it back (PlatformPortFolders).
    std::vector<std::string> folders;
};

// The mark of the device behind COM<Number> now. Opens nothing.
ComPortMark MarkComPort(int Number);

class TPortReturnWatch {
public:
    // The longest wait between two looks when no folder tells of a change.
    static constexpr int LookIntervalMs = 1000;

    // Starts watching Mark's number for Mark's device. OnReturn runs on this thread's event
    // loop at every look that finds the number leading to that device with nothing against
    // opening it; the owner ends the watch by destroying it, typically once its open has gone
    // through (it may do so from inside OnReturn). On a thread without an event loop the watch
    // never looks.
    TPortReturnWatch(ComPortMark Mark, std::function<void()> OnReturn);
    ~TPortReturnWatch();

    TPortReturnWatch(const TPortReturnWatch&) = delete;
    TPortReturnWatch& operator=(const TPortReturnWatch&) = delete;

    const ComPortMark& Mark() const { return FMark; }
    // How many times the watch has looked at the mapping so far.
    std::uint64_t Looks() const { return FLooks; }

private:
    void Look();
    void WatchFolders();

    ComPortMark FMark;
    std::function<void()> FOnReturn;
    std::unique_ptr<QTimer> FTimer;  // the look once a second
    std::unique_ptr<QTimer> FSoon;   // the look after a folder changed
    std::unique_ptr<QFileSystemWatcher> FFolders;
    std::uint64_t FLooks = 0;
};

} // namespace zuv
