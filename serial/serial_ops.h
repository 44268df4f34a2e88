#pragma once
// The seven platform operations under the serial unit. All logic of the unit (which port,
// which settings, how long a write may take, how much a read takes) sits above them; below
// them is the operating system. The product runs on PosixSerialOps() (serial/posix_port.h);
// tests install a wrapped copy to produce faults that a real device cannot be made to show.

#include "serial/byte_string.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <termios.h>

namespace zuv {

// The settings block of a port: the terminal attributes and the line rate in bits per second.
struct PortSettings {
    termios Line{};
    std::int32_t Baud = 0;
};

struct SerialOps {
    // Opens Device exclusively (against this process and every other). Returns the descriptor,
    // or -1 when the device is missing, is not a terminal, or is in use.
    std::function<int(const std::string& Device)> Open;
    // Releases the exclusive use and closes. Returns false when the close failed (the
    // descriptor is gone either way).
    std::function<bool(int Fd)> Close;
    // Reads the current settings. Returns false when the query fails.
    std::function<bool(int Fd, PortSettings& Settings)> GetSettings;
    // Applies Settings. Returns false when the driver did not take all of them.
    std::function<bool(int Fd, const PortSettings& Settings)> SetSettings;
    // Writes what the line has room for; when it has none, waits at most TimeoutMs for room
    // and writes then. Returns the number of bytes
    // written (possibly fewer than Data holds), or -1 with errno set: EINTR, EAGAIN when no
    // room came in time, EIO when the device has gone, or another error of the write.
    std::function<long(int Fd, ByteView Data, int TimeoutMs)> Write;
    // Count := the received bytes waiting. Returns false when the query fails or the device
    // has hung up.
    std::function<bool(int Fd, std::int32_t& Count)> BytesWaiting;
    // Reads at most Size bytes without waiting. Returns the number read, or -1 with errno set.
    std::function<long(int Fd, char* Buffer, std::size_t Size)> Read;
};

// The operations in use by the unit (PosixSerialOps() unless a test installed others).
const SerialOps& CurrentSerialOps();

// Replaces the operations in use. Only tests call this, with no port open.
void InstallSerialOps(SerialOps Ops);

// Installs Ops for its lifetime and puts back what was in use before.
class ScopedSerialOps {
public:
    explicit ScopedSerialOps(SerialOps Ops);
    ~ScopedSerialOps();
    ScopedSerialOps(const ScopedSerialOps&) = delete;
    ScopedSerialOps& operator=(const ScopedSerialOps&) = delete;

private:
    SerialOps FSaved;
};

} // namespace zuv
