/*
 * Finds edges by comparing each pin state with the previous one in FLines. Bits gather in a
 * codec's Shift, and a rising select moves a full word to FRegs and then to OnWrite.
 */
#include "emulator/core/codec_bus.h"

namespace zuv::emu {

namespace {

constexpr unsigned kClock = 0x01;
constexpr unsigned kData = 0x02;
constexpr unsigned kSelect0 = 0x04;
constexpr int kWordBits = 16;
constexpr int kCountCap = 64; // a longer run is just "too many", the count stops there

} // namespace

void CodecBus::Drive(ByteView States, const WriteHandler& OnWrite)
{
    for (const char c : States)
        Step(static_cast<unsigned char>(c), OnWrite);
}

void CodecBus::Step(unsigned State, const WriteHandler& OnWrite)
{
    const unsigned now = State & 0x0F;
    const unsigned before = FLines;
    ++FCounts.states;
    for (int codec = 0; codec < kCodecs; ++codec) {
        const unsigned select = kSelect0 << codec;
        const bool wasSelected = (before & select) == 0;
        const bool selected = (now & select) == 0;
        Shift& sh = FShift[static_cast<std::size_t>(codec)];
        if (selected && !wasSelected)
            sh = Shift{};
        // The reset above comes first, so a clock edge in the very state that lowers the select
        // already counts as the first bit.
        if (selected && (now & kClock) && !(before & kClock)) {
            sh.bits = (sh.bits << 1) | ((now & kData) ? 1u : 0u);
            if (sh.count < kCountCap)
                ++sh.count;
        }
        if (!selected && wasSelected) {
            if (sh.count == kWordBits) {
                const std::uint32_t word = sh.bits & 0xFFFF;
                // For example, 0x0C55 gives register 6 and value 0x055. Sixteen bits shifted by 9
                // leave at most 127, within the register file.
                const Write w{codec, static_cast<int>(word >> 9), static_cast<int>(word & 0x1FF)};
                FRegs[static_cast<std::size_t>(codec)][static_cast<std::size_t>(w.reg)] = w.value;
                ++FCounts.writes;
                if (OnWrite)
                    OnWrite(w);
            } else {
                ++FCounts.badWords;
            }
            sh = Shift{};
        }
    }
    // Stored last, as both codecs need the old levels; a handler calling Lines() still sees those.
    FLines = now;
}

} // namespace zuv::emu
