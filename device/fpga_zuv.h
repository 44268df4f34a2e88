#pragma once
// The ZUV audio processor's commands. Payload byte 0 is the address, byte 1 the command:
//   00 block write: 16-bit register address (big-endian), then 32-bit words (little-endian)
//   02 mute:        00, then 01 to mute or 00 to unmute
//   03 status:      a 4-byte token (little-endian); the processor answers with a status
//                   report that carries it (device/status_report.h). The panel never sends it.

#include "design/coeffs.h"
#include "device/fpga_com_base.h"

#include <array>
#include <cstdint>

namespace zuv {

// The processor's address on the link, and the filter slot that the panel loads.
inline constexpr std::uint8_t ProcessorAddress = 0xF1;
inline constexpr std::uint8_t FilterSlot = 0;

// The reset block, written from register 0. The processor takes these five words as the
// set-up of its working state; their meaning is its own.
inline constexpr std::array<std::uint32_t, 5> ResetBlockWords{0x10000000, 0x10110800, 0x10221000, 0x10331800,
                                                              0x01000000};

class TFPGAZUV : public TFPGADevice {
public:
    explicit TFPGAZUV(TFPGACOMBase& Link);
    ~TFPGAZUV() override;

    void InitCodecs();                                          // codec 0's set-up stream, then codec 1's
    void SetMute(bool Muted);                                   // one frame A 02 00 M
    void RequestStatus(std::uint32_t Token);                    // one frame A 03 and the token
    void LoadFilter(std::uint8_t Slot, const TBiquadCoeffs& Coeffs); // five words at 2000, then 500+Slot at 2020
    void BeginWrite(std::uint16_t Address);                     // 1B 00, then A 00 H L
    void WriteLongWord(std::uint32_t Value);                    // four bytes, least significant first
    void EndWrite();                                            // 1B 01
};

} // namespace zuv
