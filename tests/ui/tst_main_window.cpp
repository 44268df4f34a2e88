// The main window with its controller: real widgets, real key and mouse events, the bytes on a
// pseudo-terminal behind COM1.

#include "serial/simple232.h"
#include "tests/support/pty_fixture.h"
#include "tests/ui/modal_driver.h"
#include "ui/main_window.h"
#include "ui/panel_font.h"

#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <functional>
#include <unistd.h>
#include <memory>

using namespace zuv;
using namespace std::chrono_literals;
using zuv::test::ModalDriver;
using zuv::test::PortsFolder;
using zuv::test::Pty;

namespace {

// The frame after the coefficients of every filter load into slot 0 (never stuffed).
const ByteString SlotFrame = Bytes({0x1B, 0x00, 0xF1, 0x00, 0x20, 0x20, 0x00, 0x05, 0x00, 0x00, 0x1B, 0x01});

int Loads(const ByteString& Wire)
{
    int n = 0;
    for (auto at = Wire.find(SlotFrame); at != ByteString::npos; at = Wire.find(SlotFrame, at + 1))
        ++n;
    return n;
}

// COM1 on a pseudo-terminal, COM2..COM9 reserved; a window started on COM1 with the start-up
// bytes read off, shown and active.
struct Bench {
    PortsFolder Folder;
    Pty Com1;
    std::unique_ptr<TMainWindow> Window;

    explicit Bench(bool Confirmed = true, TNumberText Numbers = TNumberText())
    {
        Folder.Pin(1, Com1.SlavePath());
        for (int n = 2; n <= 9; ++n)
            Folder.Pin(n, Folder.Path() + "/reserved" + std::to_string(n));
        Folder.InstallInProcess();
        Window = std::make_unique<TMainWindow>(
            [Confirmed](int& Port, int&) {
                Port = 1;
                return Confirmed;
            },
            std::move(Numbers));
        StartUp = Com1.Read(1358, 5s);
        Window->show();
        Shown = QTest::qWaitForWindowActive(Window.get());
    }

    // The filter loads sent by what ran since the last call.
    int LoadsSince()
    {
        QApplication::processEvents();
        return Loads(Com1.ReadUntilQuiet(60ms, 2s));
    }

    QString Text(const QLabel& L) const { return L.text(); }

    ByteString StartUp;
    bool Shown = false;
};

TTrackBar* Bar(TMainWindow& W, const QString& Name)
{
    return W.findChild<TTrackBar*>(Name);
}

void Drag(TTrackBar& Bar, int ToY)
{
    const QPoint From = Bar.HandleRect().center();
    QTest::mousePress(&Bar, Qt::LeftButton, Qt::NoModifier, From);
    for (int Step = 1; Step <= 8; ++Step)
        QTest::mouseMove(&Bar, QPoint(From.x(), From.y() + (ToY - From.y()) * Step / 8));
    QTest::mouseRelease(&Bar, Qt::LeftButton, Qt::NoModifier, QPoint(From.x(), ToY));
}

// A slider that also asks its style afresh where the thumb is.
class TFreshBar : public TTrackBar {
public:
    QRect FreshHandle() const
    {
        QStyleOptionSlider Option;
        initStyleOption(&Option);
        return style()->subControlRect(QStyle::CC_Slider, &Option, QStyle::SC_SliderHandle, this);
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(LoadPanelFont()); }
    void cleanup() { ComClose(); }

    void layout_data();
    void layout();
    void resizingKeepsPlaces();
    void captionsFit_data();
    void captionsFit();
    void startUp();
    void decimalComma();
    void tabOrder();
    void sliderKeys_data();
    void sliderKeys();
    void sliderDrags_data();
    void sliderDrags();
    void thumbFollowsTheSlidersGeometry_data();
    void thumbFollowsTheSlidersGeometry();
    void responseButtons();
    void sweepStartsAndStops();
    void controlsActWhileSweeping();
    void dialogDuringCreation_data();
    void dialogDuringCreation();
    void lostPortCaption();
    void returnedPortCaptionAndStartUp();
    void buttonTips();
    void valueTips_data();
    void valueTips();
    void shownTipFollowsTheSweep();
    void enterClicksPushButtons_data();
    void enterClicksPushButtons();
    void heldEnterClicksOnce();
};

void TestMainWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("btReset") << "btReset" << QRect(8, 8, 75, 25) << "Reset";
    QTest::newRow("btMute") << "btMute" << QRect(89, 8, 75, 25) << "Mute";
    QTest::newRow("tbCutoff") << "tbCutoff" << QRect(52, 66, 22, 150) << "";
    QTest::newRow("tbRes") << "tbRes" << QRect(104, 64, 22, 150) << "";
    QTest::newRow("rbLP") << "rbLP" << QRect(160, 79, 73, 17) << "Low Pass";
    QTest::newRow("rbHP") << "rbHP" << QRect(160, 114, 73, 17) << "High Pass";
    QTest::newRow("rbBP") << "rbBP" << QRect(160, 149, 73, 17) << "Band Pass";
    QTest::newRow("rbBS") << "rbBS" << QRect(160, 184, 73, 17) << "Notch";
    QTest::newRow("lbCut") << "lbCut" << QRect(52, 218, 31, 13) << "80.0";
    QTest::newRow("lbRes") << "lbRes" << QRect(104, 218, 31, 13) << "0.20";
    QTest::newRow("lbHdCut") << "lbHdCut" << QRect(52, 47, 31, 13) << "Cutoff";
    QTest::newRow("lbHdRes") << "lbHdRes" << QRect(104, 45, 18, 13) << "Res";
    QTest::newRow("btMove") << "btMove" << QRect(181, 8, 75, 25) << "Move It !";
}

// Each control at its designed top-left, with at least its designed size (a caption that needs
// more room in the face at hand takes it to the right or below).
void TestMainWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    Bench B;
    QCOMPARE(B.Window->windowTitle(), QStringLiteral("ZUV Filter Demo"));
    QCOMPARE(B.Window->size(), QSize(264, 239));
    auto* W = B.Window->findChild<QWidget*>(name);
    QVERIFY(W);
    QCOMPARE(W->pos(), geometry.topLeft());
    QVERIFY(W->width() >= geometry.width() && W->height() >= geometry.height());
    if (auto* L = qobject_cast<QLabel*>(W))
        QCOMPARE(L->text(), text);
    else if (auto* Button = qobject_cast<QAbstractButton*>(W))
        QCOMPARE(Button->text(), text);
    else if (auto* S = qobject_cast<TTrackBar*>(W)) {
        QCOMPARE(S->orientation(), Qt::Vertical);
        QCOMPARE(S->tickPosition(), QSlider::NoTicks);
        QCOMPARE(S->pageStep(), 2);
        QCOMPARE(S->singleStep(), 1);
        QCOMPARE(S->minimum(), name == QLatin1String("tbCutoff") ? 0 : -100);
        QCOMPARE(S->maximum(), name == QLatin1String("tbCutoff") ? 1200 : 100);
    }
}

void TestMainWindow::resizingKeepsPlaces()
{
    Bench B;
    const QList<QWidget*> Controls = B.Window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QList<QRect> Before;
    for (QWidget* W : Controls)
        Before << W->geometry();
    for (QSize S : {QSize(600, 480), QSize(120, 90), QSize(264, 239)}) {
        B.Window->resize(S);
        QApplication::processEvents();
        for (qsizetype i = 0; i < Controls.size(); ++i)
            QCOMPARE(Controls[i]->geometry(), Before[i]);
    }
}

void TestMainWindow::captionsFit_data()
{
    QTest::addColumn<QString>("fontPath");
    QTest::newRow("Tahoma") << QString::fromLatin1(TahomaPath);
    QTest::newRow("sans serif fallback") << QStringLiteral("/nonexistent/tahoma.ttf");
}

// No caption is clipped, with either face; the pictures are left in the build folder.
void TestMainWindow::captionsFit()
{
    QFETCH(QString, fontPath);
    const QFont Saved = QApplication::font();
    QApplication::setFont(LoadPanelFont(fontPath));
    {
        Bench B;
        for (auto* Button : B.Window->findChildren<QPushButton*>()) {
            const int Text = Button->fontMetrics().horizontalAdvance(Button->text());
            QVERIFY2(Text + 8 <= Button->width(), qPrintable(Button->objectName()));
        }
        for (auto* Radio : B.Window->findChildren<QRadioButton*>())
            QVERIFY2(Radio->sizeHint().width() <= Radio->width() && Radio->sizeHint().height() <= Radio->height(),
                     qPrintable(Radio->objectName()));
        const struct {
            QLabel& Label;
            QString Widest;
        } Labels[] = {{B.Window->lbCut, "120.0"}, {B.Window->lbRes, "-1.00"}, {B.Window->lbHdCut, "Cutoff"},
                      {B.Window->lbHdRes, "Res"}};
        for (const auto& [L, Widest] : Labels)
            QVERIFY2(L.fontMetrics().horizontalAdvance(Widest) <= L.width() && L.fontMetrics().height() <= L.height(),
                     qPrintable(L.objectName()));
        const QString Name = QTest::currentDataTag() == QLatin1String("Tahoma") ? "tahoma" : "fallback";
        B.Window->grab().save(QStringLiteral("window-%1.png").arg(Name));
    }
    QApplication::setFont(Saved);
}

void TestMainWindow::startUp()
{
    Bench B;
    QCOMPARE(B.StartUp.size(), std::size_t(1358));
    QCOMPARE(Loads(B.StartUp), 4);
    QCOMPARE(B.Window->tbCutoff.value(), 400);
    QCOMPARE(B.Window->tbRes.value(), -20);
    QVERIFY(B.Window->rbLP.isChecked());
    QCOMPARE(B.Window->lbCut.text(), QStringLiteral("80.0"));
    QCOMPARE(B.Window->lbRes.text(), QStringLiteral("0.20"));
    QCOMPARE(B.Window->btMute.text(), QStringLiteral("Mute"));
    QCOMPARE(B.Window->btMove.text(), QStringLiteral("Move It !"));
    QCOMPARE(B.Window->Controller().tmMain().timerType(), Qt::PreciseTimer);
    QCOMPARE(B.Window->Controller().tmMain().interval(), 10);
    QVERIFY(!B.Window->Controller().tmMain().isActive()); // it runs only while sweeping
    // Centred on the screen when first shown.
    const QPoint Centre = B.Window->screen()->availableGeometry().center();
    QVERIFY(std::abs(B.Window->frameGeometry().center().x() - Centre.x()) <= 1);
    QVERIFY(std::abs(B.Window->frameGeometry().center().y() - Centre.y()) <= 1);
}

void TestMainWindow::decimalComma()
{
    Bench B(true, TNumberText(","));
    QCOMPARE(B.Window->lbCut.text(), QStringLiteral("80,0"));
    QCOMPARE(B.Window->lbRes.text(), QStringLiteral("0,20"));
    B.Window->tbRes.setFocus();
    QTest::keyClick(&B.Window->tbRes, Qt::Key_End);
    QCOMPARE(B.Window->lbRes.text(), QStringLiteral("-1,00"));
    QCOMPARE(B.Window->lbCut.toolTip(), QStringLiteral("1661,2 Hz"));
    QCOMPARE(B.Window->tbRes.toolTip(), QStringLiteral("Q = 0,100"));
}

// Tab follows the designed order; of the response buttons only the checked one is a stop.
void TestMainWindow::tabOrder()
{
    Bench B;
    QVERIFY(B.Shown);
    TMainWindow& W = *B.Window;
    auto Cycle = [&W] {
        QStringList Seen;
        W.btReset.setFocus();
        for (int i = 0; i < 7; ++i) {
            Seen << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return Seen;
    };
    const QStringList LP{"btReset", "btMute", "tbCutoff", "tbRes", "rbLP", "btMove", "btReset"};
    QCOMPARE(Cycle(), LP);
    // Focus a response button that is not checked by a click on the checked one's neighbour:
    // the click checks it, and it becomes the stop.
    QTest::mouseClick(&W.rbBP, Qt::LeftButton);
    QCOMPARE(Cycle(), (QStringList{"btReset", "btMute", "tbCutoff", "tbRes", "rbBP", "btMove", "btReset"}));
    // Arrow keys move the check and the stop together; a focused button that is not checked
    // (given the focus by the program) does not keep the stop.
    W.rbBP.setFocus();
    QTest::keyClick(&W.rbBP, Qt::Key_Down);
    QVERIFY(W.rbBS.isChecked());
    W.rbLP.setFocus();
    QCOMPARE(Cycle(), (QStringList{"btReset", "btMute", "tbCutoff", "tbRes", "rbBS", "btMove", "btReset"}));
}

void TestMainWindow::sliderKeys_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("loads");
    QTest::newRow("Down at 400") << "tbCutoff" << 400 << int(Qt::Key_Down) << 401 << "79.9" << 1;
    QTest::newRow("Right like Down") << "tbCutoff" << 400 << int(Qt::Key_Right) << 401 << "79.9" << 1;
    QTest::newRow("Up") << "tbCutoff" << 400 << int(Qt::Key_Up) << 399 << "80.1" << 1;
    QTest::newRow("Left like Up") << "tbCutoff" << 400 << int(Qt::Key_Left) << 399 << "80.1" << 1;
    QTest::newRow("PageDown") << "tbCutoff" << 400 << int(Qt::Key_PageDown) << 402 << "79.8" << 1;
    QTest::newRow("PageUp") << "tbCutoff" << 400 << int(Qt::Key_PageUp) << 398 << "80.2" << 1;
    QTest::newRow("Home to the top") << "tbCutoff" << 400 << int(Qt::Key_Home) << 0 << "120.0" << 1;
    QTest::newRow("End to the bottom") << "tbCutoff" << 400 << int(Qt::Key_End) << 1200 << "0.0" << 1;
    QTest::newRow("Home at the top resends") << "tbCutoff" << 0 << int(Qt::Key_Home) << 0 << "120.0" << 1;
    QTest::newRow("Down at the bottom resends") << "tbCutoff" << 1200 << int(Qt::Key_Down) << 1200 << "0.0" << 1;
    QTest::newRow("Res Home") << "tbRes" << -20 << int(Qt::Key_Home) << -100 << "1.00" << 1;
    QTest::newRow("Res End") << "tbRes" << -20 << int(Qt::Key_End) << 100 << "-1.00" << 1;
    QTest::newRow("Res to the middle") << "tbRes" << -1 << int(Qt::Key_Down) << 0 << "0.00" << 1;
    QTest::newRow("Res from below to the middle") << "tbRes" << 1 << int(Qt::Key_Left) << 0 << "0.00" << 1;
}

void TestMainWindow::sliderKeys()
{
    QFETCH(QString, slider);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(int, loads);
    Bench B;
    TTrackBar& S = *Bar(*B.Window, slider);
    S.setValue(start);
    B.LoadsSince();
    S.setFocus();
    QTest::keyClick(&S, Qt::Key(key));
    QCOMPARE(S.value(), position);
    QCOMPARE((slider == QLatin1String("tbCutoff") ? B.Window->lbCut : B.Window->lbRes).text(), label);
    QCOMPARE(B.LoadsSince(), loads);
}

void TestMainWindow::sliderDrags_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("toY");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::newRow("cutoff to the top") << "tbCutoff" << -40 << 0 << "120.0";
    QTest::newRow("cutoff to the bottom") << "tbCutoff" << 190 << 1200 << "0.0";
    QTest::newRow("res to the top") << "tbRes" << -40 << -100 << "1.00";
    QTest::newRow("res to the bottom") << "tbRes" << 190 << 100 << "-1.00";
}

void TestMainWindow::sliderDrags()
{
    QFETCH(QString, slider);
    QFETCH(int, toY);
    QFETCH(int, position);
    QFETCH(QString, label);
    Bench B;
    TTrackBar& S = *Bar(*B.Window, slider);
    B.LoadsSince();
    Drag(S, toY);
    QCOMPARE(S.value(), position);
    QCOMPARE((slider == QLatin1String("tbCutoff") ? B.Window->lbCut : B.Window->lbRes).text(), label);
    QVERIFY(B.LoadsSince() >= 2); // the moves, then the end of the drag
    // Pressing and releasing the thumb moves nothing and resends the filter once.
    const QPoint At = S.HandleRect().center();
    QTest::mousePress(&S, Qt::LeftButton, Qt::NoModifier, At);
    QTest::mouseRelease(&S, Qt::LeftButton, Qt::NoModifier, At);
    QCOMPARE(S.value(), position);
    QCOMPARE(B.LoadsSince(), 1);
}

void TestMainWindow::thumbFollowsTheSlidersGeometry_data()
{
    QTest::addColumn<std::function<void(TTrackBar&)>>("change");
    QTest::newRow("taller") << std::function<void(TTrackBar&)>([](TTrackBar& S) { S.resize(22, 300); });
    QTest::newRow("shorter") << std::function<void(TTrackBar&)>([](TTrackBar& S) { S.resize(22, 90); });
    QTest::newRow("range") << std::function<void(TTrackBar&)>([](TTrackBar& S) { S.setRange(0, 400); });
    QTest::newRow("upright appearance") << std::function<void(TTrackBar&)>([](TTrackBar& S) { S.setInvertedAppearance(false); });
    QTest::newRow("horizontal") << std::function<void(TTrackBar&)>([](TTrackBar& S) {
        S.setOrientation(Qt::Horizontal);
        S.resize(150, 22);
    });
    QTest::newRow("ticks") << std::function<void(TTrackBar&)>([](TTrackBar& S) { S.setTickPosition(QSlider::TicksLeft); });
}

// Once the slider's geometry changes, the thumb is where the style now draws it: a step
// repaints there, and a press on it grabs it.
void TestMainWindow::thumbFollowsTheSlidersGeometry()
{
    QFETCH(std::function<void(TTrackBar&)>, change);
    TFreshBar S;
    S.setRange(0, 1200);
    S.setValue(300);
    S.resize(22, 150);
    S.show();
    QVERIFY(QTest::qWaitForWindowExposed(&S));
    QCOMPARE(S.HandleRect(), S.FreshHandle());
    change(S);
    QApplication::processEvents();
    S.setValue(330);
    QCOMPARE(S.HandleRect(), S.FreshHandle());
    const QPoint At = S.HandleRect().center();
    QTest::mousePress(&S, Qt::LeftButton, Qt::NoModifier, At);
    QVERIFY(S.isSliderDown());
    QTest::mouseRelease(&S, Qt::LeftButton, Qt::NoModifier, At);
    QCOMPARE(S.value(), 330);
}

void TestMainWindow::responseButtons()
{
    Bench B;
    TMainWindow& W = *B.Window;
    B.LoadsSince();
    QTest::mouseClick(&W.rbHP, Qt::LeftButton);
    QVERIFY(W.rbHP.isChecked() && !W.rbLP.isChecked());
    QCOMPARE(W.Controller().FilterType(), 1);
    QCOMPARE(B.LoadsSince(), 1);
    QTest::mouseClick(&W.rbHP, Qt::LeftButton);
    QVERIFY(W.rbHP.isChecked());
    QCOMPARE(B.LoadsSince(), 0);
    // By keyboard: an arrow moves the check, one load.
    QTest::keyClick(&W.rbHP, Qt::Key_Down);
    QVERIFY(W.rbBP.isChecked());
    QCOMPARE(W.Controller().FilterType(), 2);
    QCOMPARE(B.LoadsSince(), 1);
    // The buttons along the top.
    QTest::mouseClick(&W.btMute, Qt::LeftButton);
    QCOMPARE(W.btMute.text(), QStringLiteral("Unmute"));
    QCOMPARE(B.Com1.ReadUntilQuiet(60ms), Bytes({0x1B, 0x00, 0xF1, 0x02, 0x00, 0x01, 0x1B, 0x01}));
    QTest::mouseClick(&W.btMute, Qt::LeftButton);
    QCOMPARE(W.btMute.text(), QStringLiteral("Mute"));
    QCOMPARE(B.Com1.ReadUntilQuiet(60ms), Bytes({0x1B, 0x00, 0xF1, 0x02, 0x00, 0x00, 0x1B, 0x01}));
    QTest::mouseClick(&W.btReset, Qt::LeftButton);
    const ByteString Reset = B.Com1.ReadUntilQuiet(60ms);
    QCOMPARE(test::Hex(Reset.substr(0, 28)),
             test::Hex(Bytes({0x1B, 0x00, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x08, 0x11, 0x10,
                              0x00, 0x10, 0x22, 0x10, 0x00, 0x18, 0x33, 0x10, 0x00, 0x00, 0x00, 0x01, 0x1B, 0x01})));
    QCOMPARE(Loads(Reset), 1);
}

void TestMainWindow::sweepStartsAndStops()
{
    Bench B;
    TMainWindow& W = *B.Window;
    QSignalSpy Moves(&W.tbCutoff, &QSlider::valueChanged);
    QTest::mouseClick(&W.btMove, Qt::LeftButton);
    QCOMPARE(W.btMove.text(), QStringLiteral("Stop"));
    QTRY_VERIFY_WITH_TIMEOUT(Moves.size() >= 4, 10000);
    QCOMPARE(Moves.at(0).at(0).toInt(), 496);
    QCOMPARE(Moves.at(1).at(0).toInt(), 493);
    QCOMPARE(Moves.at(2).at(0).toInt(), 490);
    QCOMPARE(Moves.at(3).at(0).toInt(), 487);
    QTest::mouseClick(&W.btMove, Qt::LeftButton);
    QCOMPARE(W.btMove.text(), QStringLiteral("Move It !"));
    B.Com1.Drain(); // the loads sent before the stop
    const int Stopped = W.tbCutoff.value();
    const auto Count = Moves.size();
    QTest::qWait(50);
    QCOMPARE(W.tbCutoff.value(), Stopped);
    QCOMPARE(Moves.size(), Count);
    QCOMPARE(B.LoadsSince(), 0);
}

void TestMainWindow::controlsActWhileSweeping()
{
    Bench B;
    TMainWindow& W = *B.Window;
    QTest::mouseClick(&W.btMove, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(W.tbCutoff.value() != 400, 10000);
    W.tbRes.setFocus();
    QTest::keyClick(&W.tbRes, Qt::Key_Down);
    QCOMPARE(W.tbRes.value(), -19);
    QCOMPARE(W.lbRes.text(), QStringLiteral("0.19"));
    QTest::mouseClick(&W.rbBS, Qt::LeftButton);
    QCOMPARE(W.Controller().FilterType(), 3);
    QVERIFY(W.Controller().Sweeping());
    // The sweep goes on setting the cutoff while the user holds its thumb.
    QTest::mousePress(&W.tbCutoff, Qt::LeftButton, Qt::NoModifier, W.tbCutoff.HandleRect().center());
    const int Held = W.tbCutoff.value();
    QTRY_VERIFY_WITH_TIMEOUT(W.tbCutoff.value() != Held, 10000);
    QTest::mouseRelease(&W.tbCutoff, Qt::LeftButton, Qt::NoModifier, W.tbCutoff.HandleRect().center());
    QTest::mouseClick(&W.btMove, Qt::LeftButton);
    QVERIFY(!W.Controller().Sweeping());
}

void TestMainWindow::dialogDuringCreation_data()
{
    QTest::addColumn<bool>("listed"); // COM1 offered by the dialog
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("wire");
    QTest::addColumn<QString>("caption");
    const QString Connected = QStringLiteral("ZUV Filter Demo");
    const QString NotConnected = QStringLiteral("ZUV Filter Demo (not connected)");
    QTest::newRow("OK") << true << QStringList{"key:Tab", "key:Return"} << true << Connected;
    QTest::newRow("Cancel") << true << QStringList{"click:btCancel"} << false << NotConnected;
    QTest::newRow("close box") << true << QStringList{"close"} << false << NotConnected;
    // OK on an empty list opens COM1, which fails: nothing stands behind it.
    QTest::newRow("OK, empty list") << false << QStringList{"click:btOK"} << false << NotConnected;
}

// The port dialog runs alone inside the window's creation; either way the window comes up
// with the start-up values and works, and only OK puts bytes on the wire.
void TestMainWindow::dialogDuringCreation()
{
    QFETCH(bool, listed);
    QFETCH(QStringList, steps);
    QFETCH(bool, wire);
    QFETCH(QString, caption);
    PortsFolder Folder;
    Pty Com1;
    if (listed)
        Folder.Pin(1, Com1.SlavePath());
    Folder.InstallInProcess();
    QStringList Visible;
    QString Preset;
    int Ticks = 0; // of a 10 ms timer while the dialog is open
    ModalDriver Driver(steps, [&](QDialog& D) {
        QTimer Probe;
        Probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&Probe, &QTimer::timeout, [&Ticks] { ++Ticks; });
        Probe.start(10);
        for (int Guard = 0; Ticks < 3 && Guard < 500; ++Guard)
            QTest::qWait(10);
        for (QWidget* Top : QApplication::topLevelWidgets())
            if (Top->isVisible())
                Visible << Top->objectName();
        Preset = D.findChild<QComboBox*>(QStringLiteral("cbComPort"))->currentText();
    });
    Driver.Arm();
    TMainWindow W;
    QVERIFY(Driver.Ran);
    QVERIFY(Ticks >= 3);
    QCOMPARE(Visible, QStringList{"frmComSelect"});
    QCOMPARE(Preset, listed ? QStringLiteral("COM1") : QString());
    QVERIFY(!W.isVisible());
    QCOMPARE(W.windowTitle(), caption);
    const ByteString StartUp = Com1.ReadUntilQuiet(100ms);
    QCOMPARE(StartUp.size(), wire ? std::size_t(1358) : std::size_t(0));
    W.show();
    QCOMPARE(W.tbCutoff.value(), 400);
    QCOMPARE(W.tbRes.value(), -20);
    QVERIFY(W.rbLP.isChecked());
    QCOMPARE(W.lbCut.text(), QStringLiteral("80.0"));
    QCOMPARE(W.lbRes.text(), QStringLiteral("0.20"));
    QTest::mouseClick(&W.rbHP, Qt::LeftButton);
    QCOMPARE(W.Controller().FilterType(), 1);
    QCOMPARE(Loads(Com1.ReadUntilQuiet(60ms)), wire ? 1 : 0);
    QCOMPARE(W.windowTitle(), caption);
}

// The open port goes away while the panel sits idle: the poll finds it, the caption names the
// lost port, and the window goes on working without a message of its own.
void TestMainWindow::lostPortCaption()
{
    Bench B;
    QVERIFY(B.Shown);
    TMainWindow& W = *B.Window;
    QCOMPARE(W.windowTitle(), QStringLiteral("ZUV Filter Demo"));
    B.Com1.CloseMaster();
    QTRY_COMPARE_WITH_TIMEOUT(W.windowTitle(), QStringLiteral("ZUV Filter Demo (COM1 lost)"), 10000);
    QTest::mouseClick(&W.btMute, Qt::LeftButton);
    QCOMPARE(W.btMute.text(), QStringLiteral("Unmute"));
    QCOMPARE(W.windowTitle(), QStringLiteral("ZUV Filter Demo (COM1 lost)"));
    for (QWidget* Top : QApplication::topLevelWidgets())
        QVERIFY2(Top == &W || !Top->isVisible(), qPrintable(Top->objectName()));
}

// COM1 pinned to a stable name of the board (as /dev/serial/by-id gives one): the board goes,
// the caption says so, and when the same name leads to a terminal again the window reopens it
// by itself, sends the whole start-up anew and then the setting and the mute state of now, and
// its caption is plain again.
void TestMainWindow::returnedPortCaptionAndStartUp()
{
    PortsFolder Folder;
    const std::string Board = Folder.RuntimeDir() + "/board";
    auto First = std::make_unique<Pty>();
    QVERIFY(::symlink(First->SlavePath().c_str(), Board.c_str()) == 0);
    Folder.Pin(1, Board);
    Folder.PinMissing(2, 9);
    Folder.InstallInProcess();
    TMainWindow W([](int& Port, int&) {
        Port = 1;
        return true;
    });
    QCOMPARE(First->Read(1358, 5s).size(), std::size_t(1358));
    W.show();
    QVERIFY(QTest::qWaitForWindowActive(&W));
    QCOMPARE(W.windowTitle(), QStringLiteral("ZUV Filter Demo"));

    First->CloseMaster();
    QTRY_COMPARE_WITH_TIMEOUT(W.windowTitle(), QStringLiteral("ZUV Filter Demo (COM1 lost)"), 10000);
    QTest::mouseClick(&W.btMute, Qt::LeftButton); // muted while it is gone
    First.reset();

    Pty Second;
    QVERIFY(::unlink(Board.c_str()) == 0);
    QVERIFY(::symlink(Second.SlavePath().c_str(), Board.c_str()) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(W.windowTitle(), QStringLiteral("ZUV Filter Demo"), 10000);
    const ByteString Expected = zuv::test::InitCodecsWire() + zuv::test::ResetBlockWire() +
                                zuv::test::DefaultLowPassWire() + zuv::test::HexBytes("1B 00 F1 02 00 01 1B 01");
    QCOMPARE(zuv::test::Hex(Second.ReadUntilQuiet(100ms, 5s)), zuv::test::Hex(Expected));
    QCOMPARE(W.btMute.text(), QStringLiteral("Unmute"));
}

// The three buttons tell what they do in their tips, shown on request; a press changes the
// toggles' captions as ever and leaves the tips as they are.
void TestMainWindow::buttonTips()
{
    Bench B;
    QVERIFY(B.Shown);
    TMainWindow& W = *B.Window;
    const QString ResetTip = QStringLiteral("Sends the reset block (five words written from register 0),\n"
                                            "then the filter as it is set now");
    const QString MuteTip = QStringLiteral("Mutes the processor's output; pressed again, unmutes it");
    const QString MoveTip = QStringLiteral("Starts the sweep: the cutoff moves up and down by itself.\n"
                                           "Pressed again (Stop), halts it where it is");
    const std::pair<QPushButton*, QString> Rows[] = {{&W.btReset, ResetTip}, {&W.btMute, MuteTip}, {&W.btMove, MoveTip}};
    for (const auto& [Button, Tip] : Rows) {
        const QPoint At = Button->rect().center();
        QHelpEvent Ask(QEvent::ToolTip, At, Button->mapToGlobal(At));
        QApplication::sendEvent(Button, &Ask);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), Tip);
        QToolTip::hideText();
    }
    QTest::mouseClick(&W.btMute, Qt::LeftButton);
    QTest::mouseClick(&W.btMove, Qt::LeftButton);
    QCOMPARE(W.btReset.text(), QStringLiteral("Reset"));
    QCOMPARE(W.btMute.text(), QStringLiteral("Unmute"));
    QCOMPARE(W.btMove.text(), QStringLiteral("Stop"));
    QCOMPARE(W.btMute.toolTip(), MuteTip);
    QCOMPARE(W.btMove.toolTip(), MoveTip);
    QTest::mouseClick(&W.btMove, Qt::LeftButton);
}

// The tips of the sliders and their labels: the design's frequency of the cutoff note, and the
// Q (10 to the power of the resonance). Frequencies from the published design values: note 80
// is 1661.2206 Hz, 0 is 16.351555 Hz, 120 is 16744.084 Hz, 57 is 440 Hz, 69 is 880.00049 Hz.
void TestMainWindow::valueTips_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("cutoffTip");
    QTest::addColumn<QString>("resTip");
    const QString HzAt80 = "1661.2 Hz", QAt02 = "Q = 1.585";
    QTest::newRow("start-up") << "" << 0 << 0 << HzAt80 << QAt02;
    QTest::newRow("cutoff top, note 120") << "tbCutoff" << 400 << int(Qt::Key_Home) << "16744.1 Hz" << QAt02;
    QTest::newRow("cutoff bottom, note 0") << "tbCutoff" << 400 << int(Qt::Key_End) << "16.4 Hz" << QAt02;
    QTest::newRow("note 57") << "tbCutoff" << 629 << int(Qt::Key_Down) << "440.0 Hz" << QAt02;
    QTest::newRow("note 69") << "tbCutoff" << 511 << int(Qt::Key_Up) << "880.0 Hz" << QAt02;
    QTest::newRow("res top, Q 10") << "tbRes" << -20 << int(Qt::Key_Home) << HzAt80 << "Q = 10.000";
    QTest::newRow("res bottom, Q 0.1") << "tbRes" << -20 << int(Qt::Key_End) << HzAt80 << "Q = 0.100";
    QTest::newRow("res middle, Q 1") << "tbRes" << -1 << int(Qt::Key_Down) << HzAt80 << "Q = 1.000";
    QTest::newRow("res 0.19") << "tbRes" << -20 << int(Qt::Key_Down) << HzAt80 << "Q = 1.549";
}

void TestMainWindow::valueTips()
{
    QFETCH(QString, slider);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QString, cutoffTip);
    QFETCH(QString, resTip);
    Bench B;
    TMainWindow& W = *B.Window;
    if (!slider.isEmpty()) {
        TTrackBar& S = *Bar(W, slider);
        S.setValue(start);
        S.setFocus();
        QTest::keyClick(&S, Qt::Key(key));
    }
    QCOMPARE(W.tbCutoff.toolTip(), cutoffTip);
    QCOMPARE(W.lbCut.toolTip(), cutoffTip);
    QCOMPARE(W.tbRes.toolTip(), resTip);
    QCOMPARE(W.lbRes.toolTip(), resTip);
}

// A tip on the screen while the sweep moves the cutoff shows the frequency of each new position
// (a key or a click would close it), and a tip of the other slider is left alone.
void TestMainWindow::shownTipFollowsTheSweep()
{
    Bench B;
    QVERIFY(B.Shown);
    TMainWindow& W = *B.Window;
    auto AskTip = [](QWidget& Widget) {
        const QPoint At = Widget.rect().center();
        QHelpEvent Ask(QEvent::ToolTip, At, Widget.mapToGlobal(At));
        QApplication::sendEvent(&Widget, &Ask);
    };
    AskTip(W.tbCutoff);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("1661.2 Hz"));
    W.btMove.click();
    for (int Seen = 0; Seen < 3; ++Seen) {
        const int From = W.tbCutoff.value();
        QTRY_VERIFY_WITH_TIMEOUT(W.tbCutoff.value() != From, 10000);
        QVERIFY(QToolTip::isVisible());
        // The frequency of the slider's note, 440 Hz at note 57 and twelve notes an octave.
        const double Note = 120.0 - W.tbCutoff.value() / 10.0;
        const double Hz = 440.0 * std::pow(2.0, (Note - 57.0) / 12.0);
        const QString Shown = QToolTip::text();
        QVERIFY2(Shown.endsWith(QStringLiteral(" Hz")), qPrintable(Shown));
        QVERIFY2(std::abs(Shown.chopped(3).toDouble() - Hz) <= 0.06, qPrintable(Shown));
        QCOMPARE(Shown, W.tbCutoff.toolTip());
    }
    AskTip(W.tbRes);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Q = 1.585"));
    const int From = W.tbCutoff.value();
    QTRY_VERIFY_WITH_TIMEOUT(W.tbCutoff.value() != From, 10000);
    QCOMPARE(QToolTip::text(), QStringLiteral("Q = 1.585"));
    W.btMove.click();
    QToolTip::hideText();
}

void TestMainWindow::enterClicksPushButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("loads");
    const int Keypad = int(Qt::KeypadModifier);
    for (const auto& [Name, Key, Mods] : {std::tuple{"Space", Qt::Key_Space, 0}, std::tuple{"Return", Qt::Key_Return, 0},
                                          std::tuple{"keypad Enter", Qt::Key_Enter, Keypad}}) {
        QTest::addRow("btReset %s", Name) << "btReset" << int(Key) << Mods << "Reset" << 1;
        QTest::addRow("btMute %s", Name) << "btMute" << int(Key) << Mods << "Unmute" << 0;
        QTest::addRow("btMove %s", Name) << "btMove" << int(Key) << Mods << "Stop" << -1;
    }
}

// Enter on a focused push button clicks it once, as Space does; the click does what a mouse
// click does (the sweep's loads are not counted).
void TestMainWindow::enterClicksPushButtons()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, caption);
    QFETCH(int, loads);
    Bench B;
    QVERIFY(B.Shown);
    auto* Button = B.Window->findChild<QPushButton*>(button);
    QVERIFY(Button);
    B.LoadsSince();
    QSignalSpy Clicks(Button, &QAbstractButton::clicked);
    Button->setFocus();
    QTest::keyClick(Button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Clicks.size(), 1);
    QCOMPARE(Button->text(), caption);
    if (loads >= 0)
        QCOMPARE(B.LoadsSince(), loads);
    QCOMPARE(B.Window->Controller().Sweeping(), button == QLatin1String("btMove"));
}

// A held Enter repeats its press; the button is clicked by the first one only.
void TestMainWindow::heldEnterClicksOnce()
{
    Bench B;
    QVERIFY(B.Shown);
    QSignalSpy Clicks(&B.Window->btMute, &QAbstractButton::clicked);
    B.Window->btMute.setFocus();
    for (bool Repeat : {false, true, true, true}) {
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), Repeat);
        QApplication::sendEvent(&B.Window->btMute, &Press);
    }
    QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&B.Window->btMute, &Release);
    QCOMPARE(Clicks.size(), 1);
    QCOMPARE(B.Window->btMute.text(), QStringLiteral("Unmute"));
    QCOMPARE(B.Com1.ReadUntilQuiet(60ms), Bytes({0x1B, 0x00, 0xF1, 0x02, 0x00, 0x01, 0x1B, 0x01}));
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
