/*
 * Splits its input into single bytes for the wire decoder and compares the decoder's unit counter
 * around each one, so a codec state drives the bus before its stream has ended.
 */
#include "tests/rtl/streamed_codec_bus.h"

namespace zuv::test {

void TStreamedCodecBus::Feed(ByteView Data)
{
    for (std::size_t i = 0; i < Data.size(); ++i) {
        const unsigned b = ByteAt(Data, i);
        const std::uint64_t opened = FDecoder.Totals().unitsOpened;
        FDecoder.Feed(Data.substr(i, 1));
        if (FDecoder.Totals().unitsOpened != opened) {
            // 1B 00 or 1B 80: this byte opened a unit.
            FInCodec = b == 0x80;
            continue;
        }
        if (!FDecoder.InUnit()) {
            FInCodec = false;
            continue;
        }
        // 0x8C drives state 0x0C; a byte outside 80 to 8F drives nothing.
        if (FInCodec && (b & 0xF0) == 0x80) {
            const char state = static_cast<char>(b & 0x0F);
            FBus.Drive(ByteView(&state, 1));
        }
    }
}

} // namespace zuv::test
