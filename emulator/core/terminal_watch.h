#pragma once
// Whether any process other than this one has a terminal open, and word when that may have
// changed.
//
// The kernel keeps a terminal's open count to itself, and a pseudo-terminal master cannot tell
// one slave open from several. Two things are known, though. inotify reports opens and last
// closes of the terminal whatever path they take (/dev/pts/<k>, /proc/<pid>/fd/<n>, a link),
// including the closes of a process that dies; it may fold several of them into one event,
// so it says when to look, not how many there are. And every process's open descriptors are
// listed under /proc/<pid>/fd, each a link naming its file: a look through them finds the
// other holders. That look sees the processes whose descriptors we may read: ours, and every
// process when we are root. The ones it cannot see could only have opened a terminal of ours
// (mode 0620) as root or as a writer of the tty group (message tools, which never take a
// terminal for themselves); those are taken not to hold it.

#include "common/unique_fd.h"

#include <string>

namespace zuv::emu {

class TerminalWatch {
public:
    // Watches Path, a terminal that this process opened before (its own opens are never
    // counted). Without inotify (a user's instances all taken) there is no word of changes:
    // Fd() is -1 and the caller looks from time to time instead.
    explicit TerminalWatch(std::string Path);

    // Turns readable when another program opened or closed the terminal; -1 when not watching.
    int Fd() const { return FWatch.Get(); }

    // Takes the waiting word of opens and closes. Returns whether there was any.
    bool TakeChanges();

    // Whether a process other than this one has the terminal open now (see above).
    bool OthersHaveItOpen() const;

private:
    UniqueFd FWatch;
    std::string FPath;
};

} // namespace zuv::emu
