// zuv-emulator: the audio processor on a virtual serial port, plus two offline helpers.
// See Usage() for the forms; the unit line format is in emulator/core/emulator_session.h.

#include "emulator/core/emulator_session.h"
#include "emulator/core/virtual_port.h"

#ifdef ZUV_EMULATOR_HAS_DSP
#include "emulator/dsp/render.h"
#endif
#ifdef ZUV_EMULATOR_HAS_AUDIO
#include "emulator/audio/audio_player.h"
#endif
#ifdef ZUV_EMULATOR_HAS_GUI
#include "emulator/gui/emulator_window.h"
#include <QApplication>
#endif

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

using zuv::ByteString;
using zuv::emu::EmulatorSession;
using zuv::emu::Q24Coeffs;
using zuv::emu::VirtualPort;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kNoClientRetryMs = 50;    // how often to look again after a failing read
constexpr int kExclusiveCheckMs = 250;  // how often to look for a dead client's exclusive mode
constexpr int kReadsPerWakeup = 16;   // then the event loop gets its turn again
constexpr std::size_t kFileChunk = 65536;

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
    "      --capture FILE    save every received byte, unchanged, to FILE (raw bytes)\n"
    "  zuv-emulator decode FILE\n"
    "      Decodes a saved capture and prints the same lines as --log.\n"
    "  zuv-emulator render --coeffs B0,B1,B2,A1,A2 IN.wav OUT.wav\n"
    "      Filters a 16- or 24-bit PCM WAV (mono or stereo, 48 kHz) into a 24-bit WAV through\n"
    "      the biquad with the given Q24 coefficients (signed integers, A1 and A2 as received).\n"
    "  zuv-emulator --help\n"
    "      Shows this text.\n"
    "Unit lines:\n"
    "  frame <payload hex> => <effect>     e.g. frame F1 02 00 01 => mute on\n"
    "  codec <n> states => <writes>        e.g. codec 582 states => c0.r15=000 c0.r0=117 ...\n"
    "  malformed <kind>[ <byte>]           kinds: unpaired-1B unknown-kind cut-short 1B-in-codec\n"
    "                                      stray-bytes too-long bad-state\n"
    "Exit status: 0 done, 1 failure, 2 bad arguments or unusable input file.\n";

int Usage(const std::string& Message)
{
    std::fprintf(stderr, "zuv-emulator: %s (see zuv-emulator --help)\n", Message.c_str());
    return kExitUsage;
}

// An input or output file that cannot be used: one line, status 2.
int Refuse(const std::string& Message)
{
    std::fprintf(stderr, "zuv-emulator: %s\n", Message.c_str());
    return kExitUsage;
}

void WriteLine(const std::string& Line)
{
    std::fwrite(Line.data(), 1, Line.size(), stdout);
    std::fputc('\n', stdout);
}

// ---- decode ---------------------------------------------------------------------------------

class LinePrinter : public EmulatorSession::Observer {
public:
    void OnUnitLine(const std::string& Line) override { WriteLine(Line); }
};

int RunDecode(const std::vector<std::string>& Args)
{
    if (Args.size() != 1)
        return Usage("decode takes exactly one FILE");
    std::ifstream in(Args[0], std::ios::binary);
    if (!in)
        return Refuse("cannot read " + Args[0] + ": " + std::strerror(errno));
    LinePrinter printer;
    EmulatorSession session(&printer);
    ByteString chunk(kFileChunk, '\0');
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        session.Feed(zuv::ByteView(chunk.data(), got));
    }
    if (in.bad()) {
        std::fprintf(stderr, "zuv-emulator: read error in %s\n", Args[0].c_str());
        return kExitFailure;
    }
    session.Finish();
    std::fflush(stdout);
    return kExitOk;
}

// ---- render ---------------------------------------------------------------------------------

std::optional<Q24Coeffs> ParseCoeffs(std::string_view Text)
{
    std::array<std::int32_t, 5> v{};
    std::size_t k = 0;
    const char* p = Text.data();
    const char* end = Text.data() + Text.size();
    while (k < v.size()) {
        const auto [next, ec] = std::from_chars(p, end, v[k]);
        if (ec != std::errc() || next == p)
            return std::nullopt;
        p = next;
        ++k;
        if (k < v.size()) {
            if (p == end || *p != ',')
                return std::nullopt;
            ++p;
        }
    }
    if (p != end)
        return std::nullopt;
    return Q24Coeffs{v[0], v[1], v[2], v[3], v[4]};
}

int RunRender(const std::vector<std::string>& Args)
{
    if (Args.size() != 4 || Args[0] != "--coeffs")
        return Usage("render takes --coeffs B0,B1,B2,A1,A2 IN.wav OUT.wav");
    const std::optional<Q24Coeffs> coeffs = ParseCoeffs(Args[1]);
    if (!coeffs)
        return Usage("--coeffs wants five signed 32-bit integers separated by commas, got '" + Args[1] + "'");
#ifdef ZUV_EMULATOR_HAS_DSP
    std::string error;
    if (!zuv::emu::RenderWav(*coeffs, Args[2], Args[3], error)) {
        std::fprintf(stderr, "zuv-emulator: %s\n", error.c_str());
        return kExitUsage;
    }
    return kExitOk;
#else
    std::fprintf(stderr, "zuv-emulator: render is not part of this build\n");
    return kExitFailure;
#endif
}

// ---- live -----------------------------------------------------------------------------------

struct LiveOptions {
    bool headless = false;
    bool log = false;
    std::optional<int> port;
    bool play = false;
    std::optional<std::string> playFile;
    std::optional<std::string> capture;
};

// Returns the options, or nullopt after printing the one-line complaint.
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

// Forwards what the session decodes to the log, the window and the sound.
class LiveObserver : public EmulatorSession::Observer {
public:
    bool log = false;
#ifdef ZUV_EMULATOR_HAS_GUI
    zuv::emu::EmulatorWindow* window = nullptr;
#endif
#ifdef ZUV_EMULATOR_HAS_AUDIO
    zuv::emu::AudioPlayer* audio = nullptr;
#endif

    void OnUnitLine(const std::string& Line) override
    {
        if (log)
            WriteLine(Line);
#ifdef ZUV_EMULATOR_HAS_GUI
        if (window)
            window->AddUnitLine(QString::fromStdString(Line));
#endif
    }
    void OnSlot0(const Q24Coeffs& Coeffs) override
    {
#ifdef ZUV_EMULATOR_HAS_GUI
        if (window)
            window->SetSlot0(Coeffs);
#endif
#ifdef ZUV_EMULATOR_HAS_AUDIO
        if (audio)
            audio->SetCoeffs(Coeffs);
#endif
        (void)Coeffs;
    }
    void OnMuted(bool Muted) override
    {
#ifdef ZUV_EMULATOR_HAS_GUI
        if (window)
            window->SetMuted(Muted);
#endif
#ifdef ZUV_EMULATOR_HAS_AUDIO
        if (audio)
            audio->SetMuted(Muted);
#endif
        (void)Muted;
    }
    void OnCodecWrite(const zuv::emu::CodecBus::Write& W) override
    {
#ifdef ZUV_EMULATOR_HAS_GUI
        if (window)
            window->SetCodecRegister(W.codec, W.reg, W.value);
#endif
        (void)W;
    }
};

int RunLive(const LiveOptions& Opt, int argc, char** argv)
{
    // The ending signals are taken through a descriptor in the event loop, so that the port is
    // unpublished by the ordinary destructors. They are blocked before any thread exists (the
    // sound and Qt start their own), so every thread inherits the mask.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a closed log pipe must not kill us before clean-up
    const int sigFd = signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
    if (sigFd < 0) {
        std::fprintf(stderr, "zuv-emulator: cannot watch signals: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } sigFdCloser{sigFd};

    std::unique_ptr<std::ofstream> capture;
    if (Opt.capture) {
        capture = std::make_unique<std::ofstream>(*Opt.capture, std::ios::binary | std::ios::trunc);
        if (!*capture)
            return Refuse("cannot write " + *Opt.capture + ": " + std::strerror(errno));
    }

#ifdef ZUV_EMULATOR_HAS_GUI
    const bool withWindow = !Opt.headless;
    if (withWindow && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "zuv-emulator: no display for the window; use --headless\n");
        return kExitFailure;
    }
#else
    const bool withWindow = false;
#endif

    std::string error;
    std::unique_ptr<VirtualPort> port = VirtualPort::Open(Opt.port, error);
    if (!port) {
        std::fprintf(stderr, "zuv-emulator: %s\n", error.c_str());
        return kExitFailure;
    }

    std::unique_ptr<QCoreApplication> app;
#ifdef ZUV_EMULATOR_HAS_GUI
    if (withWindow)
        app = std::make_unique<QApplication>(argc, argv);
    else
#endif
        app = std::make_unique<QCoreApplication>(argc, argv);

    const std::string portText = "COM" + std::to_string(port->Number()) + " (" + port->SlavePath() + ")";
    LiveObserver observer;
    observer.log = Opt.log;

#ifdef ZUV_EMULATOR_HAS_GUI
    std::unique_ptr<zuv::emu::EmulatorWindow> window;
    if (withWindow) {
        window = std::make_unique<zuv::emu::EmulatorWindow>();
        window->SetPortText(QString::fromStdString(portText));
        window->SetMuted(false);
        window->show();
        observer.window = window.get();
    }
#endif
#ifdef ZUV_EMULATOR_HAS_AUDIO
    std::unique_ptr<zuv::emu::AudioPlayer> audio;
    if (Opt.play) {
        audio = std::make_unique<zuv::emu::AudioPlayer>(Opt.playFile);
        std::string audioError;
        if (audio->Start(audioError)) {
            observer.audio = audio.get();
        } else {
            std::fprintf(stderr, "zuv-emulator: %s; going on without sound\n", audioError.c_str());
            audio.reset();
        }
    }
#else
    if (Opt.play)
        std::fprintf(stderr, "zuv-emulator: no sound in this build; going on without it\n");
#endif

    EmulatorSession session(&observer);

    auto publishCounters = [&] {
#ifdef ZUV_EMULATOR_HAS_GUI
        if (!window)
            return;
        std::vector<std::pair<QString, std::uint64_t>> counters;
        for (const auto& [name, value] : session.Counters())
            counters.emplace_back(QString::fromStdString(name), value);
        window->SetCounters(counters);
#endif
    };
    publishCounters();

    QSocketNotifier reader(port->MasterFd(), QSocketNotifier::Read);
    QTimer retry;
    retry.setSingleShot(true);
    retry.setInterval(kNoClientRetryMs);
    QObject::connect(&retry, &QTimer::timeout, [&] { reader.setEnabled(true); });
    bool reportedFailure = false;
    ByteString chunk;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        for (int i = 0; i < kReadsPerWakeup; ++i) {
            const VirtualPort::ReadStatus st = port->Read(chunk);
            if (st == VirtualPort::ReadStatus::Data) {
                if (capture) {
                    capture->write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                    capture->flush();
                    if (!*capture) {
                        std::fprintf(stderr, "zuv-emulator: writing %s failed; the capture stops here\n", Opt.capture->c_str());
                        capture.reset();
                    }
                }
                session.Feed(chunk);
                continue;
            }
            if (st == VirtualPort::ReadStatus::Failed && !reportedFailure) {
                reportedFailure = true;
                std::fprintf(stderr, "zuv-emulator: reading %s: %s\n", port->SlavePath().c_str(), std::strerror(errno));
            }
            if (st != VirtualPort::ReadStatus::Nothing) {
                // A hang-up or a failing read: look again a little later instead of spinning.
                reader.setEnabled(false);
                retry.start();
            }
            break;
        }
        std::fflush(stdout);
        publishCounters();
    });

    QTimer exclusiveCheck;
    QObject::connect(&exclusiveCheck, &QTimer::timeout, [&] { port->ReleaseStaleExclusive(); });
    exclusiveCheck.start(kExclusiveCheckMs);

    QSocketNotifier signalWatch(sigFd, QSocketNotifier::Read);
    QObject::connect(&signalWatch, &QSocketNotifier::activated, [&] {
        signalfd_siginfo info{};
        while (::read(sigFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        QCoreApplication::quit();
    });

    WriteLine("zuv-emulator: processor on " + portText);
    std::fflush(stdout);

    const int rc = app->exec();
    std::fflush(stdout);
    return rc == 0 ? kExitOk : kExitFailure;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        return kExitOk;
    }
    if (!args.empty() && args[0] == "decode")
        return RunDecode(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "render")
        return RunRender(std::vector<std::string>(args.begin() + 1, args.end()));
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return kExitOk;
        }
    }
    const std::optional<LiveOptions> opt = ParseLive(args);
    if (!opt)
        return kExitUsage;
    return RunLive(*opt, argc, argv);
}
