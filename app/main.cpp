// The panel's main routine: --help and --version answered before anything else, then the
// application, its face, the user's decimal separator, and the main window, whose creation runs
// the port dialog and the start-up before it is first shown.

#include "cli/last_resort.h"
#include "app/number_text.h"
#include "cli/house_style.h"
#include "common/quoting.h"
#include "ui/comselect.h"
#include "ui/main_window.h"
#include "ui/panel_font.h"

#include "zuv_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int ExitNoDisplay = 1;
constexpr int ExitWriteFailed = 1;
constexpr int ExitBadArguments = 2;
constexpr const char* NoDisplayLine =
    "zuv-filter-demo: cannot open the display; start it inside a desktop session\n";
// The descriptors the toolkit opens while it starts under X11 and shows the port dialog
// (measured); with fewer it fails in lines of its own.
constexpr std::size_t ToolkitDescriptors = 3;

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

// Writes Text to standard output and ends the process: status 0, or one line on standard error
// and status 1 when it cannot be written (a full disk, a closed pipe).
[[noreturn]] void AnswerAndExit(const QByteArray& Text)
{
    const bool Written = std::fwrite(Text.constData(), 1, static_cast<std::size_t>(Text.size()), stdout) ==
                             static_cast<std::size_t>(Text.size()) &&
                         std::fflush(stdout) == 0;
    if (!Written) {
        std::fputs("zuv-filter-demo: cannot write to standard output\n", stderr);
        std::_Exit(ExitWriteFailed);
    }
    std::exit(0);
}

constexpr std::string_view HelpBody =
    "Usage:\n"
    "  zuv-filter-demo [QT-OPTION...]\n"
    "  zuv-filter-demo --help | --version\n"
    "\n"
    "Control panel for the ZUV audio processor on a serial port. At start-up a dialog\n"
    "asks for the port (COM1 to COM9); the panel then sets up the processor and sends\n"
    "every change of the filter at once.\n"
    "\n"
    "Options:\n"
    "  -h, --help        this text\n"
    "  -v, --version     the version\n"
    "  The Qt toolkit's own options, such as -platform NAME and -style NAME, are\n"
    "  accepted too.\n"
    "\n"
    "Exit status: 0 when the window was closed, 1 without a display, 2 for a bad\n"
    "command line.\n";

// The panel's own options, --help and --version, answered here without a port, a display or an
// application object. Every other argument is left to Qt (-platform, -style, ...), which ignores
// what it does not know, so the panel starts as without it. A known option given a value
// (--version=1) is a bad command line: one line and status 2.
void AnswerOwnOptions(int argc, char** argv)
{
    const std::string HelpText = std::string(HelpBody) + "\n" + zuv::cli::BugReportLine();
    QStringList Arguments;
    for (int i = 0; i < argc; ++i)
        Arguments << QString::fromLocal8Bit(argv[i]);

    QCoreApplication::setApplicationName(QStringLiteral("zuv-filter-demo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZUV_VERSION));
    QCommandLineParser Parser;
    // Qt's options are single-dash words: read them as whole names, never as letters that
    // could spell -v or -h.
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption Help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this text and exit."));
    const QCommandLineOption Version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Print the version and exit."));
    Parser.addOption(Help);
    Parser.addOption(Version);
    Parser.parse(Arguments);

    // Only a misused option of our own is an error (the only one there is: a value given to
    // it); unknown options belong to Qt.
    if (Parser.unknownOptionNames().isEmpty() && !Parser.errorText().isEmpty()) {
        std::string Message = "bad command line";
        for (int i = 1; i < argc; ++i) {
            const std::string_view Arg = argv[i];
            if (Arg == "--")
                break;
            const std::size_t Eq = Arg.find('=');
            const std::string_view Name = Arg.substr(0, Eq);
            if (Eq != std::string_view::npos &&
                (Name == "--help" || Name == "-help" || Name == "-h" || Name == "--version" || Name == "-version" || Name == "-v")) {
                Message = std::string(Name) + " takes no value, not " + zuv::Quoted(Arg.substr(Eq + 1));
                break;
            }
        }
        std::fputs(zuv::cli::UsageLine("zuv-filter-demo", Message).c_str(), stderr);
        std::_Exit(ExitBadArguments);
    }
    if (Parser.isSet(Help))
        AnswerAndExit(QByteArray::fromStdString(HelpText));
    if (Parser.isSet(Version))
        AnswerAndExit(QByteArray::fromStdString(zuv::cli::VersionText("zuv-filter-demo")));
}

} // namespace

namespace {

int Main(int argc, char** argv)
{
    AnswerOwnOptions(argc, argv);
    zuv::cli::ToolkitTrapGivesUp();
    if (!DisplayNamed(argc, argv))
        NoDisplay();
    if (const std::size_t Spare = zuv::cli::SpareDescriptors(); Spare < ToolkitDescriptors) {
        std::fprintf(stderr, "zuv-filter-demo: too many open files: the toolkit needs %zu free descriptors to start, %zu are left (ulimit -n)\n",
                     ToolkitDescriptors, Spare);
        return zuv::cli::GaveUpStatus;
    }
    // A repaint here is a few small rectangles a frame. Under X11 a shared-memory image makes
    // each one wait for the X server to be done with the last (a round trip before painting);
    // the pixels sent in the request itself cost the panel and the server less. A user's own
    // setting of the variable, whatever its value, is left as it is.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    qInstallMessageHandler(&StartUpMessages);
    QApplication App(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName(QStringLiteral("zuv-filter-demo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zuv-filter-demo"));
    // The window icon comes from the icon theme, whose index takes milliseconds to read: it is
    // looked up once the event loop runs, that is with the port dialog already on the screen,
    // and the windows then open take it as it is set.
    QMetaObject::invokeMethod(
        &App, [] { QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zuv-filter-demo"))); },
        Qt::QueuedConnection);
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

} // namespace

// Whatever the run throws ends it in one line and status 1, once its objects are gone.
int main(int argc, char** argv)
{
    return zuv::cli::RunToTheEnd("zuv-filter-demo", [&] { return Main(argc, argv); });
}
