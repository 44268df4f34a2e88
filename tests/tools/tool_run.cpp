/*
 * Runs a program as a child process and hands back its exit status and what it wrote. Output goes
 * to files in a temporary folder, not pipes, so a child can write any amount without blocking
 * while the parent only waits. The files are read after the child has ended and before the
 * folder's destructor removes them.
 */
#include "tests/tools/tool_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zuv::test {

namespace {

// A private temporary folder, removed with everything in it.
class TTempDir {
public:
    TTempDir()
    {
        // mkdtemp writes the real name over the X's; on failure FPath stays empty, which RunTool
        // and the destructor test.
        std::string pattern = "/tmp/zuv-tool-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            FPath = pattern;
    }
    ~TTempDir()
    {
        if (!FPath.empty()) {
            ::unlink((FPath + "/out").c_str());
            ::unlink((FPath + "/err").c_str());
            ::rmdir(FPath.c_str());
        }
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TToolResult RunTool(const std::string& Program, const std::vector<std::string>& Args, const std::string& StdoutPath)
{
    TToolResult result;
    TTempDir dir;
    if (dir.Path().empty()) {
        result.Err = "cannot create a temporary folder";
        return result;
    }
    const std::string outPath = StdoutPath.empty() ? dir.Path() + "/out" : StdoutPath;
    const std::string errPath = dir.Path() + "/err";

    std::vector<std::string> argStore{Program};
    argStore.insert(argStore.end(), Args.begin(), Args.end());
    // These pointers lead into argStore's strings, so argStore must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        result.Err = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        // Status 127 reports a failed redirection or exec alike; _exit keeps the child from
        // flushing stdio buffers copied from the parent.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
            ::_exit(127);
        ::execv(Program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait, which is then repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and gives -1.
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (StdoutPath.empty())
        result.Out = ReadAll(outPath);
    result.Err = ReadAll(errPath);
    return result;
}

} // namespace zuv::test
