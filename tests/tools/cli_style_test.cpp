// Every program's command line in the one house style, run as the real binaries: --help begins
// with Usage:, keeps to 80 columns, aligns its options and ends with the README's address for
// bug reports; --version gives the version, the copyright line and the licence; a bad command
// line is one lower-case line of ours and status 2, never the option parser's own wording.

#include "tests/support/pty_fixture.h"
#include "tests/support/tool_run.h"
#include "zuv_version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zuv::test {
namespace {

// Name is what the program must call itself in its help, version and error lines; Path is the
// binary that is run.
struct TProgram {
    const char* Name;
    std::string Path;
};

const TProgram Programs[] = {
    {"zuv-filter-demo", ZUV_PANEL_BINARY},   {"zuv-emulator", ZUV_EMULATOR_BINARY},
    {"zuv-rtl-sim", ZUV_RTL_SIM_BINARY},     {"zuv-design", ZUV_DESIGN_BINARY},
    {"zuv-ctl", ZUV_CTL_BINARY},
};

// Runs a program with no display and every COM number pinned to nothing, so that neither a
// window nor a port can be reached whatever the arguments.
class CliStyle : public ::testing::Test {
protected:
    void SetUp() override { folder.PinMissing(1, 9); }

    TToolResult Run(const TProgram& Program, const std::vector<std::string>& Args)
    {
        // env drops the display variables, sets the runtime folder for the child alone and then
        // replaces itself with the program, so the exit status is the program's own. The options
        // and the assignment must come before the path, because env takes the first other word as
        // the command and passes on the rest.
        std::vector<std::string> env = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                        "XDG_RUNTIME_DIR=" + folder.RuntimeDir(), Program.Path};
        env.insert(env.end(), Args.begin(), Args.end());
        return RunTool("/usr/bin/env", env);
    }

    PortsFolder folder;
};

std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> lines;
    std::istringstream in(Text);
    // getline drops the line break and adds no empty line after a final one, so the last element
    // is the last line printed. Blank lines in between are kept.
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The address the README gives for bug reports.
std::string ReadmeBugAddress()
{
    std::ifstream in(std::string(ZUV_SOURCE_DIR) + "/README.md");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string lead = "Send reports to ";
    const std::size_t at = text.find(lead);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + lead.size();
    // The address ends at the first comma, blank or line break. With none of them the count is
    // larger than what is left, and substr takes the text to its end.
    return text.substr(from, text.find_first_of(", \n", from) - from);
}

TEST_F(CliStyle, EveryHelpHasTheSameShape)
{
    const std::string address = ReadmeBugAddress();
    // An empty address would let a bare "Report bugs to: " pass below, so stop here.
    ASSERT_NE(address.find('@'), std::string::npos) << "the README names no address for bug reports";
    for (const TProgram& p : Programs) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}}) {
            const TToolResult r = Run(p, args);
            EXPECT_EQ(r.ExitStatus, 0) << p.Name << r.Err;
            EXPECT_EQ(r.Err, "") << p.Name;
            const std::vector<std::string> lines = Lines(r.Out);
            // Also guards front(), lines[1] and back() below against a short or empty output.
            ASSERT_GT(lines.size(), 5u) << p.Name;
            EXPECT_EQ(lines.front(), "Usage:") << p.Name;
            EXPECT_TRUE(lines[1].starts_with(std::string("  ") + p.Name + " ")) << p.Name << ": " << lines[1];
            EXPECT_EQ(lines.back(), "Report bugs to: " + address) << p.Name;
            bool options = false;
            for (const std::string& l : lines) {
                EXPECT_LE(l.size(), 80u) << p.Name << ": " << l;
                // For an empty line find_last_not_of gives npos, and npos + 1 wraps to 0, the
                // line's size, so blank lines pass. "ab " gives 2 against a size of 3 and fails.
                EXPECT_EQ(l.find_last_not_of(' ') + 1, l.size()) << p.Name << ": trailing blanks in '" << l << "'";
                for (const char* noise : {"-h,--help", "REQUIRED", " TEXT", "[OPTIONS]", "SUBCOMMAND", "<executable_name>"})
                    EXPECT_EQ(l.find(noise), std::string::npos) << p.Name << ": " << l;
                // An option with its text on the same line: the text at column 20, as every
                // program's is.
                if (l.starts_with("  -")) {
                    // The search starts behind the two blanks of the indent, and the next double
                    // blank ends the option names. In "  -h, --help        this text" the gap
                    // starts at 12 and the text at 20. A line without such a gap has no text
                    // beside its option and is not checked.
                    const std::size_t gap = l.find("  ", 2);
                    if (gap != std::string::npos)
                        EXPECT_EQ(l.find_first_not_of(' ', gap), 20u) << p.Name << ": " << l;
                }
                if (l.starts_with("  -h, --help")) {
                    options = true;
                    EXPECT_EQ(l, "  -h, --help        this text") << p.Name;
                }
            }
            // Without this flag a help text that leaves the line out would pass, as the loop
            // checks it only where it occurs.
            EXPECT_TRUE(options) << p.Name << " lists no -h, --help";
        }
    }
}

TEST_F(CliStyle, EveryVersionNamesTheCopyrightAndTheLicence)
{
    for (const TProgram& p : Programs) {
        const TToolResult r = Run(p, {"--version"});
        EXPECT_EQ(r.ExitStatus, 0) << p.Name << r.Err;
        // The whole output is compared, so an extra line or a missing final line break fails too.
        EXPECT_EQ(r.Out, std::string(p.Name) + " (ZUV Filter Demo) " + ZUV_VERSION +
                             "\nCopyright (c) 2026 ZUV Filter Demo developers\n"
                             "License MIT: <https://opensource.org/license/mit>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n");
    }
}

struct TBadLine {
    const char* Program;
    std::vector<std::string> Args;
    const char* Says; // the whole line after "program: "
};

// Says is compared in full, so a change of wording in a program needs the same change here. Not
// every message ends in the --help hint: the unreadable file and the missing PORT have none.
// Program must match a Name in Programs exactly.
const TBadLine BadLines[] = {
    {"zuv-filter-demo", {"--version=2"}, "--version takes no value, not '2' (try --help)"},
    {"zuv-emulator", {"bogus"}, "unexpected argument 'bogus' (try --help)"},
    {"zuv-emulator", {"--bogus"}, "unknown option '--bogus' (try --help)"},
    {"zuv-emulator", {"--headless", "--port"}, "--port needs a value (N) (try --help)"},
    {"zuv-emulator", {"--log=maybe"}, "--log takes no value, not 'maybe' (try --help)"},
    {"zuv-emulator", {"decode"}, "missing FILE (try --help)"},
    {"zuv-emulator", {"render", "in.wav"}, "missing OUT (try --help)"},
    {"zuv-emulator", {"render", "in.wav", "out.wav"}, "missing --coeffs B0,B1,B2,A1,A2, or --response, --hz and --q (try --help)"},
    // A file name with a line break in it keeps the message on its line.
    {"zuv-emulator", {"decode", "/no\nfile"}, "cannot read '/no?file': No such file or directory"},
    {"zuv-rtl-sim", {"bogus"}, "unexpected argument 'bogus' (try --help)"},
    {"zuv-rtl-sim", {"--port"}, "--port needs a value (N) (try --help)"},
    {"zuv-rtl-sim", {"--port", "1", "--port", "2"}, "--port is given more than once (try --help)"},
    {"zuv-rtl-sim", {"render", "a.wav", "b.wav"}, "missing --coeffs B0,B1,B2,A1,A2 (try --help)"},
    {"zuv-design", {"--format"}, "--format needs a value (FORMAT) (try --help)"},
    {"zuv-design", {"--table=x"}, "--table takes no value, not 'x' (try --help)"},
    {"zuv-ctl", {"--port"}, "--port needs a value: COMn or a device path (try --help)"},
    {"zuv-ctl", {"mute", "on"}, "missing -p PORT (COMn or a device path), or --dry-run"},
    {"zuv-ctl", {"--dry-run=yes", "mute", "on"}, "--dry-run takes no value, not 'yes' (try --help)"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TBadLine. It makes a failure show the command line, such as "zuv-emulator decode", instead of
// the raw bytes of the struct.
void PrintTo(const TBadLine& Case, std::ostream* Out)
{
    *Out << Case.Program;
    for (const std::string& a : Case.Args)
        *Out << " " << a;
}

// CliStyle already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CliStyleBadLine : public CliStyle, public ::testing::WithParamInterface<TBadLine> {};

TEST_P(CliStyleBadLine, OneLineOfOursAndStatusTwo)
{
    const TBadLine& c = GetParam();
    const TProgram* program = nullptr;
    // The std::string makes this a comparison of text; two const char* would be compared as
    // pointers.
    for (const TProgram& p : Programs)
        if (std::string(p.Name) == c.Program)
            program = &p;
    // A row that names no known program fails here, before the pointer is used.
    ASSERT_NE(program, nullptr);
    const TToolResult r = Run(*program, c.Args);
    EXPECT_EQ(r.ExitStatus, 2) << r.Err;
    EXPECT_EQ(r.Out, "");
    // Equality with one line and its line break also rules out further output on standard error.
    EXPECT_EQ(r.Err, std::string(c.Program) + ": " + c.Says + "\n");
}

// GoogleTest allows only letters, digits and underscores in these names, hence the replaced '-'.
// The index keeps them unique, since programs recur in the table: row 1 becomes zuv_emulator_1.
INSTANTIATE_TEST_SUITE_P(Programs, CliStyleBadLine, ::testing::ValuesIn(BadLines), [](const auto& Info) {
    std::string name = std::string(Info.param.Program) + "_" + std::to_string(Info.index);
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
});

} // namespace
} // namespace zuv::test
