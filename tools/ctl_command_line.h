#pragma once
// The zuv-ctl command line:
//   zuv-ctl [--all] [--json] ports
//   zuv-ctl (-p PORT | --dry-run [--hex]) OPERATION...
//   zuv-ctl --help | --version
// The options of the run may stand anywhere on the line, as getopt takes them.
// Every argument is read and checked here, files to send included, before any port is touched.

#include "tools/ctl_plan.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

struct TCtlParseResult {
    std::optional<TCtlPlan> Plan; // empty when the command line is refused
    std::string Error;            // then the one-line reason, without the program name
};

// Reads Args (argv without the program name). Refuses unknown options and operations,
// missing or malformed values, values outside what the wire can carry, a sweep without an end
// in a dry run, and a file to send that cannot be read.
TCtlParseResult ParseCtlCommandLine(const std::vector<std::string>& Args);

// The text printed by --help, ending in a newline.
std::string CtlHelpText();

// Slider positions for a note and a resonance as given on the command line: the nearest
// step of each slider, limited to its range. Note receives a line for the run's notes when
// the value had to be moved by more than a rounding error.
int CutoffPositionForNote(float Note, std::string_view Text, std::vector<std::string>& Notes);
int ResonancePositionFor(float Resonance, std::string_view Text, std::vector<std::string>& Notes);

} // namespace zuv
