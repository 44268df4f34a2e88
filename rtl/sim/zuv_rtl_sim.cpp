// zuv-rtl-sim: the processor's RTL (zuv_core, Verilated) behind a virtual serial port exactly
// like the emulator's, and a render form that runs a WAV file through the RTL's I2S pins.
//
//   zuv-rtl-sim [--port N] [--log] [--capture FILE] [--vcd FILE]
//   zuv-rtl-sim render --coeffs B0,B1,B2,A1,A2 [--vcd FILE] IN.wav OUT.wav
//
// Exit status: 0 done, 1 failure, 2 bad arguments or unusable file (as zuv-emulator).

#include "cli/last_resort.h"
#include "emulator/core/ending_signals.h"
#include "emulator/core/port_server.h"
#include "emulator/core/virtual_port.h"
#include "cli/cli11_style.h"
#include "common/quoting.h"
#include "emulator/cli/command_line.h"
#include "rtl/sim/rtl_harness.h"
#include "rtl/sim/rtl_line.h"
#include "rtl/sim/rtl_render.h"
#include "rtl/sim/rtl_sound.h"
#include "rtl/sim/rtl_unit_log.h"
#include "zuv_version.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zuv::ByteString;
using zuv::ByteView;
using zuv::emu::Q24Coeffs;
using zuv::emu::VirtualPort;
using zuv::rtl::RtlHarness;

using zuv::emu::kExitFailure;
using zuv::emu::kExitOk;
using zuv::emu::kExitUsage;
constexpr const char* kName = "zuv-rtl-sim";

// Clocks per run between two looks at the port: 2 ms of the model's time.
constexpr std::uint64_t kSliceClocks = RtlHarness::kClockHz / 500;
// With sound, how long to sleep at most while the output is full (its descriptors wake it
// sooner): a fraction of its 40 ms buffer.
constexpr int kSoundWaitMs = 5;

// --play: the test signal (none: noise) and the output.
struct PlayOptions {
    std::optional<std::string> file;
    std::string device = "default";
};

int Fail(int Status, const std::string& Message)
{
    std::fprintf(stderr, "%s: %s\n", kName, Message.c_str());
    return Status;
}

// Writes Text, the text of --help or --version (What names it), to standard output. Returns
// Status, or kExitFailure after one line on standard error when it was not written whole (a
// full disk, a closed pipe).
int WriteText(const char* What, const std::string& Text, int Status)
{
    std::fwrite(Text.data(), 1, Text.size(), stdout);
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout))
        return Status;
    return Fail(kExitFailure, std::string("writing ") + What + " to standard output failed: " + std::strerror(error ? error : EIO));
}

int RunRender(const std::string& CoeffText, const std::string& In, const std::string& Out, const std::string& Vcd, bool Resample)
{
    const std::optional<Q24Coeffs> coeffs = zuv::emu::ParseQ24Coeffs(CoeffText);
    if (!coeffs)
        return Fail(kExitUsage, "--coeffs wants five signed 32-bit integers separated by commas, got " +
                                    zuv::Quoted(CoeffText) + " (try --help)");
    std::string error;
    zuv::emu::RenderRate rate;
    rate.Resample = Resample;
    rate.NameOption = true;
    rate.Notice = [](const std::string& Line) { std::fprintf(stderr, "%s: %s\n", kName, Line.c_str()); };
    switch (zuv::rtl::RenderThroughRtl(*coeffs, In, Out, error, Vcd, rate)) {
    case zuv::emu::RenderResult::Done:
        return kExitOk;
    case zuv::emu::RenderResult::Refused:
        return Fail(kExitUsage, error);
    case zuv::emu::RenderResult::Failed:
        break;
    }
    return Fail(kExitFailure, error);
}

// The Verilated design behind the port: the bytes go onto its UART pin in the model's clock,
// which runs while the line is busy or the design transmits (and, with sound, in step with the
// output); what it sends on uart_tx goes back through the server.
class RtlBackend : public zuv::emu::PortBackend {
public:
    RtlBackend(zuv::emu::PortServer& Server, RtlHarness& Rtl, std::unique_ptr<zuv::rtl::RtlSound> Sound)
        : FServer(Server)
        , FRtl(Rtl)
        , FSound(std::move(Sound))
        , FLine(Rtl, [this](ByteView Bytes) {
            if (FLog)
                FLog->Delivered(Bytes);
        })
    {
        if (zuv::emu::UnitLog* out = Server.Log())
            FLog = std::make_unique<zuv::rtl::RtlUnitLog>(Rtl, [out](const std::string& Line) { out->OnUnitLine(Line); });
    }

    void Received(ByteView Bytes) override { FLine.Queue(Bytes); }

    // While there is work for the model (a busy line, a status report on the design's transmit
    // line; with sound, room in the output) the server only looks; otherwise it sleeps until
    // something comes, with sound no longer than kSoundWaitMs.
    void AddWaits(zuv::emu::PortWait& Wait, Clock::time_point Now) override
    {
        const bool wanted = FSound && FSound->Wanted();
        // With sound the line runs only in the audio's slices: a busy line waits for room too.
        if (wanted || (!FSound && (FLine.Busy() || FRtl.Transmitting())))
            Wait.WakeBy(Now);
        if (FSound && !wanted) {
            Wait.WakeBy(Now + std::chrono::milliseconds(kSoundWaitMs));
            for (const pollfd& p : FSound->PollFds())
                Wait.Fds.push_back(p);
        }
    }

    void Work(Clock::time_point Now) override
    {
        (void)Now;
        if (FSound && FSound->Wanted()) {
            // The line runs in the audio's clock, one slice between two looks at the port.
            FSound->BeforeSlice();
            FLine.RunFor(zuv::rtl::RtlSound::kSliceClocks);
            if (!FSound->AfterSlice())
                StopSound();
        } else if (!FSound && FLine.Busy()) {
            FLine.Run(kSliceClocks);
        } else if (!FSound && FRtl.Transmitting()) {
            FRtl.Run(kSliceClocks);
        }
        // What the design sent on uart_tx, decoded from the pin, goes to the port's other end
        // as it comes; a reader that does not read is bounded by the terminal's own buffer.
        if (const ByteString back = FRtl.Returned().Take(); !back.empty())
            FServer.Reply(back, std::numeric_limits<std::size_t>::max());
    }

    // What the line still carries is delivered (and logged), as a processor would have taken it.
    std::size_t Drain(Clock::time_point Deadline) override
    {
        while (FLine.Busy() && Clock::now() < Deadline)
            FLine.Run(kSliceClocks);
        return FLine.Backlog();
    }

    void Finish() override
    {
        if (FSound && FSound->Underruns() > 0)
            std::fprintf(stderr, "%s: the sound ran dry %llu times: the model did not keep up with real time\n", kName,
                         static_cast<unsigned long long>(FSound->Underruns()));
        FSound.reset();
        FRtl.FlushTrace();
        if (FLog)
            FLog->Finish();
        FLog.reset();
    }

private:
    void StopSound()
    {
        FSound.reset();
        FRtl.I2s().KeepReceived(false);
    }

    zuv::emu::PortServer& FServer;
    RtlHarness& FRtl;
    std::unique_ptr<zuv::rtl::RtlSound> FSound;
    std::unique_ptr<zuv::rtl::RtlUnitLog> FLog;
    zuv::rtl::RtlLine FLine;
};

int RunLive(std::optional<int> Port, bool Log, const std::string& Vcd, const std::string& CapturePath,
            const std::optional<PlayOptions>& Play)
{
    // The ending signals come through a descriptor, so that the port is unpublished by the
    // ordinary destructors and the waveform file is closed whole. They are taken before any
    // thread starts, so that the outputs' threads never see them.
    std::string error;
    std::optional<zuv::emu::EndingSignals> ending = zuv::emu::EndingSignals::Take(error);
    if (!ending)
        return Fail(kExitFailure, error);

    zuv::emu::PortServer::Options options{kName, Port, std::nullopt, {}, Log};
    if (!CapturePath.empty()) {
        options.Capture = CapturePath;
        options.CaptureShown = zuv::Quoted(CapturePath);
    }
    int status = kExitOk;
    std::unique_ptr<zuv::emu::PortServer> server = zuv::emu::PortServer::Open(std::move(options), *ending, status);
    if (!server)
        return status;

    RtlHarness rtl(Vcd);
    if (!rtl.TraceError().empty())
        return Fail(kExitUsage, rtl.TraceError());
    rtl.Reset();
    // Nothing takes the audio in port mode without sound: the DAC's frames are not kept, so that
    // memory stays flat however long the session. With sound each slice's frames are played.
    rtl.I2s().KeepReceived(false);
    std::unique_ptr<zuv::rtl::RtlSound> sound;
    if (Play) {
        sound = std::make_unique<zuv::rtl::RtlSound>(rtl, kName);
        if (!sound->Open(Play->file, Play->device, error)) {
            sound.reset();
            rtl.I2s().KeepReceived(false);
            std::fprintf(stderr, "%s: %s; going on without sound\n", kName, error.c_str());
        }
    }
    RtlBackend backend(*server, rtl, std::move(sound));

    // Standard output carries the log alone.
    server->Announce();
    return server->Finish(backend, server->Serve(backend));
}

} // namespace

namespace {

int Main(int argc, char** argv)
{
    // A closed pipe on standard output is an error to report, not the end of the process; so
    // is a file past the size limit (ulimit -f), whose temporary file is then removed.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    CLI::App app{"The ZUV audio processor's RTL (zuv_core under Verilator) behind a virtual serial port, offered to "
                 "the panel as COMn in the ports folder ($XDG_RUNTIME_DIR/zuv, or /tmp/zuv-<uid>) like zuv-emulator's. "
                 "Bytes from the port go onto the UART pin at 115200 baud in the model's clock, which runs while the "
                 "line is busy and stands still while it is idle; with --play it runs on in step with the sound card. "
                 "Names the port in one line on standard error; ends on Ctrl+C, SIGTERM or SIGHUP, removing COMn.",
                 kName};
    zuv::cli::ApplyHouseStyle(app, kName, args, true);
    app.footer("Exit status: 0 done, 1 failure, 2 bad arguments or unusable file.");
    std::string portText;
    bool log = false;
    std::string vcd;
    CLI::Option* portOption = app.add_option("--port", portText, "use COMN (1 to 9) instead of the lowest free number")->type_name("N");
    app.add_flag("--log", log,
                 "print one line per unit the processor received, in zuv-emulator --log's format, told from the RTL's "
                 "counters, registers and codec lines");
    std::string capturePath;
    app.add_option("--capture", capturePath,
                   "save every received byte, unchanged, to FILE (for zuv-emulator decode); emptied only once the port is open")
        ->type_name("FILE");
    app.add_option("--vcd", vcd, "dump every signal at every clock edge into FILE")->type_name("FILE");
    std::string playFile;
    CLI::Option* play = app.add_option("--play", playFile,
                                       "hear the design: white noise, or FILE looped (WAV, FLAC, AIFF, ...; another rate is "
                                       "resampled), goes in on its I2S input and its I2S output is played live")
                            ->expected(0, 1)
                            ->type_name("FILE");
    std::string audioDevice = "default";
    CLI::Option* audioDeviceOption =
        app.add_option("--audio-device", audioDevice, "play on the ALSA device NAME instead of the default one")->type_name("NAME");

    CLI::App* render = app.add_subcommand(
        "render", "Filters a 48 kHz audio file through the RTL's I2S pins and slot-0 filter into a 24-bit WAV (FLAC when OUT "
                  "ends in .flac; - is standard input or output), with zuv-emulator render's formats and refusals.");
    std::string coeffs, in, out, renderVcd;
    render->add_option("--coeffs", coeffs, "the Q24 coefficients (signed integers, A1 and A2 as sent)")
        ->type_name("B0,B1,B2,A1,A2")
        ->required();
    render->add_option("--vcd", renderVcd, "dump the waveforms of the render into FILE")->type_name("FILE");
    bool resample = false;
    render->add_flag("--resample", resample,
                     "an input at another rate is resampled to 48 kHz first, as zuv-emulator render --resample "
                     "does; the output is then bit-true to the resampled input");
    render->add_option("IN", in, "input audio file")->required();
    render->add_option("OUT", out, "output file, replaced only when the render succeeds")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // --help or --version: the text is written, and checked, like any other output.
        std::ostringstream text, errors;
        const int status = app.exit(e, text, errors);
        return WriteText(dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr ? "the version" : "the help", text.str(), status);
    } catch (const CLI::ParseError& e) {
        std::ostringstream text, errors;
        app.exit(e, text, errors);
        std::fputs(errors.str().c_str(), stderr);
        return kExitUsage;
    }
    if (*render)
        return RunRender(coeffs, in, out, renderVcd, resample);
    std::optional<int> port;
    if (portOption->count() > 0) {
        int n = 0;
        const auto [next, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), n);
        if (ec != std::errc() || next != portText.data() + portText.size() || n < VirtualPort::kFirstNumber ||
            n > VirtualPort::kLastNumber)
            return Fail(kExitUsage, "--port needs a number 1 to 9, got " + zuv::Quoted(portText) + " (try --help)");
        port = n;
    }
    std::optional<PlayOptions> playOptions;
    if (play->count() > 0) {
        playOptions.emplace();
        if (!playFile.empty())
            playOptions->file = playFile;
        playOptions->device = audioDevice;
    } else if (audioDeviceOption->count() > 0) {
        return Fail(kExitUsage, "--audio-device is for --play (try --help)");
    }
    return RunLive(port, log, vcd, capturePath, playOptions);
}

} // namespace

// Whatever the run throws ends it in one line and status 1, once its objects are gone.
int main(int argc, char** argv)
{
    return zuv::cli::RunToTheEnd("zuv-rtl-sim", [&] { return Main(argc, argv); });
}
