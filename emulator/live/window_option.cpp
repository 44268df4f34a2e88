// The live program's window: the emulator's window of emulator/gui.

#include "emulator/gui/emulator_window.h"
#include "emulator/live/live_window.h"

#include <QApplication>

#include <cstdlib>

namespace zuv::emu {

namespace {

// Passes the live program's events on to the window it owns, converting the strings for Qt. The
// constructor also shows the window, so a QApplication must exist before one is made.
class WindowObserver : public LiveWindow {
public:
    explicit WindowObserver(const std::string& PortText)
    {
        FWindow.SetPortText(QString::fromStdString(PortText));
        FWindow.SetMuted(false);
        // FOnSoundSwitch is looked up at each signal, so it may be set after construction; until
        // then a switch does nothing. The connection ends with FWindow, which is a member, so the
        // captured this does not outlive the object.
        QObject::connect(&FWindow, &EmulatorWindow::SoundSwitched, &FWindow, [this](bool On) {
            if (FOnSoundSwitch)
                FOnSoundSwitch(On);
        });
        FWindow.show();
    }
    void OnUnitLine(const std::string& Line) override { FWindow.AddUnitLine(QString::fromStdString(Line)); }
    void OnRunningSlot(const Q24Coeffs& Coeffs) override { FWindow.SetRunningSlot(Coeffs); }
    void OnMuted(bool Muted) override { FWindow.SetMuted(Muted); }
    void OnCodecWrite(const CodecBus::Write& W) override { FWindow.SetCodecRegister(W.codec, W.reg, W.value); }
    void ShowCounters(const Counters& Values) override
    {
        std::vector<std::pair<QString, std::uint64_t>> shown;
        shown.reserve(Values.size());
        for (const auto& [name, value] : Values)
            shown.emplace_back(QString::fromStdString(name), value);
        FWindow.SetCounters(shown);
    }

    void ShowSound(bool Playing, const std::string& Output, const std::string& Problem) override
    {
        FWindow.SetSound(Playing, QString::fromStdString(Output), QString::fromStdString(Problem));
    }

private:
    EmulatorWindow FWindow;
};

} // namespace

bool WindowWanted(const LiveOptions& Opt)
{
    return !Opt.headless;
}

std::string WindowProblem()
{
    // getenv gives null only for an unset variable, so one that is set but empty still counts as a
    // display. An empty result means that none of these checks found a problem, not that the
    // window is certain to open.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM"))
        return {};
    return "no display for the window; use --headless";
}

std::unique_ptr<QCoreApplication> MakeLiveApplication(bool Window, int& Argc, char** Argv)
{
    if (Window) {
        // Qt keeps referring to Argc and Argv, so both must outlive the returned application.
        auto app = std::make_unique<QApplication>(Argc, Argv);
        // Its own identity on the desktop: the id its desktop entry has, and its own icon.
        QApplication::setApplicationName(QString::fromLatin1(kEmulatorAppId));
        QGuiApplication::setDesktopFileName(QString::fromLatin1(kEmulatorAppId));
        QApplication::setWindowIcon(EmulatorIcon());
        return app;
    }
    return std::make_unique<QCoreApplication>(Argc, Argv);
}

std::unique_ptr<LiveWindow> ShowLiveWindow(const std::string& PortText)
{
    return std::make_unique<WindowObserver>(PortText);
}

} // namespace zuv::emu
