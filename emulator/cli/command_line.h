#pragma once
// The zuv-emulator command line, shared by the launcher (the offline forms: help, version,
// decode, render) and the live program (window or --headless) it hands the live forms to.
// Nothing here needs Qt, so the offline forms start without loading it.
//
// Options take their value as "--opt value" or "--opt=value"; "--" ends the options.

#include "emulator/core/exit_status.h"
#include "emulator/dsp/q24_coeffs.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::emu {

// The --help text, ending in a newline.
std::string UsageText();

// The version, the copyright line and the licence.
std::string VersionText();

// Prints "zuv-emulator: <Message> (try --help)" on standard error; returns
// kExitUsage.
int Usage(const std::string& Message);

// An input or output file that cannot be used: prints "zuv-emulator: <Message>" on standard
// error; returns kExitUsage.
int Refuse(const std::string& Message);

// Prints "zuv-emulator: <Message>" on standard error; returns kExitFailure.
int Fail(const std::string& Message);

// Flushes standard output. Returns kExitOk, or kExitFailure after one line on standard error
// when anything written to it was lost (a full disk, a closed pipe).
int FinishStandardOutput();

// What the command line asks for, before any file or port is touched.
enum class Form {
    Help,
    Version,
    Decode,
    Render,
    Live,
};

struct LiveOptions {
    bool headless = false;
    bool log = false;
    std::optional<int> port;
    bool play = false;
    std::optional<std::string> playFile;
    std::optional<std::string> audioDevice; // the sound output to play on; the default one when unset
    std::optional<std::string> capture;
};

struct DecodeOptions {
    std::string file;
};

struct RenderOptions {
    Q24Coeffs coeffs;
    std::string in;
    std::string out;
    bool resample = false; // an input at another rate is resampled to 48 kHz instead of refused
    // The filter by units, as given (--response, --hz, --q, --grid), when coeffs is not given.
    // RunRenderForm designs it (render_run.h).
    struct Units {
        std::string response;
        std::string hz;
        std::string q;
        bool grid = false;
    };
    std::optional<Units> units;
};

struct Command {
    Form form = Form::Live;
    LiveOptions live;     // for Form::Live
    DecodeOptions decode; // for Form::Decode
    RenderOptions render; // for Form::Render
};

// Parses the whole command line (Argv[0] is the program). Returns nullopt after printing the
// one-line complaint (exit with kExitUsage then).
std::optional<Command> ParseCommandLine(int Argc, const char* const* Argv);

// Prints what Form::Help or Form::Version asks for on standard output. Returns its exit status
// (kExitFailure after one line when the text cannot be written), or nullopt for the other
// forms (nothing printed).
std::optional<int> AnswerTextForm(const Command& Cmd);

} // namespace zuv::emu
