#pragma once
// Which device a COM number leads to, told apart from every other device (Linux):
//   a pin through a program's own descriptor (/proc/PID/fd/N, a virtual port that the program
//   publishes): that program, by its name; the same program publishing again under the same
//   number is the same device;
//   any other pin: its target as written (/dev/serial/by-id/..., /dev/ttyUSB0);
//   a hardware port: its entry in the by-id folder (maker, model and serial number of a USB
//   adapter), else its device path (a built-in port).
// Nothing is opened; /proc and the by-id folder are only read.

#include "serial/com_port_info.h"

#include <optional>
#include <string>

namespace zuv {

inline constexpr const char* kSerialByIdFolder = "/dev/serial/by-id";

// The process behind a path /proc/PID/fd/N: its name (/proc/PID/comm) and PID.
struct PortProvider {
    std::string program;
    int pid = 0;
};

// The process that Device leads into, when Device has the form /proc/PID/fd/N and the
// process lives; nullopt otherwise.
std::optional<PortProvider> ProviderOf(const std::string& Device);

// The identity of the device behind Info as described above; empty when Info names no device,
// or the program behind a descriptor pin has gone.
std::string PortIdentityOf(const ComPortInfo& Info, const std::string& ByIdFolder = kSerialByIdFolder);

} // namespace zuv
