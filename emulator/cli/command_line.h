#pragma once
// The zuv-emulator command line, shared by the launcher (the offline forms: help, decode,
// render) and the live program (window or --headless) it hands the live forms to. Nothing
// here needs Qt, so the offline forms start without loading it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::emu {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The --help text, ending in a newline.
std::string_view UsageText();

// Prints "zuv-emulator: <Message> (see zuv-emulator --help)" on standard error; returns
// kExitUsage.
int Usage(const std::string& Message);

// An input or output file that cannot be used: prints "zuv-emulator: <Message>" on standard
// error; returns kExitUsage.
int Refuse(const std::string& Message);

// Prints "zuv-emulator: <Message>" on standard error; returns kExitFailure.
int Fail(const std::string& Message);

// What the command line asks for, before any file or port is touched.
enum class Form {
    Help,
    Decode,
    Render,
    Live,
};

// Which form the arguments (argv without the program name) select: Help for --help or -h as
// the first argument or among live options, Decode and Render for those words first, Live
// otherwise (its options are checked by ParseLive).
Form FormOf(const std::vector<std::string>& Args);

struct LiveOptions {
    bool headless = false;
    bool log = false;
    std::optional<int> port;
    bool play = false;
    std::optional<std::string> playFile;
    std::optional<std::string> capture;
};

// Returns the live options, or nullopt after printing the one-line complaint (exit with
// kExitUsage then).
std::optional<LiveOptions> ParseLive(const std::vector<std::string>& Args);

} // namespace zuv::emu
