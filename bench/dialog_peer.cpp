// The start-up peer of the panel's port dialog: a minimal Qt Widgets program that shows a
// QDialog of the same title and size, with a combo box and two buttons, and nothing else (no
// port is looked at). Launch -> mapped of this against the panel's tells what the panel's
// own start adds to Qt's.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
