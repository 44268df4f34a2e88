#include "emulator/cli/command_line.h"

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
    "  zuv-emulator [--headless] [--port N] [--play [FILE]] [--audio-device NAME] [--log]\n"
    "               [--capture FILE]\n"
    "      Runs the audio processor on a virtual serial port, offered to the panel as COMn in\n"
    "      the ports folder ($XDG_RUNTIME_DIR/zuv, or /tmp/zuv-<uid>), and prints one line\n"
    "      naming it on standard error. Ends on closing the window, Ctrl+C, SIGTERM or SIGHUP,\n"
    "      removing COMn.\n"
    "      --headless          no window\n"
    "      --port N            use COMN (1 to 9) instead of the lowest free number\n"
    "      --play [FILE]       play white noise, or FILE looped (WAV, FLAC, AIFF, ...; another\n"
    "                          rate than 48 kHz is resampled), through the slot-0 filter\n"
    "      --audio-device NAME play on the ALSA device NAME instead of the default one\n"
    "      --log               print one line per decoded unit on standard output; lines a\n"
    "                          stalled reader cannot take are dropped and counted at the end\n"
    "      --capture FILE      save every received byte, unchanged, to FILE (raw bytes); FILE\n"
    "                          is opened before the port is offered and emptied only once\n"
    "                          the port is open\n"
    "  zuv-emulator decode FILE\n"
    "      Decodes a saved capture (FILE - is standard input) and prints the same lines as\n"
    "      --log.\n"
    "  zuv-emulator render --coeffs B0,B1,B2,A1,A2 IN OUT\n"
    "      Filters a 48 kHz audio file (WAV, FLAC, AIFF, ...; 8- to 32-bit integer or float;\n"
    "      any number of channels, each filtered on its own) into 24-bit PCM through the\n"
    "      biquad with the given Q24 coefficients (signed integers, A1 and A2 as received):\n"
    "      a WAV file, or FLAC when OUT ends in .flac. Float samples are scaled by 2^23,\n"
    "      rounded to nearest (ties to even) and saturated; 32-bit integers keep their top 24\n"
    "      bits, rounded. IN - is standard input, OUT - standard output (WAV).\n"
    "      OUT is replaced only when the render succeeds, keeping its permissions, and only\n"
    "      when it is a regular file or missing; when it is a symbolic link to a regular file,\n"
    "      that file is replaced and the link kept. Folders, devices, pipes and dangling links\n"
    "      are refused. Interrupted (Ctrl+C, SIGTERM, SIGHUP), it leaves OUT as it was.\n"
    "  zuv-emulator --help | --version\n"
    "      Shows this text, or the version.\n"
    "  Options take their value as --opt VALUE or --opt=VALUE; -- ends the options.\n"
    "Unit lines:\n"
    "  frame <payload hex> => <effect>     e.g. frame F1 02 00 01 => mute on\n"
    "  codec <n> states => <writes>        e.g. codec 582 states => c0.r15=000 c0.r0=117 ...\n"
    "  malformed <kind>[ <byte>]           kinds: unpaired-1B unknown-kind cut-short 1B-in-codec\n"
    "                                      stray-bytes too-long bad-state\n"
    "Exit status: 0 done, 1 failure (a failed write included), 2 bad arguments or unusable input\n"
    "file.\n";


constexpr std::string_view kProgram = "zuv-emulator";

} // namespace

std::string_view UsageText() { return kUsage; }

std::string VersionText() { return std::string(kProgram) + " " + ZUV_VERSION + "\n"; }

std::string Quoted(std::string_view Arg)
{
    if (Arg.size() <= kQuotedArgument)
        return "'" + std::string(Arg) + "'";
    return "'" + std::string(Arg.substr(0, kQuotedArgument)) + "...'";
}

std::string OneLine(std::string Message, const std::vector<std::string>& Args)
{
    for (const std::string& a : Args) {
        if (a.size() <= kQuotedArgument)
            continue;
        const std::string cut = a.substr(0, kQuotedArgument) + "...";
        for (std::size_t at = 0; (at = Message.find(a, at)) != std::string::npos; at += cut.size())
            Message.replace(at, a.size(), cut);
    }
    for (char& c : Message) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    while (!Message.empty() && Message.back() == ' ')
        Message.pop_back();
    return Message;
}

int Usage(const std::string& Message)
{
    std::fprintf(stderr, "zuv-emulator: %s (see zuv-emulator --help)\n", Message.c_str());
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
    CLI::Option* port = app.add_option("--port", portText);
    CLI::Option* play = app.add_option("--play", playFile)->expected(0, 1);
    CLI::Option* audioDevice = app.add_option("--audio-device", live.audioDevice.emplace());
    CLI::Option* capture = app.add_option("--capture", live.capture.emplace());

    CLI::App* decode = app.add_subcommand("decode");
    decode->set_help_flag();
    decode->add_flag("-h,--help", help);
    decode->add_option("FILE", cmd.decode.file)->required();

    CLI::App* render = app.add_subcommand("render");
    render->set_help_flag();
    render->add_flag("-h,--help", help);
    std::string coeffsText;
    render->add_option("--coeffs", coeffsText)->required();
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
        Usage(OneLine(e.what(), args));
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
