#include "emulator/cli/command_line.h"

#include "emulator/core/virtual_port.h"

#include <charconv>
#include <cstdio>

namespace zuv::emu {

namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  zuv-emulator [--headless] [--port N] [--play [FILE.wav]] [--log] [--capture FILE]\n"
    "      Runs the audio processor on a virtual serial port, offered to the panel as COMn in\n"
    "      the ports folder ($XDG_RUNTIME_DIR/zuv, or /tmp/zuv-<uid>), and prints one line\n"
    "      naming it. Ends on closing the window, Ctrl+C, SIGTERM or SIGHUP, removing COMn.\n"
    "      --headless        no window\n"
    "      --port N          use COMN (1 to 9) instead of the lowest free number\n"
    "      --play [FILE.wav] play white noise, or FILE.wav looped, through the slot-0 filter\n"
    "      --log             print one line per decoded unit on standard output\n"
    "      --capture FILE    save every received byte, unchanged, to FILE (raw bytes); FILE is\n"
    "                        emptied only once the port is open\n"
    "  zuv-emulator decode FILE\n"
    "      Decodes a saved capture and prints the same lines as --log.\n"
    "  zuv-emulator render --coeffs B0,B1,B2,A1,A2 IN.wav OUT.wav\n"
    "      Filters a 16- or 24-bit PCM WAV (mono or stereo, 48 kHz) into a 24-bit WAV through\n"
    "      the biquad with the given Q24 coefficients (signed integers, A1 and A2 as received).\n"
    "      OUT.wav is replaced only when the render succeeds, and only when it is a regular\n"
    "      file or missing; when it is a symbolic link to a regular file, that file is replaced\n"
    "      and the link kept. Folders, devices, pipes and dangling links are refused.\n"
    "  zuv-emulator --help\n"
    "      Shows this text.\n"
    "Unit lines:\n"
    "  frame <payload hex> => <effect>     e.g. frame F1 02 00 01 => mute on\n"
    "  codec <n> states => <writes>        e.g. codec 582 states => c0.r15=000 c0.r0=117 ...\n"
    "  malformed <kind>[ <byte>]           kinds: unpaired-1B unknown-kind cut-short 1B-in-codec\n"
    "                                      stray-bytes too-long bad-state\n"
    "Exit status: 0 done, 1 failure, 2 bad arguments or unusable input file.\n";

bool IsHelp(const std::string& Arg) { return Arg == "--help" || Arg == "-h"; }

} // namespace

std::string_view UsageText() { return kUsage; }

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

Form FormOf(const std::vector<std::string>& Args)
{
    if (!Args.empty() && IsHelp(Args[0]))
        return Form::Help;
    if (!Args.empty() && Args[0] == "decode")
        return Form::Decode;
    if (!Args.empty() && Args[0] == "render")
        return Form::Render;
    for (const std::string& a : Args) {
        if (IsHelp(a))
            return Form::Help;
    }
    return Form::Live;
}

std::optional<LiveOptions> ParseLive(const std::vector<std::string>& Args)
{
    LiveOptions o;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& a = Args[i];
        const bool hasNext = i + 1 < Args.size();
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--log") {
            o.log = true;
        } else if (a == "--port") {
            if (!hasNext) {
                Usage("--port needs a number 1 to 9");
                return std::nullopt;
            }
            const std::string& v = Args[++i];
            int n = 0;
            const auto [next, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || next != v.data() + v.size() || n < VirtualPort::kFirstNumber || n > VirtualPort::kLastNumber) {
                Usage("--port needs a number 1 to 9, got '" + v + "'");
                return std::nullopt;
            }
            o.port = n;
        } else if (a == "--play") {
            o.play = true;
            if (hasNext && !Args[i + 1].empty() && Args[i + 1][0] != '-')
                o.playFile = Args[++i];
        } else if (a == "--capture") {
            if (!hasNext || Args[i + 1].empty()) {
                Usage("--capture needs a FILE");
                return std::nullopt;
            }
            o.capture = Args[++i];
        } else {
            Usage("unknown argument '" + a + "'");
            return std::nullopt;
        }
    }
    return o;
}

} // namespace zuv::emu
