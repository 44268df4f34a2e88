#pragma once
// The house style for a command line read by CLI11: its --help laid out as every program's
// is, and its complaints worded as one line of ours, through CLI11's formatter and failure
// hooks. CLI11's own texts ("-h,--help", "TEXT REQUIRED", "The following argument was not
// expected") never reach the user.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace zuv::cli {

// Lays out the help of the program the app belongs to, whichever subcommand asked for it:
//   Usage:                 one line per form: the program, each subcommand, --help | --version
//   the description        wrapped at 80 columns
//   Options:               option and value, the text aligned at one column and wrapped
//   a section per subcommand with its description and options
//   the footer             (the exit status), then where to report bugs.
class THouseFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* App, std::string Name, CLI::AppFormatMode Mode) const override;
};

// Gives App (a program's top app, before its subcommands are added) the house formatter, the
// house failure message and -h/--help; with Version set, --version prints VersionText(Program).
// Args are the arguments after the program name, from which a flag given a value is named.
void ApplyHouseStyle(CLI::App& App, const std::string& Program, const std::vector<std::string>& Args, bool Version);

// The one-line message, without the program name, for a parse error of App (or of one of its
// subcommands), as the failure hook words it.
std::string ParseErrorText(const CLI::App& App, const CLI::Error& Error, const std::vector<std::string>& Args);

} // namespace zuv::cli
