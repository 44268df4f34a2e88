// What the panel's window puts on the screen while its values change fast: the value labels
// draw exactly like plain labels, and after a run of slider moves and caption changes (painted
// only in part, and paced to the screen's frames) the screen holds exactly what a full repaint
// of the window draws.

#include "serial/simple232.h"
#include "tests/support/pty_fixture.h"
#include "ui/live_label.h"
#include "ui/main_window.h"
#include "ui/panel_font.h"

#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QTest>

using namespace zuv;
using namespace std::chrono_literals;
using zuv::test::PortsFolder;
using zuv::test::Pty;

namespace {

QImage Picture(QWidget& W)
{
    return W.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the screen shows of Window once it shows Expected (the paced repaints held back are
// let through within a frame), or after the hang guard when it never does.
QImage OnScreen(QWidget& Window, const QImage& Expected)
{
    QElapsedTimer Guard;
    Guard.start();
    QImage Screen;
    do {
        QTest::qWait(20);
        Screen = Window.screen()->grabWindow(Window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    } while (Screen != Expected && Guard.elapsed() < 10000);
    return Screen;
}

} // namespace

class TestPainting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(LoadPanelFont()); }
    void cleanup() { ComClose(); }
    void labelDrawsLikePlainLabel_data();
    void labelDrawsLikePlainLabel();
    void screenMatchesFullRepaint_data();
    void screenMatchesFullRepaint();
};

void TestPainting::labelDrawsLikePlainLabel_data()
{
    QTest::addColumn<QString>("fontPath");
    QTest::addColumn<QString>("separator");
    QTest::newRow("Tahoma, point") << QString::fromLatin1(TahomaPath) << ".";
    QTest::newRow("Tahoma, comma") << QString::fromLatin1(TahomaPath) << ",";
    QTest::newRow("sans serif fallback") << QStringLiteral("/nonexistent/tahoma.ttf") << ".";
}

// Every caption the two value labels can show: the cutoff 0.0 to 120.0, the resonance -1.00
// to 1.00.
void TestPainting::labelDrawsLikePlainLabel()
{
    QFETCH(QString, fontPath);
    QFETCH(QString, separator);
    const QFont Font = LoadPanelFont(fontPath);
    QStringList Captions;
    for (int Tenths = 0; Tenths <= 1200; ++Tenths)
        Captions << QString::number(Tenths / 10.0, 'f', 1).replace('.', separator);
    for (int Hundredths = -100; Hundredths <= 100; ++Hundredths)
        Captions << QString::number(Hundredths / 100.0, 'f', 2).replace('.', separator);
    TLiveLabel Live;
    QLabel Plain;
    for (QLabel* L : {static_cast<QLabel*>(&Live), &Plain}) {
        L->setFont(Font);
        L->setTextFormat(Qt::PlainText);
        L->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        L->setFixedSize(40, 16);
    }
    for (const QString& Caption : Captions) {
        Live.setText(Caption);
        Plain.setText(Caption);
        QVERIFY2(Picture(Live) == Picture(Plain), qPrintable(Caption));
    }
}

void TestPainting::screenMatchesFullRepaint_data()
{
    QTest::addColumn<int>("cutoffStep");
    QTest::addColumn<int>("steps");
    QTest::newRow("sweep steps downwards") << -3 << 120;
    QTest::newRow("sweep steps upwards") << 3 << 120;
    QTest::newRow("jumps") << 157 << 7;
    QTest::newRow("single positions") << 1 << 40;
}

// The window shown, its sliders moved through many positions in quick succession (the way a
// sweep and the keys move them); the picture on the screen then equals a full repaint.
void TestPainting::screenMatchesFullRepaint()
{
    QFETCH(int, cutoffStep);
    QFETCH(int, steps);
    PortsFolder Folder;
    Pty Com1;
    Folder.Pin(1, Com1.SlavePath());
    Folder.InstallInProcess();
    TMainWindow W([](int& Port, int&) {
        Port = 1;
        return true;
    });
    Com1.Read(1358, 5s);
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    for (int i = 0; i < steps; ++i) {
        W.tbCutoff.setValue(W.tbCutoff.value() + cutoffStep);
        W.tbRes.setValue(W.tbRes.value() + (i % 5 == 0 ? 1 : 0));
        if (i % 3 == 0)
            QTest::qWait(10); // lets some of the repaints through on the way
        Com1.Drain();
    }
    const QImage Full = Picture(W);
    const QImage Screen = OnScreen(W, Full);
    QVERIFY(!Screen.isNull());
    QCOMPARE(Screen.size(), W.size());
    QVERIFY(Screen == Full);
}

QTEST_MAIN(TestPainting)
#include "tst_painting.moc"
