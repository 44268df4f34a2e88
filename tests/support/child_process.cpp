/*
 * Starts a program with posix_spawnp, its output on pipes or in files, and follows it to its end.
 * The constructor builds the environment and the file actions, spawns, and keeps the read ends of
 * the pipes. ReadLine and ReadErrLine cut lines out of pending buffers, and Wait fills the same
 * buffers while it waits, so text read there still comes out later and in order. FReaped records
 * that the child has been collected: from then on no signal goes to FPid, because the system may
 * give that number to another process.
 */
#include "tests/support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace zuv::test {

namespace {

// The calling process's environment with Unset removed and Set put in place.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& Set, const std::vector<std::string>& Unset)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        const bool dropped = std::any_of(Unset.begin(), Unset.end(), [&](const std::string& name) {
            // The name must be followed by '=': DISPLAY drops "DISPLAY=:0" but keeps "DISPLAYS=1".
            // The size test comes first so that v[name.size()] stays in range.
            return v.size() > name.size() && v.rfind(name, 0) == 0 && v[name.size()] == '=';
        });
        if (!dropped)
            env.emplace_back(v);
    }
    for (const std::string& entry : Set) {
        // The key keeps its '=', so "PATH=/bin" gives "PATH=" and leaves "PATHEXT=x" alone. When
        // Set names a variable twice, the later entry wins.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
        env.push_back(entry);
    }
    return env;
}

// The pointers lead into Strings, which must stay alive and unchanged while they are in use. The
// closing null pointer is how exec-style calls find the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& Strings)
{
    std::vector<char*> p;
    for (std::string& s : Strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Owns a posix_spawn file-actions object.
class TFileActions {
public:
    TFileActions() { posix_spawn_file_actions_init(&FActions); }
    ~TFileActions() { posix_spawn_file_actions_destroy(&FActions); }
    TFileActions(const TFileActions&) = delete;
    TFileActions& operator=(const TFileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &FActions; }

private:
    posix_spawn_file_actions_t FActions;
};

} // namespace

TChildSetup PrivateRuntimeSetup(std::vector<std::string> Argv, const std::string& RuntimeDir)
{
    TChildSetup setup;
    setup.Argv = std::move(Argv);
    setup.SetEnv = {"XDG_RUNTIME_DIR=" + RuntimeDir};
    setup.UnsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    return setup;
}

ChildProcess::ChildProcess(TChildSetup Setup)
    : FEndSignal(Setup.EndSignal)
{
    // An early return leaves FPid at -1, which is what makes Started() false.
    if (Setup.Argv.empty())
        return;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of spawned programs. The copies that adddup2 makes
    // in the child lack the flag, so its standard streams survive the exec.
    if (Setup.PipeStdout && ::pipe2(out, O_CLOEXEC) != 0)
        return;
    if (Setup.PipeStderr && ::pipe2(err, O_CLOEXEC) != 0) {
        if (out[0] >= 0) {
            ::close(out[0]);
            ::close(out[1]);
        }
        return;
    }
    TFileActions actions;
    if (Setup.PipeStdout)
        posix_spawn_file_actions_adddup2(actions.Get(), out[1], STDOUT_FILENO);
    else if (!Setup.StdoutFile.empty())
        posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, Setup.StdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (Setup.PipeStderr)
        posix_spawn_file_actions_adddup2(actions.Get(), err[1], STDERR_FILENO);
    else if (!Setup.StderrFile.empty())
        posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, Setup.StderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (Setup.Fd3)
        posix_spawn_file_actions_adddup2(actions.Get(), *Setup.Fd3, 3);

    std::vector<std::string> env = ChildEnvironment(Setup.SetEnv, Setup.UnsetEnv);
    std::vector<char*> argv = Pointers(Setup.Argv);
    std::vector<char*> envp = Pointers(env);
    // The error comes back as the return value, not in errno, and FPid is unspecified after a
    // failure, hence the reset to -1.
    if (::posix_spawnp(&FPid, argv[0], actions.Get(), nullptr, argv.data(), envp.data()) != 0)
        FPid = -1;
    // The parent gives up its write end even after a failed spawn: while it stayed open, a read of
    // the pipe would never see the end of the output.
    if (Setup.PipeStdout) {
        ::close(out[1]);
        FOut = out[0];
    }
    if (Setup.PipeStderr) {
        ::close(err[1]);
        FErr = err[0];
    }
}

ChildProcess::~ChildProcess()
{
    // This runs before the pipes are closed, because Wait still reads them while the child is
    // ending.
    if (FPid > 0 && !FReaped)
        Terminate(FEndSignal, kEndGuard);
    if (FOut >= 0)
        ::close(FOut);
    if (FErr >= 0)
        ::close(FErr);
}

std::optional<std::string> ChildProcess::ReadLine(Clock::time_point Deadline)
{
    return ReadLineFrom(FOut, FPending, Deadline);
}

std::optional<std::string> ChildProcess::ReadErrLine(Clock::time_point Deadline)
{
    return ReadLineFrom(FErr, FErrPending, Deadline);
}

std::optional<std::string> ChildProcess::ReadLineFrom(int Fd, std::string& Pending, Clock::time_point Deadline)
{
    while (true) {
        // Buffered text is looked at before the deadline and the descriptor, so a line already
        // read is returned even when time is up.
        const std::size_t nl = Pending.find('\n');
        if (nl != std::string::npos) {
            std::string line = Pending.substr(0, nl);
            Pending.erase(0, nl + 1);
            return line;
        }
        // Recomputed on every turn, so a timeout or an interrupted poll just loops back here. The
        // cast drops fractions: 0.9 ms left becomes 0 and counts as passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
        if (Fd < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(Fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of the output, a last piece without a newline stays in Pending; for standard
        // error, ReadErr still returns it.
        if (n <= 0)
            return std::nullopt;
        Pending.append(buf, static_cast<std::size_t>(n));
    }
}

std::string ChildProcess::ReadErr()
{
    std::string s = std::exchange(FErrPending, std::string());
    if (FErr < 0)
        return s;
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(FErr, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

bool ChildProcess::Running()
{
    if (FPid <= 0 || FReaped)
        return false;
    // With WNOHANG, waitpid returns 0 while the child runs. Once it returns the pid, the status is
    // gone from the system, so FStatus keeps it for a later Wait.
    if (::waitpid(FPid, &FStatus, WNOHANG) == FPid)
        FReaped = true;
    return !FReaped;
}

void ChildProcess::Signal(int Signal) const
{
    if (FPid > 0 && !FReaped)
        ::kill(FPid, Signal);
}

int ChildProcess::Wait(std::chrono::milliseconds Guard)
{
    if (FPid <= 0)
        return -1;
    if (FReaped)
        return FStatus;
    const auto deadline = Clock::now() + Guard;
    // While waiting, the child's pipes are read into the pending text: a child that writes
    // more than a pipe holds (a log while it is being ended) would otherwise block in its
    // write and never reach its end.
    bool outOpen = FOut >= 0;
    bool errOpen = FErr >= 0;
    while (true) {
        const pid_t r = ::waitpid(FPid, &FStatus, WNOHANG);
        if (r == FPid || (r < 0 && errno != EINTR))
            break;
        // SIGKILL cannot be caught or ignored, so after the guard a blocking waitpid is enough; it
        // is repeated only when a signal interrupts it.
        if (Clock::now() > deadline) {
            ::kill(FPid, SIGKILL);
            while (::waitpid(FPid, &FStatus, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        // poll skips an entry with a negative descriptor. A stream that has ended is therefore
        // masked out, as its hangup would otherwise wake every poll at once; with both masked, the
        // call is a plain 10 ms pause between checks of the child.
        pollfd p[2] = {{outOpen ? FOut : -1, POLLIN, 0}, {errOpen ? FErr : -1, POLLIN, 0}};
        if (::poll(p, 2, 10) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A hangup without data also counts: the read then returns 0 and marks the stream as
            // ended.
            if (p[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 0 ? FPending : FErrPending).append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                (i == 0 ? outOpen : errOpen) = false;
        }
    }
    FReaped = true;
    return FStatus;
}

int ChildProcess::Terminate(int Signal, std::chrono::milliseconds Guard)
{
    if (FPid > 0 && !FReaped) {
        ::kill(FPid, SIGCONT);
        ::kill(FPid, Signal);
    }
    return Wait(Guard);
}

int ChildProcess::ExitCode(int Status)
{
    // An exit with status 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

} // namespace zuv::test
