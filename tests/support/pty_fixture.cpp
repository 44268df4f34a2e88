/*
 * Sets up throwaway COM links and pseudo-terminals to stand at their far end. PortsFolder makes a
 * temporary runtime folder, fills it with COMn symbolic links and removes it in its destructor; a
 * Pty's slave path can serve as the target of such a link. Pty reads and writes through a
 * non-blocking master, so its transfers wait in poll and are bounded by deadlines.
 */
#include "tests/support/pty_fixture.h"

#include "serial/port_map.h"
#include "serial/simple232.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zuv::test {

namespace fs = std::filesystem;

PortsFolder::PortsFolder()
{
    // mkdtemp replaces the X characters in place, so templ holds the real folder name afterwards.
    std::string templ = (fs::temp_directory_path() / "zuv-test-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    FRuntimeDir = templ;
    FPath = FRuntimeDir + "/zuv";
    if (mkdir(FPath.c_str(), 0700) != 0)
        throw std::runtime_error("mkdir of the ports folder failed");
    FSysRoot = FRuntimeDir + "/sys";
    if (mkdir(FSysRoot.c_str(), 0700) != 0)
        throw std::runtime_error("mkdir of the made-up sysfs failed");
}

PortsFolder::~PortsFolder()
{
    std::error_code ec;
    // The error_code overload reports a failure without throwing, which a destructor must not do.
    fs::remove_all(FRuntimeDir, ec);
}

void PortsFolder::Pin(int Number, const std::string& Target)
{
    // symlink fails on a name that exists, so any earlier pin is removed first.
    const std::string link = FPath + "/COM" + std::to_string(Number);
    ::unlink(link.c_str());
    if (::symlink(Target.c_str(), link.c_str()) != 0)
        throw std::runtime_error("symlink failed: " + link);
}

void PortsFolder::Unpin(int Number)
{
    const std::string link = FPath + "/COM" + std::to_string(Number);
    ::unlink(link.c_str());
}

void PortsFolder::PinMissing(int First, int Last)
{
    for (int n = First; n <= Last; ++n) {
        const std::string link = FPath + "/COM" + std::to_string(n);
        struct stat st {};
        // lstat looks at the link itself, so a pin whose target is missing still counts as taken.
        // With COM2 pinned, PinMissing(1, 3) adds COM1 and COM3.
        if (::lstat(link.c_str(), &st) != 0)
            Pin(n, FRuntimeDir + "/no-device-" + std::to_string(n));
    }
}

void PortsFolder::InstallInProcess() const
{
    // The lambda captures this copy instead of the object, so it can still be called after the
    // PortsFolder is gone.
    const std::string path = FPath;
    InstallPortSource(PortSource{
        [path] { return std::optional<std::string>(path); },
        [] { return std::vector<HardwarePort>{}; },
        FSysRoot,
    });
}

Pty::Pty()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Raw mode on both ends lets bytes through unchanged, without echo or newline conversion.
    termios tio{};
    tcgetattr(master, &tio);
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    FMaster = master;
    // On Linux, reading the master fails with EIO once the last slave descriptor is closed;
    // holding one here prevents that between the product's opens.
    FSlaveHold = slave;
    FSlavePath = name;
}

Pty::~Pty()
{
    if (FMaster >= 0)
        ::close(FMaster);
    if (FSlaveHold >= 0)
        ::close(FSlaveHold);
}

ByteString Pty::Read(std::size_t Count, std::chrono::milliseconds Timeout)
{
    ByteString out;
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    char buf[65536];
    while (out.size() < Count && FMaster >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{FMaster, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        // Asks for no more than is still missing, so later bytes stay queued for the next read:
        // with Count 10 and 4 received, at most 6 are read.
        const std::size_t want = std::min(sizeof buf, Count - out.size());
        const ssize_t n = ::read(FMaster, buf, want);
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            ::usleep(1000); // EIO while no one holds the slave: nothing to read yet
    }
    return out;
}

ByteString Pty::ReadUntilQuiet(std::chrono::milliseconds Quiet, std::chrono::milliseconds Timeout)
{
    ByteString out;
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    char buf[65536];
    // Timeout is checked between polls, so the whole call can run over it by about one Quiet: with
    // 5000 and 100 ms, up to roughly 5100 ms.
    while (FMaster >= 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{FMaster, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(Quiet.count())) <= 0)
            break;
        const ssize_t n = ::read(FMaster, buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return out;
}

void Pty::Drain()
{
    ReadUntilQuiet(std::chrono::milliseconds(20), std::chrono::milliseconds(1000));
}

bool Pty::Write(ByteView Data)
{
    // The non-blocking master may take just part of Data, so done marks where the next write
    // resumes. A full queue is waited on in 10 ms steps; after five seconds the result is false,
    // though some bytes may have been sent.
    std::size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < Data.size() && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::write(FMaster, Data.data() + done, Data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{FMaster, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return false;
        }
    }
    return done == Data.size();
}

// Both descriptors become -1, so the destructor does not close them again and later reads return
// empty at once.
void Pty::CloseMaster()
{
    if (FMaster >= 0)
        ::close(FMaster);
    FMaster = -1;
    if (FSlaveHold >= 0)
        ::close(FSlaveHold);
    FSlaveHold = -1;
}

} // namespace zuv::test
