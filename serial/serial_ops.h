#pragma once
// The seven platform operations under the serial unit. All logic of the unit (which port,
// which settings, how long a write may take, how much a read takes) sits above them; below
// them is the operating system. They speak plain values only: a handle, a rate and a framing,
// bytes. The product runs on the platform backend's operations (serial/serial_platform.h);
// tests install a wrapped copy to produce faults that a real device cannot be made to show.

#include "common/byte_string.h"
#include "serial/port_state.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zuv {

// The platform's handle of an open port (a descriptor on POSIX, a HANDLE on Windows).
using PortHandle = std::intptr_t;
inline constexpr PortHandle kNoPortHandle = -1;

enum class Parity { None, Odd, Even };

// The line settings of a port in plain values.
struct PortSettings {
    std::int32_t baud = 0; // bits per second; 0 when the driver tells none
    int dataBits = 8;      // 5 to 8
    Parity parity = Parity::None;
    int stopBits = 1;      // 1 or 2
    // Binary mode: no line editing, echo, signal characters or translation either way, the
    // receiver on and modem lines ignored, software flow control off, the special characters
    // cleared and reads that never wait. GetSettings reports whether the port is in it;
    // SetSettings with true puts it there, with false leaves those modes as the driver has them.
    bool raw = false;
};

// The result of an open: the handle, or kNoPortHandle with State telling why not.
struct OpenResult {
    PortHandle handle = kNoPortHandle;
    PortState state = PortState::Missing;
};

// Whether an open may take the machine's console: only one that the user pinned by hand.
enum class ConsoleUse { Refused, Allowed };

struct SerialOps {
    // Opens Device exclusively (against this process and every other) and keeps its settings
    // as found. Every check is made on the device that the open holds, never on a second
    // look-up of the name: a terminal, not the machine's console unless Console allows it,
    // never a console alias, not held by another program. State is Ok with a valid handle;
    // otherwise Busy, LockFile, PermissionDenied, Missing, NotATerminal or Console, and
    // nothing was written to the device.
    std::function<OpenResult(const std::string& Device, ConsoleUse Console)> Open;
    // Puts back the settings found at the open (once what was written has left the line, or
    // a short wait for it has passed), releases the exclusive use and closes. Returns false
    // when the close failed (the handle is gone either way).
    std::function<bool(PortHandle Handle)> Close;
    // Reads the current settings. Returns false when the query fails.
    std::function<bool(PortHandle Handle, PortSettings& Settings)> GetSettings;
    // Applies Settings, leaving whatever else the driver holds. Returns false when the driver
    // did not take all of them.
    std::function<bool(PortHandle Handle, const PortSettings& Settings)> SetSettings;
    // Writes what the line has room for; when it has none, waits at most TimeoutMs for room
    // and writes then. Returns the number of bytes written (possibly fewer than Data holds),
    // or -1 with errno set: EINTR, EAGAIN when no room came in time, EIO when the device has
    // hung up or gone, ENXIO when it no longer exists, or another error of the write.
    std::function<long(PortHandle Handle, ByteView Data, int TimeoutMs)> Write;
    // Count := the received bytes waiting. Returns false when the query fails, with errno set:
    // EIO when the device has hung up or gone.
    std::function<bool(PortHandle Handle, std::int32_t& Count)> BytesWaiting;
    // Reads at most Size bytes without waiting. Returns the number read, or -1 with errno set.
    std::function<long(PortHandle Handle, char* Buffer, std::size_t Size)> Read;
};

// The operations in use by the unit (the platform's unless a test installed others).
const SerialOps& CurrentSerialOps();

// Replaces the operations in use, with no port open: tests, and zuv-ctl's dry run, whose one
// port is standard output.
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
