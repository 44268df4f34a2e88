#pragma once
// The processor's pins driven as its board drives them, on the RTL and the netlist at once
// (Lockstep): the PC's serial line (UartSender), codec 0 making the audio clocks as the master
// of the interface, the ADC's samples on SDIN and the DAC's end of SDOUT (I2sFarEnd), the reset
// and the button, and the debug port walked through every word, one a clock. The inputs are
// found by name: a top without one of them is driven without it, and any input not named here
// gets a random level every clock, so a new port is exercised before a test knows it (the bench
// names such inputs on standard error).

#include "common/byte_string.h"
#include "rtl/sim/i2s_far_end.h"
#include "rtl/sim/uart_sender.h"
#include "tests/gate/lockstep.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

namespace zuv::gate {

using rtl::I2sFarEnd;
using rtl::StereoSample;
using rtl::UartSender;

template <class Pair>
class Bench {
public:
    static constexpr std::array<std::string_view, 7> kKnownInputs{
        "rst", "btn_n", "uart_rx", "i2s_sdin", "i2s_bclk", "i2s_lrclk", "dbg_sel"};
    // Clocks after the serial line has sent everything for the design to act on it.
    static constexpr std::uint64_t kSettleClocks = 64;

    Bench(std::string_view Clock, double ClocksPerBit, std::uint32_t Seed)
        : FPair(Clock), FUart(ClocksPerBit), FRandom(Seed), FUnknown(Pair::Unknown(kKnownInputs, Clock))
    {
        FPair.Set(FRst, 0);
        FPair.Set(FBtn, 1);
        FPair.Set(FRx, 1);
        FPair.Set(FBclk, 1);
        FPair.Set(FLrclk, 1);
        for (const int i : FUnknown) {
            const auto& pin = Pair::PinsInfo::kInputs[static_cast<std::size_t>(i)];
            std::fprintf(stderr, "note: input %.*s of %.*s is not known to the bench: random levels on it\n",
                         static_cast<int>(pin.name.size()), pin.name.data(),
                         static_cast<int>(Pair::PinsInfo::kTop.size()), Pair::PinsInfo::kTop.data());
        }
    }

    Pair& Pins() { return FPair; }
    I2sFarEnd& Codecs() { return FI2s; }
    UartSender& Uart() { return FUart; }
    std::uint64_t Clock() const { return FPair.Clocks(); }

    // rst high for Clocks clocks, then low (a top without rst: nothing). The far end starts
    // afresh, as at the design's reset its frames start again.
    bool Reset(std::uint64_t Clocks = 4)
    {
        FPair.Set(FRst, 1);
        FI2s.Clear();
        const bool ok = Run(Clocks);
        FPair.Set(FRst, 0);
        return ok;
    }
    void Button(bool Pressed) { FPair.Set(FBtn, Pressed ? 0 : 1); }

    void Send(ByteView Bytes)
    {
        for (const char c : Bytes)
            FUart.Queue(static_cast<std::uint8_t>(c));
    }
    void SendWithLowStopBit(std::uint8_t Byte) { FUart.Queue(Byte, true); }
    void Audio(const std::vector<StereoSample>& Frames) { FI2s.Queue(Frames); }

    // Codec 0 making BCLK (4 clocks) and LRCLK (256 clocks), or holding both where they are.
    void CodecClocks(bool Run) { FCodecRuns = Run; }
    // The next Clocks clocks, the two clock lines take random levels.
    void Glitch(std::uint64_t Clocks) { FGlitch = Clocks; }

    // Runs Clocks clocks; false (and the rest skipped) once the two disagree.
    bool Run(std::uint64_t Clocks)
    {
        for (std::uint64_t i = 0; i < Clocks; ++i)
            if (!Step())
                return false;
        return true;
    }
    // Runs until everything queued on the serial line is sent, then kSettleClocks more.
    bool RunUntilSent()
    {
        while (!FUart.Idle())
            if (!Step())
                return false;
        return Run(kSettleClocks);
    }
    // Every debug word, with the clock held (a top without the debug port: nothing).
    bool SweepDebug()
    {
        if (FSel == Pair::kNoPin)
            return true;
        const std::uint64_t was = FPair.Value(FSel);
        for (std::uint64_t sel = 0; sel < 256; ++sel) {
            FPair.Set(FSel, sel);
            if (!FPair.Settle())
                return false;
        }
        FPair.Set(FSel, was);
        return FPair.Settle();
    }

    // The RTL's debug word Sel, read with the clock held (0 without the debug port); what a test
    // reads to see that its stimulus reached the logic it means to exercise.
    std::uint64_t Debug(std::uint8_t Sel)
    {
        if (FSel == Pair::kNoPin)
            return 0;
        const std::uint64_t was = FPair.Value(FSel);
        FPair.Set(FSel, Sel);
        FPair.Settle();
        const std::uint64_t word = FPair.Gold(FWord);
        FPair.Set(FSel, was);
        FPair.Settle();
        return word;
    }

    const std::string& Mismatch() const { return FPair.Mismatch(); }

private:
    bool Step()
    {
        const std::uint64_t now = FPair.Clocks();
        FPair.Set(FRx, FUart.Level(now) ? 1 : 0);
        if (FGlitch > 0) {
            --FGlitch;
            FLineBclk = (FRandom() & 1) != 0;
            FLineLrclk = (FRandom() & 1) != 0;
        } else if (FCodecRuns) {
            ++FPhase;
            FLineBclk = ((FPhase >> 1) & 1) != 0;
            FLineLrclk = ((FPhase >> 7) & 1) != 0;
        }
        FPair.Set(FBclk, FLineBclk ? 1 : 0);
        FPair.Set(FLrclk, FLineLrclk ? 1 : 0);
        FPair.Set(FSel, now & 0xFF);
        for (const int i : FUnknown)
            FPair.Set(i, FRandom());
        FPair.Set(FSdin, FSdinLevel ? 1 : 0);
        if (!FPair.Clock())
            return false;
        // The levels on the clock lines: the design's own when it drives them.
        const bool driven = FPair.Gold(FDriven) != 0;
        const bool bclk = driven ? FPair.Gold(FBclkOut) != 0 : FLineBclk;
        const bool lrclk = driven ? FPair.Gold(FLrclkOut) != 0 : FLineLrclk;
        FSdinLevel = FI2s.Step(bclk, lrclk, FPair.Gold(FSdout) != 0, FPair.Clocks());
        return true;
    }

    Pair FPair;
    UartSender FUart;
    I2sFarEnd FI2s;
    std::mt19937 FRandom;
    std::vector<int> FUnknown;
    const int FRst = Pair::Input("rst");
    const int FBtn = Pair::Input("btn_n");
    const int FRx = Pair::Input("uart_rx");
    const int FSdin = Pair::Input("i2s_sdin");
    const int FBclk = Pair::Input("i2s_bclk");
    const int FLrclk = Pair::Input("i2s_lrclk");
    const int FSel = Pair::Input("dbg_sel");
    const int FSdout = Pair::Output("i2s_sdout");
    const int FWord = Pair::Output("dbg_word");
    const int FDriven = Pair::Output("i2s_clocks_driven");
    const int FBclkOut = Pair::Output("i2s_bclk_out");
    const int FLrclkOut = Pair::Output("i2s_lrclk_out");
    bool FCodecRuns = false;
    std::uint32_t FPhase = 0;
    std::uint64_t FGlitch = 0;
    bool FLineBclk = true;
    bool FLineLrclk = true;
    bool FSdinLevel = false;
};

} // namespace zuv::gate
