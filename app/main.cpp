// The panel's main routine: the application, its face, the user's decimal separator, and the
// main window, whose creation runs the port dialog and the start-up before it is first shown.

#include "app/number_text.h"
#include "ui/comselect.h"
#include "ui/main_window.h"
#include "ui/panel_font.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int ExitNoDisplay = 1;
constexpr const char* NoDisplayLine =
    "zuv-filter-demo: cannot open the display; start it inside a desktop session\n";

[[noreturn]] void NoDisplay()
{
    std::fputs(NoDisplayLine, stderr);
    std::_Exit(ExitNoDisplay);
}

// True when a windowing system is named: by the environment or a -platform argument.
bool DisplayNamed(int argc, char** argv)
{
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* Value = std::getenv(Name);
        if (Value && *Value)
            return true;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return true;
    return false;
}

// While the application object connects to the display: the platform plugins' own complaints
// are dropped and their failure becomes one line and exit status 1 instead of an abort.
void StartUpMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    if (Type == QtFatalMsg)
        NoDisplay();
    if (Context.category && std::strncmp(Context.category, "qt.qpa", 6) == 0)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Message)));
}

} // namespace

int main(int argc, char** argv)
{
    if (!DisplayNamed(argc, argv))
        NoDisplay();
    qInstallMessageHandler(&StartUpMessages);
    QApplication App(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName(QStringLiteral("zuv-filter-demo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zuv-filter-demo"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zuv-filter-demo")));
    QApplication::setFont(zuv::LoadPanelFont());

    // Read once, now: the value labels keep this separator for the whole run.
    zuv::TNumberText Numbers = zuv::TNumberText::FromUserLocale();

    // The port dialog is the only window while the main window is created; closing it must not
    // end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    zuv::TMainWindow Window(&zuv::SelectComPort, std::move(Numbers));
    Window.show();
    QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}
