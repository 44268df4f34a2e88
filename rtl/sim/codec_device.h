#pragma once
// One of the board's two codecs as the design's pins see it: a register file filled by the
// words its control bus latches (emu::CodecBus), and what those registers make it do on the
// audio interface.
//
//   register 7  bit 6: master of the audio interface (it drives BCLK and LRCLK); bits 3:2 the
//               word length (00 16, 01 20, 10 24, 11 32 bits); bits 1:0 the format (10 I2S)
//   register 8  sampling control: 0 is normal mode at 256 fs, BCLK = MCLK / 4, LRCLK = MCLK / 256
//   register 9  bit 0: active (the digital audio interface runs)
//   register 15 any write resets every register to its power-on value
// At power-on a codec is a slave, inactive, 24-bit I2S, normal mode. The other registers (the
// analog paths, the power-down bits) are kept and do not change the digital audio.
//
// As master (register 7 bit 6, register 8 = 0) the codec divides its master clock, which is the
// design's clock: BCLK and LRCLK begin low when it becomes master, BCLK changes every 2 MCLK
// periods and LRCLK every 128, both together with a falling BCLK. In another sampling mode the
// model makes no clocks (it does not model those rates). Only the I2S format is modelled; in
// another one the codec's data carry nothing (it sends zeros and hears silence), as when it is
// not active.

#include "emulator/core/codec_bus.h"

#include <array>
#include <cstdint>

namespace zuv::rtl {

class CodecDevice {
public:
    static constexpr int kRegisters = emu::CodecBus::kRegisters;

    CodecDevice() { PowerOn(); }

    // Stores one latched word (Write.codec is not looked at).
    void Apply(const emu::CodecBus::Write& Write);
    int Register(int Reg) const { return FRegs[static_cast<std::size_t>(Reg)]; }

    bool Master() const { return (FRegs[7] & 0x40) != 0; }
    // Makes clocks: master in the one sampling mode modelled.
    bool MakesClocks() const { return Master() && FRegs[8] == 0; }
    bool Active() const { return (FRegs[9] & 0x01) != 0; }
    bool I2sFormat() const { return (FRegs[7] & 0x03) == 0x02; }
    int WordBits() const;
    // The audio data run: active, in the I2S format.
    bool Carries() const { return Active() && I2sFormat(); }

    // One MCLK period while the codec makes clocks; then Bclk() and Lrclk() are its outputs.
    void Tick()
    {
        ++FPhase;
    }
    bool Bclk() const { return ((FPhase >> 1) & 1) != 0; }
    bool Lrclk() const { return ((FPhase >> 7) & 1) != 0; }

private:
    void PowerOn();

    std::array<int, kRegisters> FRegs{};
    std::uint32_t FPhase = 0; // MCLK periods since the codec began making clocks
};

} // namespace zuv::rtl
