#pragma once
// Test support: a real program as a child process, with its own environment, its output on
// pipes or in files, and a hang guard on every wait. The child is ended and reaped when the
// object goes, so no test leaves a process behind.

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zuv::test {

// How a child is started.
struct TChildSetup {
    std::vector<std::string> Argv{};     // Argv[0] is the program: a path, or a name looked up in PATH
    std::vector<std::string> SetEnv{};   // "NAME=VALUE" entries; each replaces any NAME inherited
    std::vector<std::string> UnsetEnv{}; // names removed from the inherited environment
    std::optional<int> Fd3{};            // a descriptor of ours that the child gets as its fd 3
    bool PipeStdout = false;             // standard output on a pipe (ReadLine, OutFd)
    bool PipeStderr = false;             // standard error on a pipe (ReadErr)
    std::string StdoutFile{};            // when set (and no pipe), standard output goes to this file
    std::string StderrFile{};            // when set (and no pipe), standard error goes to this file
    int EndSignal = SIGTERM;             // what the destructor sends a child that still runs
};

// A setup for Argv with a private XDG_RUNTIME_DIR (RuntimeDir) and no display named, so the
// child sees only the ports folder of the test and opens no window on the desktop.
TChildSetup PrivateRuntimeSetup(std::vector<std::string> Argv, const std::string& RuntimeDir);

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kEndGuard{5000}; // the destructor's wait before SIGKILL

    // Starts the child. Never throws for a child that cannot start: Started() is false then.
    explicit ChildProcess(TChildSetup Setup);
    // Sends EndSignal to a child that still runs, then reaps it (SIGKILL after kEndGuard).
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return FPid > 0; }
    // The child's process id; -1 when it did not start.
    pid_t Pid() const { return FPid; }
    // The read end of the standard output pipe; -1 without one.
    int OutFd() const { return FOut; }
    // The read end of the standard error pipe; -1 without one.
    int ErrFd() const { return FErr; }

    // The next line of standard output, without its newline; nullopt when the output ends,
    // there is no pipe, or Deadline passes first.
    std::optional<std::string> ReadLine(Clock::time_point Deadline);
    // The next line of the standard error pipe, as ReadLine reads standard output.
    std::optional<std::string> ReadErrLine(Clock::time_point Deadline);
    // Everything on the standard error pipe not yet taken by ReadErrLine, up to its end
    // (blocks until the child closes it); empty without a pipe.
    std::string ReadErr();

    // True while the child has not ended (reaps it when it has).
    bool Running();
    // Sends Signal to a child that has not been reaped.
    void Signal(int Signal) const;
    // Waits for the end, SIGKILL after Guard, reading the child's pipes meanwhile (what it
    // writes is kept for ReadLine, ReadErrLine and ReadErr). The raw wait status; -1 when it
    // never started.
    int Wait(std::chrono::milliseconds Guard);
    // SIGCONT (so a stopped child can act) and Signal, then Wait(Guard). The raw wait status
    // (the one already collected when the child had ended); -1 when it never started.
    int Terminate(int Signal = SIGTERM, std::chrono::milliseconds Guard = kEndGuard);

    // A raw wait status as a shell shows it: the exit status, or 128 + the signal.
    static int ExitCode(int Status);

private:
    static std::optional<std::string> ReadLineFrom(int Fd, std::string& Pending, Clock::time_point Deadline);

    pid_t FPid = -1;
    bool FReaped = false;
    int FStatus = 0;
    int FOut = -1;
    int FErr = -1;
    int FEndSignal = SIGTERM;
    std::string FPending;
    std::string FErrPending;
};

} // namespace zuv::test
