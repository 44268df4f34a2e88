#pragma once
// Runs a program to completion with its standard output and standard error captured in files.

#include <string>
#include <vector>

namespace zuv::test {

struct TToolResult {
    int ExitStatus = -1; // the exit status; -1 when it did not exit normally or did not start
    std::string Out;     // everything written to standard output
    std::string Err;     // everything written to standard error
};

// Runs Program (a path) with Args (argv[1]...) in this process's environment and waits for it;
// a hang guard kills a tool that never ends, which counts as not exiting normally. With
// StdoutPath set, standard output goes to that file instead of being captured (Out stays
// empty). Never throws; a failure to start gives ExitStatus -1 and the reason in Err.
TToolResult RunTool(const std::string& Program, const std::vector<std::string>& Args,
                    const std::string& StdoutPath = {});

} // namespace zuv::test
