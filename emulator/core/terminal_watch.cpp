/*
 * Tells when a terminal's users may have changed and whether another process holds it. Inotify
 * events serve purely as a wake-up and their contents are not examined; the answer comes from a
 * fresh walk through the descriptor links in /proc. The two halves share just the path, so the
 * walk also works without a watch.
 */
#include "emulator/core/terminal_watch.h"

#include <array>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace zuv::emu {

namespace {

struct DirCloser {
    void operator()(DIR* D) const { ::closedir(D); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool AllDigits(const char* Name)
{
    if (!*Name)
        return false;
    for (; *Name; ++Name) {
        if (*Name < '0' || *Name > '9')
            return false;
    }
    return true;
}

} // namespace

TerminalWatch::TerminalWatch(std::string Path) : FWatch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), FPath(std::move(Path))
{
    // A failed watch closes the descriptor, so callers see the same -1 as when inotify is
    // unavailable.
    if (FWatch.Valid() && ::inotify_add_watch(FWatch.Get(), FPath.c_str(), IN_OPEN | IN_CLOSE) < 0)
        FWatch.Close();
}

bool TerminalWatch::TakeChanges()
{
    alignas(inotify_event) std::array<char, 4096> buf{};
    bool any = false;
    for (;;) {
        // Reads until nothing waits, since leftover events would keep the descriptor readable and
        // wake a polling caller again.
        const ssize_t n = ::read(FWatch.Get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return any;
        any = true;
    }
}

// Reads only the links' text, never the files behind them (a stat could hang on a dead
// network file system).
bool TerminalWatch::OthersHaveItOpen() const
{
    const Dir proc(::opendir("/proc"));
    if (!proc)
        return true; // no way to look: somebody might
    const std::string self = std::to_string(::getpid());
    std::array<char, 4096> target{};
    while (const dirent* p = ::readdir(proc.get())) {
        if (!AllDigits(p->d_name) || self == p->d_name)
            continue;
        const std::string fdDir = std::string("/proc/") + p->d_name + "/fd/";
        const Dir fds(::opendir(fdDir.c_str()));
        if (!fds)
            continue; // gone, or not ours to read
        while (const dirent* f = ::readdir(fds.get())) {
            if (!AllDigits(f->d_name))
                continue;
            // readlink adds no terminator, so the length must match first: /dev/pts/12 is not
            // taken for /dev/pts/1. A failed call gives -1, which matches no length.
            const ssize_t n = ::readlink((fdDir + f->d_name).c_str(), target.data(), target.size());
            if (n == static_cast<ssize_t>(FPath.size()) && FPath.compare(0, FPath.size(), target.data(), static_cast<std::size_t>(n)) == 0)
                return true;
        }
    }
    return false;
}

} // namespace zuv::emu
