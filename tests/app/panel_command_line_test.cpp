// The panel's command line, run as the real binary with no display named: --help and --version
// answer on standard output and end with status 0 before any display or port is touched (had
// the panel gone on, it would end with the no-display line and status 1); "--" ends the
// options; a misused option of its own is one line and status 2; an answer that cannot be
// written is one line and status 1.

#include "tests/support/pty_fixture.h"
#include "tests/support/tool_run.h"
#include "zuv_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zuv::test {
namespace {

const std::string kNoDisplayLine = "zuv-filter-demo: cannot open the display; start it inside a desktop session\n";
const std::string kVersionLine = std::string("zuv-filter-demo (ZUV Filter Demo) ") + ZUV_VERSION + "\n";

struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    int Status;
    std::string Out; // the whole of standard output, or its first line with FirstLineOnly
    bool FirstLineOnly;
    std::string Err; // the whole of standard error; "*" for any single line
};

void PrintTo(const TCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// The panel under env(1) with every display variable removed and all COM numbers pinned to
// nothing, so that neither a display nor a port can be reached.
TToolResult RunPanel(const PortsFolder& Folder, const std::vector<std::string>& Args, const std::string& StdoutPath = {})
{
    std::vector<std::string> env = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                    "XDG_RUNTIME_DIR=" + Folder.RuntimeDir(), ZUV_PANEL_BINARY};
    env.insert(env.end(), Args.begin(), Args.end());
    return RunTool("/usr/bin/env", env, StdoutPath);
}

class PanelCommandLine : public ::testing::TestWithParam<TCase> {};

TEST_P(PanelCommandLine, AnswersWithoutDisplayOrPort)
{
    const TCase& c = GetParam();
    PortsFolder folder;
    folder.PinMissing(1, 9);
    const TToolResult r = RunPanel(folder, c.Args);
    EXPECT_EQ(r.ExitStatus, c.Status) << r.Err;
    if (c.FirstLineOnly)
        EXPECT_EQ(r.Out.substr(0, r.Out.find('\n') + 1), c.Out) << r.Out;
    else
        EXPECT_EQ(r.Out, c.Out);
    if (c.Err == "*") {
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_EQ(r.Err.rfind("zuv-filter-demo: ", 0), 0u) << r.Err;
    } else {
        EXPECT_EQ(r.Err, c.Err);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PanelCommandLine,
    ::testing::Values(TCase{"Version", {"--version"}, 0, kVersionLine, true, ""},
                      TCase{"VersionShort", {"-v"}, 0, kVersionLine, true, ""},
                      TCase{"VersionBesideQtOptions", {"-platform", "xcb", "-reverse", "--version"}, 0, kVersionLine, true, ""},
                      TCase{"Help", {"--help"}, 0, "Usage:\n", true, ""},
                      TCase{"HelpShort", {"-h"}, 0, "Usage:\n", true, ""},
                      TCase{"VersionAfterDoubleDashIsNoOption", {"--", "--version"}, 1, "", false, kNoDisplayLine},
                      TCase{"VersionWithValue", {"--version=2"}, 2, "", false, "*"},
                      TCase{"HelpWithValue", {"--help=all"}, 2, "", false, "*"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PanelHelp, NamesBothOptionsAndQtsOwn)
{
    PortsFolder folder;
    folder.PinMissing(1, 9);
    const TToolResult r = RunPanel(folder, {"--help"});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    for (const char* text : {"-h, --help", "-v, --version", "-platform"})
        EXPECT_NE(r.Out.find(text), std::string::npos) << text << " missing from:\n" << r.Out;
}

TEST(PanelAnswerUnwritable, OneLineAndStatus1)
{
    PortsFolder folder;
    folder.PinMissing(1, 9);
    for (const char* option : {"--version", "--help"}) {
        const TToolResult r = RunPanel(folder, {option}, "/dev/full");
        EXPECT_EQ(r.ExitStatus, 1) << option;
        EXPECT_EQ(r.Err, "zuv-filter-demo: cannot write to standard output\n") << option;
    }
}

} // namespace
} // namespace zuv::test
