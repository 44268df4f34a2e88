#pragma once
// The serial link's rate and the figures that follow from it, defined once. Everything that
// runs at the link's pace takes them from here: the link's open, the port dialog's preset,
// zuv-ctl's pacing and dry run, the Verilated processor's harness, the benchmarks and the
// tests. The build reads LinkBaudRate from this file (cmake/zuv_link.cmake) for the
// Verilator parameters and the FPGA flow, and the tests hold every help text and manual page
// that names the rate to it; keep its definition on one line as it stands.
// Header-only, for the far ends too (the emulator, rtl/sim), which link nothing of device/.

#include <cstdint>

namespace zuv {

inline constexpr std::int32_t LinkBaudRate = 115200;

// 8N1: a start bit, eight data bits, a stop bit.
inline constexpr int LinkBitsPerByte = 10;
// 11520 bytes a second at 115200 baud.
inline constexpr double LinkBytesPerSecond = static_cast<double>(LinkBaudRate) / LinkBitsPerByte;

} // namespace zuv
