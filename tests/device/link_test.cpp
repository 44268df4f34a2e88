// The device link and the processor's commands, byte-exact on a real pseudo-terminal.
#include "device/fpga_com_base.h"
#include "device/fpga_zuv.h"
#include "tests/support/wire_bytes.h"
#include "serial/serial_ops.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

namespace zuv {
namespace {

using test::Hex;
using test::HexBytes;

// A pseudo-terminal behind COM1 of a private ports folder.
class OnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 1 has to lead to this pseudo-terminal before a test calls Open(1), so the pin is
        // set here and not in the tests.
        folder.Pin(1, pty.SlavePath());
        folder.InstallInProcess();
    }

    // Everything that has reached the far end so far.
    ByteString Wire(std::size_t Expected)
    {
        // Reading goes on past the expected count until the line has been quiet for 50 ms. Surplus
        // bytes then show up as a mismatch instead of staying unread, and a later call in the same
        // test starts with an empty line.
        ByteString got = pty.Read(Expected);
        return got + pty.ReadUntilQuiet(std::chrono::milliseconds(50));
    }

    test::PortsFolder folder;
    test::Pty pty;
};

// ---- the commands, byte-exact -------------------------------------------------------------

struct WireCase {
    const char* name;
    std::function<void(TFPGAZUV&)> send; // the processor's address is F1 unless the case changes it
    ByteString wire;
    bool assignAddress = true;
};

// GoogleTest finds this by argument-dependent lookup and names the case by it in its messages,
// instead of dumping the bytes of the struct.
void PrintTo(const WireCase& c, std::ostream* os)
{
    *os << c.name;
}

class Commands : public OnPty, public ::testing::WithParamInterface<WireCase> {};

TEST_P(Commands, PutThePublishedBytesOnTheWire)
{
    const WireCase& c = GetParam();
    TFPGACOMBase link;
    ASSERT_TRUE(link.Open(1));
    TFPGAZUV zuv(link);
    // The address goes into the frames as they are built, so it has to be set before send. Two
    // cases turn this off: the first non-zero address is kept, and F1 would otherwise block what
    // they try.
    if (c.assignAddress)
        zuv.SetAddress(0xF1);
    c.send(zuv);
    EXPECT_EQ(Hex(Wire(c.wire.size())), Hex(c.wire));
}

// (termios.h, which the serial seam brings in, defines B0 as a macro: no field names here.)
TBiquadCoeffs Coeffs(std::int32_t b0, std::int32_t b1, std::int32_t b2, std::int32_t a1, std::int32_t a2)
{
    return TBiquadCoeffs{b0, b1, b2, a1, a2};
}

auto Frame(ByteString Payload)
{
    // The payload is captured by value because the lambda is stored in the case table and runs
    // long after this function has returned.
    return [Payload](TFPGAZUV& z) {
        z.BeginFrame();
        z.SendPayload(Payload);
        z.EndFrame();
    };
}

// A frame opens with 1B 00 and closes with 1B 01, and a 1B inside it is doubled, so F1 1B 00
// travels as 1B 00 F1 1B 1B 00 1B 01. A codec unit is different: 1B 80, then each state except the
// last as 80 plus its low nibble, then a closing 04. The states 0C 08 09 give 1B 80 8C 88 04, so n
// states take n + 2 bytes.
INSTANTIATE_TEST_SUITE_P(
    Published, Commands,
    ::testing::Values(
        WireCase{"frame_plain", Frame(HexBytes("F1 02 00 01")), HexBytes("1B 00 F1 02 00 01 1B 01")},
        WireCase{"frame_stuffed", Frame(HexBytes("F1 1B 00")), HexBytes("1B 00 F1 1B 1B 00 1B 01")},
        WireCase{"frame_two_escapes", Frame(HexBytes("1B 1B")), HexBytes("1B 00 1B 1B 1B 1B 1B 01")},
        WireCase{"frame_every_byte", Frame(HexBytes("00 01 1B 80 04 FF 1B")), HexBytes("1B 00 00 01 1B 1B 80 04 FF 1B 1B 1B 01")},
        WireCase{"payload_in_pieces",
                 [](TFPGAZUV& z) {
                     // Doubling works byte by byte, so the split into calls leaves no trace on the
                     // wire, and an empty piece adds nothing.
                     z.BeginFrame();
                     z.SendPayload(HexBytes("F1 00"));
                     z.SendPayload(HexBytes(""));
                     z.SendPayload(HexBytes("1B"));
                     z.EndFrame();
                 },
                 HexBytes("1B 00 F1 00 1B 1B 1B 01")},
        WireCase{"codec_three_states", [](TFPGAZUV& z) { z.SendCodecStream(HexBytes("0C 08 09")); }, HexBytes("1B 80 8C 88 04")},
        WireCase{"codec_one_state", [](TFPGAZUV& z) { z.SendCodecStream(HexBytes("0C")); }, HexBytes("1B 80 04")},
        WireCase{"codec_low_nibble_only", [](TFPGAZUV& z) { z.SendCodecStream(HexBytes("1C F3 0C")); }, HexBytes("1B 80 8C 83 04")},
        WireCase{"codec_empty_sends_nothing",
                 [](TFPGAZUV& z) {
                     // An empty stream must not even produce the 1B 80 lead or the closing 04;
                     // either would appear in front of the mute frame.
                     z.SendCodecStream(HexBytes(""));
                     z.SetMute(true); // the only bytes that follow
                 },
                 HexBytes("1B 00 F1 02 00 01 1B 01")},
        WireCase{"mute_on", [](TFPGAZUV& z) { z.SetMute(true); }, HexBytes("1B 00 F1 02 00 01 1B 01")},
        WireCase{"mute_off", [](TFPGAZUV& z) { z.SetMute(false); }, HexBytes("1B 00 F1 02 00 00 1B 01")},
        WireCase{"load_unity_slot0", [](TFPGAZUV& z) { z.LoadFilter(0, Coeffs(0x1000000, 0, 0, 0, 0)); },
                 HexBytes("1B 00 F1 00 20 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1B 01 "
                    "1B 00 F1 00 20 20 00 05 00 00 1B 01")},
        WireCase{"load_slot27_escaped", [](TFPGAZUV& z) { z.LoadFilter(27, Coeffs(0x1000000, 0, 0, 0, 0)); },
                 HexBytes("1B 00 F1 00 20 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1B 01 "
                    "1B 00 F1 00 20 20 1B 1B 05 00 00 1B 01")},
        WireCase{"load_minus_one_and_1B", [](TFPGAZUV& z) { z.LoadFilter(0, Coeffs(-1, 0x1B, 0, 0, 0)); },
                 HexBytes("1B 00 F1 00 20 00 | FF FF FF FF | 1B 1B 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00 | 1B 01 "
                    "1B 00 F1 00 20 20 00 05 00 00 1B 01")},
        WireCase{"load_default_low_pass",
                 [](TFPGAZUV& z) { z.LoadFilter(0, Coeffs(184962, 369924, 184962, 30676321, -14638953)); },
                 HexBytes("1B 00 F1 00 20 00 | 82 D2 02 00 | 04 A5 05 00 | 82 D2 02 00 | 61 15 D4 01 | 97 A0 20 FF | 1B 01 "
                    "1B 00 F1 00 20 20 00 05 00 00 1B 01")},
        WireCase{"block_write_commit_word",
                 [](TFPGAZUV& z) {
                     // This is the second frame of LoadFilter for slot 0. The address goes out
                     // high byte first but the word low byte first, so 0x500 becomes 00 05 00 00.
                     // The slot number is added to that word: slot 27 gives 0x51B, whose low byte
                     // 1B is then doubled.
                     z.BeginWrite(0x2020);
                     z.WriteLongWord(0x500);
                     z.EndWrite();
                 },
                 HexBytes("1B 00 F1 00 20 20 00 05 00 00 1B 01")},
        WireCase{"block_write_no_words",
                 [](TFPGAZUV& z) {
                     // A write without words is still a complete frame, with its address and both
                     // markers.
                     z.BeginWrite(0x1234);
                     z.EndWrite();
                 },
                 HexBytes("1B 00 F1 00 12 34 1B 01")},
        WireCase{"block_write_escaped_address",
                 [](TFPGAZUV& z) {
                     // The address is escaped like the data: 0x1B00 takes three bytes, and the
                     // word of four 1B bytes takes eight.
                     z.BeginWrite(0x1B00);
                     z.WriteLongWord(0x1B1B1B1B);
                     z.EndWrite();
                 },
                 HexBytes("1B 00 F1 00 1B 1B 00 1B 1B 1B 1B 1B 1B 1B 1B 1B 01")},
        WireCase{"reset_block",
                 [](TFPGAZUV& z) {
                     // Five words share one frame under a single start address. None of their
                     // bytes is 1B, so the length is 2 + 4 + 20 + 2 = 28 bytes.
                     z.BeginWrite(0);
                     for (std::uint32_t w : {0x10000000u, 0x10110800u, 0x10221000u, 0x10331800u, 0x01000000u})
                         z.WriteLongWord(w);
                     z.EndWrite();
                 },
                 test::ResetBlockWire()},
        WireCase{"init_codecs", [](TFPGAZUV& z) { z.InitCodecs(); }, test::InitCodecsWire()},
        WireCase{"no_address_yet", [](TFPGAZUV& z) { z.SetMute(true); }, HexBytes("1B 00 00 02 00 01 1B 01"), false},
        WireCase{"address_set_once",
                 [](TFPGAZUV& z) {
                     // F1 is already assigned, so this second address is ignored and the frame
                     // still carries F1.
                     z.SetAddress(0x22);
                     z.SetMute(false);
                 },
                 HexBytes("1B 00 F1 02 00 00 1B 01")},
        WireCase{"address_zero_leaves_unassigned",
                 [](TFPGAZUV& z) {
                     // Zero does not count as an assignment, which is why the 22 that follows is
                     // still accepted.
                     z.SetAddress(0);
                     z.SetAddress(0x22);
                     z.SetMute(false);
                 },
                 HexBytes("1B 00 22 02 00 00 1B 01"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The two set-up units as published: 585 bytes each, with their known ends.
TEST_F(OnPty, InitCodecsSendsTwoUnitsOf585Bytes)
{
    TFPGACOMBase link;
    ASSERT_TRUE(link.Open(1));
    TFPGAZUV zuv(link);
    zuv.SetAddress(0xF1);
    zuv.InitCodecs();
    const ByteString wire = Wire(1170);
    // The length is asserted before the wire is cut in two, since the offsets below hold only for
    // two full units of 585 bytes.
    ASSERT_EQ(wire.size(), 1170u);
    const ByteString first = wire.substr(0, 585);
    const ByteString second = wire.substr(585);
    // The first unit is codec 0's: its states begin with 08, sent as 88. Its last three states are
    // 0B 0F 0F, but the wire ends 8B 8F 04 because the closing 04 takes the place of the last one.
    EXPECT_EQ(Hex(first.substr(0, 7)), "1B 80 88 88 88 88 89");
    EXPECT_EQ(Hex(first.substr(582)), "8B 8F 04");
    EXPECT_EQ(Hex(second.substr(0, 7)), "1B 80 84 84 84 84 85");
    EXPECT_EQ(Hex(second.substr(582)), "87 8F 04");
    // A codec unit holds no 1B after its lead byte and no address.
    EXPECT_EQ(first.find('\x1B', 1), std::string::npos);
    // State bytes lie between 80 and 8F, so a 1B cannot arise from them. That is why these units
    // need no doubling and have a fixed length.
    EXPECT_EQ(second.find('\x1B', 1), std::string::npos);
}

TEST(AppendLongWord, LeastSignificantByteFirst)
{
    struct Case {
        std::uint32_t value;
        const char* bytes;
    };
    for (const Case& c : {Case{0x1C200, "00 C2 01 00"}, Case{0xFFFFFFFFu, "FF FF FF FF"}, Case{0x1B, "1B 00 00 00"},
                          Case{0x12345678, "78 56 34 12"}}) {
        // The leading AA shows that the word is appended to what the string holds. The 1B case
        // stays single here: doubling belongs to sending the payload, not to this function.
        ByteString s = HexBytes("AA");
        AppendLongWord(s, c.value);
        EXPECT_EQ(Hex(s), std::string("AA ") + c.bytes);
    }
}

// ---- no port open: every send dropped -------------------------------------------------------

void EveryOperation(TFPGAZUV& z)
{
    // Codec units, single frames, a load of two frames and a block write built by hand are all
    // covered, so a path that ignored the closed port would be noticed.
    z.InitCodecs();
    z.SetMute(true);
    z.LoadFilter(0, Coeffs(184962, 369924, 184962, 30676321, -14638953));
    z.BeginWrite(0);
    z.WriteLongWord(0x10000000);
    z.EndWrite();
    z.SendCodecStream(HexBytes("0C 08"));
}

TEST_F(OnPty, SendsBeforeAnyOpenAreDropped)
{
    TFPGACOMBase link;
    TFPGAZUV zuv(link);
    zuv.SetAddress(0xF1);
    EveryOperation(zuv); // returns normally, puts nothing anywhere
    // A send without an open port is dropped but does not count as a failed write. Neither flag is
    // raised, so the first frame after the open is not preceded by the recovery byte 00.
    EXPECT_FALSE(link.WriteFailed());
    EXPECT_FALSE(zuv.FrameCut());
    // Only what is sent after the open reaches the far end.
    ASSERT_TRUE(link.Open(1));
    zuv.SetMute(false);
    EXPECT_EQ(Hex(Wire(8)), "1B 00 F1 02 00 00 1B 01");
}

TEST_F(OnPty, OpenOfAnUnopenablePortClosesTheOpenOne)
{
    // The path names a file that does not exist, so opening port 2 fails.
    folder.Pin(2, folder.Path() + "/missing");
    TFPGACOMBase link;
    ASSERT_TRUE(link.Open(1));
    TFPGAZUV zuv(link);
    zuv.SetAddress(0xF1);
    zuv.SetMute(true);
    // Reading these bytes now empties the line, so the check at the end sees only what arrives
    // after the port is opened again.
    EXPECT_EQ(Hex(Wire(8)), "1B 00 F1 02 00 01 1B 01");

    EXPECT_FALSE(link.Open(2));
    EXPECT_FALSE(link.Port().IsOpen());
    EveryOperation(zuv);
    // COM1 was closed by the failed re-open: nothing more reaches it, until it is opened again.
    ASSERT_TRUE(link.Open(1));
    zuv.SetMute(false);
    EXPECT_EQ(Hex(Wire(8)), "1B 00 F1 02 00 00 1B 01");
}

TEST_F(OnPty, OpenWhileOpenReopens)
{
    // Being declared before the link, this second terminal is destroyed after it and so outlasts
    // the open port.
    test::Pty other;
    folder.Pin(3, other.SlavePath());
    TFPGACOMBase link;
    ASSERT_TRUE(link.Open(1));
    ASSERT_TRUE(link.Open(3));
    TFPGAZUV zuv(link);
    zuv.SetAddress(0xF1);
    zuv.SetMute(true);
    EXPECT_EQ(Hex(other.Read(8)), "1B 00 F1 02 00 01 1B 01");
    // The whole frame went to port 3; the terminal of the replaced port has to stay silent.
    EXPECT_EQ(Hex(pty.ReadUntilQuiet(std::chrono::milliseconds(50))), "");
}

// ---- a write that fails part-way ---------------------------------------------------------

// The platform writes of the port, let through until Budget bytes have gone out; after that
// every write fails as a device that has stopped taking bytes. No budget: all go through.
SerialOps CutAfterBudget(std::shared_ptr<std::optional<std::size_t>> Budget)
{
    // The budget is shared with the test, which can lift it while the replaced operations are in
    // use. An empty optional lets everything through, a number is what may still go out, and zero
    // means failure.
    SerialOps ops = CurrentSerialOps();
    // The capture copies the real write before ops.Write is assigned, so the replacement calls the
    // platform's function and not itself.
    ops.Write = [real = ops.Write, Budget](int Fd, ByteView Data, int TimeoutMs) -> long {
        if (!*Budget)
            return real(Fd, Data, TimeoutMs);
        if (**Budget == 0) {
            errno = EIO;
            return -1;
        }
        // A write larger than the budget is shortened to it and reports the smaller count, so the
        // cut can fall inside a marker. With 13 bytes left, a write of 28 passes 13 on, and the
        // attempt to send the rest fails.
        const long n = real(Fd, Data.substr(0, **Budget), TimeoutMs);
        // Only bytes that really went out are charged. Converting a result of -1 to an unsigned
        // size would raise the budget by one instead.
        if (n > 0)
            **Budget -= static_cast<std::size_t>(n);
        return n;
    };
    return ops;
}

struct CutCase {
    const char* name;
    std::function<void(TFPGAZUV&)> send;
    ByteString whole; // the operation's bytes when nothing fails
    // The cut may be anything from 0 to the length of whole, and falls on the bytes as sent, after
    // doubling.
    std::size_t cut;  // bytes that go out before the writes start failing
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutWrite : public OnPty, public ::testing::WithParamInterface<CutCase> {};

// Once a write inside a frame fails, the frame is not closed and no later frame of the same
// operation follows. The next unit is preceded by one 00, so that a lone 1B left by the cut
// makes a frame start rather than a doubled 1B that would join the next frame to the cut one.
TEST_P(CutWrite, LeavesTheFrameOpenAndSendsNoMoreOfTheOperation)
{
    const CutCase& c = GetParam();
    ASSERT_LE(c.cut, c.whole.size());
    auto budget = std::make_shared<std::optional<std::size_t>>(c.cut);
    // The replacement is declared before the link, so it is in place when the port opens and is
    // still there when the link is destroyed.
    ScopedSerialOps ops(CutAfterBudget(budget));
    TFPGACOMBase link;
    ASSERT_TRUE(link.Open(1));
    TFPGAZUV zuv(link);
    zuv.SetAddress(0xF1);

    c.send(zuv);
    // The failure stays readable after the operation has returned; the next unit that gets through
    // clears it, as checked at the end.
    EXPECT_TRUE(link.WriteFailed());
    budget->reset(); // the far end takes bytes again
    zuv.SetMute(true);

    // The rest of the cut operation is not sent again. For mute_mid_payload the wire is 1B 00 F1
    // 02, then 00, then the complete mute-on frame. The 00 is sent after any failed write, even
    // when nothing had gone out or the cut fell exactly between two frames.
    const ByteString expected = c.whole.substr(0, c.cut) + HexBytes("00") + HexBytes("1B 00 F1 02 00 01 1B 01");
    EXPECT_EQ(Hex(Wire(expected.size())), Hex(expected));
    EXPECT_FALSE(link.WriteFailed());
    EXPECT_FALSE(zuv.FrameCut());
}

void LoadDefault(TFPGAZUV& z)
{
    z.LoadFilter(0, Coeffs(184962, 369924, 184962, 30676321, -14638953));
}

void Reset(TFPGAZUV& z)
{
    z.BeginWrite(0);
    for (std::uint32_t w : {0x10000000u, 0x10110800u, 0x10221000u, 0x10331800u, 0x01000000u})
        z.WriteLongWord(w);
    z.EndWrite();
}

// The first six bytes are the start marker, F1, 00 and the address 20 00. The doubled 1B sits at
// offsets 6 and 7, so a cut of 7 leaves one half of the pair on the wire.
const ByteString LoadWithEscape = HexBytes("1B 00 F1 00 20 00 | 1B 1B 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00 | "
                                     "00 00 00 00 | 1B 01 | 1B 00 F1 00 20 20 00 05 00 00 1B 01");

// The default load is a coefficient frame of 28 bytes and a commit frame of 12. A cut of 13 falls
// three bytes into the second coefficient, 27 splits the first end marker, 28 lies between the
// frames, 29 splits the next start marker and 39 the last end marker. For the codecs, 585 + 1 lets
// only the 1B of the second unit out.
INSTANTIATE_TEST_SUITE_P(
    Cuts, CutWrite,
    ::testing::Values(
        CutCase{"load_nothing_out", LoadDefault, test::DefaultLowPassWire(), 0},
        CutCase{"load_half_start_marker", LoadDefault, test::DefaultLowPassWire(), 1},
        CutCase{"load_after_start_marker", LoadDefault, test::DefaultLowPassWire(), 2},
        CutCase{"load_mid_coefficients", LoadDefault, test::DefaultLowPassWire(), 13},
        CutCase{"load_half_end_marker", LoadDefault, test::DefaultLowPassWire(), 27},
        CutCase{"load_commit_not_started", LoadDefault, test::DefaultLowPassWire(), 28},
        CutCase{"load_commit_half_start", LoadDefault, test::DefaultLowPassWire(), 29},
        CutCase{"load_commit_mid", LoadDefault, test::DefaultLowPassWire(), 34},
        CutCase{"load_commit_half_end", LoadDefault, test::DefaultLowPassWire(), 39},
        CutCase{"load_between_doubled_1B", [](TFPGAZUV& z) { z.LoadFilter(0, Coeffs(0x1B, 0, 0, 0, 0)); },
                LoadWithEscape, 7},
        CutCase{"reset_mid_words", Reset, test::ResetBlockWire(), 12},
        CutCase{"reset_half_end_marker", Reset, test::ResetBlockWire(), 27},
        CutCase{"mute_mid_payload", [](TFPGAZUV& z) { z.SetMute(false); }, HexBytes("1B 00 F1 02 00 00 1B 01"), 4},
        CutCase{"codecs_first_stream_cut", [](TFPGAZUV& z) { z.InitCodecs(); }, test::InitCodecsWire(), 300},
        CutCase{"codecs_second_stream_cut", [](TFPGAZUV& z) { z.InitCodecs(); }, test::InitCodecsWire(), 585 + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With the port working again, the operation after the recovered one is sent as it always is.
TEST_F(OnPty, AfterRecoveryTheBytesAreThePlainOnesAgain)
{
    auto budget = std::make_shared<std::optional<std::size_t>>(13);
    ScopedSerialOps ops(CutAfterBudget(budget));
    TFPGACOMBase link;
    ASSERT_TRUE(link.Open(1));
    TFPGAZUV zuv(link);
    zuv.SetAddress(0xF1);
    LoadDefault(zuv);
    budget->reset();
    LoadDefault(zuv);
    LoadDefault(zuv);
    // The recovery byte stands only before the first frame of the second load, not before its
    // commit frame, and the third load has none. The total is 13 + 1 + 40 + 40 = 94 bytes.
    const ByteString expected = test::DefaultLowPassWire().substr(0, 13) + HexBytes("00") + test::DefaultLowPassWire()
        + test::DefaultLowPassWire();
    EXPECT_EQ(Hex(Wire(expected.size())), Hex(expected));
}

} // namespace
} // namespace zuv
