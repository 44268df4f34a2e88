#pragma once
// The line rate of a terminal in bits per second, any rate the driver takes (termios2).
// Kept apart because the kernel's termios2 header cannot meet <termios.h> in one file.

#include <cstdint>

namespace zuv {

// Baud := the output rate the driver holds. Returns false when the query fails.
bool ReadLineRate(int Fd, std::int32_t& Baud);

// Sets input and output rate to Baud as a free rate (BOTHER), leaving every other setting.
// Returns false when the driver refuses.
bool WriteLineRate(int Fd, std::int32_t Baud);

} // namespace zuv
