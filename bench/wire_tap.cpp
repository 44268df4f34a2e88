/*
 * A reader thread drains the pseudo-terminal's master, stamps each chunk with its arrival time and
 * feeds it to the counter. The counter is shared with callers under FLock, while the backlog
 * maximum is a lone atomic. Shutdown goes through the eventfd: wake the thread, join it, then
 * close the descriptors it was using.
 */
#include "bench/wire_tap.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace zuv::bench {

TWireTap::TWireTap(bool KeepMarks) : FCounter(KeepMarks)
{
    char name[256] = {};
    if (::openpty(&FMaster, &FSlaveHold, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios tio{};
    // Raw mode keeps the terminal layer from echoing or translating bytes, which would change the
    // counts.
    for (int fd : {FMaster, FSlaveHold}) {
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    FSlavePath = name;
    FWake = ::eventfd(0, EFD_CLOEXEC);
    // A constructor that throws gets no destructor call, so both sides are closed by hand here.
    if (FWake < 0) {
        ::close(FMaster);
        ::close(FSlaveHold);
        throw std::runtime_error("eventfd failed");
    }
    // Started last, since Run uses the descriptors at once.
    FReader = std::thread([this] { Run(); });
}

TWireTap::~TWireTap()
{
    const std::uint64_t one = 1;
    (void)!::write(FWake, &one, sizeof one);
    FReader.join();
    ::close(FWake);
    ::close(FMaster);
    ::close(FSlaveHold);
}

void TWireTap::Run()
{
    std::vector<char> buf(1 << 16);
    pollfd p[2] = {{FMaster, POLLIN, 0}, {FWake, POLLIN, 0}};
    for (;;) {
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents != 0)
            return;
        // Asked before the read, which would empty the queue. The exchange loop only ever raises
        // the maximum, and on a clash with TakeMaxBacklog it reloads seen and compares again.
        int waiting = 0;
        if (::ioctl(FMaster, FIONREAD, &waiting) == 0 && waiting > 0) {
            std::size_t seen = FMaxBacklog.load();
            while (static_cast<std::size_t>(waiting) > seen && !FMaxBacklog.compare_exchange_weak(seen, static_cast<std::size_t>(waiting))) {
            }
        }
        const ssize_t n = ::read(FMaster, buf.data(), buf.size());
        // Taken before the lock, so a long Inspect does not delay this chunk's mark.
        const Clock::time_point at = Clock::now();
        if (n > 0) {
            std::lock_guard<std::mutex> hold(FLock);
            FCounter.Feed(ByteView(buf.data(), static_cast<std::size_t>(n)), at);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            ::usleep(1000); // no writer at the moment
        }
    }
}

void TWireTap::Inspect(const std::function<void(TWireCounter&)>& Use)
{
    // The mutex is not recursive: Use must not call Inspect, Bytes or Loads on this tap.
    std::lock_guard<std::mutex> hold(FLock);
    Use(FCounter);
}

std::uint64_t TWireTap::Bytes()
{
    std::lock_guard<std::mutex> hold(FLock);
    return FCounter.Bytes();
}

std::uint64_t TWireTap::Loads()
{
    std::lock_guard<std::mutex> hold(FLock);
    return FCounter.Loads();
}

bool TWireTap::WaitForBytes(std::uint64_t Count, std::chrono::milliseconds Timeout)
{
    const Clock::time_point deadline = Clock::now() + Timeout;
    // The count is tested before the deadline, so bytes already here succeed even with a zero
    // Timeout.
    while (Bytes() < Count) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace zuv::bench
