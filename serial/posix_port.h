#pragma once
// The serial platform operations on POSIX termios (Linux).
//
// Open: O_RDWR | O_NOCTTY | O_NONBLOCK (never our controlling terminal, so its hang-up sends
// us no SIGHUP). Refused when the device is not a character device or not a terminal, when a
// live process holds it by a LCK..<name> lock file, when the kernel refuses the open (TIOCEXCL
// of another opener stops everyone but root), or when another open of it holds flock.
// Otherwise flock(LOCK_EX) and then TIOCEXCL: TIOCEXCL stops plain opens, flock stops root too.
// Close: TIOCNXCL, unlock, close, so the device is left as it was found.
// The descriptor stays non-blocking: reads only ever take what is waiting, and writes are
// bounded by the caller's deadline.

#include "serial/serial_ops.h"

#include <string>
#include <vector>

namespace zuv {

// The folders of the serial lock-file convention: /run/lock and /var/lock.
std::vector<std::string> StandardLockDirs();

// The lock-file name of the convention for a device, e.g. "LCK..ttyUSB0" for /dev/ttyUSB0 and
// "LCK..pts_3" for /dev/pts/3 (symbolic links resolved). Empty when the path cannot be resolved.
std::string LockFileName(const std::string& Device);

// True when one of LockDirs holds the device's lock file and it names a live process.
bool HeldByLockFile(const std::string& Device, const std::vector<std::string>& LockDirs);

// The POSIX realisation of the seven operations, honouring lock files in LockDirs.
SerialOps PosixSerialOps(std::vector<std::string> LockDirs = StandardLockDirs());

} // namespace zuv
