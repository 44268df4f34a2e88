/*
 * Builds the few sysfs entries a test needs as plain folders, files and links under FRoot. Each
 * setter creates its missing parent folders, so they can be called in any order, and a repeated
 * call replaces the earlier value.
 */
#include "tests/support/fake_sysfs.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zuv::test {

namespace fs = std::filesystem;

FakeSysfs::FakeSysfs(std::string Root) : FRoot(std::move(Root))
{
    fs::create_directories(FRoot);
}

void FakeSysfs::SetActiveConsoles(const std::string& Names)
{
    fs::create_directories(FRoot + "/class/tty/console");
    std::ofstream(FRoot + "/class/tty/console/active") << Names << '\n';
}

void FakeSysfs::AddTty(const std::string& Name, const std::string& DeviceNumber)
{
    fs::create_directories(FRoot + "/class/tty/" + Name);
    std::ofstream(FRoot + "/class/tty/" + Name + "/dev") << DeviceNumber << '\n';
}

void FakeSysfs::SetCharSubsystem(const std::string& DeviceNumber, const std::string& Subsystem)
{
    const fs::path device = FRoot + "/dev/char/" + DeviceNumber;
    fs::create_directories(device);
    fs::create_directories(FRoot + "/class/" + Subsystem);
    std::error_code ec;
    // A link left by an earlier call would make the creation below fail; a missing one is no error
    // here.
    fs::remove(device / "subsystem", ec);
    // The target is relative to the link's own folder: from dev/char/1:3, three steps up reach
    // FRoot.
    fs::create_directory_symlink("../../../class/" + Subsystem, device / "subsystem");
}

std::string FakeSysfs::DeviceNumberOf(const std::string& Path)
{
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return {};
    return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

} // namespace zuv::test
