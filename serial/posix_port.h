#pragma once
// The seven serial operations on POSIX termios, as Linux has them.
//
// Open: refused without opening when the device is missing or is not a terminal (the sysfs
// check of serial/sysfs_tty.h) and when a live process holds it by a lock file; otherwise
// O_RDWR | O_NOCTTY | O_NONBLOCK (never our controlling terminal, so its hang-up sends us no
// SIGHUP). Refused when the kernel refuses the open (TIOCEXCL of another opener stops everyone
// but root), or when another open of it holds flock. Otherwise flock(LOCK_EX) and then
// TIOCEXCL: TIOCEXCL stops plain opens, flock stops root too.
// Close: TIOCNXCL, unlock, close, so the device is left as it was found.
// The descriptor stays non-blocking: reads only ever take what is waiting, and writes are
// bounded by the caller's deadline.

#include "serial/lock_file.h"
#include "serial/serial_ops.h"
#include "serial/sysfs_tty.h"

#include <string>
#include <vector>

namespace zuv {

// The POSIX realisation of the seven operations, honouring lock files in LockDirs and judging
// terminals by the sysfs under SysRoot.
SerialOps PosixSerialOps(std::vector<std::string> LockDirs = StandardLockDirs(), std::string SysRoot = kSysRoot);

} // namespace zuv
