#pragma once
// Test support: one run of a program with a private XDG_RUNTIME_DIR and its standard output
// and error on pipes, every wait bounded by a hang guard (SIGKILL when the test ends first).

#include "tests/support/child_process.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zuv::test {

class PipedProgram {
public:
    // Starts Argv (the program first). Throws std::runtime_error when it cannot be started.
    PipedProgram(std::vector<std::string> Argv, const std::string& RuntimeDir, std::chrono::milliseconds Guard)
        : FGuard(Guard), FChild(Setup(std::move(Argv), RuntimeDir))
    {
        if (!FChild.Started())
            throw std::runtime_error("cannot start the program");
    }

    // Next line of standard output, or nullopt when the output ends or the guard runs out.
    std::optional<std::string> Line() { return FChild.ReadLine(ChildProcess::Clock::now() + FGuard); }
    // Next line of standard error, the same way.
    std::optional<std::string> ErrLine() { return FChild.ReadErrLine(ChildProcess::Clock::now() + FGuard); }

    void Signal(int Sig) { FChild.Signal(Sig); }
    pid_t Pid() const { return FChild.Pid(); }

    // Waits for the end (SIGKILL after the guard); the exit status, or 128 + signal.
    int Wait() { return ChildProcess::ExitCode(FChild.Wait(FGuard)); }

    // What standard error holds that ErrLine has not taken.
    std::string Stderr() { return FChild.ReadErr(); }

private:
    static TChildSetup Setup(std::vector<std::string> Argv, const std::string& RuntimeDir)
    {
        TChildSetup s = PrivateRuntimeSetup(std::move(Argv), RuntimeDir);
        s.PipeStdout = true;
        s.PipeStderr = true;
        s.EndSignal = SIGKILL;
        return s;
    }

    std::chrono::milliseconds FGuard;
    ChildProcess FChild;
};

} // namespace zuv::test
