/*
 * Runs a program through ChildProcess with its output streams sent to files, then waits and reads
 * the files back into a TToolResult. Files need no reader while the tool runs, so a tool that
 * writes a lot cannot block on a full pipe. The files are read only after Wait returns, and before
 * the temporary folder's destructor removes them.
 */
#include "tests/support/tool_run.h"

#include "tests/support/child_process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace zuv::test {

namespace {

constexpr std::chrono::seconds kRunGuard{100}; // hang guard: a tool still running then is killed

// A private temporary folder, removed with everything in it.
class TTempDir {
public:
    TTempDir()
    {
        std::string pattern = "/tmp/zuv-tool-test-XXXXXX";
        // mkdtemp fills in the X's in place. FPath stays empty when it fails, which is how RunTool
        // learns of it.
        if (::mkdtemp(pattern.data()) != nullptr)
            FPath = pattern;
    }
    ~TTempDir()
    {
        // rmdir removes only an empty folder, so both files go first. A missing "out", as when
        // StdoutPath is set, does no harm.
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

    TChildSetup setup;
    setup.Argv = {Program};
    setup.Argv.insert(setup.Argv.end(), Args.begin(), Args.end());
    setup.StdoutFile = outPath;
    setup.StderrFile = errPath;
    ChildProcess child(std::move(setup));
    if (!child.Started()) {
        result.Err = "cannot start " + Program;
        return result;
    }
    const int status = child.Wait(kRunGuard);
    // Only a normal exit has a status to extract; an end by signal becomes -1.
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (StdoutPath.empty())
        result.Out = ReadAll(outPath);
    result.Err = ReadAll(errPath);
    return result;
}

} // namespace zuv::test
