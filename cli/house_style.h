#pragma once
// What every program of the project says the same way on its command line: the --version
// text, the line that ends --help, and the one-line complaint about a bad command line.
// Plain C++, no toolkit: the panel, the tools, the emulator and zuv-rtl-sim share it.

#include <string>
#include <string_view>

namespace zuv::cli {

// The widest line a --help text has.
inline constexpr std::size_t HelpWidth = 80;

// The --version text, as GNU programs give it: "Program (ZUV Filter Demo) <version>", then the
// copyright line and the licence, ending in a newline.
std::string VersionText(std::string_view Program);

// "Report bugs to: <address>\n": the last line of every --help.
std::string BugReportLine();

// The line for a bad command line: "Program: Message (try --help)\n", Message kept on one
// line (common/quoting.h).
std::string UsageLine(std::string_view Program, std::string_view Message);

// Text wrapped into lines of at most Width characters, each after Indent blanks; the first
// line after FirstIndent blanks instead. Words longer than a line stand alone on theirs.
std::string Wrapped(std::string_view Text, std::size_t Indent, std::size_t FirstIndent, std::size_t Width = HelpWidth);

} // namespace zuv::cli
