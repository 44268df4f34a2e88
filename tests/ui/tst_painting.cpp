// What the panel's window puts on the screen while its values change fast: the value labels
// draw exactly like plain labels, and after a run of slider moves and caption changes (painted
// only in part, and paced to the screen's frames) the screen holds exactly what a full repaint
// of the window draws.

#include "serial/simple232.h"
#include "tests/support/pty_fixture.h"
#include "ui/live_label.h"
#include "ui/main_window.h"
#include "ui/paint_pacer.h"
#include "ui/panel_font.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <optional>
#include <vector>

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

// The main window on COM1, a pseudo-terminal pinned in a private ports folder, after its
// start-up bytes were read; shown (the caller waits for it to be exposed).
struct ShownPanel {
    PortsFolder Folder;
    Pty Com1;
    std::optional<TMainWindow> Window;

    ShownPanel()
    {
        Folder.Pin(1, Com1.SlavePath());
        Folder.InstallInProcess();
        Window.emplace([](int& Port, int&) {
            Port = 1;
            return true;
        });
        Com1.Read(1358, 5s);
        Window->show();
    }
};

// A child that notes, at each paint, the pacer's frame and the value it draws.
class TFrameNoter : public QWidget {
public:
    TFrameNoter(QWidget& Parent, const TPaintPacer& Pacer) : QWidget(&Parent), FPacer(Pacer) {}
    int Value = 0;
    int PaintedValue = -1;
    std::vector<std::int64_t> Frames;

protected:
    void paintEvent(QPaintEvent*) override
    {
        Frames.push_back(FPacer.FrameNow());
        PaintedValue = Value;
        QPainter(this).fillRect(rect(), QColor::fromHsv(Value % 360, 255, 255));
    }

private:
    const TPaintPacer& FPacer;
};

} // namespace

class TestPainting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(LoadPanelFont()); }
    void cleanup() { ComClose(); }
    void labelDrawsLikePlainLabel_data();
    void labelDrawsLikePlainLabel();
    void labelFollowsItsFont();
    void screenMatchesFullRepaint_data();
    void screenMatchesFullRepaint();
    void pacedToFrames();
    void windowsBackgroundUnderChangingChildren_data();
    void windowsBackgroundUnderChangingChildren();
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

// Captions shown in one font, then in others: each time drawn as a plain label draws them in
// the font the label has now.
void TestPainting::labelFollowsItsFont()
{
    QFont Larger = LoadPanelFont(QString::fromLatin1(TahomaPath));
    Larger.setPixelSize(17);
    const std::vector<QFont> Fonts{LoadPanelFont(QString::fromLatin1(TahomaPath)),
                                   LoadPanelFont(QStringLiteral("/nonexistent/tahoma.ttf")), Larger};
    TLiveLabel Live;
    QLabel Plain;
    for (QLabel* L : {static_cast<QLabel*>(&Live), &Plain}) {
        L->setTextFormat(Qt::PlainText);
        L->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        L->setFixedSize(60, 24);
    }
    for (const QFont& Font : Fonts) {
        Live.setFont(Font);
        Plain.setFont(Font);
        for (const QString& Caption : {QStringLiteral("104.7"), QStringLiteral("-0.45"), QStringLiteral("104.7")}) {
            Live.setText(Caption);
            Plain.setText(Caption);
            QVERIFY2(Picture(Live) == Picture(Plain), qPrintable(Font.family() + ": " + Caption));
        }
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
    ShownPanel Panel;
    TMainWindow& W = *Panel.Window;
    Pty& Com1 = Panel.Com1;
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

// Changes every 10 ms, faster than the frames, as a sweep makes them: no frame is painted
// twice, and the last change is painted though nothing comes after it.
void TestPainting::pacedToFrames()
{
    QWidget Window;
    Window.resize(120, 80);
    TPaintPacer Pacer(Window);
    TFrameNoter Noter(Window, Pacer);
    Noter.setGeometry(10, 10, 40, 40);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QTRY_VERIFY(!Noter.Frames.empty());
    Noter.Frames.clear();

    constexpr int Changes = 60;
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    Tick.setInterval(10);
    QObject::connect(&Tick, &QTimer::timeout, &Window, [&] {
        ++Noter.Value;
        Noter.update();
        Pacer.Changed();
        if (Noter.Value == Changes)
            Tick.stop();
    });
    Tick.start();
    QTRY_COMPARE_WITH_TIMEOUT(Noter.PaintedValue, Changes, 10000);
    QVERIFY(Noter.Frames.size() > 1);
    for (std::size_t i = 1; i < Noter.Frames.size(); ++i)
        QVERIFY2(Noter.Frames[i] > Noter.Frames[i - 1], qPrintable(QStringLiteral("frame %1 painted twice").arg(Noter.Frames[i])));
}

void TestPainting::windowsBackgroundUnderChangingChildren_data()
{
    QTest::addColumn<bool>("pattern");
    QTest::newRow("plain colour") << false;
    QTest::newRow("pattern") << true;
}

// The window's background changed while it is shown, then the cutoff moved and its label
// changed: beside the thumb and beside the caption the screen shows the new background, as
// the window lays it down (a pattern from the window's corner).
void TestPainting::windowsBackgroundUnderChangingChildren()
{
    QFETCH(bool, pattern);
    ShownPanel Panel;
    TMainWindow& W = *Panel.Window;
    Pty& Com1 = Panel.Com1;
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    QTest::qWait(50);

    const QColor A(200, 40, 40);
    const QColor B(30, 160, 90);
    QImage Tile(4, 4, QImage::Format_RGB32);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 4; ++X)
            Tile.setPixelColor(X, Y, (X + Y) % 2 ? A : B);
    auto Expected = [&](QPoint At) { return pattern ? Tile.pixelColor(At.x() % 4, At.y() % 4) : A; };
    QPalette Palette = W.palette();
    Palette.setBrush(QPalette::Window, pattern ? QBrush(Tile) : QBrush(A));
    W.setPalette(Palette);
    QTest::qWait(50);
    for (int i = 0; i < 30; ++i) {
        W.tbCutoff.setValue(W.tbCutoff.value() + 37);
        QTest::qWait(5);
        Com1.Drain();
    }
    const QImage Full = Picture(W);
    const QImage Screen = OnScreen(W, Full);
    QVERIFY(Screen == Full);
    const QRect Thumb = W.tbCutoff.HandleRect().translated(W.tbCutoff.pos());
    const QRect Label = W.lbCut.geometry();
    for (const QPoint At : {QPoint(W.tbCutoff.x(), Thumb.center().y()), QPoint(W.tbCutoff.x() + 1, Thumb.top()),
                            Label.bottomRight(), QPoint(Label.right(), Label.top())})
        QCOMPARE(Screen.pixelColor(At), Expected(At));
}

QTEST_MAIN(TestPainting)
#include "tst_painting.moc"
