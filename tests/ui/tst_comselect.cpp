// The port dialog and the string helper it takes the port list apart with.

#include "common/unique_fd.h"
#include "serial/serial_ops.h"
#include "serial/simple232.h"
#include "tests/support/pty_fixture.h"
#include "tests/ui/modal_driver.h"
#include "ui/comselect.h"
#include "ui/panel_font.h"
#include "ui/strfuncs.h"

#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <memory>
#include <vector>

using namespace zuv;
using zuv::test::ModalDriver;
using zuv::test::PortsFolder;
using zuv::test::Pty;

namespace {

// A ports folder with the given numbers on pseudo-terminals and every other number of 1..9
// reserved (a link to a missing target), installed for this process.
struct PortBench {
    PortsFolder Folder;
    // Holds one terminal per openable number, in increasing number order whatever the order of the
    // argument, so the index is a rank and not a port number: with {3, 1}, Ptys[0] is port 1 and
    // Ptys[1] is port 3.
    std::vector<std::unique_ptr<Pty>> Ptys;

    // Numbers outside 1..9 are ignored and a repeated number still gets one terminal. Tests build
    // the bench before the form, because the port list is already filled when the form's
    // constructor returns.
    explicit PortBench(const QList<int>& Openable)
    {
        for (int n = 1; n <= 9; ++n) {
            if (Openable.contains(n)) {
                Ptys.push_back(std::make_unique<Pty>());
                Folder.Pin(n, Ptys.back()->SlavePath());
            } else {
                // The number is part of the missing name, so that emptyListSaysWhy and
                // reasonsOfEveryKind can rebuild the exact target that the tooltip quotes.
                Folder.Pin(n, Folder.Path() + "/missing" + std::to_string(n));
            }
        }
        Folder.InstallInProcess();
    }
};

// Returns the item texts in row order, whatever is selected; an empty box gives an empty list.
QStringList Items(const QComboBox& Box)
{
    QStringList Out;
    for (int i = 0; i < Box.count(); ++i)
        Out << Box.itemText(i);
    return Out;
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls a test once for each row
// that the slot of the same name with _data adds.
class TestComSelect : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, so that the forms are built with the panel's font and the width
    // checks measure that face.
    void initTestCase() { QApplication::setFont(LoadPanelFont()); }
    // Runs after each test row, also after a failed one. It closes the port that
    // probeRefusedWhileAPortIsOpen leaves open; with that port still open, the next form would
    // list no ports.
    void cleanup() { ComClose(); }

    void splitFirst_data();
    void splitFirst();
    void layout_data();
    void layout();
    void captionsFit_data();
    void captionsFit();
    void portListFromProbe();
    void probeRefusedWhileAPortIsOpen();
    void emptyListSaysWhy_data();
    void emptyListSaysWhy();
    void reasonsOfEveryKind();
    void programsPortNamesTheProgram();
    void setSelection_data();
    void setSelection();
    void getSelectionDefaults();
    void execute_data();
    void execute();
    void eachDialogProbesAfresh();
};

// The head is what stands before the first separator and the rest is what follows it. Just one
// separator is consumed, so "2,,5" leaves ",5" and not "5".
void TestComSelect::splitFirst_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("rest");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("no separator") << QByteArray("12") << QByteArray("12") << QByteArray();
    QTest::newRow("separator first") << QByteArray(",3,4") << QByteArray() << QByteArray("3,4");
    QTest::newRow("separator last") << QByteArray("7,") << QByteArray("7") << QByteArray();
    QTest::newRow("two in a row") << QByteArray("2,,5") << QByteArray("2") << QByteArray(",5");
    QTest::newRow("port list") << QByteArray("2,5,9") << QByteArray("2") << QByteArray("5,9");
    QTest::newRow("separator alone") << QByteArray(",") << QByteArray() << QByteArray();
    // The lengths are given because a literal without one would end at its first NUL. The four
    // bytes are NUL, 'a', ',' and NUL, which split into a head of two bytes and a rest of one.
    QTest::newRow("NUL bytes kept") << QByteArray("\0a,\0", 4) << QByteArray("\0a", 2) << QByteArray("\0", 1);
}

void TestComSelect::splitFirst()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, rest);
    const ByteString Text(text.constData(), static_cast<std::size_t>(text.size()));
    const ByteString Head(head.constData(), static_cast<std::size_t>(head.size()));
    const ByteString Rest(rest.constData(), static_cast<std::size_t>(rest.size()));

    // Both outputs start with old content, so a split that leaves an output untouched when its
    // part is empty fails on rows such as "empty". Note the argument order: the rest comes before
    // the head.
    ByteString R = "old", H = "old";
    SplitFirst(Text, ',', R, H);
    QCOMPARE(H, Head);
    QCOMPARE(R, Rest);

    // The same variable as text and rest, as the dialog passes its list.
    ByteString L = Text;
    // The head must be taken before the rest overwrites the text. With "2,5,9", writing the rest
    // first would turn L into "5,9", and a head then cut from L would be "5" instead of "2".
    SplitFirst(L, ',', L, H);
    QCOMPARE(H, Head);
    QCOMPARE(L, Rest);

    // ... and as text and head.
    ByteString T = Text;
    // The opposite hazard: if the head were stored first, T would be "2" and the rest "5,9" would
    // be lost.
    SplitFirst(T, ',', R, T);
    QCOMPARE(T, Head);
    QCOMPARE(R, Rest);
}

// One row per widget, looked up by object name. The text column is the caption of a label or
// button, and for a combo box the text it shows before SetSelection is called.
void TestComSelect::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("lbComPort") << "lbComPort" << QRect(8, 8, 57, 21) << "COM Port";
    QTest::newRow("lbBaudRate") << "lbBaudRate" << QRect(8, 40, 57, 21) << "Baudrate";
    QTest::newRow("cbComPort") << "cbComPort" << QRect(80, 8, 89, 21) << "";
    QTest::newRow("cbBaudRate") << "cbBaudRate" << QRect(80, 40, 89, 21) << "38400";
    QTest::newRow("btOK") << "btOK" << QRect(8, 72, 75, 25) << "OK";
    QTest::newRow("btCancel") << "btCancel" << QRect(96, 72, 75, 25) << "Cancel";
}

void TestComSelect::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    // No port is openable, so the port box has nothing that it could show as its current text.
    PortBench Bench({});
    TfrmComSelect Form;
    QCOMPARE(Form.windowTitle(), QStringLiteral("Select COM Port"));
    QCOMPARE(Form.size(), QSize(178, 107));
    // Minimum and maximum equal to the size mean that the user cannot resize the dialog, which the
    // fixed widget positions in the rows depend on.
    QCOMPARE(Form.minimumSize(), QSize(178, 107));
    QCOMPARE(Form.maximumSize(), QSize(178, 107));
    // The form is not shown in this test, so this is the position set by the code and not one
    // chosen by a window manager.
    QCOMPARE(Form.pos(), QPoint(373, 257));
    QVERIFY(!(Form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(Form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(Form.windowFlags() & Qt::WindowCloseButtonHint);

    // The object names are part of the contract: ModalDriver finds the buttons by them, and
    // eachDialogProbesAfresh finds the port box the same way.
    auto* W = Form.findChild<QWidget*>(name);
    QVERIFY(W);
    QCOMPARE(W->geometry(), geometry);
    if (auto* L = qobject_cast<QLabel*>(W)) {
        QCOMPARE(L->text(), text);
        QVERIFY(L->fontMetrics().horizontalAdvance(text) <= L->width()); // not clipped
    } else if (auto* B = qobject_cast<QPushButton*>(W)) {
        QCOMPARE(B->text(), text);
        // QDialog passes Enter to its default button. With both flags off, Enter on a combo box
        // presses nothing, as the execute row "Esc and Enter on the combo do nothing" expects.
        QVERIFY(!B->isDefault());
        QVERIFY(!B->autoDefault());
    } else if (auto* C = qobject_cast<QComboBox*>(W)) {
        QCOMPARE(C->currentText(), text);
        QVERIFY(!C->isEditable());
    }
}

void TestComSelect::captionsFit_data()
{
    QTest::addColumn<QString>("fontPath");
    QTest::newRow("Tahoma") << QString::fromLatin1(TahomaPath);
    QTest::newRow("sans serif fallback") << QStringLiteral("/nonexistent/tahoma.ttf");
}

// No caption is clipped with either face; the picture is left in the build folder.
void TestComSelect::captionsFit()
{
    QFETCH(QString, fontPath);
    // The application font is shared by the whole process, so it is kept here and put back at the
    // end for the tests that follow. The new font is set before the forms are built, and the inner
    // blocks end the first form and bench before the second bench is installed.
    const QFont Saved = QApplication::font();
    QApplication::setFont(LoadPanelFont(fontPath));
    {
        PortBench Bench({1});
        TfrmComSelect Form;
        Form.SetSelection(1, 115200);
        for (QLabel* L : {&Form.lbComPort, &Form.lbBaudRate})
            QVERIFY2(L->fontMetrics().horizontalAdvance(L->text()) <= L->width(), qPrintable(L->objectName()));
        // The buttons are 75 px wide, so with the 8 px margin a caption may take up to 67 px.
        for (QPushButton* B : {&Form.btOK, &Form.btCancel})
            QVERIFY2(B->fontMetrics().horizontalAdvance(B->text()) + 8 <= B->width(), qPrintable(B->objectName()));
        // The widest item beside the drop-down arrow.
        QVERIFY(Form.cbBaudRate.fontMetrics().horizontalAdvance(QStringLiteral("115200")) + 24 <= Form.cbBaudRate.width());
        // The box is 21 px high, so a font height of up to 17 px passes.
        QVERIFY(Form.cbBaudRate.fontMetrics().height() + 4 <= Form.cbBaudRate.height());
        // Each row gets its own file name, otherwise the second picture would overwrite the first.
        // The path is relative, so the picture lands in the current directory.
        const QString Name = QTest::currentDataTag() == QLatin1String("Tahoma") ? "tahoma" : "fallback";
        Form.grab().save(QStringLiteral("dialog-%1.png").arg(Name));
    }
    {
        // With nothing to offer, the placeholder beside the drop-down arrow.
        PortBench Bench({});
        TfrmComSelect Form;
        const QString Placeholder = Form.cbComPort.placeholderText();
        const int Advance = Form.cbComPort.fontMetrics().horizontalAdvance(Placeholder);
        // The box is 89 px wide, which leaves 65 px for the placeholder. The emptiness check comes
        // first because an empty text would pass the width check trivially.
        QVERIFY2(!Placeholder.isEmpty() && Advance + 24 <= Form.cbComPort.width(),
                 qPrintable(QStringLiteral("%1: %2 px").arg(Placeholder).arg(Advance)));
    }
    QApplication::setFont(Saved);
}

void TestComSelect::portListFromProbe()
{
    PortBench Bench({1, 3});
    TfrmComSelect Form;
    QCOMPARE(Items(Form.cbComPort), (QStringList{"COM1", "COM3"}));
    // The port number travels as item data because the row index does not give it: COM3 sits in
    // row 1 here.
    QCOMPARE(Form.cbComPort.itemData(0).toInt(), 1);
    QCOMPARE(Form.cbComPort.itemData(1).toInt(), 3);
    // Nothing is selected until SetSelection is called, although ports are listed.
    QCOMPARE(Form.cbComPort.currentIndex(), -1);
    QVERIFY(Form.cbComPort.itemData(0, Qt::ToolTipRole).toString().contains(
        QString::fromStdString(Bench.Ptys[0]->SlavePath())));
    QVERIFY(Form.cbComPort.itemData(1, Qt::ToolTipRole).toString().contains(
        QString::fromStdString(Bench.Ptys[1]->SlavePath())));
    QCOMPARE(Items(Form.cbBaudRate), (QStringList{"110", "300", "600", "1200", "2400", "4800", "9600",
                                                  "19200", "38400", "57600", "115200"}));
    // Counted from 0, index 8 is "38400", the rate the form starts with.
    QCOMPARE(Form.cbBaudRate.currentIndex(), 8);
    QVERIFY(Form.cbBaudRate.isEnabled());
    QVERIFY(!ComIsOpen()); // the probe leaves nothing open
}

void TestComSelect::probeRefusedWhileAPortIsOpen()
{
    PortBench Bench({1, 2});
    QVERIFY(ComOpen(2));
    TfrmComSelect Form;
    // Ports 1 and 2 both lead to working terminals, so the empty list comes from the open port and
    // not from the bench.
    QCOMPARE(Form.cbComPort.count(), 0);
    QVERIFY(ComIsOpen());
    // A byte that arrives at the terminal behind port 2 shows that building the form neither
    // closed nor replaced the open line.
    QVERIFY(ComWrite("x"));
    QCOMPARE(Bench.Ptys[1]->Read(1), ByteString("x"));
}

void TestComSelect::emptyListSaysWhy_data()
{
    QTest::addColumn<QList<int>>("openable");
    QTest::addColumn<QList<int>>("forbidden"); // pseudo-terminals whose open says EACCES
    QTest::addColumn<QList<int>>("busy"); // held by another open of the same terminal
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("placeholder");
    // These are compared only in rows where no item is offered. "one port, one forbidden"
    // therefore leaves them empty although port 2 is refused, and expects just the hint.
    QTest::addColumn<QStringList>("reasons"); // the tooltip's lines for the pinned ports
    QTest::addColumn<bool>("dialoutHint");
    const QString None = QStringLiteral("none found");
    QTest::newRow("nothing that leads anywhere")
        << QList<int>{} << QList<int>{} << QList<int>{} << QStringList{} << None << QStringList{} << false;
    QTest::newRow("only a port this user may not open")
        << QList<int>{} << QList<int>{2} << QList<int>{} << QStringList{} << None
        << QStringList{QStringLiteral("COM2: permission denied")} << true;
    QTest::newRow("every port busy") << QList<int>{} << QList<int>{} << QList<int>{1, 5} << QStringList{} << None
                                     << QStringList{QStringLiteral("COM1 is in use by another program"),
                                                    QStringLiteral("COM5 is in use by another program")}
                                     << false;
    QTest::newRow("one busy, one forbidden")
        << QList<int>{} << QList<int>{4} << QList<int>{1} << QStringList{} << None
        << QStringList{QStringLiteral("COM1 is in use by another program"), QStringLiteral("COM4: permission denied")}
        << true;
    QTest::newRow("one port, one forbidden") << QList<int>{1} << QList<int>{2} << QList<int>{} << QStringList{"COM1"}
                                             << QString() << QStringList{} << true;
    // The busy port 1 goes unmentioned once COM3 can be offered: there is no reason line and no
    // hint, so the expected tooltip is empty.
    QTest::newRow("one port, one busy") << QList<int>{3} << QList<int>{} << QList<int>{1} << QStringList{"COM3"}
                                        << QString() << QStringList{} << false;
}

// With nothing to offer the port box says so (in as much as fits its fixed width, the whole
// sentence in its tooltip); where serial devices exist that the user may not
// open, its tooltip names the group that grants them. The probe's refusal with EACCES comes
// from the seam (the tests run as a user who may open everything).
void TestComSelect::emptyListSaysWhy()
{
    QFETCH(QList<int>, openable);
    QFETCH(QList<int>, forbidden);
    QFETCH(QList<int>, busy);
    QFETCH(QStringList, items);
    QFETCH(QString, placeholder);
    QFETCH(QStringList, reasons);
    QFETCH(bool, dialoutHint);
    QList<int> Pinned = openable + forbidden + busy;
    // Sorting makes an index in Pinned equal to the index in Bench.Ptys. For forbidden {4} and
    // busy {1} the joined list is {4, 1}; unsorted, port 4 would be looked up at index 0, which is
    // port 1's terminal.
    std::sort(Pinned.begin(), Pinned.end());
    PortBench Bench(Pinned); // one pseudo-terminal per pinned number, in increasing order
    std::vector<std::string> Forbidden;
    for (int n : forbidden)
        Forbidden.push_back(Bench.Ptys[static_cast<std::size_t>(Pinned.indexOf(n))]->SlavePath());
    SerialOps Ops = CurrentSerialOps();
    // The capture copies the real Open before the assignment replaces it, so the fall-through call
    // reaches the real one instead of calling itself. Only exact matches with a forbidden terminal
    // path are refused.
    Ops.Open = [Open = Ops.Open, Forbidden](const std::string& Device, ConsoleUse Console) {
        for (const std::string& Slave : Forbidden)
            if (Device == Slave)
                return OpenResult{kNoPortHandle, PortState::PermissionDenied};
        return Open(Device, Console);
    };
    ScopedSerialOps Seam(Ops);
    // Another program's hold: its own open of the terminal, locked as the panel locks a port.
    std::vector<UniqueFd> Holds;
    for (int n : busy) {
        // A flock belongs to one open of the file, so this separate open conflicts with a later
        // one even within the same process. O_NOCTTY keeps the terminal from becoming the
        // controlling terminal of the test.
        Holds.emplace_back(::open(Bench.Ptys[static_cast<std::size_t>(Pinned.indexOf(n))]->SlavePath().c_str(),
                                  O_RDWR | O_NOCTTY | O_CLOEXEC));
        QVERIFY(Holds.back().Valid());
        // LOCK_NB makes a lock that is already taken fail at once instead of hanging the test. The
        // lock lasts while the descriptor in Holds stays open, which covers the form's probe.
        QCOMPARE(::flock(Holds.back().Get(), LOCK_EX | LOCK_NB), 0);
    }

    int Port = 1, Baud = 115200;
    TfrmComSelect Form;
    Form.SetSelection(Port, Baud);
    QCOMPARE(Items(Form.cbComPort), items);
    QCOMPARE(Form.cbComPort.placeholderText(), placeholder);
    if (items.isEmpty()) {
        QCOMPARE(Form.cbComPort.currentIndex(), -1); // so the placeholder is what the box shows
    }
    const QString Hint = QStringLiteral("There are serial ports that you may not open.\n"
                                        "Join the dialout group (sudo usermod -aG dialout $USER), then log in again.");
    // With nothing offered: the first line, then one line for each number in order, the named
    // reasons where the row gives them and the bench's missing targets for the numbers it
    // leaves free.
    QStringList Expected;
    // For "one busy, one forbidden" this builds the heading, COM1 in use, COM2 and COM3 with
    // missing targets, COM4 denied, COM5 to COM9 with missing targets, and after the loop the
    // hint.
    if (items.isEmpty()) {
        Expected << QStringLiteral("no serial port can be opened now:");
        for (int n = 1; n <= 9; ++n) {
            // A reason continues with either a space ("COM1 is in use") or a colon ("COM2:
            // permission denied"), so both forms are tried.
            const auto Named = std::find_if(reasons.begin(), reasons.end(), [n](const QString& Line) {
                return Line.startsWith(QStringLiteral("COM%1 ").arg(n)) || Line.startsWith(QStringLiteral("COM%1:").arg(n));
            });
            // A pinned number without a reason would add no line, but the rows that offer no items
            // name a reason for each pinned number. In the text for a missing target, the number
            // fills both places marked %1.
            if (Named != reasons.end())
                Expected << *Named;
            else if (!Pinned.contains(n))
                Expected << QStringLiteral("COM%1: its target %2/missing%1 is gone")
                                .arg(n)
                                .arg(QString::fromStdString(Bench.Folder.Path()));
        }
    }
    if (dialoutHint)
        Expected << Hint;
    // The whole tooltip is compared, so order and line breaks count. An empty list joins to an
    // empty string, which means no tooltip.
    QCOMPARE(Form.cbComPort.toolTip(), Expected.join(QLatin1Char('\n')));
    QVERIFY(!ComIsOpen());
}

// A pin to something that is no serial line, a pin left by a program that has ended (its
// target there still, its lock file held by nobody) and pins whose targets have gone: each is
// named in the tooltip with its own reason.
void TestComSelect::reasonsOfEveryKind()
{
    PortBench Bench({});
    Pty Left;
    // The bench has already pinned all nine numbers to missing targets, so the old pin is removed
    // before the number gets a new one.
    Bench.Folder.Unpin(1);
    Bench.Folder.Pin(1, "/dev/null");
    Bench.Folder.Unpin(2);
    Bench.Folder.Pin(2, Left.SlavePath());
    // O_CREAT makes the lock file, and no flock is taken on it: the file exists but is not locked,
    // which is the state being tested.
    UniqueFd Lock(::open((Bench.Folder.Path() + "/COM2.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    QVERIFY(Lock.Valid());
    TfrmComSelect Form;
    const QStringList Lines = Form.cbComPort.toolTip().split(QLatin1Char('\n'));
    // The heading plus one line for each of the nine numbers. Nothing is refused for lack of
    // permission, so the hint adds no lines. A wrong count ends the test here, before the lines
    // are indexed.
    QCOMPARE(Lines.size(), 10);
    QCOMPARE(Lines[0], QStringLiteral("no serial port can be opened now:"));
    QCOMPARE(Lines[1], QStringLiteral("COM1: /dev/null is not a serial line"));
    QCOMPARE(Lines[2], QStringLiteral("COM2: left behind by a program that has ended"));
    QCOMPARE(Lines[3], QStringLiteral("COM3: its target %1/missing3 is gone").arg(QString::fromStdString(Bench.Folder.Path())));
    QCOMPARE(Form.cbComPort.placeholderText(), QStringLiteral("none found"));
}

// A port that a running program publishes through its own descriptor is shown as that program
// and the terminal behind it, not as the path in /proc it is opened by.
void TestComSelect::programsPortNamesTheProgram()
{
    PortBench Bench({});
    Pty Line;
    // This descriptor has to stay open until the form has probed, because the /proc entry pinned
    // below exists only as long as it does.
    UniqueFd Held(::open(Line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    QVERIFY(Held.Valid());
    Bench.Folder.Unpin(1);
    Bench.Folder.Pin(1, "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(Held.Get()));
    TfrmComSelect Form;
    QCOMPARE(Items(Form.cbComPort), QStringList{"COM1"});
    // The publishing process is the test itself, so the tooltip is expected to give the test
    // program's own name and pid, followed by the terminal's path.
    QCOMPARE(Form.cbComPort.itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("tst_comselect, pid %1, %2").arg(::getpid()).arg(QString::fromStdString(Line.SlavePath())));
}

// A preset rate that is in the list is selected and its box locked. With -1, or a rate such as 250
// that is not listed, the box shows 38400 and stays open to choice. A port that is not listed
// falls back to the first one offered.
void TestComSelect::setSelection_data()
{
    QTest::addColumn<QList<int>>("openable");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("portShown");
    QTest::addColumn<QString>("baudShown");
    QTest::addColumn<bool>("baudEnabled");
    QTest::newRow("preset port and rate") << QList<int>{1, 4} << 1 << 115200 << "COM1" << "115200" << false;
    QTest::newRow("other listed port") << QList<int>{1, 4} << 4 << 9600 << "COM4" << "9600" << false;
    QTest::newRow("port not listed") << QList<int>{2, 6} << 1 << 115200 << "COM2" << "115200" << false;
    QTest::newRow("no rate preset") << QList<int>{2} << 2 << -1 << "COM2" << "38400" << true;
    QTest::newRow("rate not in the list") << QList<int>{2} << 2 << 250 << "COM2" << "38400" << true;
    QTest::newRow("no port listed") << QList<int>{} << 1 << 115200 << "" << "115200" << false;
}

void TestComSelect::setSelection()
{
    QFETCH(QList<int>, openable);
    QFETCH(int, port);
    QFETCH(int, baud);
    QFETCH(QString, portShown);
    QFETCH(QString, baudShown);
    QFETCH(bool, baudEnabled);
    PortBench Bench(openable);
    TfrmComSelect Form;
    Form.SetSelection(port, baud);
    QCOMPARE(Form.cbComPort.currentText(), portShown);
    // Tells "nothing selected" apart from a selected item with blank text: the index must be -1
    // exactly when no port is shown.
    QCOMPARE(Form.cbComPort.currentIndex() == -1, portShown.isEmpty());
    QCOMPARE(Form.cbBaudRate.currentText(), baudShown);
    QCOMPARE(Form.cbBaudRate.isEnabled(), baudEnabled);
}

void TestComSelect::getSelectionDefaults()
{
    PortBench Bench({5});
    TfrmComSelect Form;
    // The form starts on 38400, so the selection is cleared to make sure that the 38400 read below
    // comes from the fallback. The port box has no selection yet, which gives port 1 even though
    // only COM5 is listed.
    Form.cbBaudRate.setCurrentIndex(-1);
    int Port = 0, Baud = 0;
    Form.GetSelection(Port, Baud);
    QCOMPARE(Port, 1);
    QCOMPARE(Baud, 38400);
    // Port 7 is not listed, so the only offered port, 5, is selected and read back.
    Form.SetSelection(7, 57600);
    Form.GetSelection(Port, Baud);
    QCOMPARE(Port, 5);
    QCOMPARE(Baud, 57600);
}

// Confirmed goes with result 1 and refused with result 2. The outputs are written on Cancel too:
// the last row passes in port 4 and gets back 1, because no port is listed.
void TestComSelect::execute_data()
{
    QTest::addColumn<QList<int>>("openable");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("portOut");
    QTest::addColumn<int>("baudOut");

    const QList<int> Two{1, 3};
    QTest::newRow("click OK") << Two << 1 << 115200 << QStringList{"click:btOK"} << true << 1 << 1 << 115200;
    QTest::newRow("click Cancel") << Two << 3 << 115200 << QStringList{"click:btCancel"} << false << 2 << 3 << 115200;
    QTest::newRow("close box") << Two << 3 << -1 << QStringList{"close"} << false << 2 << 3 << 38400;
    // Port 1 is preset, so Down moves to COM3. The preset rate disables the rate box, so a single
    // Tab goes from the port box straight to OK.
    QTest::newRow("arrow, Tab, Enter on OK")
        << Two << 1 << 115200 << QStringList{"key:Down", "key:Tab", "key:Return"} << true << 1 << 3 << 115200;
    QTest::newRow("Esc and Enter on the combo do nothing")
        << Two << 1 << 115200 << QStringList{"key:Escape", "key:Return", "key:Enter", "click:btOK"} << true << 1 << 1
        << 115200;
    // Without a preset rate the rate box is enabled and takes a Tab stop: port, rate, OK, Cancel,
    // hence three Tabs.
    QTest::newRow("Space on Cancel")
        << Two << 1 << -1 << QStringList{"key:Tab", "key:Tab", "key:Tab", "key:Space"} << false << 2 << 1 << 38400;
    QTest::newRow("Enter on Cancel")
        << Two << 1 << -1 << QStringList{"key:Tab", "key:Tab", "key:Tab", "key:Return"} << false << 2 << 1 << 38400;
    // The rate box starts on 38400, so one Down gives 57600; the second Tab reaches OK and Space
    // presses it.
    QTest::newRow("rate chosen by keys")
        << Two << 3 << -1 << QStringList{"key:Tab", "key:Down", "key:Tab", "key:Space"} << true << 1 << 3 << 57600;
    QTest::newRow("no openable port, OK") << QList<int>{} << 1 << 115200 << QStringList{"click:btOK"} << true << 1 << 1
                                          << 115200;
    QTest::newRow("no openable port, Cancel")
        << QList<int>{} << 4 << 115200 << QStringList{"click:btCancel"} << false << 2 << 1 << 115200;
}

void TestComSelect::execute()
{
    QFETCH(QList<int>, openable);
    QFETCH(int, port);
    QFETCH(int, baud);
    QFETCH(QStringList, steps);
    QFETCH(bool, confirmed);
    QFETCH(int, result);
    QFETCH(int, portOut);
    QFETCH(int, baudOut);
    PortBench Bench(openable);
    TComSelectDialog Dialog;
    ModalDriver Driver{steps};
    // Execute blocks until the dialog closes, so the driver is armed beforehand and its timer
    // fires inside the dialog's own event loop. The timer refers to the driver, which must
    // therefore outlive that call.
    Driver.Arm();
    int Port = port, Baud = baud;
    const bool Confirmed = Dialog.Execute(Port, Baud);
    QVERIFY(Driver.Ran);
    QVERIFY(Driver.Exposed);
    // The driver stops before a step once the dialog is hidden, so a smaller count means that an
    // earlier step closed it.
    QCOMPARE(Driver.VisibleAfter.size(), std::size_t(steps.size()));
    // All steps but the last must leave the dialog open. Writing i + 1 < size() instead of i <
    // size() - 1 avoids unsigned wrap-around when nothing was recorded.
    for (std::size_t i = 0; i + 1 < Driver.VisibleAfter.size(); ++i)
        QVERIFY2(Driver.VisibleAfter[i], qPrintable(QStringLiteral("closed by step %1").arg(steps[int(i)])));
    // This also covers the last step: had it left the dialog open, the driver would have ended it
    // with 99, which matches neither 1 nor 2.
    QCOMPARE(Dialog.Form().result(), result);
    QCOMPARE(Confirmed, confirmed);
    QCOMPARE(Port, portOut);
    QCOMPARE(Baud, baudOut);
    QVERIFY(!ComIsOpen());
}

void TestComSelect::eachDialogProbesAfresh()
{
    PortBench Bench({1, 3});
    int Port = 1, Baud = 115200;
    ModalDriver First{{"key:Down", "click:btOK"}};
    First.Arm();
    QVERIFY(SelectComPort(Port, Baud));
    QCOMPARE(Port, 3);

    // The new terminal must outlive the second dialog, or port 2 would have nothing to open.
    Pty Extra;
    Bench.Folder.Pin(2, Extra.SlavePath());
    QStringList Seen;
    // The form is created inside SelectComPort and out of reach afterwards, so its contents are
    // copied while it is on screen. The current text is appended after the items.
    ModalDriver Second{{"click:btCancel"}, [&Seen](QDialog& D) {
                           Seen = Items(*D.findChild<QComboBox*>(QStringLiteral("cbComPort")));
                           Seen << D.findChild<QComboBox*>(QStringLiteral("cbComPort"))->currentText();
                       }};
    Second.Arm();
    // The first dialog left Port at 3. It is reset so that the last entry of Seen is COM1 and the
    // cancelled dialog hands back 1.
    Port = 1;
    Baud = 115200;
    QVERIFY(!SelectComPort(Port, Baud));
    QCOMPARE(Seen, (QStringList{"COM1", "COM2", "COM3", "COM1"}));
    QCOMPARE(Port, 1);
}

// The class with Q_OBJECT is defined in this source and not in a header, so the generated moc code
// has to be included after it.
QTEST_MAIN(TestComSelect)
#include "tst_comselect.moc"
