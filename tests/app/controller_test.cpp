// The controller without a window: start-up, the control rules, the sweep, mute and reset,
// against a real pseudo-terminal behind COM1 of a private ports folder.
#include "app/filter_demo.h"
#include "app/plain_controls.h"
#include "design/panel_grid.h"
#include "tests/support/wire_bytes.h"
#include "tests/support/pty_fixture.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace zuv {
namespace {

using test::Hex;
using test::HexBytes;

// High pass, band pass and notch of the default setting (note 80, resonance 0.2) as published:
// five words at 2000, then 500 + slot 0 at 2020, address F1, no byte to stuff.
const ByteString DefaultBandPassLoad = HexBytes("1B 00 F1 00 20 00 | CE 22 13 00 | 00 00 00 00 | 32 DD EC FF | 61 15 D4 01 | "
                                          "97 A0 20 FF | 1B 01 | 1B 00 F1 00 20 20 00 05 00 00 1B 01");
// Read with the low byte first, the second word is the fourth with its sign turned (FE2BEA9F
// against 01D41561), and the first and third are equal. The last two words are the same in all
// three default loads here, as only the response differs.
const ByteString DefaultNotchLoad = HexBytes("1B 00 F1 00 20 00 | B5 AF EF 00 | 9F EA 2B FE | B5 AF EF 00 | 61 15 D4 01 | "
                                       "97 A0 20 FF | 1B 01 | 1B 00 F1 00 20 20 00 05 00 00 1B 01");
// The second word is minus twice the first: 00ECDD33 doubled is 01D9BA66, and its negative is
// FE26459A.
const ByteString DefaultHighPassLoad = HexBytes("1B 00 F1 00 20 00 | 33 DD EC 00 | 9A 45 26 FE | 33 DD EC 00 | 61 15 D4 01 | "
                                          "97 A0 20 FF | 1B 01 | 1B 00 F1 00 20 20 00 05 00 00 1B 01");

// The design of each response by the routine that is named for it.
using TCalc = void (*)(TBiquadCoeffs&, float, float);
// Only low pass and high pass need a routine here; the band pass and notch rows compare with the
// fixed bytes above.
constexpr TCalc LP = &CalcLowPass;
constexpr TCalc HP = &CalcHighPass;

// The load of a setting that the design publishes no row for: its coefficients come from the
// design routine of the response, which is not under test here, framed by the test's helper.
ByteString LoadOf(TCalc Calc, float Note, float Resonance)
{
    TBiquadCoeffs c;
    Calc(c, Note, Resonance);
    return test::FilterLoadWire(c.B0, c.B1, c.B2, c.A1, c.A2);
}

// The order is part of the expectation: codec set-up, reset block, then the same default load four
// times, 1358 bytes in all.
ByteString StartUpWire()
{
    const ByteString load = test::DefaultLowPassWire();
    return test::InitCodecsWire() + test::ResetBlockWire() + load + load + load + load;
}

// Gives each test its own ports folder, pseudo-terminal, controls and panel. A test acts on frm or
// controls and then reads the far end of the line, so both the bytes sent and the values shown can
// be checked.
class Controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM1 leads to the pseudo-terminal and COM2 to a path that does not exist. The pins must
        // be in place before FormCreate, which looks the port up.
        folder.Pin(1, pty.SlavePath());
        folder.Pin(2, folder.Path() + "/no-such-device");
        folder.InstallInProcess();
    }

    // Exactly Expected must arrive, and nothing after it.
    void ExpectWire(const ByteString& Expected)
    {
        // The first read takes the expected count; the second collects whatever still comes until
        // the line is quiet, so surplus bytes show as a mismatch. With an empty Expected this
        // checks that nothing was sent.
        ByteString got = pty.Read(Expected.size());
        got += pty.ReadUntilQuiet(std::chrono::milliseconds(30));
        EXPECT_EQ(Hex(got), Hex(Expected));
    }

    // Takes the start-up bytes off the line, so that a later ExpectWire sees only what the test's
    // own action sends. The ASSERT leaves this helper only: the calling test still goes on after a
    // failure.
    void StartUp()
    {
        frm.FormCreate(true, 1);
        const ByteString got = pty.Read(1358);
        ASSERT_EQ(got.size(), 1358u);
    }

    void ExpectStartUpControls()
    {
        // Position 400 stands for note (1200 - 400) / 10 = 80.0, and position -20 for resonance 20
        // / 100 = 0.20.
        EXPECT_EQ(controls.Position(TSlider::tbCutoff), 400);
        EXPECT_EQ(controls.Position(TSlider::tbRes), -20);
        EXPECT_EQ(controls.Checked(), TResponseButton::rbLP);
        EXPECT_EQ(controls.Caption(TValueLabel::lbCut), "80.0");
        EXPECT_EQ(controls.Caption(TValueLabel::lbRes), "0.20");
        EXPECT_EQ(controls.Caption(TToggleButton::btMute), "Mute");
        EXPECT_EQ(controls.Caption(TToggleButton::btMove), "Move It !");
        EXPECT_EQ(frm.Cutoff(), 80.0f);
        EXPECT_EQ(frm.Resonance(), 0.2f);
        EXPECT_EQ(frm.FilterType(), 0);
        // The sweep keeps a note of its own, 70, apart from the cutoff of 80 that the slider
        // shows.
        EXPECT_EQ(frm.SweepPos(), 70.0f);
        EXPECT_EQ(frm.SweepStep(), 0.3f);
        EXPECT_FALSE(frm.Sweeping());
    }

    test::PortsFolder folder;
    test::Pty pty;
    TPlainControls controls;
    // Declared last because it is built on controls, and so destroyed first, while the controls
    // and the pseudo-terminal still exist.
    TfrmMain frm{controls, TNumberText()};
};

// ---- start-up -------------------------------------------------------------------------------

TEST_F(Controller, StartUpSendsCodecSetUpResetAndFourDefaultLoads)
{
    frm.FormCreate(true, 1);
    const ByteString expected = StartUpWire();
    // Checks the helper's own length first, because StartUp counts on the same 1358 bytes.
    ASSERT_EQ(expected.size(), 1358u);
    ExpectWire(expected);
    ExpectStartUpControls();
    EXPECT_EQ(frm.WindowCaption(), "ZUV Filter Demo");
}

struct NoPortCase {
    const char* name;
    // The first argument of FormCreate; when false, the port stays shut even though COM1 could be
    // opened.
    bool confirmed;
    int port;
};

class ControllerNoPort : public Controller, public ::testing::WithParamInterface<NoPortCase> {};

TEST_P(ControllerNoPort, RunsTheSameStartUpAndSendsNothing)
{
    const NoPortCase& c = GetParam();
    // The caption says so before FormCreate as well, so a failed open has nothing to change.
    EXPECT_EQ(frm.WindowCaption(), "ZUV Filter Demo (not connected)");
    frm.FormCreate(c.confirmed, c.port);
    ExpectStartUpControls();
    EXPECT_FALSE(frm.Link()->Port().IsOpen());
    EXPECT_EQ(frm.WindowCaption(), "ZUV Filter Demo (not connected)");
    // Everything keeps working on the controls; nothing reaches a device.
    frm.btMuteClick();
    frm.btResetClick();
    controls.SetPosition(TSlider::tbCutoff, 0);
    EXPECT_EQ(controls.Caption(TValueLabel::lbCut), "120.0");
    EXPECT_EQ(controls.Caption(TToggleButton::btMute), "Unmute");
    // COM1 is still pinned to this pseudo-terminal, so a port number wrongly taken for 1 would
    // show up here as start-up bytes.
    ExpectWire(ByteString());
}

// Number 2 is pinned to a missing path and 7 is not pinned at all. Cut down to eight bits, -255
// would also become 1 (-255 + 256), so it guards the same wrap from the negative side.
INSTANTIATE_TEST_SUITE_P(Choices, ControllerNoPort,
                         ::testing::Values(NoPortCase{"cancelled", false, 1},
                                           NoPortCase{"unopenable", true, 2},
                                           NoPortCase{"no_device", true, 7},
                                           // 257 must not wrap round to COM1.
                                           NoPortCase{"beyond_any_com_number", true, 257},
                                           NoPortCase{"negative", true, -255}),
                         [](const auto& info) { return std::string(info.param.name); });

// A far end that goes away is found by the next write, with no event loop running: the caption
// turns to the lost port at once and is announced once; the panel goes on as before.
TEST_F(Controller, AWriteToAPortThatHasGoneTurnsTheCaptionToLost)
{
    int announced = 0;
    // Installed before start-up, so the final count of 1 also shows that the successful connection
    // announces nothing.
    frm.FOnCaptionChange = [&announced] { ++announced; };
    StartUp();
    EXPECT_EQ(frm.WindowCaption(), "ZUV Filter Demo");
    // With the master side closed, the next write to the slave fails with EIO, which the serial
    // unit takes as a port that has gone.
    pty.CloseMaster();
    frm.btResetClick();
    EXPECT_EQ(frm.WindowCaption(), "ZUV Filter Demo (COM1 lost)");
    EXPECT_EQ(announced, 1);
    // These writes fail too, but the loss is reported once for each open, so the count below must
    // stay at 1.
    frm.btMuteClick();
    controls.SetPosition(TSlider::tbCutoff, 0);
    EXPECT_EQ(controls.Caption(TToggleButton::btMute), "Unmute");
    EXPECT_EQ(controls.Caption(TValueLabel::lbCut), "120.0");
    EXPECT_EQ(frm.WindowCaption(), "ZUV Filter Demo (COM1 lost)");
    EXPECT_EQ(announced, 1);
}

TEST_F(Controller, BeforeStartUpNothingIsSentAndTicksDoNothing)
{
    // Not sweeping yet, so this tick must leave everything alone; the one after the click does
    // move the slider.
    frm.tmMainTimer();
    frm.btMoveClick();
    frm.tmMainTimer(); // sweeping from a zero position: the slider moves, nothing can be sent
    frm.btMuteClick();
    frm.btResetClick();
    // Position 5 gives resonance -5 / 100 = -0.05: the label follows the slider although no port
    // is open.
    controls.SetPosition(TSlider::tbRes, 5);
    EXPECT_EQ(controls.Caption(TValueLabel::lbRes), "-0.05");
    ExpectWire(ByteString());
}

TEST_F(Controller, MainTimerIsAPrecise10msTimerThatRunsWhileSweeping)
{
    EXPECT_EQ(frm.tmMain().interval(), 10);
    // Qt's default coarse timer may stray by about 5 percent; the precise type aims at millisecond
    // accuracy.
    EXPECT_EQ(frm.tmMain().timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(frm.tmMain().isActive());
    frm.btMoveClick();
    EXPECT_TRUE(frm.tmMain().isActive());
    frm.btMoveClick();
    EXPECT_FALSE(frm.tmMain().isActive());
}

// ---- control rules --------------------------------------------------------------------------

struct RuleCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(TfrmMain&, TFilterControls&)> act;
    // Called in the test after the action has run, so the expected bytes are worked out only then.
    std::function<ByteString()> wire; // what the action sends
    // The positions after the action, that is, after any clamping: a request for 1500 is listed as
    // 1200.
    int cutoffPos, resPos;
    const char *lbCut, *lbRes;
    // Rows that end on the start-up choice can leave this out; a row that ends on another response
    // has to name it.
    TResponseButton checked = TResponseButton::rbLP;
};

// googletest finds this through the namespace of RuleCase and prints the name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ControlRules : public Controller, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ControlRules, SendWhatTheChangeRunsAndShowTheValues)
{
    const RuleCase& c = GetParam();
    StartUp();
    // The start-up bytes are already read, so the wire check that follows covers this action
    // alone.
    c.act(frm, controls);
    ExpectWire(c.wire());
    EXPECT_EQ(controls.Position(TSlider::tbCutoff), c.cutoffPos);
    EXPECT_EQ(controls.Position(TSlider::tbRes), c.resPos);
    EXPECT_EQ(controls.Caption(TValueLabel::lbCut), c.lbCut);
    EXPECT_EQ(controls.Caption(TValueLabel::lbRes), c.lbRes);
    EXPECT_EQ(controls.Checked(), c.checked);
}

auto Set(TSlider Slider, int Value)
{
    // Captures by value, because the returned action runs long after Slider and Value have gone
    // out of scope.
    return [=](TfrmMain&, TFilterControls& k) { k.SetPosition(Slider, Value); };
}

auto Pick(TResponseButton Button)
{
    return [=](TfrmMain&, TFilterControls& k) { k.Check(Button); };
}

// The expectation of a silent action: ExpectWire then reads zero bytes and waits for the line to
// stay quiet.
ByteString Nothing()
{
    return ByteString();
}

// Each row starts from a fresh start-up: low pass, note 80, resonance 0.20. Cutoff is held within
// 0 to 1200 and resonance within -100 to 100, and a load is expected only when a position or the
// checked button really changes.
INSTANTIATE_TEST_SUITE_P(
    Rules, ControlRules,
    ::testing::Values(
        RuleCase{"cutoff_unchanged", Set(TSlider::tbCutoff, 400), Nothing, 400, -20, "80.0", "0.20"},
        RuleCase{"resonance_unchanged", Set(TSlider::tbRes, -20), Nothing, 400, -20, "80.0", "0.20"},
        RuleCase{"checked_button_again", Pick(TResponseButton::rbLP), Nothing, 400, -20, "80.0", "0.20"},
        RuleCase{"cutoff_clamped_to_1200", Set(TSlider::tbCutoff, 1500), [] { return LoadOf(LP, 0.0f, 0.2f); },
                 1200, -20, "0.0", "0.20"},
        RuleCase{"cutoff_already_at_clamp",
                 [](TfrmMain&, TFilterControls& k) {
                     k.SetPosition(TSlider::tbCutoff, 1200);
                     k.SetPosition(TSlider::tbCutoff, 5000); // clamps to the position it has: nothing
                 },
                 [] { return LoadOf(LP, 0.0f, 0.2f); }, 1200, -20, "0.0", "0.20"},
        RuleCase{"resonance_clamped_to_minus_100", Set(TSlider::tbRes, -150), [] { return LoadOf(LP, 80.0f, 1.0f); },
                 400, -100, "80.0", "1.00"},
        RuleCase{"resonance_clamped_to_100", Set(TSlider::tbRes, 9999), [] { return LoadOf(LP, 80.0f, -1.0f); },
                 400, 100, "80.0", "-1.00"},
        RuleCase{"resonance_zero_shows_no_sign", Set(TSlider::tbRes, 0), [] { return LoadOf(LP, 80.0f, -0.0f); },
                 400, 0, "80.0", "0.00"},
        RuleCase{"cutoff_top", Set(TSlider::tbCutoff, 0), [] { return LoadOf(LP, 120.0f, 0.2f); }, 0, -20, "120.0",
                 "0.20"},
        RuleCase{"cutoff_one_step_down", Set(TSlider::tbCutoff, 1), [] { return LoadOf(LP, CutoffNoteAt(1), 0.2f); }, 1, -20,
                 "119.9", "0.20"},
        // Published rows: note 0 and note 120 at resonance 0 (the first load is at note 80).
        RuleCase{"note_0_resonance_0",
                 [](TfrmMain&, TFilterControls& k) {
                     // Each change sends its own load, so the order decides the first one:
                     // resonance first gives note 80 with resonance 0, while cutoff first would
                     // give note 0 with resonance 0.2.
                     k.SetPosition(TSlider::tbRes, 0);
                     k.SetPosition(TSlider::tbCutoff, 1200);
                 },
                 [] { return LoadOf(LP, 80.0f, 0.0f) + test::FilterLoadWire(19, 38, 19, 33518484, -16741345); },
                 1200, 0, "0.0", "0.00"},
        RuleCase{"note_120_resonance_0_high_pass",
                 [](TfrmMain&, TFilterControls& k) {
                     // Three changes, three loads: high pass at the defaults, then with resonance
                     // 0, then at note 120, as -7 is clamped to position 0.
                     k.Check(TResponseButton::rbHP);
                     k.SetPosition(TSlider::tbRes, 0);
                     k.SetPosition(TSlider::tbCutoff, -7);
                 },
                 [] {
                     // As in the default high pass load, the second coefficient is minus twice the
                     // first: 2 x 2493666 = 4987332.
                     return DefaultHighPassLoad + LoadOf(HP, 80.0f, 0.0f) + test::FilterLoadWire(2493666, -4987332, 2493666, -13879500, -7076950);
                 },
                 0, 0, "120.0", "0.00", TResponseButton::rbHP},
        RuleCase{"band_pass_default", Pick(TResponseButton::rbBP),
                 [] { return DefaultBandPassLoad; }, 400, -20, "80.0", "0.20",
                 TResponseButton::rbBP},
        RuleCase{"notch_default", Pick(TResponseButton::rbBS),
                 [] { return DefaultNotchLoad; }, 400, -20,
                 "80.0", "0.20", TResponseButton::rbBS},
        RuleCase{"back_to_low_pass",
                 [](TfrmMain&, TFilterControls& k) {
                     // The notch goes out before the low pass comes back; the design is sent on
                     // each change and not only for the final choice.
                     k.Check(TResponseButton::rbBS);
                     k.Check(TResponseButton::rbLP);
                 },
                 [] {
                     return DefaultNotchLoad + test::DefaultLowPassWire();
                 },
                 400, -20, "80.0", "0.20"},
        RuleCase{"send_filter_direct", [](TfrmMain& f, TFilterControls&) { f.SendFilter(); }, test::DefaultLowPassWire,
                 400, -20, "80.0", "0.20"},
        RuleCase{"move_click_sends_nothing", [](TfrmMain& f, TFilterControls&) { f.btMoveClick(); }, Nothing, 400, -20,
                 "80.0", "0.20"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Controller, NegativeZeroResonanceIsStoredWithItsSign)
{
    StartUp();
    controls.SetPosition(TSlider::tbRes, 0);
    EXPECT_EQ(frm.Resonance(), 0.0f);
    // Minus zero compares equal to zero, so the check above cannot tell them apart; only the sign
    // bit can.
    EXPECT_TRUE(std::signbit(frm.Resonance()));
    EXPECT_EQ(controls.Caption(TValueLabel::lbRes), "0.00");
}

// The frequency and the Q that the design makes of the settings, as the published front end
// values give them: f and s (Q = 1/s) as 32-bit floats.
TEST_F(Controller, DesignFrequencyAndQFollowTheSliders)
{
    StartUp();
    // The rows fit 440 x 2^((note - 57) / 12) Hz and s = 10^-resonance. Position 510 is note 69,
    // twelve above 57, which doubles 440 to 880; resonance 0.2 gives s = 10^-0.2, about 0.631.
    const struct {
        int Cutoff, Res;
        std::uint32_t HzBits, SBits;
    } Cases[] = {
        {400, -20, 0x44CFA70F, 0x3F21866C}, // note 80, resonance 0.2: 1661.2206 Hz, s 0.63095737
        {1200, 0, 0x4182CFFC, 0x3F800000},  // note 0, resonance 0: 16.351555 Hz, s 1
        {0, 0, 0x4682D02B, 0x3F800000},     // note 120: 16744.084 Hz
        {630, -100, 0x43DC0000, 0x3DCCCCCD}, // note 57: 440 Hz; resonance 1: s 0.1
        {510, 100, 0x445C0008, 0x41200000},  // note 69: 880.00049 Hz; resonance -1: s 10
    };
    for (const auto& c : Cases) {
        controls.SetPosition(TSlider::tbCutoff, c.Cutoff);
        controls.SetPosition(TSlider::tbRes, c.Res);
        // Compares the bits, so a result that is off by the last place of the float fails.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(frm.CutoffFrequency()), c.HzBits) << c.Cutoff;
        // s is widened to double before the division, so Q is expected in full double precision,
        // not rounded to a float.
        EXPECT_EQ(frm.ResonanceQ(), 1.0 / static_cast<double>(std::bit_cast<float>(c.SBits))) << c.Res;
    }
}

// ---- the sweep ------------------------------------------------------------------------------

class Sweep : public Controller {
protected:
    // One tick; the load it sends must be that of the slider's new position (nothing when the
    // slider did not move).
    int Tick()
    {
        const int before = controls.Position(TSlider::tbCutoff);
        frm.tmMainTimer();
        const int after = controls.Position(TSlider::tbCutoff);
        // Reckoned with low pass and resonance 0.2, so Tick suits only tests that leave both at
        // their start-up values.
        const ByteString expected = after == before ? ByteString() : LoadOf(LP, CutoffNoteAt(after), 0.2f);
        // Reads just the expected count. Surplus bytes stay on the line and fail the next Tick
        // that reads, or the empty ExpectWire that ends a test.
        const ByteString got = pty.Read(expected.size());
        EXPECT_EQ(Hex(got), Hex(expected)) << "position " << before << " -> " << after;
        return after;
    }
};

TEST_F(Sweep, FirstTicksAfterStartUp)
{
    StartUp();
    frm.btMoveClick();
    EXPECT_TRUE(frm.Sweeping());
    EXPECT_EQ(controls.Caption(TToggleButton::btMove), "Stop");
    // The sweep goes by its own note of about 70 and not by the slider's 80, so the first tick
    // jumps from 400 to 496, which is note (1200 - 496) / 10 = 70.4.
    EXPECT_EQ(Tick(), 496);
    EXPECT_EQ(frm.Cutoff(), 70.4f);
    EXPECT_EQ(controls.Caption(TValueLabel::lbCut), "70.4");
    // From here each tick moves three positions, the sweep step of 0.3 note.
    EXPECT_EQ(Tick(), 493);
    EXPECT_EQ(Tick(), 490);
    EXPECT_EQ(Tick(), 487);
    ExpectWire(ByteString());
}

TEST_F(Sweep, OneCycleTurnsAt97And1102AndTakes670Ticks)
{
    StartUp();
    frm.btMoveClick();
    // Entry 0 is the position before the first tick, so pos[t] is the position after tick t.
    std::vector<int> pos{controls.Position(TSlider::tbCutoff)};
    // One cycle runs from 97 to 1102 and back: 1005 positions at 3 a tick are 335 ticks each way,
    // 670 in all. Four more ticks show that it repeats.
    for (int t = 1; t <= 674; ++t)
        pos.push_back(Tick());
    ExpectWire(ByteString());

    int top = 0, bottom = 0;
    for (int t = 1; t <= 670; ++t) {
        const int step = std::abs(pos[t] - pos[t - 1]);
        if (t > 1) { // the first tick jumps from the start-up cutoff to the sweep's position
            EXPECT_TRUE(step >= 2 && step <= 4) << "tick " << t << ": " << pos[t - 1] << " -> " << pos[t];
        }
        if (t > 1 && t < 670 && pos[t] < pos[t - 1] && pos[t] < pos[t + 1]) {
            ++top;
            EXPECT_EQ(pos[t], 97);
            EXPECT_EQ(pos[t + 1], 100);
        }
        // The first tick has to be left out: 400, 496, 493 looks like a lower turn but is only the
        // jump to the sweep's position.
        if (t > 1 && t < 670 && pos[t] > pos[t - 1] && pos[t] > pos[t + 1]) {
            ++bottom;
            EXPECT_EQ(pos[t], 1102);
            EXPECT_EQ(pos[t + 1], 1099);
        }
    }
    // Without the counts a sweep that never turned would pass, since the checks inside the loop
    // run only at a turn.
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 1);
    // After 670 ticks the sweep starts over: the next ticks are the first ones again.
    EXPECT_EQ(std::vector<int>(pos.begin() + 671, pos.end()), (std::vector<int>{496, 493, 490, 487}));
}

TEST_F(Sweep, RestartResumesFromTheStoredPosition)
{
    StartUp();
    frm.btMoveClick();
    Tick();
    Tick();
    Tick(); // 490
    frm.btMoveClick();
    EXPECT_FALSE(frm.Sweeping());
    EXPECT_EQ(controls.Caption(TToggleButton::btMove), "Move It !");
    // The handler is called directly here, so this shows that it ignores a tick while stopped,
    // whatever the timer does.
    EXPECT_EQ(Tick(), 490); // stopped: nothing moves, nothing is sent

    controls.SetPosition(TSlider::tbCutoff, 800); // the user moves the slider meanwhile
    ExpectWire(LoadOf(LP, 40.0f, 0.2f));
    frm.btMoveClick();
    // Goes on from the 490 reached before the stop; the 800 set by the user does not alter the
    // sweep's own position.
    EXPECT_EQ(Tick(), 487);
    EXPECT_EQ(Tick(), 484);
    ExpectWire(ByteString());
}

// ---- mute and reset -------------------------------------------------------------------------

TEST_F(Controller, TwoMutePressesMuteThenUnmute)
{
    StartUp();
    frm.btMuteClick();
    EXPECT_EQ(controls.Caption(TToggleButton::btMute), "Unmute");
    // The two messages differ only in the last byte before the closing 1B 01: 01 mutes and 00
    // unmutes.
    ExpectWire(HexBytes("1B 00 F1 02 00 01 1B 01"));
    frm.btMuteClick();
    EXPECT_EQ(controls.Caption(TToggleButton::btMute), "Mute");
    ExpectWire(HexBytes("1B 00 F1 02 00 00 1B 01"));
}

TEST_F(Controller, ResetSendsTheBlockAndTheCurrentFilterAndKeepsMuteAndSweep)
{
    StartUp();
    frm.btMuteClick();
    frm.btMoveClick();
    controls.SetPosition(TSlider::tbCutoff, 600);
    controls.Check(TResponseButton::rbHP);
    // Clears the line before the reset. The slider's load is still low pass because the button
    // changes after it, and the click on btMove adds no bytes.
    ExpectWire(HexBytes("1B 00 F1 02 00 01 1B 01") + LoadOf(LP, 60.0f, 0.2f) + LoadOf(HP, 60.0f, 0.2f));

    frm.btResetClick();
    // One load, not the four of start-up, and made from the current high pass at note 60 and not
    // from the defaults.
    ExpectWire(test::ResetBlockWire() + LoadOf(HP, 60.0f, 0.2f));
    EXPECT_EQ(controls.Caption(TToggleButton::btMute), "Unmute");
    EXPECT_EQ(controls.Caption(TToggleButton::btMove), "Stop");
    EXPECT_TRUE(frm.Sweeping());
    EXPECT_EQ(controls.Position(TSlider::tbCutoff), 600);
    EXPECT_EQ(controls.Checked(), TResponseButton::rbHP);
}

TEST_F(Controller, StartUpRunsOnce)
{
    StartUp();
    // The same arguments as the first time, yet neither the codec set-up nor a load may go out
    // again.
    frm.FormCreate(true, 1);
    ExpectWire(ByteString());
}

// ---- the user's decimal separator -----------------------------------------------------------

TEST_F(Controller, GermanLocaleShowsADecimalComma)
{
    // The old value is copied because setenv may invalidate the pointer from getenv; the optional
    // keeps an unset variable apart from an empty one.
    std::optional<std::string> old;
    if (const char* v = std::getenv("LC_ALL"))
        old = v;
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    TNumberText numbers = TNumberText::FromUserLocale();
    // Put back before the skip below can leave the test, so that later tests run with the
    // environment they expect.
    if (old)
        ::setenv("LC_ALL", old->c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    if (numbers.DecimalSeparator() != ",")
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh generates it)";

    TPlainControls german;
    TfrmMain panel(german, numbers);
    // Not confirmed, so no port is opened: only the labels matter here.
    panel.FormCreate(false, 1);
    EXPECT_EQ(german.Caption(TValueLabel::lbCut), "80,0");
    EXPECT_EQ(german.Caption(TValueLabel::lbRes), "0,20");
    // Position 0 stores minus zero, which must be shown without a sign in this format too.
    german.SetPosition(TSlider::tbRes, 0);
    EXPECT_EQ(german.Caption(TValueLabel::lbRes), "0,00");
}

} // namespace
} // namespace zuv
