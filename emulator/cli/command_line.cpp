/*
 * Turns the argument list into a Command and prints the help, the version and the complaints.
 * ParseCommandLine lets CLI11 fill a Command and two helper structs, picks one form, then checks
 * the render or live options by hand, because their rules go beyond what is declared to the
 * parser. A complaint is printed where it is found, and the failure travels up as false or an
 * empty optional, so the caller has nothing left to print. The small exit helpers print a message
 * and return the status that goes with it.
 */
#include "emulator/cli/command_line.h"

#include "cli/cli11_style.h"
#include "cli/house_style.h"
#include "common/quoting.h"
#include "design/filter_response.h"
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

// UsageText fills in the {keys} mark, which has to stay in this text: without it find gives npos
// and replace throws. The port range 1 to 9 is spelled out here and in the complaint of
// TakeLiveOptions, so both have to follow if the limits in VirtualPort change.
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
    "                    the filter by its response ({keys}), its cutoff\n"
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

std::string UsageText()
{
    // The responses as the design names them, so a new one is offered here too.
    std::string text(kUsage);
    const std::string_view field = "{keys}";
    // Replaces the first mark only; a second one would reach the reader as it stands.
    text.replace(text.find(field), field.size(), ResponseKeyList());
    return text + "\n" + cli::BugReportLine();
}

std::string VersionText() { return cli::VersionText(kProgram); }

// Returns the status so that a caller can hand it straight on; the parsing helpers below drop it
// and report failure in their own way.
int Usage(const std::string& Message)
{
    const std::string line = cli::UsageLine(kProgram, Message);
    std::fputs(line.c_str(), stderr);
    return kExitUsage;
}

// Gives the same status as Usage, but prints the bare message after the program name instead of
// going through cli::UsageLine. The help text puts unusable input files under this status too.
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

// Standard output is buffered, so a full disk may show only at the flush, while an earlier failure
// is remembered in the stream's error flag. Either one turns the result into a failure.
int FinishStandardOutput()
{
    // Cleared so that a value left by an unrelated call is not given as the reason. If an earlier
    // write failed but the flush succeeds, errno can still be 0, and EIO is reported instead.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout))
        return kExitOk;
    return Fail(std::string("writing to standard output failed: ") + std::strerror(error ? error : EIO));
}

// Handles the two forms that need nothing but text. An empty result means that the form is another
// one and still has to be run; otherwise the value is the exit status.
std::optional<int> AnswerTextForm(const Command& Cmd)
{
    std::string text;
    if (Cmd.form == Form::Help)
        text = UsageText();
    else if (Cmd.form == Form::Version)
        text = VersionText();
    else
        return std::nullopt;
    // The returned count can be ignored, because a short write sets the error flag that
    // FinishStandardOutput reads.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return FinishStandardOutput();
}

namespace {

// The live form's options as CLI11 fills them in, before they are checked.
struct LiveArgs {
    // Kept as text so that TakeLiveOptions can parse it strictly and quote it in its complaint.
    std::string portText;
    std::string playFile;
    // These handles belong to the CLI::App. Their count() tells an option left out from one given
    // with an empty value, which the strings alone cannot.
    CLI::Option* port = nullptr;
    CLI::Option* play = nullptr;
    CLI::Option* audioDevice = nullptr;
    CLI::Option* capture = nullptr;
};

// The render form's filter as CLI11 fills it in: the coefficients, or the filter by units.
struct RenderArgs {
    // Only the coefficients are parsed in this file; the response, Hz and Q texts are passed on
    // unread in RenderOptions::Units.
    std::string coeffsText, responseKey, hzText, qText;
    bool grid = false;
    CLI::Option* coeffs = nullptr;
    CLI::Option* response = nullptr;
    CLI::Option* hz = nullptr;
    CLI::Option* q = nullptr;
};

void AddLiveOptions(CLI::App& App, LiveOptions& Live, LiveArgs& Args)
{
    App.add_flag("--headless", Live.headless);
    App.add_flag("--log", Live.log);
    Args.port = App.add_option("--port", Args.portText)->type_name("N");
    Args.play = App.add_option("--play", Args.playFile)->expected(0, 1)->type_name("FILE");
    // CLI11 needs a string to write into, so the optional gets an empty one here, as does the one
    // for --capture. Until TakeLiveOptions has run, a filled optional does not mean that the
    // option was given.
    Args.audioDevice = App.add_option("--audio-device", Live.audioDevice.emplace())->type_name("NAME");
    Args.capture = App.add_option("--capture", Live.capture.emplace())->type_name("FILE");
}

CLI::App* AddDecode(CLI::App& App, DecodeOptions& Decode, bool& Help)
{
    CLI::App* decode = App.add_subcommand("decode");
    // Without arguments this removes CLI11's own help flag, which would end the parse with an
    // exception. The plain flag added next sets the variable shared with the top level.
    decode->set_help_flag();
    decode->add_flag("-h,--help", Help);
    decode->add_option("FILE", Decode.file)->required();
    return decode;
}

// The parser insists on IN and OUT only. The filter options all stay optional here, because either
// --coeffs or the other three will do, and TakeRenderFilter decides whether the combination is
// complete.
CLI::App* AddRender(CLI::App& App, RenderOptions& Render, RenderArgs& Args, bool& Help)
{
    CLI::App* render = App.add_subcommand("render");
    render->set_help_flag();
    render->add_flag("-h,--help", Help);
    Args.coeffs = render->add_option("--coeffs", Args.coeffsText)->type_name("B0,B1,B2,A1,A2");
    Args.response = render->add_option("--response", Args.responseKey)->type_name("RESPONSE");
    Args.hz = render->add_option("--hz", Args.hzText)->type_name("HZ");
    Args.q = render->add_option("--q", Args.qText)->type_name("Q");
    render->add_flag("--grid", Args.grid);
    render->add_flag("--resample", Render.resample);
    // Positionals are filled in the order they are added, so IN has to come before OUT.
    render->add_option("IN", Render.in)->required();
    render->add_option("OUT", Render.out)->required();
    return render;
}

// Whether Args ask for help before "--": a request for help wins over whatever else is wrong
// with the line.
bool AsksForHelp(const std::vector<std::string>& Args)
{
    // Only whole words count: "render --bogus -h" asks for help, "render -- -h" does not.
    for (const std::string& a : Args) {
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h")
            return true;
    }
    return false;
}

// The render form's filter: the coefficients, or the filter by units whole. False after the
// complaint.
bool TakeRenderFilter(const RenderArgs& Args, RenderOptions& Render)
{
    // One of the three is enough to choose a filter by units, so a lone --hz 1000 leads to the
    // complaint about the missing --response, not to one about --coeffs.
    const bool units = Args.response->count() + Args.hz->count() + Args.q->count() > 0;
    if (units && Args.coeffs->count() > 0) {
        Usage("--coeffs gives the filter itself; leave out --response, --hz and --q");
        return false;
    }
    // This also refuses --grid next to --coeffs, where there is no note or resonance to move to a
    // slider step.
    if (Args.grid && !units) {
        Usage("--grid belongs to --response, --hz and --q");
        return false;
    }
    if (units) {
        // Goes through them in a fixed order, so the first one missing is the one named.
        for (const CLI::Option* o : {Args.response, Args.hz, Args.q})
            if (o->count() == 0) {
                Usage("missing " + o->get_name() + " (a filter by units takes --response, --hz and --q)");
                return false;
            }
        Render.units = RenderOptions::Units{Args.responseKey, Args.hzText, Args.qText, Args.grid};
        return true;
    }
    if (Args.coeffs->count() == 0) {
        Usage("missing --coeffs B0,B1,B2,A1,A2, or --response, --hz and --q");
        return false;
    }
    const std::optional<Q24Coeffs> coeffs = ParseQ24Coeffs(Args.coeffsText);
    if (!coeffs) {
        Usage("--coeffs wants five signed 32-bit integers separated by commas, got " + Quoted(Args.coeffsText));
        return false;
    }
    Render.coeffs = *coeffs;
    return true;
}

// The live form's port, sound and capture. False after the complaint.
bool TakeLiveOptions(const LiveArgs& Args, LiveOptions& Live)
{
    if (Args.port->count() > 0) {
        const std::string& text = Args.portText;
        int n = 0;
        const auto [next, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The number has to use up the whole text and lie in range: "3" passes, "3x" leaves a
        // rest, "12" is too high, and from_chars accepts neither "" nor "+3".
        if (ec != std::errc() || next != text.data() + text.size() || n < VirtualPort::kFirstNumber
            || n > VirtualPort::kLastNumber) {
            Usage("--port needs a number 1 to 9, got " + Quoted(text));
            return false;
        }
        Live.port = n;
    }
    Live.play = Args.play->count() > 0;
    // A bare --play leaves playFile unset while play is true, which stands for noise.
    if (Live.play && !Args.playFile.empty())
        Live.playFile = Args.playFile;
    // Undoes the placeholder from AddLiveOptions when the option was not given, so that a filled
    // optional now means a name from the user. The same goes for --capture below.
    if (Args.audioDevice->count() == 0)
        Live.audioDevice.reset();
    else if (Live.audioDevice->empty()) {
        Usage("--audio-device needs a NAME");
        return false;
    }
    if (Args.capture->count() == 0)
        Live.capture.reset();
    else if (Live.capture->empty()) {
        Usage("--capture needs a FILE");
        return false;
    }
    return true;
}

} // namespace

std::optional<Command> ParseCommandLine(int Argc, const char* const* Argv)
{
    // Skips the program name, and copes with an Argc of 0, where there is none.
    const std::vector<std::string> args(Argv + (Argc > 0 ? 1 : 0), Argv + Argc);
    // CLI11 holds references into cmd, the flags and the argument structs and writes through them
    // during parse, so they must stay in place until it returns.
    Command cmd;
    bool help = false;
    bool version = false;

    CLI::App app{"", std::string(kProgram)};
    app.set_help_flag();
    // Keeps a leading slash from marking an option, so that an absolute path can be given as FILE.
    app.allow_windows_style_options(false);
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    LiveArgs liveArgs;
    AddLiveOptions(app, cmd.live, liveArgs);
    CLI::App* decode = AddDecode(app, cmd.decode, help);
    RenderArgs renderArgs;
    CLI::App* render = AddRender(app, cmd.render, renderArgs, help);
    // No subcommand at all is valid: that is the live form.
    app.require_subcommand(0, 1);

    try {
        // This overload of parse takes its arguments last first, hence the reversed copy.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError& e) {
        // "decode -h" lacks its required FILE and so ends up here, although it is a proper request
        // for help. A --version on a faulty line gets no such treatment.
        if (AsksForHelp(args)) {
            cmd.form = Form::Help;
            return cmd;
        }
        Usage(cli::ParseErrorText(app, e, args));
        return std::nullopt;
    }

    // The order sets the precedence: help beats version, and both beat a subcommand on the same
    // line.
    if (help)
        cmd.form = Form::Help;
    else if (version)
        cmd.form = Form::Version;
    else if (decode->parsed())
        cmd.form = Form::Decode;
    else if (render->parsed())
        cmd.form = Form::Render;
    else
        cmd.form = Form::Live;
    // Only the chosen form's options are checked further, and the helper has already printed its
    // complaint when it returns false.
    if (cmd.form == Form::Render && !TakeRenderFilter(renderArgs, cmd.render))
        return std::nullopt;
    if (cmd.form == Form::Live && !TakeLiveOptions(liveArgs, cmd.live))
        return std::nullopt;
    return cmd;
}

} // namespace zuv::emu
