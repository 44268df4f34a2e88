/*
 * Applies one frame at a time to the registers, the mute state, the status token and the filter
 * slots. ApplyFrame checks address, command and layout before it changes any of these, so an early
 * return leaves only a counter and the result behind. Coefficients reach a slot in two steps: they
 * are stored as plain registers, then copied when a commit word is written.
 */
#include "emulator/core/processor_model.h"

namespace zuv::emu {

namespace {

constexpr std::size_t kRegisterCount = 65536;
constexpr std::size_t kMuteLength = 4;
constexpr std::size_t kStatusLength = 6;

} // namespace

std::uint32_t ProcessorModel::WordAt(ByteView Payload, std::size_t At)
{
    // Each byte is widened to unsigned before its shift, so a top byte of 80 or more cannot
    // overflow a signed int. Bytes 03 05 00 00 give 0x503.
    return static_cast<std::uint32_t>(ByteAt(Payload, At)) | static_cast<std::uint32_t>(ByteAt(Payload, At + 1)) << 8 |
           static_cast<std::uint32_t>(ByteAt(Payload, At + 2)) << 16 |
           static_cast<std::uint32_t>(ByteAt(Payload, At + 3)) << 24;
}

ProcessorModel::ProcessorModel() : ProcessorModel(Layout{}) {}

ProcessorModel::ProcessorModel(Layout Slots) : FLayout(Slots), FRegisters(kRegisterCount, 0) {}

ProcessorModel::Result ProcessorModel::ApplyFrame(ByteView Payload)
{
    Result r;
    r.muted = FMuted;
    // The result keeps its default outcome, Empty, though the frame counts as a bad length.
    if (Payload.empty()) {
        ++FCounts.badLength;
        return r;
    }
    r.address = static_cast<std::uint8_t>(ByteAt(Payload, 0));
    if (r.address != kAddress) {
        r.outcome = Outcome::OtherAddress;
        ++FCounts.otherAddress;
        return r;
    }
    if (Payload.size() < 2) {
        r.outcome = Outcome::BadLength;
        ++FCounts.badLength;
        return r;
    }
    r.command = static_cast<std::uint8_t>(ByteAt(Payload, 1));

    if (r.command == kCmdMute) {
        const bool layoutOk = Payload.size() == kMuteLength && ByteAt(Payload, 2) == 0x00 && ByteAt(Payload, 3) <= 0x01;
        if (!layoutOk) {
            r.outcome = Outcome::BadLength;
            ++FCounts.badLength;
            return r;
        }
        FMuted = ByteAt(Payload, 3) == 0x01;
        r.outcome = Outcome::Mute;
        r.muted = FMuted;
        ++FCounts.muteCommands;
        return r;
    }

    if (r.command == kCmdStatus) {
        if (Payload.size() != kStatusLength) {
            r.outcome = Outcome::BadLength;
            ++FCounts.badLength;
            return r;
        }
        FStatusToken = WordAt(Payload, 2);
        r.token = FStatusToken;
        r.outcome = Outcome::StatusRequest;
        ++FCounts.statusRequests;
        return r;
    }

    if (r.command != kCmdBlockWrite) {
        r.outcome = Outcome::UnknownCommand;
        ++FCounts.unknownCommand;
        return r;
    }

    // The size is compared with the header first because the unsigned subtraction would wrap on a
    // shorter payload. A bare 4-byte header passes as a write of no words; 24 bytes carry five.
    if (Payload.size() < kBlockHeader || (Payload.size() - kBlockHeader) % kWordBytes != 0) {
        r.outcome = Outcome::BadLength;
        ++FCounts.badLength;
        return r;
    }
    r.outcome = Outcome::BlockWrite;
    r.start = static_cast<std::uint16_t>(ByteAt(Payload, 2) << 8 | ByteAt(Payload, 3));
    r.reset = r.start == kResetBase;
    ++FCounts.blockWrites;
    if (r.reset)
        ++FCounts.resets;

    // The 16-bit type makes the address wrap from FFFF to 0000 and keeps the index inside the
    // 65536 registers.
    std::uint16_t reg = r.start;
    for (std::size_t i = kBlockHeader; i < Payload.size(); i += kWordBytes, ++reg) {
        const std::uint32_t word = WordAt(Payload, i);
        r.words.push_back(word);
        FRegisters[reg] = word;
        ++FCounts.wordsWritten;
        if (reg != kCommitRegister)
            continue;
        // Bits 8-31 must equal 5, so 0x503 commits slot 3 while 0x603 is refused.
        if ((word >> 8) == (kCommitTag >> 8)) {
            const auto slot = static_cast<std::uint8_t>(word & 0xFF);
            // Reads the registers as they stand at this word, including those stored earlier in
            // the same block: a block from 2000 with 33 words commits its own first five.
            auto coeff = [this](unsigned k) { return static_cast<std::int32_t>(FRegisters[kCoeffBase + k]); };
            if (Holds(slot))
                FSlots[slot] = Q24Coeffs{coeff(0), coeff(1), coeff(2), coeff(3), coeff(4)};
            r.committedSlot = slot;
            ++FCounts.commits;
        } else {
            // The outcome stays BlockWrite, so such a frame adds to both counters.
            r.badCommitWord = true;
            ++FCounts.unknownCommand;
        }
    }
    return r;
}

} // namespace zuv::emu
