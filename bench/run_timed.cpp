// Runs one program and reports its wall time and its CPU time (user and system, every thread,
// from wait4), for the process figures of scripts/run-bench.sh:
//
//   run_timed [--stdout FILE] [--remove FILE] -- PROGRAM ARG...
//
// --remove deletes FILE before the clock starts (a fresh output for every run); --stdout
// sends the program's standard output to FILE, created or truncated (so `cat IN > OUT` is
// timed without a shell). Prints "wall_s=... user_s=... sys_s=... status=..." on one line.
// Exit status 0 once the program ran, whatever its own status; 2 on bad arguments.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if ((a == "--stdout" || a == "--remove") && i + 1 < argc) {
            if (a == "--stdout")
                out = argv[++i];
            else
                ::unlink(argv[++i]);
            continue;
        }
        std::fprintf(stderr, "run_timed: unknown argument '%s'\n", a.c_str());
        return 2;
    }
    if (i >= argc) {
        std::fprintf(stderr, "run_timed: no program given\n");
        return 2;
    }
    int outFd = -1;
    if (!out.empty()) {
        outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outFd < 0) {
            std::fprintf(stderr, "run_timed: cannot open %s: %s\n", out.c_str(), std::strerror(errno));
            return 2;
        }
    }
    const double start = Now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (outFd >= 0)
            ::dup2(outFd, STDOUT_FILENO);
        ::execvp(argv[i], argv + i);
        std::fprintf(stderr, "run_timed: cannot run %s: %s\n", argv[i], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    rusage use{};
    while (::wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
    const double wall = Now() - start;
    if (outFd >= 0)
        ::close(outFd);
    std::printf("wall_s=%.6f user_s=%.6f sys_s=%.6f status=%d\n", wall, Seconds(use.ru_utime), Seconds(use.ru_stime),
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
