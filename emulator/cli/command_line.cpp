#include "emulator/cli/command_line.h"

#include "cli/cli11_style.h"
#include "cli/house_style.h"
#include "emulator/core/virtual_port.h"
#include "zuv_version.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zuv::emu {

namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  zuv-emulator [--headless] [--port N] [--play [FILE]] [--audio-device NAME]\n"
    "               [--log] [--capture FILE]\n"
    "  zuv-emulator decode FILE\n"
    "  zuv-emulator render --coeffs B0,B1,B2,A1,A2 [--resample] IN OUT\n"
    "  zuv-emulator render --response RESPONSE --hz HZ --q Q [--grid] [--resample]\n"
    "               IN OUT\n"
    "  zuv-emulator --help | --version\n"
    "\n"
    "Runs the audio processor on a virtual serial port, offered to the panel as COMn\n"
    "in the ports folder ($XDG_RUNTIME_DIR/zuv, or /tmp/zuv-<uid>), and prints one\n"
    "line naming it on standard error. Ends on closing the window, Ctrl+C, SIGTERM\n"
    "or SIGHUP, removing COMn.\n"
    "\n"
    "Options:\n"
    "  --headless        no window\n"
    "  --port N          use COMN (1 to 9) instead of the lowest free number\n"
    "  --play [FILE]     play white noise, or FILE looped (WAV, FLAC, AIFF, ...;\n"
    "                    another rate than 48 kHz is resampled), through the slot-0\n"
    "                    filter\n"
    "  --audio-device NAME\n"
    "                    play on the ALSA device NAME instead of the default one\n"
    "  --log             print one line per decoded unit on standard output; lines a\n"
    "                    stalled reader cannot take are dropped and counted at the\n"
    "                    end\n"
    "  --capture FILE    save every received byte, unchanged, to FILE (raw bytes);\n"
    "                    FILE is opened before the port is offered and emptied only\n"
    "                    once the port is open\n"
    "  -h, --help        this text\n"
    "  --version         the version\n"
    "\n"
    "decode:\n"
    "  Decodes a saved capture (FILE - is standard input) and prints the same lines\n"
    "  as --log.\n"
    "\n"
    "render:\n"
    "  Filters a 48 kHz audio file (WAV, FLAC, AIFF, ...; 8- to 32-bit integer or\n"
    "  float; any number of channels, each filtered on its own) into 24-bit PCM: a\n"
    "  WAV file, or FLAC when OUT ends in .flac. Float samples are scaled by 2^23,\n"
    "  rounded to nearest (ties to even) and saturated; 32-bit integers keep their\n"
    "  top 24 bits, rounded. IN - is standard input, OUT - standard output (WAV).\n"
    "  OUT is replaced only when the render succeeds, keeping its permissions, and\n"
    "  only when it is a regular file or missing; when it is a symbolic link to a\n"
    "  regular file, that file is replaced and the link kept. Folders, devices,\n"
    "  pipes and dangling links are refused. Interrupted (Ctrl+C, SIGTERM, SIGHUP),\n"
    "  it leaves OUT as it was.\n"
    "  --coeffs B0,B1,B2,A1,A2\n"
    "                    the biquad's Q24 coefficients (signed integers, A1 and A2\n"
    "                    as received)\n"
    "  --response RESPONSE, --hz HZ, --q Q\n"
    "                    the filter by its response (lp, hp, bp or notch), its cutoff\n"
    "                    or centre in Hz and its quality factor, designed as the\n"
    "                    panel designs at the exact note and resonance those give\n"
    "                    (named on standard error)\n"
    "  --grid            with --hz and --q: the nearest steps of the panel's sliders\n"
    "                    instead\n"
    "  --resample        an input at another rate is resampled to 48 kHz first, as\n"
    "                    --play resamples; the output is then bit-true to the\n"
    "                    resampled input\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE; -- ends the options.\n"
    "Unit lines:\n"
    "  frame <payload hex> => <effect>   e.g. frame F1 02 00 01 => mute on\n"
    "  codec <n> states => <writes>      e.g. codec 582 states => c0.r15=000 ...\n"
    "  malformed <kind>[ <byte>]         kinds: unpaired-1B unknown-kind cut-short\n"
    "                                    1B-in-codec stray-bytes too-long bad-state\n"
    "Exit status: 0 done, 1 failure (a failed write included), 2 bad arguments or\n"
    "unusable input file.\n";

constexpr std::string_view kProgram = "zuv-emulator";

} // namespace

std::string UsageText() { return std::string(kUsage) + "\n" + cli::BugReportLine(); }

std::string VersionText() { return cli::VersionText(kProgram); }

std::string Quoted(std::string_view Arg)
{
    return cli::Quoted(Arg);
}

int Usage(const std::string& Message)
{
    const std::string line = cli::UsageLine(kProgram, Message);
    std::fputs(line.c_str(), stderr);
    return kExitUsage;
}

int Refuse(const std::string& Message)
{
    std::fprintf(stderr, "zuv-emulator: %s\n", Message.c_str());
    return kExitUsage;
}

int Fail(const std::string& Message)
{
    std::fprintf(stderr, "zuv-emulator: %s\n", Message.c_str());
    return kExitFailure;
}

int FinishStandardOutput()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout))
        return kExitOk;
    return Fail(std::string("writing to standard output failed: ") + std::strerror(error ? error : EIO));
}

std::optional<int> AnswerTextForm(const Command& Cmd)
{
    std::string text;
    if (Cmd.form == Form::Help)
        text = UsageText();
    else if (Cmd.form == Form::Version)
        text = VersionText();
    else
        return std::nullopt;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return FinishStandardOutput();
}

std::optional<Command> ParseCommandLine(int Argc, const char* const* Argv)
{
    const std::vector<std::string> args(Argv + (Argc > 0 ? 1 : 0), Argv + Argc);
    Command cmd;
    bool help = false;
    bool version = false;

    CLI::App app{"", std::string(kProgram)};
    app.set_help_flag();
    app.allow_windows_style_options(false);
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);

    LiveOptions& live = cmd.live;
    std::string portText;
    std::string playFile;
    app.add_flag("--headless", live.headless);
    app.add_flag("--log", live.log);
    CLI::Option* port = app.add_option("--port", portText)->type_name("N");
    CLI::Option* play = app.add_option("--play", playFile)->expected(0, 1)->type_name("FILE");
    CLI::Option* audioDevice = app.add_option("--audio-device", live.audioDevice.emplace())->type_name("NAME");
    CLI::Option* capture = app.add_option("--capture", live.capture.emplace())->type_name("FILE");

    CLI::App* decode = app.add_subcommand("decode");
    decode->set_help_flag();
    decode->add_flag("-h,--help", help);
    decode->add_option("FILE", cmd.decode.file)->required();

    CLI::App* render = app.add_subcommand("render");
    render->set_help_flag();
    render->add_flag("-h,--help", help);
    std::string coeffsText, responseKey, hzText, qText;
    bool grid = false;
    CLI::Option* coeffsOption = render->add_option("--coeffs", coeffsText)->type_name("B0,B1,B2,A1,A2");
    CLI::Option* responseOption = render->add_option("--response", responseKey)->type_name("RESPONSE");
    CLI::Option* hzOption = render->add_option("--hz", hzText)->type_name("HZ");
    CLI::Option* qOption = render->add_option("--q", qText)->type_name("Q");
    render->add_flag("--grid", grid);
    render->add_flag("--resample", cmd.render.resample);
    render->add_option("IN", cmd.render.in)->required();
    render->add_option("OUT", cmd.render.out)->required();
    app.require_subcommand(0, 1);

    try {
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError& e) {
        // A request for help wins over whatever else is wrong with the line.
        for (const std::string& a : args) {
            if (a == "--")
                break;
            if (a == "--help" || a == "-h") {
                cmd.form = Form::Help;
                return cmd;
            }
        }
        Usage(cli::ParseErrorText(app, e, args));
        return std::nullopt;
    }

    if (help) {
        cmd.form = Form::Help;
        return cmd;
    }
    if (version) {
        cmd.form = Form::Version;
        return cmd;
    }
    if (decode->parsed()) {
        cmd.form = Form::Decode;
        return cmd;
    }
    if (render->parsed()) {
        const bool units = responseOption->count() + hzOption->count() + qOption->count() > 0;
        if (units && coeffsOption->count() > 0) {
            Usage("--coeffs gives the filter itself; leave out --response, --hz and --q");
            return std::nullopt;
        }
        if (grid && !units) {
            Usage("--grid belongs to --response, --hz and --q");
            return std::nullopt;
        }
        if (units) {
            for (const CLI::Option* o : {responseOption, hzOption, qOption})
                if (o->count() == 0) {
                    Usage("missing " + o->get_name() + " (a filter by units takes --response, --hz and --q)");
                    return std::nullopt;
                }
            cmd.render.units = RenderOptions::Units{responseKey, hzText, qText, grid};
            cmd.form = Form::Render;
            return cmd;
        }
        if (coeffsOption->count() == 0) {
            Usage("missing --coeffs B0,B1,B2,A1,A2, or --response, --hz and --q");
            return std::nullopt;
        }
        const std::optional<Q24Coeffs> coeffs = ParseQ24Coeffs(coeffsText);
        if (!coeffs) {
            Usage("--coeffs wants five signed 32-bit integers separated by commas, got " + Quoted(coeffsText));
            return std::nullopt;
        }
        cmd.render.coeffs = *coeffs;
        cmd.form = Form::Render;
        return cmd;
    }

    cmd.form = Form::Live;
    if (port->count() > 0) {
        int n = 0;
        const auto [next, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), n);
        if (ec != std::errc() || next != portText.data() + portText.size() || n < VirtualPort::kFirstNumber
            || n > VirtualPort::kLastNumber) {
            Usage("--port needs a number 1 to 9, got " + Quoted(portText));
            return std::nullopt;
        }
        live.port = n;
    }
    live.play = play->count() > 0;
    if (live.play && !playFile.empty())
        live.playFile = playFile;
    if (audioDevice->count() == 0)
        live.audioDevice.reset();
    else if (live.audioDevice->empty()) {
        Usage("--audio-device needs a NAME");
        return std::nullopt;
    }
    if (capture->count() == 0)
        live.capture.reset();
    else if (live.capture->empty()) {
        Usage("--capture needs a FILE");
        return std::nullopt;
    }
    return cmd;
}

} // namespace zuv::emu
