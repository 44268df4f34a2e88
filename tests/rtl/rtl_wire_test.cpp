// The RTL's serial side against the emulator's model: byte streams go onto the UART pin at bit
// level, the same bytes into the emulator's decoder, processor model and codec bus; after
// every stream the registers, mute, slot 0, every counter and the codec register files decoded
// from the RTL's control lines must be the emulator's, and so must the unit lines told from
// the RTL (zuv-rtl-sim --log's) be the emulator's (zuv-emulator --log's).
//
// Streams: the panel's own output (the controller run against a pseudo-terminal), a table of
// malformed and odd units, the fuzzer's seed units, and seeded random streams.
#include "app/filter_demo.h"
#include "app/plain_controls.h"
#include "emulator/core/emulator_session.h"
#include "rtl/sim/rtl_harness.h"
#include "rtl/sim/rtl_line.h"
#include "rtl/sim/rtl_unit_log.h"
#include "tests/rtl/processor_state.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zuv {
namespace {

using test::HexBytes;

class RtlWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtl.Reset();
        rtlLog = std::make_unique<rtl::RtlUnitLog>(rtl, [this](const std::string& L) { rtlLines.push_back(L); });
        line = std::make_unique<rtl::RtlLine>(rtl, [this](ByteView B) { rtlLog->Delivered(B); });
    }

    // The bytes through both; returns what differs afterwards (empty when nothing does).
    std::string Feed(ByteView Bytes)
    {
        line->Queue(Bytes);
        while (line->Busy())
            line->Run(rtl::RtlHarness::kClockHz);
        ref.Feed(Bytes);
        std::string out = test::Differences(test::StateOf(ref.Decoder().Totals(), ref.Processor(), ref.Bus()), test::StateOf(rtl));
        if (rtlLines != emuLines.lines)
            out += "unit lines: want\n" + Joined(emuLines.lines) + "got\n" + Joined(rtlLines);
        return out;
    }

    static std::string Joined(const std::vector<std::string>& Lines)
    {
        std::string s;
        for (const std::string& l : Lines)
            s += "  " + l + "\n";
        return s;
    }

    struct Lines : emu::EmulatorSession::Observer {
        std::vector<std::string> lines;
        void OnUnitLine(const std::string& Line) override { lines.push_back(Line); }
    };

    rtl::RtlHarness rtl;
    Lines emuLines;
    emu::EmulatorSession ref{&emuLines};
    std::vector<std::string> rtlLines;
    std::unique_ptr<rtl::RtlUnitLog> rtlLog;
    std::unique_ptr<rtl::RtlLine> line;
};

// ---- the panel's output ---------------------------------------------------------------------

class RtlPanel : public RtlWire {
protected:
    void SetUp() override
    {
        RtlWire::SetUp();
        folder.Pin(1, pty.SlavePath());
        folder.PinMissing(2, 9);
        folder.InstallInProcess();
    }

    // Runs Act on the controller, then feeds what it wrote (something must come).
    void Step(const std::string& Name, const std::function<void()>& Act)
    {
        SCOPED_TRACE(Name);
        Act();
        const ByteString bytes = pty.ReadUntilQuiet(std::chrono::milliseconds(30));
        ASSERT_FALSE(bytes.empty()) << "the controller sent nothing";
        EXPECT_EQ(Feed(bytes), "");
    }

    test::PortsFolder folder;
    test::Pty pty;
    TPlainControls controls;
    TfrmMain frm{controls, TNumberText()};
};

TEST_F(RtlPanel, StartUpResponsesMuteResetAndASweepLeaveTheRtlAsTheEmulator)
{
    Step("start-up", [&] { frm.FormCreate(true, 1); });
    // The codec set-up as published, decoded from the RTL's control lines.
    for (const test::CodecSetupRow& r : test::kCodecSetup) {
        EXPECT_EQ(rtl.Codecs().Register(0, static_cast<int>(r.Reg)), static_cast<int>(r.Value0)) << "codec 0 r" << r.Reg;
        EXPECT_EQ(rtl.Codecs().Register(1, static_cast<int>(r.Reg)), static_cast<int>(r.Value1)) << "codec 1 r" << r.Reg;
    }
    EXPECT_EQ(test::StateOf(rtl).running, (std::array<std::int32_t, 5>{184962, 369924, 184962, 30676321, -14638953}));

    Step("high pass", [&] { controls.Check(TResponseButton::rbHP); });
    Step("band pass", [&] { controls.Check(TResponseButton::rbBP); });
    Step("notch", [&] { controls.Check(TResponseButton::rbBS); });
    Step("low pass", [&] { controls.Check(TResponseButton::rbLP); });
    Step("cutoff", [&] { controls.SetPosition(TSlider::tbCutoff, 1200); });
    Step("resonance", [&] { controls.SetPosition(TSlider::tbRes, 100); });
    Step("mute", [&] { frm.btMuteClick(); });
    EXPECT_TRUE(test::StateOf(rtl).muted);
    Step("reset", [&] { frm.btResetClick(); });
    EXPECT_TRUE(test::StateOf(rtl).muted);
    Step("unmute", [&] { frm.btMuteClick(); });
    EXPECT_FALSE(test::StateOf(rtl).muted);
    // A sweep through its turn at the top of the slider (position 97), one tick at a time.
    frm.btMoveClick();
    for (int t = 0; t < 140; ++t)
        Step("sweep tick " + std::to_string(t), [&] { frm.tmMainTimer(); });
    EXPECT_EQ(controls.Position(TSlider::tbCutoff), 97 + 3 * (139 - 133));
}

// ---- malformed and odd units ----------------------------------------------------------------

struct UnitCase {
    const char* name;
    const char* hex;
};

void PrintTo(const UnitCase& c, std::ostream* os)
{
    *os << c.name;
}

class RtlUnits : public RtlWire, public ::testing::WithParamInterface<UnitCase> {};

// Each case comes after a good filter load (so there is state to spoil) and is followed by a
// mute frame (so a decoder left astray shows).
TEST_P(RtlUnits, LeaveTheRtlAsTheEmulator)
{
    ASSERT_EQ(Feed(test::DefaultLowPassWire()), "");
    EXPECT_EQ(Feed(HexBytes(GetParam().hex)), "");
    EXPECT_EQ(Feed(HexBytes("1B 00 F1 02 00 01 1B 01")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtlUnits,
    ::testing::Values(
        // The fuzzer's seed units.
        UnitCase{"seed_mute", "1B 00 F1 02 00 01 1B 01"},
        UnitCase{"seed_load", "1B 00 F1 00 20 00 00 00 00 01 1B 1B 00 00 00 1B 01 1B 00 F1 00 20 20 00 05 00 00 1B 01"},
        UnitCase{"seed_codec", "1B 80 88 88 88 88 89 88 88 89 8D 04"},
        UnitCase{"seed_reset", "1B 00 F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01 1B 01"},
        // Decoder faults.
        UnitCase{"unpaired_escape", "1B 00 F1 00 20 00 1B 42 11 22 33 44 1B 01"},
        UnitCase{"unknown_kind", "1B 42 1B 00 F1 02 00 00 1B 01"},
        UnitCase{"stray_1B_before_a_start", "1B 1B 00 F1 02 00 00 1B 01"},
        UnitCase{"stray_1B_1B_1B_before_a_codec_stream", "1B 1B 1B 80 8C 8D 04"},
        UnitCase{"frame_cut_by_frame", "1B 00 F1 00 20 00 01 02 03 04 1B 00 F1 02 00 00 1B 01"},
        UnitCase{"frame_cut_by_codec_stream", "1B 00 F1 00 20 20 00 05 1B 80 8C 04"},
        UnitCase{"codec_stream_cut_by_frame", "1B 80 88 89 8B 89 1B 00 F1 02 00 00 1B 01"},
        UnitCase{"escape_in_codec_stream", "1B 80 88 1B 85 04 1B 80 8C 04"},
        UnitCase{"escape_1B_in_codec_stream", "1B 80 88 1B 1B 00 F1 02 00 00 1B 01"},
        UnitCase{"stray_bytes", "00 01 02 F1 80 04 1B 00 F1 02 00 00 1B 01"},
        UnitCase{"stuffed_start_while_hunting", "42 1B 1B 00 F1 02 00 00 1B 01 1B 00 F1 02 00 00 1B 01"},
        UnitCase{"bad_state", "1B 80 88 42 89 04 1B 80 8C 04"},
        UnitCase{"end_marker_outside_a_unit", "1B 01 1B 00 F1 02 00 00 1B 01"},
        UnitCase{"empty_codec_stream", "1B 80 04"},
        // Processor faults and corners.
        UnitCase{"empty_frame", "1B 00 1B 01"},
        UnitCase{"address_only", "1B 00 F1 1B 01"},
        UnitCase{"other_address", "1B 00 F2 00 20 00 01 00 00 00 1B 01"},
        UnitCase{"address_1B_stuffed", "1B 00 1B 1B 02 00 01 1B 01"},
        UnitCase{"unknown_command", "1B 00 F1 07 00 01 1B 01"},
        UnitCase{"mute_frame_too_long", "1B 00 F1 02 00 01 00 1B 01"},
        UnitCase{"mute_frame_too_short", "1B 00 F1 02 00 1B 01"},
        UnitCase{"mute_flag_2", "1B 00 F1 02 00 02 1B 01"},
        UnitCase{"mute_byte2_not_zero", "1B 00 F1 02 01 01 1B 01"},
        UnitCase{"block_write_partial_word", "1B 00 F1 00 20 00 01 02 03 04 05 1B 01"},
        UnitCase{"block_write_no_address", "1B 00 F1 00 20 1B 01"},
        UnitCase{"block_write_no_words", "1B 00 F1 00 20 00 1B 01"},
        UnitCase{"coefficients_stuffed", "1B 00 F1 00 20 00 1B 1B 1B 1B 1B 1B 1B 1B 00 00 00 80 1B 1B 00 00 00 1B 01"
                                         "1B 00 F1 00 20 20 00 05 00 00 1B 01"},
        UnitCase{"commit_other_slot", "1B 00 F1 00 20 00 01 00 00 00 1B 01 1B 00 F1 00 20 20 03 05 00 00 1B 01"},
        UnitCase{"bad_commit_word", "1B 00 F1 00 20 20 00 06 00 00 1B 01"},
        UnitCase{"commit_word_high_bits", "1B 00 F1 00 20 20 00 05 00 01 1B 01"},
        UnitCase{"write_across_the_coefficients", "1B 00 F1 00 1F FF 01 00 00 00 02 00 00 00 03 00 00 00 1B 01"},
        UnitCase{"write_wrapping_to_0000", "1B 00 F1 00 FF FE 01 00 00 00 02 00 00 00 03 00 00 00 1B 01"},
        UnitCase{"other_registers", "1B 00 F1 00 10 00 01 00 00 00 1B 01 1B 00 F1 00 20 05 01 00 00 00 1B 01"},
        // Coefficients and commit in one frame: words 2000..2020, the last one commits.
        UnitCase{"load_and_commit_in_one_frame",
                 "1B 00 F1 00 20 00 11 00 00 00 22 00 00 00 33 00 00 00 44 00 00 00 55 00 00 00"
                 " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                 " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                 " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                 " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                 " 00 05 00 00 1B 01"},
        // A commit, then coefficients again in the same frame: the commit took them as they were.
        UnitCase{"commit_then_more_coefficients",
                 "1B 00 F1 00 20 1F 00 00 00 00 00 05 00 00 1B 01 1B 00 F1 00 20 00 09 00 00 00 1B 01"},
        UnitCase{"cut_frame_changes_nothing", "1B 00 F1 00 20 00 01 00 00 00 1B 00 F1 00 20 20 00 05 00 00"},
        UnitCase{"cut_reset_block", "1B 00 F1 00 00 00 00 00 00 10 00 08 11 10 1B 80 04"},
        UnitCase{"reset_block", "1B 00 F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01 1B 01"},
        UnitCase{"unmute_while_unmuted", "1B 00 F1 02 00 00 1B 01"},
        // Codec bus corners: a word of 15 bits, a word cut by a frame (its states reach the lines).
        UnitCase{"short_codec_word", "1B 80 88 88 88 89 88 8A 8B 88 89 8C 04"},
        UnitCase{"codec_word_cut", "1B 80 8C 88 88 88 89 1B 00 F1 02 00 00 1B 01 1B 80 8C 04"},
        UnitCase{"one_bit_cut_by_a_codec_stream", "1B 80 84 85 1B 80 8C 04"}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame payload and a codec stream one byte over the 64 KiB limit (each about 6 s of line
// time): counted as too long, and the unit after them is taken.
class RtlTooLong : public RtlWire, public ::testing::WithParamInterface<bool> {};

TEST_P(RtlTooLong, AUnitOverTheLimitIsCountedAndTheNextOneTaken)
{
    constexpr std::size_t kOver = emu::WireDecoder::kMaxUnitLength + 1;
    const ByteString unit = GetParam() ? Bytes({0x1B, 0x00, 0xF1, 0x00, 0x20, 0x00}) + ByteString(kOver - 4, '\x11')
                                       : Bytes({0x1B, 0x80}) + ByteString(kOver, '\x8C');
    EXPECT_EQ(Feed(unit + HexBytes("04 1B 01 1B 00 F1 02 00 01 1B 01")), "");
    EXPECT_EQ(test::StateOf(rtl).malformed[static_cast<std::size_t>(emu::Malformed::TooLong)], 1u);
    EXPECT_TRUE(test::StateOf(rtl).muted);
}

INSTANTIATE_TEST_SUITE_P(Units, RtlTooLong, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "frame" : "codec_stream"); });

// ---- seeded random streams ------------------------------------------------------------------

// A random stream, mostly of units: frames with interesting addresses and commands, codec
// streams, and damage (cuts, stray bytes, 1B where it does not belong, plain noise).
ByteString RandomStream(std::mt19937& Gen, std::size_t Units)
{
    auto pick = [&](int N) { return static_cast<int>(Gen() % static_cast<unsigned>(N)); };
    auto byte = [&] { return static_cast<char>(pick(256)); };
    static const std::uint16_t kRegisters[] = {0x0000, 0x0003, 0x2000, 0x2002, 0x2004, 0x2020, 0x201F, 0xFFFE, 0x1234};
    ByteString out;
    for (std::size_t u = 0; u < Units; ++u) {
        ByteString unit;
        switch (pick(6)) {
        case 0:
        case 1: { // block write
            ByteString p = Bytes({static_cast<unsigned char>(pick(8) ? 0xF1 : 0x1B), 0x00});
            const std::uint16_t r = kRegisters[pick(9)];
            p += static_cast<char>(r >> 8);
            p += static_cast<char>(r & 0xFF);
            const int words = pick(7);
            for (int w = 0; w < words; ++w)
                p += pick(3) ? test::LongWord(0x500u + static_cast<unsigned>(pick(3) ? 0 : pick(256))) : test::LongWord(Gen());
            if (pick(6) == 0)
                p += byte(); // a partial word
            unit = test::WireFrame(p);
            break;
        }
        case 2: { // mute or an odd command
            ByteString p = Bytes({0xF1, static_cast<unsigned char>(pick(5) ? 0x02 : pick(256)), 0x00,
                                  static_cast<unsigned char>(pick(4) ? pick(2) : pick(256))});
            unit = test::WireFrame(p);
            break;
        }
        case 3: { // codec stream of register writes and loose states
            ByteString states;
            for (int w = pick(3); w > 0; --w)
                states += test::CodecWordPins(pick(2), static_cast<unsigned>(pick(128)), static_cast<unsigned>(pick(512)));
            for (int s = pick(12); s > 0; --s)
                states += static_cast<char>(pick(16));
            unit = test::WireCodecStream(states);
            break;
        }
        case 4: { // noise, rich in 1B and the bytes that follow it
            static const unsigned char kBytes[] = {0x1B, 0x00, 0x01, 0x80, 0x04, 0x85, 0xF1, 0x1B};
            for (int n = 1 + pick(10); n > 0; --n)
                unit += pick(2) ? static_cast<char>(kBytes[pick(8)]) : byte();
            break;
        }
        default: { // a good unit damaged: cut short, or one byte replaced
            unit = pick(2) ? test::DefaultLowPassWire() : test::WireCodecStream(test::CodecWordPins(pick(2), 7, 0x46));
            if (pick(2))
                unit.resize(static_cast<std::size_t>(pick(static_cast<int>(unit.size()))));
            else
                unit[static_cast<std::size_t>(pick(static_cast<int>(unit.size())))] = byte();
            break;
        }
        }
        out += unit;
    }
    return out;
}

class RtlRandom : public RtlWire, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RtlRandom, StreamsLeaveTheRtlAsTheEmulator)
{
    std::mt19937 gen(GetParam());
    for (int s = 0; s < 6; ++s) {
        const ByteString stream = RandomStream(gen, 12);
        EXPECT_EQ(Feed(stream), "") << "seed " << GetParam() << ", stream " << s << ": " << test::Hex(stream);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RtlRandom, ::testing::Range(1u, 9u));

} // namespace
} // namespace zuv
