/*
 * Applies latched control words to the codec's registers and restarts its clock phase when a write
 * makes it begin clocking.
 */
#include "rtl/sim/codec_device.h"

namespace zuv::rtl {

void CodecDevice::PowerOn()
{
    FRegs.fill(0);
    FRegs[7] = 0x00A; // slave, 24 bits, I2S
    FPhase = 0;
}

void CodecDevice::Apply(const emu::CodecBus::Write& Write)
{
    if (Write.reg < 0 || Write.reg >= kRegisters)
        return;
    if (Write.reg == 15) {
        PowerOn();
        return;
    }
    const bool made = MakesClocks();
    FRegs[static_cast<std::size_t>(Write.reg)] = Write.value & 0x1FF;
    // Later writes that leave it clocking keep the phase.
    if (!made && MakesClocks())
        FPhase = 0;
}

int CodecDevice::WordBits() const
{
    // The power-on value 0x00A selects index 2, 24 bits.
    static constexpr int kBits[4] = {16, 20, 24, 32};
    return kBits[(FRegs[7] >> 2) & 3];
}

} // namespace zuv::rtl
