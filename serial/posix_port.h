#pragma once
// The seven serial operations on POSIX termios, as Linux has them.
//
// Open: the name is looked up once without opening the device (O_PATH), and every check is made
// on what that look-up found: a character device of the tty class (sysfs, serial/sysfs_tty.h),
// not /dev/ptmx, not a console alias (/dev/tty, /dev/console), not an active console unless the
// caller allows it, not held by a live process's lock file. Only then is that same device
// opened, through the descriptor of the look-up: O_RDWR | O_NOCTTY | O_NONBLOCK (never our
// controlling terminal, so its hang-up sends us no SIGHUP). The opened descriptor must still be
// that device and a terminal. Refused when the kernel refuses the open (TIOCEXCL of another
// opener stops everyone but root), when another open of it holds flock, or when another
// program holds it exclusively (TIOCGEXCL, which root's open passes). Otherwise flock(LOCK_EX)
// and then TIOCEXCL: TIOCEXCL stops plain opens, flock stops root too. A refused open closes
// what it opened without writing to it.
// Close: the settings found at the open put back (after what was written has left the line, or
// at most twice its time on the line and 100 ms), TIOCNXCL, unlock, close, so the device is
// left as it was found.
// The descriptor stays non-blocking: reads only ever take what is waiting, and writes are
// bounded by the caller's deadline.

#include "serial/lock_file.h"
#include "serial/serial_ops.h"
#include "serial/sysfs_tty.h"

#include <functional>
#include <string>
#include <vector>

namespace zuv {

// The POSIX realisation of the seven operations, honouring lock files in LockDirs and judging
// terminals by the sysfs under SysRoot. BeforeOpen, for tests, is called with the name between
// the checks and the open of the device.
SerialOps PosixSerialOps(std::vector<std::string> LockDirs = StandardLockDirs(), std::string SysRoot = kSysRoot,
                         std::function<void(const std::string& Device)> BeforeOpen = {});

} // namespace zuv
