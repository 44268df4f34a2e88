// The panel's main routine: the application, its face, the user's decimal separator, and the
// main window, whose creation runs the port dialog and the start-up before it is first shown.

#include "app/number_text.h"
#include "ui/comselect.h"
#include "ui/main_window.h"
#include "ui/panel_font.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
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
