#pragma once
// Test support: the panel's side of a virtual line, the COM link opened like a serial port
// (raw mode, blocking), for tests that feed a far-end program through its port.

#include "common/byte_string.h"
#include "common/unique_fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace zuv::test {

class PortClient {
public:
    // Throws std::runtime_error naming Path and the reason when it cannot be opened.
    explicit PortClient(const std::string& Path) : FFd(::open(Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (!FFd.Valid())
            throw std::runtime_error("cannot open " + Path + ": " + std::strerror(errno));
        termios t{};
        ::tcgetattr(FFd.Get(), &t);
        ::cfmakeraw(&t);
        ::tcsetattr(FFd.Get(), TCSANOW, &t);
    }

    // Writes all of Data in one call; a short or failed write fails the test.
    void Write(ByteView Data)
    {
        ASSERT_EQ(::write(FFd.Get(), Data.data(), Data.size()), static_cast<ssize_t>(Data.size()));
    }

private:
    UniqueFd FFd;
};

} // namespace zuv::test
