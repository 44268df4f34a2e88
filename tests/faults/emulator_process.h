#pragma once
// The real zuv-emulator as a child process with a private XDG_RUNTIME_DIR. Two reader threads
// collect its standard output (the unit lines) and its standard error (the line naming the
// port, complaints) line by line, so that a long run never blocks on a full pipe.

#include "tests/support/child_process.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace zuv::test {

class EmulatorProcess {
public:
    // Starts zuv-emulator with Args and XDG_RUNTIME_DIR=RuntimeDir. Throws std::runtime_error
    // when it cannot be started.
    EmulatorProcess(const std::vector<std::string>& Args, const std::string& RuntimeDir);
    // Kills a child that is still running and reaps it.
    ~EmulatorProcess();

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    pid_t Pid() const { return FChild.Pid(); }

    // Waits (at most Guard) for the line naming the port; its COM number, or nullopt when no
    // such line came.
    std::optional<int> WaitForPort(std::chrono::milliseconds Guard = std::chrono::seconds(10));
    // Waits (at most Guard) until Count unit lines (standard output) have come.
    // Returns whether they have.
    bool WaitForLines(std::size_t Count, std::chrono::milliseconds Guard = std::chrono::seconds(10));
    // Waits until no line has come for Quiet, at most Guard in all. Returns the unit lines.
    std::vector<std::string> LinesWhenQuiet(std::chrono::milliseconds Quiet = std::chrono::milliseconds(300),
                                            std::chrono::milliseconds Guard = std::chrono::seconds(20));
    // The unit lines so far.
    std::vector<std::string> Lines() const;

    // True while the child has not ended.
    bool Running();
    // Sends Signal to the child.
    void Signal(int Signal) const;
    // SIGTERM, then waits (SIGKILL after the guard). The exit status, or 128 + the signal.
    int Stop();
    // What the child wrote on standard error so far.
    std::string Stderr() const;

private:
    void ReadLines(int Fd, bool Errors);

    ChildProcess FChild;
    std::thread FReader;
    std::thread FErrReader;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::optional<std::string> FPortLine;
    std::vector<std::string> FLines;
    std::string FErrors;
    bool FEnded = false;
};

} // namespace zuv::test
