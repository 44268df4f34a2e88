// zuv-emulator-live: the live forms of zuv-emulator (window or --headless), started by
// zuv-emulator in its own process with the same arguments. Run alone it behaves the same.

#include "emulator/cli/command_line.h"
#include "emulator/core/emulator_session.h"
#include "emulator/core/virtual_port.h"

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

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

using zuv::ByteString;
using zuv::emu::EmulatorSession;
using zuv::emu::kExitFailure;
using zuv::emu::kExitOk;
using zuv::emu::kExitUsage;
using zuv::emu::LiveOptions;
using zuv::emu::Q24Coeffs;
using zuv::emu::Refuse;
using zuv::emu::VirtualPort;

constexpr int kNoClientRetryMs = 50;    // how often to look again after a failing read
constexpr int kExclusiveCheckMs = 250;  // how often to look for a dead client's exclusive mode
constexpr int kReadsPerWakeup = 16;     // then the event loop gets its turn again

void WriteLine(const std::string& Line)
{
    std::fwrite(Line.data(), 1, Line.size(), stdout);
    std::fputc('\n', stdout);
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

    // The capture is emptied only now: a run that cannot have its port leaves an earlier
    // capture as it was.
    std::unique_ptr<std::ofstream> capture;
    if (Opt.capture) {
        capture = std::make_unique<std::ofstream>(*Opt.capture, std::ios::binary | std::ios::trunc);
        if (!*capture)
            return Refuse("cannot write " + *Opt.capture + ": " + std::strerror(errno));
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
        audio = std::make_unique<zuv::emu::AudioPlayer>(Opt.playFile, Opt.audioDevice.value_or("default"));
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

    // Standard output carries the log alone.
    std::fprintf(stderr, "zuv-emulator: processor on %s\n", portText.c_str());

    const int rc = app->exec();
    std::fflush(stdout);
    return rc == 0 ? kExitOk : kExitFailure;
}

} // namespace

int main(int argc, char** argv)
{
    // Seen by ps and top under the name the user typed, as before the hand-over.
    ::prctl(PR_SET_NAME, "zuv-emulator", 0, 0, 0);
    const std::optional<zuv::emu::Command> cmd = zuv::emu::ParseCommandLine(argc, argv);
    if (!cmd)
        return kExitUsage;
    switch (cmd->form) {
    case zuv::emu::Form::Help:
        std::fwrite(zuv::emu::UsageText().data(), 1, zuv::emu::UsageText().size(), stdout);
        return zuv::emu::FinishStandardOutput();
    case zuv::emu::Form::Version: {
        const std::string text = zuv::emu::VersionText();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return zuv::emu::FinishStandardOutput();
    }
    case zuv::emu::Form::Live:
        return RunLive(cmd->live, argc, argv);
    case zuv::emu::Form::Decode:
    case zuv::emu::Form::Render:
        break;
    }
    return zuv::emu::Usage("the live program runs the processor only; decode and render are zuv-emulator's");
}
