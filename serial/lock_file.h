#pragma once
// The serial lock-file convention of Linux: a program that uses /dev/ttyUSB0 writes its pid
// into LCK..ttyUSB0 in /run/lock (or /var/lock), as ten decimal digits and a newline (some
// with their name after the pid), or in older programs as a binary int. A lock file naming a live process marks the device in use.

#include <string>
#include <vector>

namespace zuv {

// The folders of the convention: /run/lock and /var/lock.
std::vector<std::string> StandardLockDirs();

// Every lock-file name in use for a device, symbolic links resolved: "LCK..ttyUSB0" for
// /dev/ttyUSB0; for /dev/pts/2 "LCK..pts_2", "LCK..pts2" and "LCK..2". Empty when the path
// cannot be resolved.
std::vector<std::string> LockFileNames(const std::string& Device);

// The first of LockFileNames (the spelling that most programs write), or empty.
std::string LockFileName(const std::string& Device);

// The pid a lock file names: ASCII decimal after leading blanks, whatever follows it (a
// newline, or the name of the program: "  1234 progname\n"), or a 4-byte binary int. 0 when
// the file is missing, unreadable or names nothing.
long LockFilePid(const std::string& Path);

// True when one of LockDirs holds a lock file of the device, in any spelling, that names a
// live process.
bool HeldByLockFile(const std::string& Device, const std::vector<std::string>& LockDirs);

} // namespace zuv
