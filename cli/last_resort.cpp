/*
 * Gives a failing process its last line and its status, and counts the descriptors still free.
 * GiveUp returns the status for the caller to exit with, whereas the trap handler leaves at once,
 * running no destructors.
 */
#include "cli/last_resort.h"

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zuv::cli {

int GiveUp(std::string_view Program, const char* Why) noexcept
{
    // Written by length, as a string_view need not end in NUL.
    std::fwrite(Program.data(), 1, Program.size(), stderr);
    std::fputs(": ", stderr);
    std::fputs(Why, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    return GaveUpStatus;
}

namespace {

// A signal handler may call _exit but not exit.
void ExitGivenUp(int)
{
    ::_exit(GaveUpStatus);
}

} // namespace

void ToolkitTrapGivesUp() noexcept
{
    struct sigaction act {};
    act.sa_handler = &ExitGivenUp;
    sigemptyset(&act.sa_mask);
    ::sigaction(SIGTRAP, &act, nullptr);
}

std::size_t SpareDescriptors() noexcept
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return static_cast<std::size_t>(-1);
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return 0; // not even one descriptor for the folder
    std::size_t open = 0;
    while (const dirent* e = ::readdir(fds))
        open += e->d_name[0] != '.';
    ::closedir(fds);
    // With a limit of 256 and descriptors 0 to 2 in use, 4 entries become 3 and 253 are spare.
    open -= open > 0; // the folder's own descriptor
    return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur - open) : 0;
}

} // namespace zuv::cli
