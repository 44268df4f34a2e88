#pragma once
// Test support: a made-up sysfs tree under a private folder, handed to the serial mapping and
// probe in place of /sys, so that tests decide which devices are consoles and which character
// devices are terminals without the machine's own console playing any part.

#include <string>

namespace zuv::test {

class FakeSysfs {
public:
    // Works under Root (created when missing); the tree starts empty.
    explicit FakeSysfs(std::string Root);

    const std::string& Root() const { return FRoot; }

    // Writes class/tty/console/active, e.g. "tty0 ttyS0".
    void SetActiveConsoles(const std::string& Names);
    // Makes class/tty/<Name>/dev read DeviceNumber ("MAJ:MIN").
    void AddTty(const std::string& Name, const std::string& DeviceNumber);
    // Makes dev/char/<DeviceNumber>/subsystem a link to class/<Subsystem> ("tty", "mem", ...).
    void SetCharSubsystem(const std::string& DeviceNumber, const std::string& Subsystem);

    // "MAJ:MIN" of the character device at Path, or empty when it is none.
    static std::string DeviceNumberOf(const std::string& Path);

private:
    std::string FRoot;
};

} // namespace zuv::test
