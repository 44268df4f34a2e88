// zuv-rtl-sim: the processor's RTL (zuv_core, Verilated) behind a virtual serial port exactly
// like the emulator's, and a render form that runs a WAV file through the RTL's I2S pins.
//
//   zuv-rtl-sim [--port N] [--log] [--capture FILE] [--vcd FILE]
//   zuv-rtl-sim render --coeffs B0,B1,B2,A1,A2 [--vcd FILE] IN.wav OUT.wav
//
// Exit status: 0 done, 1 failure, 2 bad arguments or unusable file (as zuv-emulator).

#include "cli/last_resort.h"
#include "emulator/core/capture_file.h"
#include "emulator/core/ending_signals.h"
#include "emulator/core/unit_log.h"
#include "emulator/core/virtual_port.h"
#include "cli/cli11_style.h"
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
#include <poll.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zuv::ByteString;
using zuv::ByteView;
using zuv::emu::CaptureFile;
using zuv::emu::UnitLog;
using zuv::emu::Q24Coeffs;
using zuv::emu::VirtualPort;
using zuv::rtl::RtlHarness;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kName = "zuv-rtl-sim";

constexpr int kExclusiveCheckMs = 250;   // how often to look for a dead client's exclusive mode
constexpr int kNoClientRetryMs = 50;     // how long to leave the port alone after a failing read
constexpr int kReadsPerWakeup = 16;
// How long the outputs may take to write what they hold once the run ends, and the line to
// deliver what it still carries before that; a reader not taking it by then loses it, and bytes
// not simulated by then are counted, so that the program always ends soon after a signal.
constexpr std::chrono::milliseconds kFinishTime{500};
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
                                    zuv::emu::Quoted(CoeffText) + " (try --help)");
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

    // The capture is opened before the port is offered (a FIFO waits for its reader, or for an
    // ending signal), and emptied only once the port is ours: a run that cannot have its port
    // leaves an earlier capture as it was.
    std::unique_ptr<CaptureFile> capture;
    if (!CapturePath.empty()) {
        CaptureFile::OpenStatus status = CaptureFile::OpenStatus::Refused;
        capture = CaptureFile::Open(CapturePath, zuv::emu::Quoted(CapturePath), kName, *ending, status);
        if (status == CaptureFile::OpenStatus::Ended)
            return kExitOk;
        if (!capture)
            return kExitUsage;
    }

    std::unique_ptr<VirtualPort> port = VirtualPort::Open(Port, error);
    if (!port)
        return Fail(kExitFailure, error);
    if (capture && !capture->Start())
        return kExitUsage;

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
    // The log's lines are written on a thread of their own: a reader that stops reading costs
    // lines (counted), never the reading of the port.
    std::unique_ptr<UnitLog> logOut;
    std::unique_ptr<zuv::rtl::RtlUnitLog> log;
    if (Log) {
        logOut = std::make_unique<UnitLog>(kName);
        log = std::make_unique<zuv::rtl::RtlUnitLog>(rtl, [&](const std::string& Line) { logOut->OnUnitLine(Line); });
    }
    zuv::rtl::RtlLine line(rtl, [&](ByteView Bytes) {
        if (log)
            log->Delivered(Bytes);
    });

    // Standard output carries the log alone.
    std::fprintf(stderr, "%s: processor on COM%d (%s)\n", kName, port->Number(), port->SlavePath().c_str());

    using Clock = std::chrono::steady_clock;
    Clock::time_point nextExclusiveCheck = Clock::now();
    Clock::time_point portQuietUntil = Clock::now();
    bool reportedFailure = false;
    ByteString chunk;
    std::uint64_t received = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= nextExclusiveCheck) {
            port->ReleaseStaleExclusive();
            nextExclusiveCheck = now + std::chrono::milliseconds(kExclusiveCheckMs);
        }
        const bool watchPort = now >= portQuietUntil;
        std::vector<pollfd> fds{{ending->Fd(), POLLIN, 0}, {port->MasterFd(), POLLIN, 0}};
        if (!watchPort)
            fds.pop_back();
        // While there is work for the model (a busy line, a status report on the design's
        // transmit line; with sound, room in the output) only look; otherwise sleep until
        // something comes.
        const bool wanted = sound && sound->Wanted();
        const bool transmitting = !sound && rtl.Transmitting();
        int timeout = line.Busy() || wanted || transmitting ? 0 : kExclusiveCheckMs;
        if (!watchPort)
            timeout = std::min(timeout, kNoClientRetryMs);
        if (sound && !wanted) {
            timeout = std::min(timeout, kSoundWaitMs);
            for (const pollfd& p : sound->PollFds())
                fds.push_back(p);
        }
        const int n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
        if (n < 0 && errno != EINTR)
            return Fail(kExitFailure, std::string("poll failed: ") + std::strerror(errno));
        if (n > 0 && (fds[0].revents & POLLIN) != 0 && ending->Arrived())
            break;
        if (watchPort && n > 0 && fds[1].revents != 0) {
            for (int i = 0; i < kReadsPerWakeup; ++i) {
                const VirtualPort::ReadStatus st = port->Read(chunk);
                if (st == VirtualPort::ReadStatus::Data) {
                    if (capture)
                        capture->Write(chunk);
                    line.Queue(chunk);
                    received += chunk.size();
                    continue;
                }
                if (st == VirtualPort::ReadStatus::Failed && !reportedFailure) {
                    reportedFailure = true;
                    std::fprintf(stderr, "%s: reading %s: %s\n", kName, port->SlavePath().c_str(), std::strerror(errno));
                }
                if (st != VirtualPort::ReadStatus::Nothing)
                    portQuietUntil = Clock::now() + std::chrono::milliseconds(kNoClientRetryMs);
                break;
            }
        }
        if (wanted) {
            // The line runs in the audio's clock, one slice between two looks at the port.
            sound->BeforeSlice();
            line.RunFor(zuv::rtl::RtlSound::kSliceClocks);
            if (!sound->AfterSlice()) {
                sound.reset();
                rtl.I2s().KeepReceived(false);
            }
        } else if (!sound && line.Busy()) {
            line.Run(kSliceClocks);
        } else if (transmitting) {
            rtl.Run(kSliceClocks);
        }
        // What the design sent on uart_tx, decoded from the pin, goes to the port's other end
        // as it comes; a reader that does not read is bounded by the terminal's own buffer.
        if (const ByteString back = rtl.Returned().Take(); !back.empty())
            port->Send(back, std::numeric_limits<std::size_t>::max());
    }
    // What the line still carries is delivered (and logged) before the end, as a processor
    // would have taken it, for as long as the outputs get to finish at most; what is left then
    // is said. Then the port goes, so that a panel never finds it while the outputs finish.
    const Clock::time_point lineDeadline = Clock::now() + kFinishTime;
    while (line.Busy() && Clock::now() < lineDeadline)
        line.Run(kSliceClocks);
    if (line.Busy())
        std::fprintf(stderr, "%s: %zu of the %llu received bytes were not simulated: the run ended first\n", kName,
                     line.Backlog(), static_cast<unsigned long long>(received));
    port.reset();
    if (sound && sound->Underruns() > 0)
        std::fprintf(stderr, "%s: the sound ran dry %llu times: the model did not keep up with real time\n", kName,
                     static_cast<unsigned long long>(sound->Underruns()));
    sound.reset();
    rtl.FlushTrace();
    if (log)
        log->Finish();
    log.reset();
    if (logOut)
        logOut->BeginFinish();
    if (capture)
        capture->BeginFinish();
    const Clock::time_point deadline = Clock::now() + kFinishTime;
    const bool logWhole = !logOut || logOut->Finish(deadline);
    const bool captureWhole = !capture || capture->Finish(deadline);
    return logWhole && captureWhole ? kExitOk : kExitFailure;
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
            return Fail(kExitUsage, "--port needs a number 1 to 9, got " + zuv::emu::Quoted(portText) + " (try --help)");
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
