// Telling one device behind a COM number from another: pins through a program's descriptor,
// plain pins, and hardware ports with and without a by-id entry.

#include "serial/port_identity.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zuv {
namespace {

namespace fs = std::filesystem;

std::string OwnComm()
{
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

TEST(PortIdentity, EachKindOfEntryIsKnownByWhatStaysTheSameAcrossAReturn)
{
    test::PortsFolder folder;
    test::Pty pty;
    const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string viaProc = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);

    // A by-id folder whose one entry leads to the terminal, as udev makes them for adapters.
    const fs::path byId = fs::path(folder.RuntimeDir()) / "by-id";
    fs::create_directories(byId);
    fs::create_symlink(pty.SlavePath(), byId / "usb-Maker_Model_A1B2-if00-port0");

    struct Row {
        const char* name;
        ComPortInfo info;
        std::string expected;
    };
    const Row rows[] = {
        {"pin through our own descriptor", {1, viaProc, "", true}, "program " + OwnComm()},
        {"pin through a process that is gone", {1, "/proc/999999999/fd/100", "", true}, ""},
        {"plain pin", {1, "/dev/serial/by-id/usb-X", "", true}, "link /dev/serial/by-id/usb-X"},
        {"adapter with a by-id entry", {1, pty.SlavePath(), "", false}, "by-id usb-Maker_Model_A1B2-if00-port0"},
        {"port without one", {2, "/dev/ttyS4", "", false}, "device /dev/ttyS4"},
        {"nothing", {3, "", "", false}, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PortIdentityOf(row.info, byId.string()), row.expected) << row.name;

    const std::optional<PortProvider> provider = ProviderOf(viaProc);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->program, OwnComm());
    EXPECT_EQ(provider->pid, ::getpid());
    EXPECT_FALSE(ProviderOf("/proc/self/fd/0")); // not a number
    EXPECT_FALSE(ProviderOf(pty.SlavePath()));
    ::close(fd);
}

} // namespace
} // namespace zuv
