#include "tests/faults/emulator_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zuv::test {

namespace {

constexpr std::string_view kPortLineHead = "zuv-emulator: processor on COM";
constexpr auto kStopGuard = std::chrono::seconds(10);

} // namespace

EmulatorProcess::EmulatorProcess(const std::vector<std::string>& Args, const std::string& RuntimeDir)
    : FErrPath(RuntimeDir + "/emulator-stderr.txt")
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, FErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {ZUV_EMULATOR_BINARY};
    argv.insert(argv.end(), Args.begin(), Args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (v.rfind("XDG_RUNTIME_DIR=", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0)
            env.emplace_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + RuntimeDir);
    std::vector<char*> cenv;
    for (std::string& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const int rc = ::posix_spawn(&FPid, argv[0].c_str(), &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    FOut = out[0];
    if (rc != 0) {
        ::close(FOut);
        FPid = -1;
        throw std::runtime_error("cannot start zuv-emulator");
    }
    FReader = std::thread([this] { ReadOutput(); });
}

EmulatorProcess::~EmulatorProcess()
{
    if (FPid > 0 && !FReaped) {
        ::kill(FPid, SIGCONT);
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
    if (FReader.joinable())
        FReader.join();
    ::close(FOut);
}

void EmulatorProcess::ReadOutput()
{
    std::string pending;
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(FOut, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::lock_guard lock(FMutex);
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = pending.substr(start, nl - start);
            if (!FPortLine && line.rfind(kPortLineHead, 0) == 0)
                FPortLine = std::move(line);
            else
                FLines.push_back(std::move(line));
        }
        pending.erase(0, start);
        FChanged.notify_all();
    }
    std::lock_guard lock(FMutex);
    FEnded = true;
    FChanged.notify_all();
}

std::optional<int> EmulatorProcess::WaitForPort(std::chrono::milliseconds Guard)
{
    std::unique_lock lock(FMutex);
    FChanged.wait_for(lock, Guard, [this] { return FPortLine.has_value() || FEnded; });
    if (!FPortLine)
        return std::nullopt;
    const std::string& line = *FPortLine;
    std::size_t used = 0;
    const int number = std::stoi(line.substr(kPortLineHead.size()), &used);
    return used > 0 ? std::optional<int>(number) : std::nullopt;
}

bool EmulatorProcess::WaitForLines(std::size_t Count, std::chrono::milliseconds Guard)
{
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, Guard, [&] { return FLines.size() >= Count || FEnded; }) && FLines.size() >= Count;
}

std::vector<std::string> EmulatorProcess::LinesWhenQuiet(std::chrono::milliseconds Quiet, std::chrono::milliseconds Guard)
{
    const auto deadline = std::chrono::steady_clock::now() + Guard;
    std::unique_lock lock(FMutex);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::size_t before = FLines.size();
        FChanged.wait_for(lock, Quiet, [&] { return FLines.size() != before || FEnded; });
        if (FLines.size() == before)
            break;
    }
    return FLines;
}

std::vector<std::string> EmulatorProcess::Lines() const
{
    std::lock_guard lock(FMutex);
    return FLines;
}

bool EmulatorProcess::Running()
{
    if (FReaped)
        return false;
    const pid_t r = ::waitpid(FPid, &FStatus, WNOHANG);
    if (r == FPid)
        FReaped = true;
    return !FReaped;
}

void EmulatorProcess::Signal(int Signal) const
{
    ::kill(FPid, Signal);
}

int EmulatorProcess::Stop()
{
    if (!FReaped) {
        ::kill(FPid, SIGCONT);
        ::kill(FPid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopGuard;
        while (::waitpid(FPid, &FStatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, &FStatus, 0);
                break;
            }
            ::usleep(10000);
        }
        FReaped = true;
    }
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
}

std::string EmulatorProcess::Stderr() const
{
    std::ifstream in(FErrPath);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace zuv::test
