// The emulator's window, offscreen: setters fill the plot, tables and lists once the next
// frame is drawn; the plot shows the curve where the response puts it.

#include "emulator/gui/emulator_window.h"
#include "emulator/gui/response_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace zuv::emu {
namespace {

constexpr Q24Coeffs kLpDefault{184962, 369924, 184962, 30676321, -14638953};
constexpr Q24Coeffs kBpDefault{1254094, 0, -1254094, 30676321, -14638953};
constexpr Q24Coeffs kNotchDefault{15708085, -30676321, 15708085, 30676321, -14638953};
constexpr double kFreqNote80 = 1661.2206;

class Window : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "zuv_emulator_gui_tests";
        static char* argv[] = {name, nullptr};
        App = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { App.reset(); }

    // Runs the event loop until Done holds (hang guard: 10 s).
    static bool Until(const std::function<bool()>& Done)
    {
        QElapsedTimer t;
        t.start();
        while (!Done()) {
            if (t.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    static bool IsCurve(QRgb Pixel)
    {
        const QColor c(Pixel), k = ResponseView::kCurveColour;
        return std::abs(c.red() - k.red()) < 40 && std::abs(c.green() - k.green()) < 40 && std::abs(c.blue() - k.blue()) < 40;
    }
    // Whether a curve pixel lies within Radius pixels of At.
    static bool CurveNear(const QImage& Image, QPointF At, int Radius)
    {
        for (int dy = -Radius; dy <= Radius; ++dy)
            for (int dx = -Radius; dx <= Radius; ++dx) {
                const QPoint p(static_cast<int>(At.x()) + dx, static_cast<int>(At.y()) + dy);
                if (Image.rect().contains(p) && IsCurve(Image.pixel(p)))
                    return true;
            }
        return false;
    }

    static inline std::unique_ptr<QApplication> App;
};

struct CurveCase {
    const char* Name;
    Q24Coeffs Coeffs;
    double FreqHz;
    double Db; // worked out by hand: LP at cutoff = Q (4 dB), BP centre = 1 + K*Q, notch floor
};

class WindowCurve : public Window, public testing::WithParamInterface<CurveCase> {};

TEST_P(WindowCurve, IsDrawnWhereTheResponseIs)
{
    EmulatorWindow w;
    w.SetRunningSlot(GetParam().Coeffs);
    auto* view = w.findChild<ResponseView*>("responseView");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Until([&] { return view->Coeffs() == GetParam().Coeffs; }));
    const QImage image = view->grab().toImage();
    EXPECT_TRUE(CurveNear(image, view->MapToPixel(GetParam().FreqHz, GetParam().Db), 3));
    // Far from the curve (top left corner of the plot) there is none.
    EXPECT_FALSE(CurveNear(image, view->MapToPixel(20.0, 25.0), 3));
}

INSTANTIATE_TEST_SUITE_P(
    Designs, WindowCurve,
    testing::Values(CurveCase{"LowPassPassBand", kLpDefault, 20.0, 0.0},
                    CurveCase{"LowPassAtCutoff", kLpDefault, kFreqNote80, 20.0 * std::log10(1.5848932)},
                    CurveCase{"BandPassCentre", kBpDefault, kFreqNote80, 20.0 * std::log10(1.0 + 0.10915711 * 1.5848932)},
                    CurveCase{"NotchReachesTheFloor", kNotchDefault, kFreqNote80, ResponseView::kBottomDb}),
    [](const testing::TestParamInfo<CurveCase>& i) { return std::string(i.param.Name); });

// A low pass at 20 Hz: its stop band lies below -100 dB from a few kHz on. The curve leaves the
// plot through its bottom instead of running along it, and one red mark at the bottom edge, in
// the middle of the stretch out of sight, says so. The coefficients come from the textbook
// biquad low pass in double precision, rounded to Q24 here.
TEST_F(Window, ACurveBelowTheAxisIsClippedWithAMark)
{
    const double pi = std::acos(-1.0);
    const double w0 = 2.0 * pi * 20.0 / 48000.0, alpha = std::sin(w0) / (2.0 * 0.7071);
    const double a0 = 1.0 + alpha;
    auto q24 = [](double v) { return static_cast<std::int32_t>(std::lround(v * 16777216.0)); };
    const double b0 = (1.0 - std::cos(w0)) / 2.0 / a0;
    const Q24Coeffs lowPass20{q24(b0), q24(2.0 * b0), q24(b0), q24(2.0 * std::cos(w0) / a0), q24(-(1.0 - alpha) / a0)};

    ResponseView view;
    view.resize(640, 360);
    view.SetCoeffs(lowPass20);
    const QImage image = view.grab().toImage();
    image.save(QString(ZUV_TEST_OUTPUT_DIR) + "/response-clipped.png");
    const QRectF plot = view.PlotRect();
    const int bottom = static_cast<int>(plot.bottom());
    auto isMark = [](QRgb pixel) {
        const QColor c(pixel), k = ResponseView::kClipColour;
        return std::abs(c.red() - k.red()) < 40 && std::abs(c.green() - k.green()) < 40 && std::abs(c.blue() - k.blue()) < 40;
    };
    // Where the stop band is out of sight, no curve along the floor; the mark lies in that span.
    const int from = static_cast<int>(view.MapToPixel(8000.0, 0.0).x());
    const int to = static_cast<int>(plot.right()) - 2;
    int curveOnFloor = 0, markPixels = 0, markLeft = to, markRight = from;
    for (int x = from; x <= to; ++x)
        for (int y = bottom - 8; y <= bottom - 1; ++y) {
            curveOnFloor += IsCurve(image.pixel(x, y));
            if (isMark(image.pixel(x, y))) {
                ++markPixels;
                markLeft = std::min(markLeft, x);
                markRight = std::max(markRight, x);
            }
        }
    EXPECT_EQ(curveOnFloor, 0) << "the curve runs along the bottom of the plot";
    EXPECT_GT(markPixels, 10) << "no mark where the curve leaves the plot";
    EXPECT_LT(markRight - markLeft, 14) << "one mark, not a line";
    // In the pass band the curve is where the response is.
    EXPECT_TRUE(CurveNear(image, view.MapToPixel(12.0, 0.0), 3));
}

// Before any load slot 0 holds five zero words: the plot says there is no filter and draws no
// curve; the first load names its type.
TEST_F(Window, NoFilterBeforeTheFirstLoad)
{
    EmulatorWindow w;
    auto* view = w.findChild<ResponseView*>("responseView");
    ASSERT_NE(view, nullptr);
    view->resize(640, 360);
    EXPECT_EQ(view->Caption(), "no filter loaded");
    const QImage image = view->grab().toImage();
    int curvePixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            curvePixels += IsCurve(image.pixel(x, y));
    EXPECT_EQ(curvePixels, 0);

    w.SetRunningSlot(kLpDefault);
    ASSERT_TRUE(Until([&] { return view->Coeffs() == kLpDefault; }));
    EXPECT_EQ(view->Caption(), "low pass   cutoff 1.66 kHz   Q 1.58");
}

TEST_F(Window, TablesListsAndScreenshot)
{
    EmulatorWindow w;
    w.resize(1100, 640);
    w.SetPortText("COM1 (/dev/pts/7)");
    w.SetRunningSlot(kLpDefault);
    w.SetMuted(true);
    // A few set-up writes to each codec, one register written twice.
    for (int codec = 0; codec < 2; ++codec) {
        for (int reg : {0, 1, 4, 5, 6, 7, 9})
            w.SetCodecRegister(codec, reg, 0x17 + reg + 0x40 * codec);
        w.SetCodecRegister(codec, 9, 0x001);
    }
    w.SetCodecRegister(2, 0, 1);   // no such codec: ignored
    w.SetCodecRegister(0, 128, 1); // no such register: ignored
    w.SetCounters({{"bytes", 4096}, {"units", 120}, {"frames", 24}, {"codec writes", 22}, {"malformed", 0}});
    for (int i = 0; i < 1000; ++i)
        w.AddUnitLine(QString("unit %1").arg(i));

    auto* codec0 = w.findChild<QTableWidget*>("codec0");
    auto* codec1 = w.findChild<QTableWidget*>("codec1");
    auto* units = w.findChild<QPlainTextEdit*>("units");
    ASSERT_TRUE(codec0 && codec1 && units);
    ASSERT_TRUE(Until([&] { return w.windowTitle().contains("COM1"); }));
    EXPECT_EQ(codec0->rowCount(), 7);
    EXPECT_EQ(codec1->rowCount(), 7);
    EXPECT_TRUE(codec0->item(6, 0)->text().startsWith("9 "));
    EXPECT_TRUE(codec0->item(6, 1)->text().startsWith("0x001"));
    EXPECT_TRUE(codec1->item(0, 1)->text().startsWith("0x057")); // 0x17 + 0x40
    EXPECT_EQ(units->document()->blockCount(), 300);
    EXPECT_EQ(units->document()->firstBlock().text(), "unit 700");
    EXPECT_EQ(units->document()->lastBlock().text(), "unit 999");

    w.show();
    ASSERT_TRUE(Until([&] { return w.isVisible(); }));
    const QImage shot = w.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(QString(ZUV_TEST_OUTPUT_DIR) + "/emulator-window.png");
    int curvePixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            curvePixels += IsCurve(shot.pixel(x, y));
    EXPECT_GT(curvePixels, 300) << "the curve crosses the plot";
}

// Counts growing as in a long sweep move nothing: the plot and the codec tables keep their
// places, and every value fits the room its column has, the largest a counter holds included
// (shortened, with the exact figure in its tooltip).
TEST_F(Window, GrowingCountersMoveNothing)
{
    EmulatorWindow w;
    w.SetRunningSlot(kLpDefault);
    const std::vector<std::pair<QString, std::uint64_t>> small = {
        {"bytes", 7}, {"units", 1}, {"frames", 0}, {"codec streams", 2}, {"unknown command", 0}};
    w.SetCounters(small);
    w.show();
    auto* view = w.findChild<ResponseView*>("responseView");
    auto* codec0 = w.findChild<QTableWidget*>("codec0");
    auto* bytes = w.findChild<QLabel*>("counter bytes");
    ASSERT_TRUE(view && codec0);
    ASSERT_TRUE(Until([&] { return w.findChild<QLabel*>("counter bytes") && w.findChild<QLabel*>("counter bytes")->text() == "7"; }));
    bytes = w.findChild<QLabel*>("counter bytes");
    QCoreApplication::processEvents();
    const QRect viewAt = view->geometry(), tableAt = codec0->geometry(), bytesAt = bytes->geometry();

    const std::pair<std::uint64_t, QString> rows[] = {
        {9'999, "9999"}, {9'999'999'999, "9999999999"}, {10'000'000'000, "10.0 G"}, {18'446'744'073'709'551'615ULL, "18.4 E"}};
    for (const auto& [value, shown] : rows) {
        auto grown = small;
        for (auto& [name, count] : grown)
            count = value;
        w.SetCounters(grown);
        ASSERT_TRUE(Until([&] { return bytes->text() == shown; })) << bytes->text().toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(view->geometry(), viewAt) << value;
        EXPECT_EQ(codec0->geometry(), tableAt) << value;
        EXPECT_EQ(bytes->geometry(), bytesAt) << value;
        EXPECT_LE(bytes->fontMetrics().horizontalAdvance(bytes->text()), bytes->width()) << bytes->text().toStdString();
    }
    EXPECT_EQ(bytes->toolTip(), "18446744073709551615");
}

// The sound switch: a click (or Alt+S) asks for sound on or off, and the row then shows what
// the emulator made of it: playing and on which output, off, or why it cannot play.
TEST_F(Window, SoundSwitchAsksAndShowsWhatCameOfIt)
{
    EmulatorWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w)); // for its shortcut
    auto* sound = w.findChild<QCheckBox*>("sound");
    auto* state = w.findChild<QLabel*>("soundState");
    ASSERT_TRUE(sound && state);
    EXPECT_EQ(state->text(), "off (output \"default\")");
    EXPECT_FALSE(sound->isChecked());
    std::vector<bool> asked;
    QObject::connect(&w, &EmulatorWindow::SoundSwitched, [&](bool On) { asked.push_back(On); });

    QTest::mouseClick(sound, Qt::LeftButton, Qt::NoModifier, QPoint(8, sound->height() / 2));
    ASSERT_EQ(asked, std::vector<bool>{true});
    w.SetSound(true, "null");
    EXPECT_TRUE(sound->isChecked());
    EXPECT_EQ(state->text(), "playing on \"null\"");
    const QRect at = sound->geometry();

    QTest::mouseClick(sound, Qt::LeftButton, Qt::NoModifier, QPoint(8, sound->height() / 2));
    ASSERT_EQ(asked, (std::vector<bool>{true, false}));
    w.SetSound(false, "null");
    EXPECT_EQ(state->text(), "off (output \"null\")");

    // Asked for by its key, but there is no output: the switch stays off and says why.
    QTest::keyClick(w.windowHandle(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(Until([&] { return asked.size() == 3; })); // a shortcut clicks a moment later
    ASSERT_EQ(asked, (std::vector<bool>{true, false, true}));
    w.SetSound(false, "default", "no audio output (ALSA device \"default\": No such file or directory)");
    EXPECT_FALSE(sound->isChecked());
    EXPECT_EQ(state->text(), "cannot play: no audio output (ALSA device \"default\": No such file or directory)");
    QCoreApplication::processEvents();
    EXPECT_EQ(sound->geometry(), at) << "the switch moved with its state's text";
}

// In the room a 1280 x 800 screen at twice the scale leaves (624 x 368 at the window's scale),
// with every counter the emulator has, the whole window shows without scrolling.
TEST_F(Window, EverythingShowsInTheRoomOfASmallScaledScreen)
{
    EmulatorWindow w;
    w.SetPortText("COM1 (/dev/pts/7)");
    w.SetRunningSlot(kLpDefault);
    std::vector<std::pair<QString, std::uint64_t>> counters;
    for (const char* name : {"bytes", "units", "frames", "codec streams", "codec writes", "filter loads", "resets",
                             "unpaired-1B", "unknown-kind", "cut-short", "1B-in-codec", "stray-bytes", "too-long",
                             "bad-state", "other address", "unknown command", "bad layout", "bad codec word"})
        counters.emplace_back(name, 9'999'999'999ULL);
    w.SetCounters(counters);
    w.show();
    w.resize(624, 368);
    auto* scroll = w.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(Until([&] { return w.findChild<QLabel*>("counter bad codec word") != nullptr; }));
    ASSERT_TRUE(Until([&] { return w.size() == QSize(624, 368); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    w.grab().save(QString(ZUV_TEST_OUTPUT_DIR) + "/emulator-window-small.png");
}

TEST_F(Window, SettersFromAnotherThreadReachTheWidgets)
{
    EmulatorWindow w;
    std::thread feeder([&w] {
        for (int i = 0; i < 5000; ++i) {
            w.SetRunningSlot(i % 2 ? kLpDefault : kBpDefault);
            w.AddUnitLine(QString("line %1").arg(i));
        }
        w.SetRunningSlot(kNotchDefault);
    });
    feeder.join();
    auto* view = w.findChild<ResponseView*>("responseView");
    auto* units = w.findChild<QPlainTextEdit*>("units");
    ASSERT_TRUE(Until([&] { return view->Coeffs() == kNotchDefault && units->document()->lastBlock().text() == "line 4999"; }));
}

} // namespace
} // namespace zuv::emu
