// The core built with two filter slots, slot 0 running (SLOTS = 2, RUN_SLOT = 0), as its own
// audio clock master and with its receiver on the fast line: a load into slot 1 is held and
// shown on the debug port but not heard, a load into slot 0 is heard, and a commit to slot 2 is
// counted and kept nowhere, all as the processor model with the same layout says.
//
// The ADC line is held high, so every input sample is -1 on both channels; B0 = 1.0 passes it
// on as -1 (24 ones a channel on the DAC line), a filter of zeros sends silence.

#include "tests/rtl/rtl_clock.h"

#include "emulator/core/processor_model.h"
#include "rtl/sim/debug_map.h"
#include "tests/support/wire_bytes.h"

#include "Vzuv_core_two_slots.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace zuv::rtltest {
namespace {

namespace dbg = rtl::dbg;
using Five = std::array<std::uint32_t, 5>;

constexpr int kClocksPerBit = ZUV_FAST_LINE_CLOCKS_PER_BIT; // as verilated
constexpr int kClocksPerFrame = 256;    // LRCLK = clk / 256
constexpr int kOnesPerPassedFrame = 48; // -1 in both 24-bit channels

// The frames of a filter load with B0 = 1.0 (the rest 0) into Slot (below 0x1B: no stuffing),
// and the commit frame alone.
std::string CommitFrame(unsigned Slot)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", Slot);
    return "1B 00 F1 00 20 20 " + std::string(hex) + " 05 00 00 1B 01";
}
const std::string kUnitCoefficients =
    "1B 00 F1 00 20 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1B 01";

class TwoSlotCore {
public:
    TwoSlotCore()
    {
        FDut->uart_rx = 1;
        FDut->i2s_sdin = 1;
        FDut->i2s_bclk = 1;
        FDut->i2s_lrclk = 1;
        FDut.Reset();
    }

    // Sends the wire bytes 8N1 and feeds their frames' payloads to the model.
    void Send(const std::string& Hex)
    {
        const ByteString wire = test::HexBytes(Hex);
        for (const char c : wire) {
            const auto b = static_cast<unsigned>(static_cast<unsigned char>(c));
            Bit(0);
            for (int i = 0; i < 8; ++i)
                Bit((b >> i) & 1);
            Bit(1);
        }
        Bit(1); // the last byte decided and applied
        for (const ByteString& payload : Payloads(wire))
            FModel.ApplyFrame(payload);
    }

    std::uint32_t Debug(std::uint8_t Sel)
    {
        FDut->dbg_sel = Sel;
        FDut->eval();
        return FDut->dbg_word;
    }
    Five Words(std::uint8_t First)
    {
        Five w{};
        for (std::uint8_t k = 0; k < 5; ++k)
            w[k] = Debug(static_cast<std::uint8_t>(First + k));
        return w;
    }
    // The ones on the DAC line, taken at BCLK's rises, over Frames audio frames after Settle
    // frames for the filter to catch up.
    int OnesOnTheDacLine(int Settle, int Frames)
    {
        FDut.Tick(static_cast<std::uint64_t>(Settle * kClocksPerFrame));
        int ones = 0;
        bool bclk = FDut->i2s_bclk_out != 0;
        for (int i = 0; i < Frames * kClocksPerFrame; ++i) {
            FDut.Tick();
            const bool now = FDut->i2s_bclk_out != 0;
            if (now && !bclk && FDut->i2s_sdout)
                ++ones;
            bclk = now;
        }
        return ones;
    }

    static Five FiveOf(const emu::Q24Coeffs& C)
    {
        return {static_cast<std::uint32_t>(C.B0), static_cast<std::uint32_t>(C.B1), static_cast<std::uint32_t>(C.B2),
                static_cast<std::uint32_t>(C.A1), static_cast<std::uint32_t>(C.A2)};
    }
    const emu::ProcessorModel& Model() const { return FModel; }

private:
    void Bit(unsigned Level)
    {
        FDut->uart_rx = Level & 1;
        FDut.Tick(kClocksPerBit);
    }
    // The payloads of the frames in Wire (markers dropped, 1B 1B undoubled).
    static std::vector<ByteString> Payloads(const ByteString& Wire)
    {
        std::vector<ByteString> out;
        ByteString p;
        for (std::size_t i = 0; i + 1 < Wire.size(); ++i) {
            if (Wire[i] != 0x1B) {
                p.push_back(Wire[i]);
                continue;
            }
            const char next = Wire[++i];
            if (next == 0x00)
                p.clear();
            else if (next == 0x01)
                out.push_back(p);
            else
                p.push_back(next);
        }
        return out;
    }

    Clocked<Vzuv_core_two_slots> FDut{"two_slots"};
    emu::ProcessorModel FModel{emu::ProcessorModel::Layout{2, 0}};
};

TEST(RtlTwoSlots, ALoadIntoSlot1IsHeldAndNotRunALoadIntoSlot0Runs)
{
    TwoSlotCore core;
    EXPECT_EQ(core.Debug(dbg::kSlotLayout), 0x00000002u); // two slots, slot 0 runs
    const Five unit = {0x01000000, 0, 0, 0, 0};

    core.Send(kUnitCoefficients + " " + CommitFrame(1));
    ASSERT_EQ(TwoSlotCore::FiveOf(core.Model().Slot(1)), unit);
    ASSERT_EQ(TwoSlotCore::FiveOf(core.Model().Running()), Five{});
    EXPECT_EQ(core.Words(dbg::kSlots + 8), unit);   // slot 1: held
    EXPECT_EQ(core.Words(dbg::kSlots), Five{});     // slot 0: untouched
    EXPECT_EQ(core.Words(dbg::kRunningSlot), Five{});
    EXPECT_EQ(core.OnesOnTheDacLine(4, 4), 0);      // and not run: silence

    core.Send(kUnitCoefficients + " " + CommitFrame(0));
    ASSERT_EQ(TwoSlotCore::FiveOf(core.Model().Running()), unit);
    EXPECT_EQ(core.Words(dbg::kRunningSlot), unit);
    EXPECT_EQ(core.Words(dbg::kSlots), unit);
    EXPECT_EQ(core.OnesOnTheDacLine(4, 4), 4 * kOnesPerPassedFrame);

    // Slot 2 is not held: the commit is counted like the others and changes no slot.
    core.Send(CommitFrame(2));
    ASSERT_EQ(core.Model().Totals().commits, 3u);
    EXPECT_EQ(core.Debug(dbg::kCommits), 3u);
    EXPECT_EQ(core.Words(dbg::kSlots + 8), unit);
    EXPECT_EQ(core.Words(dbg::kSlots + 16), Five{});
    EXPECT_EQ(core.Words(dbg::kRunningSlot), unit);
}

} // namespace
} // namespace zuv::rtltest
