// The command side fed frame payloads as the wire decoder hands them on: writes staged until the
// end marker, cut frames, commits, mute, and everything it counts and ignores.

#include "tests/rtl/rtl_clock.h"

#include "Vzuv_processor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zuv::rtltest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Five = std::array<std::uint32_t, 5>;

// Counter order of the processor.
enum Count { Blocks, Words, Resets, Commits, Mutes, OtherAddress, Unknown, BadLength, kCounts };
using Counts = std::array<std::uint32_t, kCounts>;

class Processor {
public:
    Processor() { FDut.Reset(); }

    void Frame(const Bytes& Payload, bool Ends = true)
    {
        Pulse(FDut->frame_open);
        for (const std::uint8_t b : Payload) {
            FDut->frame_data = b;
            Pulse(FDut->frame_byte);
        }
        if (Ends)
            Pulse(FDut->frame_end);
    }
    // A block write of words from Address, as the panel lays it out.
    void Write(std::uint16_t Address, std::initializer_list<std::uint32_t> Words, std::uint8_t Device = 0xF1)
    {
        Bytes p = {Device, 0x00, static_cast<std::uint8_t>(Address >> 8), static_cast<std::uint8_t>(Address)};
        for (const std::uint32_t w : Words)
            for (int i = 0; i < 4; ++i)
                p.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        Frame(p);
    }

    Five ResetRegs() { return Read(FDut->reset_regs); }
    Five CoeffRegs() { return Read(FDut->coeff_regs); }
    Five Slot0() { return Read(FDut->slots); } // the one slot of the default build
    std::uint32_t Commit() { return FDut->commit_reg; }
    bool Muted() { return FDut->muted != 0; }
    Counts Totals()
    {
        Counts c{};
        for (int i = 0; i < kCounts; ++i)
            c[static_cast<std::size_t>(i)] = FDut->counts[i];
        return c;
    }

private:
    void Pulse(CData& Line)
    {
        Line = 1;
        FDut.Tick();
        Line = 0;
        FDut.Tick();
    }
    template <class Wide>
    static Five Read(const Wide& w)
    {
        return {w[0], w[1], w[2], w[3], w[4]};
    }

    Clocked<Vzuv_processor> FDut{"processor"};
};

const Five kCoeffs = {0x01000000, 0xFFFFFFFF, 0x0000001B, 0x80000000, 0x7FFFFFFF};

TEST(Processor, FilterLoadStagesTheCoefficientsAndTheCommitCopiesThemToSlot0)
{
    Processor p;
    p.Write(0x2000, {kCoeffs[0], kCoeffs[1], kCoeffs[2], kCoeffs[3], kCoeffs[4]});
    EXPECT_EQ(p.CoeffRegs(), kCoeffs);
    EXPECT_EQ(p.Slot0(), Five{});
    p.Write(0x2020, {0x500});
    EXPECT_EQ(p.Slot0(), kCoeffs);
    EXPECT_EQ(p.Commit(), 0x500u);
    EXPECT_EQ(p.Totals(), (Counts{2, 6, 0, 1, 0, 0, 0, 0}));

    // The published load of B0 = 1.0, the rest 0, as the two frames' payloads.
    p.Frame({0xF1, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    p.Frame({0xF1, 0x00, 0x20, 0x20, 0x00, 0x05, 0x00, 0x00});
    EXPECT_EQ(p.Slot0(), (Five{0x01000000, 0, 0, 0, 0}));
}

TEST(Processor, CommitWithinOneFrameUsesTheWordsWrittenBeforeIt)
{
    Processor p;
    // 2000..2004 the coefficients, 2005..201F zero, 2020 the commit: one block write.
    Bytes f = {0xF1, 0x00, 0x20, 0x00};
    for (std::uint32_t reg = 0x2000; reg <= 0x2020; ++reg) {
        const std::uint32_t w = reg < 0x2005 ? kCoeffs[reg - 0x2000] : reg == 0x2020 ? 0x500 : 0;
        for (int i = 0; i < 4; ++i)
            f.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    p.Frame(f);
    EXPECT_EQ(p.Slot0(), kCoeffs);
    EXPECT_EQ(p.Totals(), (Counts{1, 33, 0, 1, 0, 0, 0, 0}));
}

TEST(Processor, FrameCutShortChangesNothing)
{
    Processor p;
    p.Write(0x0000, {1, 2, 3, 4, 5});
    const Counts before = p.Totals();
    p.Frame({0xF1, 0x00, 0x00, 0x00, 9, 0, 0, 0, 8, 0, 0, 0}, false);          // reset block, cut
    p.Frame({0xF1, 0x02, 0x00, 0x01}, false);                                   // mute, cut
    p.Frame({0xF1, 0x00, 0x20, 0x00, 7, 0, 0, 0, 0xF1, 0x00, 0x20, 0x20}, false); // coefficients, cut
    EXPECT_EQ(p.ResetRegs(), (Five{1, 2, 3, 4, 5}));
    EXPECT_EQ(p.CoeffRegs(), Five{});
    EXPECT_FALSE(p.Muted());
    EXPECT_EQ(p.Totals(), before);
    // What the cut frames staged is gone: a commit now takes the registers as they are.
    p.Write(0x2020, {0x500});
    EXPECT_EQ(p.Slot0(), Five{});
    EXPECT_EQ(p.ResetRegs(), (Five{1, 2, 3, 4, 5}));
}

TEST(Processor, ResetBlockMuteAndOtherSlots)
{
    Processor p;
    p.Write(0x0000, {0x11, 0x22, 0x33, 0x44, 0x55});
    EXPECT_EQ(p.ResetRegs(), (Five{0x11, 0x22, 0x33, 0x44, 0x55}));
    p.Frame({0xF1, 0x02, 0x00, 0x01});
    EXPECT_TRUE(p.Muted());
    p.Frame({0xF1, 0x02, 0x00, 0x00});
    EXPECT_FALSE(p.Muted());
    p.Write(0x2000, {kCoeffs[0], kCoeffs[1], kCoeffs[2], kCoeffs[3], kCoeffs[4]});
    p.Write(0x2020, {0x501}); // slot 1: counted, slot 0 stays
    EXPECT_EQ(p.Slot0(), Five{});
    EXPECT_EQ(p.Commit(), 0x501u);
    p.Write(0x2020, {0x600}); // not a commit word: stored, counted as unknown
    EXPECT_EQ(p.Slot0(), Five{});
    EXPECT_EQ(p.Commit(), 0x600u);
    // A block write from FFFF wraps to 0000 (not a reset block).
    p.Write(0xFFFF, {0xAA, 0xBB});
    EXPECT_EQ(p.ResetRegs(), (Five{0xBB, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(p.Totals(), (Counts{5, 14, 1, 1, 2, 0, 1, 0}));
}

TEST(Processor, WrongFramesAreCountedAndChangeNothing)
{
    struct Case {
        const char* name;
        Bytes payload;
        Count counted;
    };
    const std::vector<Case> cases = {
        {"empty", {}, BadLength},
        {"address only", {0xF1}, BadLength},
        {"other device", {0x22, 0x00, 0x20, 0x00, 1, 0, 0, 0}, OtherAddress},
        {"other device, address only", {0x22}, OtherAddress},
        {"unknown command", {0xF1, 0x07, 0x00, 0x01}, Unknown},
        {"mute flag 02", {0xF1, 0x02, 0x00, 0x02}, BadLength},
        {"mute with byte 2 set", {0xF1, 0x02, 0x01, 0x01}, BadLength},
        {"mute too short", {0xF1, 0x02, 0x00}, BadLength},
        {"mute too long", {0xF1, 0x02, 0x00, 0x01, 0x00}, BadLength},
        {"block write without its address", {0xF1, 0x00, 0x20}, BadLength},
        {"block write with a partial word", {0xF1, 0x00, 0x20, 0x00, 1, 0, 0, 0, 2, 0}, BadLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Processor p;
        p.Frame(c.payload);
        Counts expected{};
        expected[c.counted] = 1;
        EXPECT_EQ(p.Totals(), expected);
        EXPECT_EQ(p.CoeffRegs(), Five{});
        EXPECT_FALSE(p.Muted());
    }
    // A block write to registers that are not held is counted as a block write and kept nowhere.
    Processor p;
    p.Write(0x3000, {0xDEAD});
    EXPECT_EQ(p.Totals(), (Counts{1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.ResetRegs(), Five{});
    EXPECT_EQ(p.CoeffRegs(), Five{});
}

} // namespace
} // namespace zuv::rtltest
