// The start-up peer of the panel's port dialog: a minimal Qt Widgets program that shows a
// QDialog of the same title and size, with a combo box and two buttons, and nothing else (no
// port is looked at). Launch -> mapped of this against the panel's tells what the panel's
// own start adds to Qt's.
//
// With --panel-face it first does what the panel's face costs before its dialog: the free
// Tahoma registered with the application (when installed) and one text measured in it, so
// that the font database is read before the dialog is shown, as the panel's main window,
// laid out before its port dialog, has it read. (The plain peer reads it at its first paint.)
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPushButton>

#include <cstring>

int main(int argc, char** argv)
{
    const bool panelFace = argc > 1 && std::strcmp(argv[1], "--panel-face") == 0;
    QApplication app(argc, argv);
    if (panelFace) {
        QFont font;
        font.setStyleHint(QFont::SansSerif);
        font.setFamily(QStringLiteral("Sans Serif"));
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
        if (id != -1 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            font.setFamily(QFontDatabase::applicationFontFamilies(id).front());
        font.setPixelSize(11);
        QApplication::setFont(font);
        if (QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Select COM Port")) <= 0)
            return 1;
    }
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Select COM Port"));
    dialog.setFixedSize(178, 107);
    QComboBox ports(&dialog);
    ports.setGeometry(80, 8, 89, 21);
    ports.addItem(QStringLiteral("COM1"));
    QPushButton ok(QStringLiteral("OK"), &dialog);
    ok.setGeometry(8, 72, 75, 25);
    QPushButton cancel(QStringLiteral("Cancel"), &dialog);
    cancel.setGeometry(94, 72, 75, 25);
    QObject::connect(&ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(&cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.show();
    return app.exec();
}
