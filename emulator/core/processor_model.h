#pragma once
// The audio processor as it takes frames: what a complete, well-formed frame does to it.
//
// Payload byte 0 is the device address; only frames for kAddress (F1) are taken, the others
// are counted and ignored. Byte 1 is the command:
//   00 block write  bytes 2-3 a 16-bit register address, most significant byte first, then
//                   32-bit words, least significant byte first
//   02 mute         bytes 2-3: 00, then 01 (mute) or 00 (unmute)
//   03 status       bytes 2-5: a token, least significant byte first: asks for a status
//                   report at once (the report carries the token of the last request)
//
// Register space: 65536 registers of 32 bits, one per 16-bit address (all 0 at start). A block
// write stores its first word at the given address and each further word at the next address
// (+1 per word, not +4), wrapping from FFFF to 0000. So the reset block fills 0000..0004 and the
// five coefficients of a filter load fill 2000..2004.
//
// Filter slots: writing the word 0x500 + Slot (bits 8-31 = 0x000005) into register 2020 copies
// registers 2000..2004 as B0, B1, B2, A1, A2 into slot Slot (0..255). A different word written
// there is stored but commits nothing and counts as an unknown command. Which slots are held
// and which one the filter runs is the model's Layout: by default every slot a commit can name
// is held and slot 0 runs (the RTL holds slot 0 alone unless built with more); a commit to a
// slot that is not held is counted like any other and keeps nothing.
//
// Reset block: a block write starting at register 0000. It is counted and reported; the words
// are stored like any others (what they mean is the hardware's matter), and the mute and the
// slots are left as they are.
//
// A frame is applied whole or not at all: a frame whose layout is wrong (a block write with a
// partial word or no address, a mute frame not exactly four bytes with flag 00 or 01) changes
// nothing and is counted (so is a status request not exactly six bytes long). Frames cut short
// never reach the model (the decoder drops them).

#include "common/byte_string.h"
#include "emulator/dsp/q24_coeffs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zuv::emu {

class ProcessorModel {
public:
    static constexpr std::uint8_t kAddress = 0xF1;
    static constexpr std::uint8_t kCmdBlockWrite = 0x00;
    static constexpr std::uint8_t kCmdMute = 0x02;
    static constexpr std::uint8_t kCmdStatus = 0x03;
    static constexpr std::uint16_t kCoeffBase = 0x2000;
    static constexpr std::uint16_t kCommitRegister = 0x2020;
    static constexpr std::uint32_t kCommitTag = 0x500;
    static constexpr std::uint16_t kResetBase = 0x0000;
    static constexpr std::size_t kSlots = 256;
    static constexpr std::size_t kBlockHeader = 4; // address, command, register high, register low
    static constexpr std::size_t kWordBytes = 4;

    enum class Outcome : std::uint8_t {
        BlockWrite,     // words stored (see reset/committedSlot)
        Mute,           // mute set to muted
        StatusRequest,  // a status report asked for (token taken)
        OtherAddress,   // not for us: ignored
        UnknownCommand, // command byte not known: ignored
        BadLength,      // known command with a wrong layout: ignored
        Empty,          // no address byte at all: ignored
    };

    // What one frame did, for reports.
    struct Result {
        Outcome outcome = Outcome::Empty;
        std::uint8_t address = 0;
        std::uint8_t command = 0;
        std::uint16_t start = 0;          // block write: first register
        std::vector<std::uint32_t> words; // block write: the words, in order
        bool reset = false;               // block write at register 0000
        std::optional<std::uint8_t> committedSlot;
        bool badCommitWord = false;       // register 2020 got a word that is not 0x500 + slot
        bool muted = false;               // the mute state after the frame
        std::uint32_t token = 0;          // status request: its token
    };

    struct Counts {
        std::uint64_t blockWrites = 0;
        std::uint64_t wordsWritten = 0;
        std::uint64_t resets = 0;
        std::uint64_t commits = 0;
        std::uint64_t muteCommands = 0;
        std::uint64_t otherAddress = 0;
        std::uint64_t unknownCommand = 0; // unknown command bytes and bad commit words
        std::uint64_t badLength = 0;      // wrong layouts and empty frames
        std::uint64_t statusRequests = 0;
    };

    struct Layout {
        std::size_t held = kSlots; // slots 0 .. held - 1 are held (1 .. kSlots)
        std::uint8_t running = 0;   // the slot the filter runs, one of those held
    };

    ProcessorModel();
    // Slots must hold the running slot (1 <= held <= kSlots, running < held).
    explicit ProcessorModel(Layout Slots);

    // Applies one complete frame payload (address byte first). Never fails; what was done is
    // in the result and the counters.
    Result ApplyFrame(ByteView Payload);

    // The block-write word at payload bytes At..At+3, least significant byte first. The four
    // bytes must lie inside Payload (there is no failure value).
    static std::uint32_t WordAt(ByteView Payload, std::size_t At);

    std::uint32_t Register(std::uint16_t Address) const { return FRegisters[Address]; }
    const Layout& SlotLayout() const { return FLayout; }
    bool Holds(std::uint8_t Index) const { return Index < FLayout.held; }
    // Slot Index as committed (all zero for a slot that is not held).
    const Q24Coeffs& Slot(std::uint8_t Index) const { return FSlots[Index]; }
    // The coefficients the filter runs.
    const Q24Coeffs& Running() const { return FSlots[FLayout.running]; }
    bool Muted() const { return FMuted; }
    // The token of the last status request (0 before any).
    std::uint32_t StatusToken() const { return FStatusToken; }
    const Counts& Totals() const { return FCounts; }

private:
    Layout FLayout;
    std::vector<std::uint32_t> FRegisters; // 65536 entries
    std::array<Q24Coeffs, kSlots> FSlots{};
    bool FMuted = false;
    std::uint32_t FStatusToken = 0;
    Counts FCounts;
};

} // namespace zuv::emu
