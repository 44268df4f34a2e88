// zuv-ctl run as a program on real pseudo-terminals: the published bytes of each operation,
// the same bytes in a dry run, identity with the panel's controller, refused command lines
// and ports that cannot be opened.

#include "app/filter_demo.h"
#include "app/plain_controls.h"
#include "design/panel_grid.h"
#include "serial/serial_ops.h"
#include "serial/serial_platform.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/tool_run.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace zuv::test {
namespace {

using namespace std::chrono_literals;

const std::string Ctl = ZUV_CTL_BINARY;

ByteString StartUpWire()
{
    const ByteString load = DefaultLowPassWire();
    return InitCodecsWire() + ResetBlockWire() + load + load + load + load;
}

// The published loads of the default setting (note 80, resonance 0.2) for band pass and notch.
const ByteString BandPassDefault = HexBytes("1B 00 F1 00 20 00 | CE 22 13 00 | 00 00 00 00 | 32 DD EC FF | 61 15 D4 01 | "
                                            "97 A0 20 FF | 1B 01 | 1B 00 F1 00 20 20 | 00 05 00 00 | 1B 01");
const ByteString NotchDefault = HexBytes("1B 00 F1 00 20 00 | B5 AF EF 00 | 9F EA 2B FE | B5 AF EF 00 | 61 15 D4 01 | "
                                         "97 A0 20 FF | 1B 01 | 1B 00 F1 00 20 20 | 00 05 00 00 | 1B 01");

// Text of the hex dry run for the given lines of bytes.
std::string HexLines(const std::vector<ByteString>& Lines)
{
    std::string out;
    for (const ByteString& l : Lines)
        out += Hex(l) + "\n";
    return out;
}

class CtlOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.Pin(1, pty.SlavePath());
        folder.PinMissing(2, 9);
        ::setenv("XDG_RUNTIME_DIR", folder.RuntimeDir().c_str(), 1);
    }

    TToolResult RunOnCom1(std::vector<std::string> Args)
    {
        Args.insert(Args.begin(), {"-p", "COM1"});
        return RunTool(Ctl, Args);
    }

    PortsFolder folder;
    Pty pty;
};

// ---- The published bytes ------------------------------------------------------------------

struct BytesCase {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<ByteString> Lines; // one per operation, as the hex dry run prints them
};

const BytesCase BytesCases[] = {
    {"Init", {"init"}, {StartUpWire()}},
    {"LoadDefault", {"load", "lp", "80", "0.2"}, {DefaultLowPassWire()}},
    {"LoadBandPassAndNotch", {"load", "bp", "80", "0.2", "load", "notch", "80.0", "0.20"}, {BandPassDefault, NotchDefault}},
    // The published default words given as they are, into slot 3: the commit word is 503.
    {"LoadCoeffsSlot3",
     {"load", "--coeffs", "184962,369924,184962,30676321,-14638953", "--slot", "3"},
     {HexBytes("1B 00 F1 00 20 00 | 82 D2 02 00 | 04 A5 05 00 | 82 D2 02 00 | 61 15 D4 01 | 97 A0 20 FF | 1B 01"
               "1B 00 F1 00 20 20 | 03 05 00 00 | 1B 01")}},
    {"MuteOnOff", {"mute", "on", "mute", "off"}, {HexBytes("1B 00 F1 02 00 01 1B 01"), HexBytes("1B 00 F1 02 00 00 1B 01")}},
    // The Reset button: the reset block, then the load of the setting (here the start-up one).
    {"Reset", {"reset"}, {ResetBlockWire() + DefaultLowPassWire()}},
    {"ResetAfterLoadKeepsTheSetting", {"load", "bp", "80", "0.2", "reset"}, {BandPassDefault, ResetBlockWire() + BandPassDefault}},
    {"CodecWrite", {"codec", "0", "7", "0x46", "codec", "1", "9", "1"},
     {WireCodecStream(CodecWordPins(0, 7, 0x46)), WireCodecStream(CodecWordPins(1, 9, 1))}},
    {"WriteIsTheResetBlock", {"write", "0", "10000000", "10110800", "10221000", "10331800", "01000000"}, {ResetBlockWire()}},
    // Register 001B and word 1B: every 1B of the payload doubled.
    {"WriteStuffed", {"write", "1b", "0x1B"}, {HexBytes("1B 00 F1 00 00 1B 1B 1B 1B 00 00 00 1B 01")}},
    {"SeveralInOrder", {"init", "load", "bp", "80", "0.2", "mute", "off"},
     {StartUpWire(), BandPassDefault, HexBytes("1B 00 F1 02 00 00 1B 01")}},
};

class CtlBytes : public CtlOnPty, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(CtlBytes, OnThePortAndInTheDryRun)
{
    const BytesCase& c = GetParam();
    ByteString all;
    for (const ByteString& l : c.Lines)
        all += l;

    const TToolResult port = RunOnCom1(c.Args);
    EXPECT_EQ(port.ExitStatus, 0) << port.Err;
    EXPECT_EQ(port.Err, "");
    ByteString got = pty.Read(all.size());
    got += pty.ReadUntilQuiet(30ms);
    EXPECT_EQ(Hex(got), Hex(all));

    std::vector<std::string> dry = {"--dry-run", "--hex"};
    dry.insert(dry.end(), c.Args.begin(), c.Args.end());
    const TToolResult hex = RunTool(Ctl, dry);
    EXPECT_EQ(hex.ExitStatus, 0) << hex.Err;
    EXPECT_EQ(hex.Out, HexLines(c.Lines));

    dry.erase(dry.begin() + 1);
    const TToolResult raw = RunTool(Ctl, dry);
    EXPECT_EQ(raw.ExitStatus, 0) << raw.Err;
    EXPECT_EQ(Hex(raw.Out), Hex(all));
}

INSTANTIATE_TEST_SUITE_P(Operations, CtlBytes, ::testing::ValuesIn(BytesCases),
                         [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.Name); });

TEST_F(CtlOnPty, ValuesTakenOtherThanGivenAreNamedOnStandardError)
{
    // 130 is beyond the slider's top (note 120); -0.567 lies between two steps (-0.57).
    const TToolResult r = RunTool(Ctl, {"--dry-run", "--hex", "load", "lp", "130", "-0.567", "load", "lp", "120", "-0.57"});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_EQ(r.Err, "zuv-ctl: note 130 is outside the panel's range; taken as 120.0\n"
                     "zuv-ctl: resonance -0.567 lies between the slider's steps; taken as -0.57\n");
    const std::size_t nl = r.Out.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(r.Out.substr(0, nl + 1), r.Out.substr(nl + 1));

    // A long value is named by its first 80 characters, as every message names an argument.
    const std::string longNote = "130." + std::string(300, '0');
    const std::string longResonance = "-0.567" + std::string(300, '0');
    const TToolResult cut = RunTool(Ctl, {"--dry-run", "load", "lp", longNote, longResonance});
    EXPECT_EQ(cut.ExitStatus, 0) << cut.Err;
    EXPECT_EQ(cut.Err, "zuv-ctl: note '" + longNote.substr(0, 80) + "...' is outside the panel's range; taken as 120.0\n"
                       "zuv-ctl: resonance '" + longResonance.substr(0, 80) +
                           "...' lies between the slider's steps; taken as -0.57\n");
}

// A frame holds 65536 payload bytes: 16383 words make the largest block write. One more would
// make a frame that the processor can only count as too long, so it is refused.
TEST_F(CtlOnPty, AWriteOfMoreWordsThanOneFrameHoldsIsRefused)
{
    std::vector<std::string> args = {"--dry-run", "write", "0"};
    args.insert(args.end(), 16383, "0");
    const TToolResult most = RunTool(Ctl, args);
    EXPECT_EQ(most.ExitStatus, 0) << most.Err;
    const ByteString frame = HexBytes("1B 00 F1 00 00 00") + ByteString(4 * 16383, '\0') + HexBytes("1B 01");
    EXPECT_EQ(most.Out.size(), frame.size());
    EXPECT_TRUE(most.Out == frame);

    args.push_back("0");
    args.erase(args.begin());
    args.insert(args.begin(), {"-p", "COM1"});
    const TToolResult over = RunTool(Ctl, args);
    EXPECT_EQ(over.ExitStatus, 2);
    EXPECT_EQ(over.Err, "zuv-ctl: write: one block write carries at most 16383 words (a frame holds 65536 bytes), not "
                        "16384; give the rest as another write\n");
    EXPECT_EQ(Hex(pty.ReadUntilQuiet(50ms)), "");
}

TEST_F(CtlOnPty, SendReplaysAFileUnchanged)
{
    // Every byte value, a published start-up and a cut frame: send neither frames nor checks.
    ByteString capture;
    for (int b = 0; b < 256; ++b)
        capture.push_back(static_cast<char>(b));
    capture += StartUpWire() + HexBytes("1B 00 F1 00 20");
    const std::string path = folder.RuntimeDir() + "/capture.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(capture.data(), 1, capture.size(), f), capture.size());
    ASSERT_EQ(std::fclose(f), 0);

    const TToolResult r = RunOnCom1({"send", path});
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    ByteString got = pty.Read(capture.size());
    got += pty.ReadUntilQuiet(30ms);
    EXPECT_EQ(Hex(got), Hex(capture));

    const TToolResult dry = RunTool(Ctl, {"--dry-run", "send", path});
    EXPECT_EQ(dry.ExitStatus, 0) << dry.Err;
    EXPECT_EQ(Hex(dry.Out), Hex(capture));
}

// send looks its file up once and names the system's reason when it cannot read it; nothing but
// a regular file is opened for reading, so a FIFO without a writer or an endless device is
// refused at once, unread.
TEST_F(CtlOnPty, SendRefusesWhatIsNoReadableRegularFileNamingWhy)
{
    const std::string dir = folder.RuntimeDir();
    const std::string loop = dir + "/loop";
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0); // a link to itself
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string Path;
        std::string Says;
    };
    const Case cases[] = {
        {loop, "cannot read '" + loop + "': " + std::strerror(ELOOP)},
        {dir + "/none", "cannot read '" + dir + "/none': " + std::strerror(ENOENT)},
        {fifo, "cannot send '" + fifo + "': not a regular file"},
        {"/dev/zero", "cannot send '/dev/zero': not a regular file"},
    };
    for (const Case& c : cases) {
        const TToolResult r = RunOnCom1({"send", c.Path});
        EXPECT_EQ(r.ExitStatus, 2) << c.Path;
        EXPECT_EQ(r.Err, "zuv-ctl: send: " + c.Says + "\n");
    }
    EXPECT_EQ(Hex(pty.ReadUntilQuiet(50ms)), "");

    // A file this user may not read: as root, the run is made by a user without rights here.
    const std::string secret = dir + "/secret.bin";
    std::FILE* f = std::fopen(secret.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fclose(f), 0);
    const bool root = ::geteuid() == 0;
    if (!root) {
        ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    }
    const std::vector<std::string> args = {"--dry-run", "send", secret};
    std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups", Ctl};
    asNobody.insert(asNobody.end(), args.begin(), args.end());
    const TToolResult denied = root ? RunTool("/usr/bin/setpriv", asNobody) : RunTool(Ctl, args);
    EXPECT_EQ(denied.ExitStatus, 2);
    EXPECT_EQ(denied.Err, "zuv-ctl: send: cannot read '" + secret + "': " + std::strerror(EACCES) + "\n");
}

// ---- Identity with the panel --------------------------------------------------------------

std::string Fixed(float Value, int Decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", Decimals, static_cast<double>(Value));
    return text;
}

class CtlAsThePanel : public CtlOnPty {
protected:
    void SetUp() override
    {
        CtlOnPty::SetUp();
        folder.InstallInProcess();
        frm.FormCreate(true, 1);
        startUp = pty.Read(1358);
        startUp += pty.ReadUntilQuiet(30ms);
    }

    ByteString DryRun(std::vector<std::string> Args)
    {
        Args.insert(Args.begin(), "--dry-run");
        const TToolResult r = RunTool(Ctl, Args);
        EXPECT_EQ(r.ExitStatus, 0) << r.Err;
        return r.Out;
    }

    TPlainControls controls;
    TfrmMain frm{controls, TNumberText()};
    ByteString startUp;
};

TEST_F(CtlAsThePanel, InitIsThePanelsStartUp)
{
    ASSERT_EQ(startUp.size(), 1358u);
    EXPECT_EQ(Hex(DryRun({"init"})), Hex(startUp));
}

TEST_F(CtlAsThePanel, LoadSendsWhatThePanelSendsForTheSameSliderPositions)
{
    struct Setting {
        TResponseButton Button;
        const char* Key;
        int Cutoff;
        int Resonance;
    };
    const Setting settings[] = {
        {TResponseButton::rbLP, "lp", 0, -100},    {TResponseButton::rbHP, "hp", 1200, 100},
        {TResponseButton::rbBP, "bp", 1, 0},       {TResponseButton::rbBS, "notch", 777, 33},
        {TResponseButton::rbLP, "lp", 1199, -1},   {TResponseButton::rbHP, "hp", 403, -57},
        {TResponseButton::rbBP, "bp", 630, 99},    {TResponseButton::rbBS, "notch", 5, -99},
    };
    for (const Setting& s : settings) {
        controls.Check(s.Button);
        controls.SetPosition(TSlider::tbCutoff, s.Cutoff);
        controls.SetPosition(TSlider::tbRes, s.Resonance);
        pty.Drain();
        frm.SendFilter();
        ByteString panel = pty.Read(40);
        panel += pty.ReadUntilQuiet(30ms);
        // The values as the panel's labels show them.
        const std::string note = Fixed(frm.Cutoff(), 1);
        const std::string res = Fixed(frm.Resonance(), 2);
        EXPECT_EQ(Hex(DryRun({"load", s.Key, note, res})), Hex(panel)) << s.Key << " " << note << " " << res;
    }
}

TEST_F(CtlAsThePanel, SweepSendsThePanelsSequenceOfLoads)
{
    // Two seconds of the panel's 10 ms timer from start-up, read while it runs.
    auto reader = std::async(std::launch::async, [this] { return pty.ReadUntilQuiet(2s, 30s); });
    frm.btMoveClick();
    for (int tick = 0; tick < 200; ++tick)
        frm.tmMainTimer();
    const ByteString panel = reader.get();
    ASSERT_GE(panel.size(), 200u * 40u);
    EXPECT_EQ(Hex(DryRun({"sweep", "--seconds", "2"})), Hex(panel));
}

// ---- Refused ------------------------------------------------------------------------------

struct RefusedCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Says; // a part of the one line on standard error
};

const RefusedCase RefusedCases[] = {
    {"NoArguments", {}, "nothing to do"},
    {"NoOperation", {"-p", "COM1"}, "no operation"},
    {"UnknownOperation", {"-p", "COM1", "init", "blink"}, "unknown operation 'blink'"},
    // The init before it is not sent either.
    {"LoadMissingResonance", {"-p", "COM1", "init", "load", "lp", "70"}, "load: missing RESONANCE"},
    {"LoadUnknownResponse", {"-p", "COM1", "load", "bs", "70", "0"}, "unknown response 'bs'"},
    {"LoadBadNote", {"-p", "COM1", "load", "lp", "seventy", "0"}, "NOTE must be a decimal number"},
    {"LoadFourCoeffs", {"-p", "COM1", "load", "--coeffs", "1,2,3,4"}, "five words"},
    {"LoadCoeffBeyond32Bits", {"-p", "COM1", "load", "--coeffs", "1,2,3,4,2147483648"}, "signed 32-bit"},
    {"LoadCoeffWithTwoSigns", {"-p", "COM1", "load", "--coeffs", "+-1,0,0,0,0"}, "signed 32-bit"},
    {"LoadSlot256", {"-p", "COM1", "load", "--slot", "256", "lp", "70", "0"}, "--slot wants a number 0..255"},
    {"MuteMaybe", {"-p", "COM1", "mute", "maybe"}, "mute: expected on or off"},
    {"CodecTwo", {"-p", "COM1", "codec", "2", "0", "0"}, "N must be 0 or 1"},
    {"CodecRegister128", {"-p", "COM1", "codec", "0", "128", "0"}, "REG must be"},
    {"CodecValue512", {"-p", "COM1", "codec", "0", "0", "512"}, "VALUE must be"},
    {"WriteNoWord", {"-p", "COM1", "write", "20", "mute", "on"}, "write: missing WORD"},
    {"WriteAddress17Bits", {"-p", "COM1", "write", "10000", "1"}, "ADDR must be"},
    {"WriteWord33Bits", {"-p", "COM1", "write", "0", "1FFFFFFFF"}, "WORD must be"},
    {"SweepZeroSeconds", {"-p", "COM1", "sweep", "--seconds", "0"}, "--seconds wants a positive number"},
    {"SweepBeyondLongest", {"-p", "COM1", "sweep", "--seconds", "1e8"}, "at most 10000000, not '1e8'"},
    {"SweepFromOutside", {"-p", "COM1", "sweep", "--from", "5"}, "--from wants a note from 10 to 110"},
    {"DryRunSweepWithoutEnd", {"--dry-run", "sweep"}, "needs --seconds"},
    {"SendMissingFile", {"-p", "COM1", "send", "/no/such/capture"}, "send: cannot read"},
    {"SendFolder", {"-p", "COM1", "send", "/"}, "not a regular file"},
    {"HexWithoutDryRun", {"-p", "COM1", "--hex", "init"}, "--hex belongs to --dry-run"},
    {"DryRunAfterOperationWithPort", {"-p", "COM1", "init", "--dry-run"}, "leave out -p"},
    {"PortTwice", {"-p", "COM1", "init", "--port=COM2"}, "-p given twice ('COM1' and 'COM2')"},
    {"PortWithoutValue", {"init", "--port"}, "--port needs a value"},
    {"FlagWithValue", {"--dry-run", "--hex=yes", "init"}, "--hex takes no value, not 'yes'"},
    {"SweepOptionOnMute", {"--dry-run", "mute", "on", "--seconds", "2"}, "'--seconds' is an option of sweep"},
    {"UnknownOptionAfterOperation", {"-p", "COM1", "init", "--bogus"}, "unknown option '--bogus'"},
    {"PortsWithPort", {"-p", "COM1", "ports"}, "ports takes no -p"},
    {"UnknownOption", {"--bogus", "-p", "COM1", "init"}, "unknown option '--bogus'"},
    {"LoadCoeffsAfterSetting", {"-p", "COM1", "load", "lp", "70", "0", "--coeffs", "1,2,3,4,5"}, "leave out RESPONSE"},
    {"LoadSlotWithoutValue", {"-p", "COM1", "load", "lp", "70", "0", "--slot"}, "load: --slot needs a value"},
    {"PortNeitherComNorPath", {"-p", "ttyUSB0", "init"}, "-p wants COMn"},
};

class CtlRefused : public CtlOnPty, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CtlRefused, ExitTwoWithOneLineAndNothingSent)
{
    const RefusedCase& c = GetParam();
    const TToolResult r = RunTool(Ctl, c.Args);
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_TRUE(r.Err.starts_with("zuv-ctl: ")) << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_EQ(Hex(pty.ReadUntilQuiet(50ms)), "");
}

INSTANTIATE_TEST_SUITE_P(CommandLines, CtlRefused, ::testing::ValuesIn(RefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

// A long argument is quoted with its first 80 characters only, wherever it stands.
TEST_F(CtlOnPty, ALongArgumentIsCutShortInTheOneLine)
{
    const std::string longWord(300, 'w');
    const std::string longOption = "--" + longWord;
    const std::vector<std::pair<std::string, std::vector<std::string>>> lines = {
        {longOption, {longOption, "-p", "COM1", "init"}},
        {longWord, {"-p", "COM1", longWord}},
        {longWord, {"-p", "COM1", "load", longWord, "70", "0"}},
        {longWord, {"-p", longWord, "init"}},
        {longWord, {"--dry-run", "mute", longWord}},
    };
    for (const auto& [offending, args] : lines) {
        const TToolResult r = RunTool(Ctl, args);
        EXPECT_EQ(r.ExitStatus, 2) << r.Err;
        EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
        EXPECT_NE(r.Err.find("'" + offending.substr(0, 80) + "...'"), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find(offending.substr(0, 81)), std::string::npos) << r.Err;
    }
    // A value given to a flag, as the option parser words it.
    const TToolResult flag = RunTool(Ctl, {"--dry-run=" + longWord, "init"});
    EXPECT_EQ(flag.ExitStatus, 2);
    EXPECT_EQ(flag.Err.find('\n'), flag.Err.size() - 1) << flag.Err;
    EXPECT_NE(flag.Err.find(longWord.substr(0, 80) + "..."), std::string::npos) << flag.Err;
    EXPECT_EQ(flag.Err.find(longWord.substr(0, 81)), std::string::npos) << flag.Err;

    const TToolResult path = RunTool(Ctl, {"-p", "/no/such/" + longWord, "init"});
    EXPECT_EQ(path.ExitStatus, 2);
    EXPECT_LT(path.Err.size(), 200u) << path.Err;

    // The target of a ports-folder entry, named in the refusal of its number.
    const std::string target = "/no/such/" + longWord;
    folder.Unpin(2);
    folder.Pin(2, target);
    const TToolResult pinned = RunTool(Ctl, {"-p", "COM2", "init"});
    EXPECT_EQ(pinned.ExitStatus, 2);
    EXPECT_EQ(pinned.Err, "zuv-ctl: cannot open COM2 ('" + target.substr(0, 80) +
                              "...'): stale link: the ports folder's entry leads to nothing usable\n");
}

TEST_F(CtlOnPty, PortsThatCannotBeOpenedExitTwoNamingWhy)
{
    // Held by another program, as the panel holds it.
    const OpenResult held = CurrentSerialOps().Open(pty.SlavePath(), ConsoleUse::Refused);
    ASSERT_NE(held.handle, kNoPortHandle);
    const TToolResult busy = RunOnCom1({"init"});
    CurrentSerialOps().Close(held.handle);
    EXPECT_EQ(busy.ExitStatus, 2);
    EXPECT_EQ(busy.Err, "zuv-ctl: cannot open COM1 (" + pty.SlavePath() + "): busy: another program has it open\n");

    const TToolResult missing = RunTool(Ctl, {"-p", "COM2", "init"});
    EXPECT_EQ(missing.ExitStatus, 2);
    EXPECT_NE(missing.Err.find("cannot open COM2"), std::string::npos) << missing.Err;

    const TToolResult none = RunTool(Ctl, {"-p", "COM42", "init"});
    EXPECT_EQ(none.ExitStatus, 2);
    EXPECT_EQ(none.Err, "zuv-ctl: cannot open COM42: no device has that number (see zuv-ctl ports)\n");

    const TToolResult notTty = RunTool(Ctl, {"-p", "/dev/null", "init"});
    EXPECT_EQ(notTty.ExitStatus, 2);
    EXPECT_EQ(notTty.Err, "zuv-ctl: cannot open /dev/null: not a terminal: not a serial line\n");
    EXPECT_EQ(Hex(pty.ReadUntilQuiet(50ms)), "");
}

// The options of the run are taken wherever they stand on the line, as getopt takes them.
TEST_F(CtlOnPty, RunOptionsMayStandAnywhere)
{
    const std::string muteOn = "1B 00 F1 02 00 01 1B 01";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"mute", "on", "--dry-run", "--hex"},
                                                 {"--hex", "mute", "on", "--dry-run"},
                                                 {"mute", "--dry-run", "on", "--hex"},
                                                 {"--dry-run", "--hex", "--", "mute", "on"}}) {
        const TToolResult r = RunTool(Ctl, args);
        EXPECT_EQ(r.ExitStatus, 0) << r.Err;
        EXPECT_EQ(r.Out, muteOn + "\n") << args.front();
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"mute", "on", "-pCOM1"},
                                                 {"mute", "on", "--port=COM1"},
                                                 {"mute", "-p", "COM1", "on"}}) {
        const TToolResult r = RunTool(Ctl, args);
        EXPECT_EQ(r.ExitStatus, 0) << r.Err;
        EXPECT_EQ(Hex(pty.Read(8)), muteOn) << args.back();
    }
    // The options of an operation keep their values, even one that starts with a dash.
    const TToolResult coeffs =
        RunTool(Ctl, {"load", "--coeffs", "-1,0,0,0,0", "--dry-run", "--hex", "--slot", "3"});
    EXPECT_EQ(coeffs.ExitStatus, 0) << coeffs.Err;
    EXPECT_TRUE(coeffs.Out.starts_with("1B 00 F1 00 20 00 FF FF FF FF 00 00 00 00")) << coeffs.Out;
}

// Raw bytes are not written to a terminal; the hex text is.
TEST_F(CtlOnPty, ADryRunOnATerminalWantsHex)
{
    Pty terminal;
    const TToolResult raw = RunTool(Ctl, {"--dry-run", "mute", "on"}, terminal.SlavePath());
    EXPECT_EQ(raw.ExitStatus, 2);
    EXPECT_EQ(raw.Err, "zuv-ctl: --dry-run writes raw bytes, not to a terminal: add --hex, or redirect the output\n");
    EXPECT_EQ(Hex(terminal.ReadUntilQuiet(50ms)), "");

    const TToolResult hex = RunTool(Ctl, {"--dry-run", "--hex", "mute", "on"}, terminal.SlavePath());
    EXPECT_EQ(hex.ExitStatus, 0) << hex.Err;
    const std::string text = "1B 00 F1 02 00 01 1B 01";
    EXPECT_NE(terminal.Read(text.size()).find(ByteString(text.begin(), text.end())), std::string::npos);
}

// A run leaves the terminal as it found it: raw while the bytes go, then its settings back.
TEST_F(CtlOnPty, ARunLeavesTheTerminalsSettingsAsFound)
{
    termios cooked{};
    ASSERT_EQ(::tcgetattr(pty.MasterFd(), &cooked), 0);
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    ::cfsetspeed(&cooked, B9600);
    ASSERT_EQ(::tcsetattr(pty.MasterFd(), TCSANOW, &cooked), 0); // a master sets its slave's
    termios found{};
    ASSERT_EQ(::tcgetattr(pty.MasterFd(), &found), 0);

    const TToolResult r = RunOnCom1({"mute", "on"});
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_EQ(Hex(pty.Read(8)), "1B 00 F1 02 00 01 1B 01");
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.MasterFd(), &after), 0);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
}

TEST_F(CtlOnPty, ADevicePathOpensAsTheComNumberDoes)
{
    const TToolResult r = RunTool(Ctl, {"-p", pty.SlavePath(), "mute", "on"});
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_EQ(Hex(pty.Read(8)), "1B 00 F1 02 00 01 1B 01");
}

// A port this user may not open: the hint names the group that would let them in, and only
// where the device's group may use it; a terminal of another user gets no hint to join anything.
TEST_F(CtlOnPty, APermissionRefusalNamesTheGroupOnlyWhereJoiningItWouldHelp)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the terminal to another owner takes root";
    const auto gidOf = [](const char* name) {
        const group* g = ::getgrnam(name); // its record is overwritten by the next look-up
        return g ? std::optional<gid_t>(g->gr_gid) : std::nullopt;
    };
    const std::optional<gid_t> dialout = gidOf("dialout");
    const std::optional<gid_t> tty = gidOf("tty");
    ASSERT_TRUE(dialout && tty);
    const std::string slave = pty.SlavePath();
    struct Case {
        gid_t Group;
        mode_t Mode;
        std::string Says;
    };
    const Case cases[] = {
        {*tty, 0620, "permission denied: the device belongs to another user"},
        {*dialout, 0660, "permission denied: join the dialout group (sudo usermod -aG dialout $USER, then log in again)"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chown(slave.c_str(), 0, c.Group), 0);
        ASSERT_EQ(::chmod(slave.c_str(), c.Mode), 0);
        // Run by a user of no group, to whom root's terminal belongs to another user.
        const TToolResult r = RunTool("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", Ctl, "-p", slave, "init"});
        EXPECT_EQ(r.ExitStatus, 2) << r.Err;
        EXPECT_EQ(r.Err, "zuv-ctl: cannot open " + slave + ": " + c.Says + "\n");
    }
    EXPECT_EQ(Hex(pty.ReadUntilQuiet(50ms)), "");
}

TEST_F(CtlOnPty, PortsListsTheDialogsNumbersWithReasons)
{
    const TToolResult text = RunTool(Ctl, {"ports"});
    ASSERT_EQ(text.ExitStatus, 0) << text.Err;
    EXPECT_TRUE(text.Out.starts_with("COM1  " + pty.SlavePath() + " ")) << text.Out;
    EXPECT_NE(text.Out.find("\nCOM2  "), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("\nCOM9  "), std::string::npos) << text.Out;
    EXPECT_EQ(text.Out.find("COM10"), std::string::npos) << text.Out;

    folder.Pin(12, pty.SlavePath() + "-gone");
    folder.PinMissing(10, 11);
    folder.PinMissing(13, 255); // no hardware port of the machine gets a number to probe
    const TToolResult json = RunTool(Ctl, {"--json", "ports", "--all"});
    ASSERT_EQ(json.ExitStatus, 0) << json.Err;
    EXPECT_TRUE(json.Out.starts_with("[\n {\"name\": \"COM1\", \"number\": 1, \"device\": \"" + pty.SlavePath() +
                                     "\", \"description\": \"\", \"pinned\": true, \"openable\": true, \"state\": \"ok\", "
                                     "\"reason\": \"ok\"},\n"))
        << json.Out;
    EXPECT_NE(json.Out.find("{\"name\": \"COM12\", \"number\": 12, \"device\": \"" + pty.SlavePath() + "-gone\""),
              std::string::npos);
    EXPECT_NE(json.Out.find("\"name\": \"COM255\""), std::string::npos);
}

// A ports-folder entry may lead anywhere, even to a name with a newline in it: the listing keeps
// one line per number and the refusal stays one line.
TEST_F(CtlOnPty, ADeviceNameWithControlCharactersKeepsToItsLine)
{
    folder.Unpin(2);
    folder.Pin(2, "/no/such\ndev\tice");
    const TToolResult text = RunTool(Ctl, {"ports"});
    ASSERT_EQ(text.ExitStatus, 0) << text.Err;
    // Every line names a number, or "-" for a device that gets none.
    for (std::size_t at = 0; at < text.Out.size(); at = text.Out.find('\n', at) + 1)
        EXPECT_TRUE(text.Out.compare(at, 3, "COM") == 0 || text.Out.compare(at, 2, "- ") == 0) << text.Out;
    EXPECT_NE(text.Out.find("\nCOM2  /no/such?dev?ice "), std::string::npos) << text.Out;

    const TToolResult refused = RunTool(Ctl, {"-p", "COM2", "init"});
    EXPECT_EQ(refused.ExitStatus, 2);
    EXPECT_EQ(refused.Err, "zuv-ctl: cannot open COM2 (/no/such?dev?ice): stale link: the ports folder's entry leads to "
                           "nothing usable\n");
}

// A dry run whose standard output refuses the bytes names the reason the system gives.
TEST_F(CtlOnPty, ADryRunThatCannotBeWrittenSaysWhy)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--dry-run", "init"},
                                                 std::vector<std::string>{"--dry-run", "--hex", "init"}}) {
        const TToolResult r = RunTool(Ctl, args, "/dev/full");
        EXPECT_EQ(r.ExitStatus, 1) << args.size();
        EXPECT_EQ(r.Err, std::string("zuv-ctl: init: writing to standard output failed after 0 bytes of it went out (") +
                             std::strerror(ENOSPC) + ")\n");
    }
}

TEST_F(CtlOnPty, HelpAndVersion)
{
    const TToolResult help = RunTool(Ctl, {"--help"});
    EXPECT_EQ(help.ExitStatus, 0);
    for (const char* form : {"ports", "init", "load RESPONSE NOTE RESONANCE", "--coeffs", "--slot", "mute on|off", "reset",
                             "codec N REG VALUE", "write ADDR WORD", "sweep [--seconds S] [--from NOTE]", "send FILE",
                             "--dry-run", "--hex", "--all", "--json", "Exit status"})
        EXPECT_NE(help.Out.find(form), std::string::npos) << form;
    const TToolResult version = RunTool(Ctl, {"--version"});
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_TRUE(version.Out.starts_with("zuv-ctl ")) << version.Out;

    // Standard output that cannot be written: one line and status 1, never a silent failure.
    if (::access("/dev/full", W_OK) == 0)
        for (const char* option : {"--help", "--version"}) {
            const TToolResult r = RunTool(Ctl, {option}, "/dev/full");
            EXPECT_EQ(r.ExitStatus, 1) << option;
            EXPECT_EQ(r.Err, "zuv-ctl: cannot write standard output\n") << option;
        }
}

} // namespace
} // namespace zuv::test
