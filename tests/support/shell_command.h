#pragma once
// Test support: short shell commands run to their end (the X tools of the end-to-end tests).

#include <optional>
#include <string>

namespace zuv::test {

// Runs Command with /bin/sh to its end. Its standard output; nullopt when the shell could not
// be run or the command ended with a status other than 0.
std::optional<std::string> ShellOutput(const std::string& Command);

// Whether the shell finds Program (in PATH, or as a path). False when it does not.
bool HaveProgram(const std::string& Program);

} // namespace zuv::test
