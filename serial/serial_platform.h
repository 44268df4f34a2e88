#pragma once
// What a platform backend gives the serial unit. Exactly one backend is built into
// zuv_serial; CMake's ZUV_SERIAL_BACKEND picks its files (serial/README.md lists them).
// Everything above this header is the same on every platform.

#include "serial/com_port_info.h"
#include "serial/receive_watch.h"
#include "serial/serial_ops.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

// The platform's seven operations.
SerialOps PlatformSerialOps();

// The COM numbers of the machine as they stand now, ordered by number, with what the mapping
// knows without opening anything. Never fails: an unreadable source counts as empty.
std::vector<ComPortInfo> PlatformPortMap();
// Its entries numbered First to Last, found with as little work as the platform allows (no
// listing of the hardware ports when every number there is pinned).
std::vector<ComPortInfo> PlatformPortMap(int First, int Last);

// Serial devices of the machine that get no COM number because using them would harm the
// machine (its console), with the reason in their state and number 0. Never fails.
std::vector<ComPortInfo> PlatformWithheldPorts();

// What the platform can tell about Device without opening it: Ok when an open may be tried,
// else Missing, NotATerminal or Console.
PortState PlatformCheckDevice(const std::string& Device);

// What tells the device behind Info from every other one, so that a number that went away is
// known again only when it leads to the same device (serial/port_return.h); empty when
// nothing can be told. Opens nothing.
std::string PlatformPortIdentity(const ComPortInfo& Info);

// The entry of COM<Number> as PlatformPortMap would give it, found with as little work as the
// platform allows (a pinned number without listing the hardware ports); nullopt when nothing
// has that number. Opens nothing.
std::optional<ComPortInfo> PlatformFindPort(int Number);

// The folders whose changes may change what a COM number leads to (the ports folder, the device
// folders), for a watch that looks again when one changes. Those that do not exist are left out.
std::vector<std::string> PlatformPortFolders(const ComPortInfo& Info);

// When Device is a port that a running program provides (a virtual port), that program as
// "NAME, pid PID"; empty otherwise. Opens nothing.
std::string PlatformPortProvider(const std::string& Device);

// The group whose members may open Device (Debian's "dialout" for its serial ports), when the
// device's group may read and write it; empty when joining no group would let this user open
// it (a terminal of another user, say). Opens nothing.
std::string PlatformAccessGroup(const std::string& Device);

// Why the platform's own source of pinned numbers is being ignored (on Linux: a ports folder
// that does not belong to this user, or that others may write), as one line; empty when it is
// in use or simply absent. Opens nothing.
std::string PlatformPinsIgnored();

// A watch on Handle that calls OnReceived when bytes arrive, or nullptr when the platform has
// none (the poll then runs at its interval throughout).
std::unique_ptr<ReceiveWatch> PlatformWatchReceived(PortHandle Handle, std::function<void()> OnReceived);

} // namespace zuv
