#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zuv::test {

XvfbServer::XvfbServer(const std::string& Screen)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    TChildSetup setup;
    setup.Argv = {"Xvfb", "-displayfd", "3", "-screen", "0", Screen, "-nolisten", "tcp"};
    setup.Fd3 = fds[1];
    FServer = std::make_unique<ChildProcess>(std::move(setup));
    ::close(fds[1]);
    // The server writes "N\n" once it accepts clients; it keeps its end open, so stop at the newline.
    pollfd p{fds[0], POLLIN, 0};
    while (FServer->Started() && ::poll(&p, 1, kNameGuardMs) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        FNumber += c;
    }
    ::close(fds[0]);
}

} // namespace zuv::test
