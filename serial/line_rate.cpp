/*
 * Reads and sets a terminal's speed as a plain number through the kernel's termios2 ioctls, on a
 * descriptor that stays the caller's.
 */
#include "serial/line_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace zuv {

bool ReadLineRate(int Fd, std::int32_t& Baud)
{
    termios2 t{};
    if (::ioctl(Fd, TCGETS2, &t) != 0)
        return false;
    Baud = static_cast<std::int32_t>(t.c_ospeed);
    return true;
}

bool WriteLineRate(int Fd, std::int32_t Baud)
{
    if (Baud <= 0)
        return false;
    termios2 t{};
    if (::ioctl(Fd, TCGETS2, &t) != 0)
        return false;
    // Leftover bits of the old rate would combine with BOTHER into the code of a fixed rate.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(Baud);
    t.c_ospeed = static_cast<speed_t>(Baud);
    return ::ioctl(Fd, TCSETS2, &t) == 0;
}

} // namespace zuv
