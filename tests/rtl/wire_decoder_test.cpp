// The wire decoder fed byte by byte: the published frames and codec stream, each kind of
// malformed input with the resynchronisation after it, and the unit length limit.

#include "tests/rtl/rtl_clock.h"

#include "Vzuv_wire_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zuv::rtltest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Malformed kinds in the decoder's counter order.
enum Kind { Unpaired, UnknownKind, CutShort, EscInCodec, Stray, TooLong, BadState, kKinds };

// Holds units rebuilt from the decoder's output pulses beside the counters the decoder kept
// itself, so that a test can check one against the other.
struct Decoded {
    std::vector<Bytes> frames;        // payloads of the frames that ended
    std::vector<Bytes> codecStreams;  // states of the streams that ended
    std::array<std::uint32_t, kKinds> malformed{};
    std::uint32_t bytes = 0, units = 0, frameCount = 0, codecCount = 0;
};

// Each input byte takes two clocks, one with byte_valid high and one with it low, and the outputs
// are looked at after both. A pulse of one clock is therefore seen once, whichever of the two it
// falls in.
Decoded Decode(const Bytes& In)
{
    Clocked<Vzuv_wire_decoder> dut("wire_decoder");
    dut->byte_valid = 0;
    dut.Reset();
    Decoded d;
    Bytes frame, states;
    // Both start at 0 to match counters that are 0 after the reset. If ended started elsewhere,
    // the first look would store an empty stream that was never sent.
    std::uint32_t opened = 0, ended = 0;
    // A codec stream's states come as they arrive; the counters tell where one opens and ends.
    auto watch = [&] {
        // The checks run in the order open, data, end, so that signals showing in the same clock
        // still land in the right unit.
        if (dut->frame_open)
            frame.clear();
        if (dut->frame_byte)
            frame.push_back(dut->frame_data);
        if (dut->frame_end)
            d.frames.push_back(frame);
        // units_opened counts frames as well, so a frame that cuts a codec stream short also
        // throws its states away.
        if (dut->units_opened != opened)
            states.clear();
        if (dut->codec_state)
            states.push_back(dut->codec_lines);
        // Compared with the count at the last look, so one rise stores one stream. An empty
        // stream, 1B 80 04, stores an empty entry.
        if (dut->codec_streams != ended)
            d.codecStreams.push_back(states);
        opened = dut->units_opened;
        ended = dut->codec_streams;
    };
    for (const std::uint8_t b : In) {
        dut->byte_valid = 1;
        dut->byte_data = b;
        dut.Tick();
        watch();
        dut->byte_valid = 0;
        dut.Tick();
        watch();
    }
    // One more clock without a byte lets a late output be seen before the counters are read.
    dut.Tick();
    watch();
    // Copied by position: a Kind that is added or moved must keep step with the decoder's counters
    // and with the rows of kCases.
    for (int k = 0; k < kKinds; ++k)
        d.malformed[static_cast<std::size_t>(k)] = dut->malformed[k];
    d.bytes = dut->bytes_fed;
    d.units = dut->units_opened;
    d.frameCount = dut->frames;
    d.codecCount = dut->codec_streams;
    return d;
}

// frames and codecStreams list the units that reached their end, while units also counts those
// that broke off. malformed goes by position in Kind, so {0, 0, 1, 0, 0, 0, 0} is one CutShort.
struct Case {
    std::string name;
    Bytes in;
    std::vector<Bytes> frames;
    std::vector<Bytes> codecStreams;
    std::uint32_t units;
    std::array<std::uint32_t, kKinds> malformed;
};

const Bytes kMuteOn = {0x1B, 0x00, 0xF1, 0x02, 0x00, 0x01, 0x1B, 0x01};
const Bytes kEndF1 = {0x1B, 0x00, 0xF1, 0x1B, 0x01}; // a frame with the payload F1

// In 1B 1B 80 8C 04 the second 1B makes the first an unknown kind, yet still pairs with 80 to open
// the stream. In 1B 80 88 05 8F 04 the byte 05 ends the stream as a bad state, and the 8F 04 after
// it adds no stray count.
const std::vector<Case> kCases = {
    {"published mute frame", kMuteOn, {{0xF1, 0x02, 0x00, 0x01}}, {}, 1, {}},
    {"stuffed 1B in a payload", {0x1B, 0x00, 0xF1, 0x1B, 0x1B, 0x00, 0x1B, 0x01}, {{0xF1, 0x1B, 0x00}}, {}, 1, {}},
    {"published codec stream", {0x1B, 0x80, 0x8C, 0x88, 0x04}, {}, {{0x0C, 0x08}}, 1, {}},
    {"empty frame and empty codec stream", {0x1B, 0x00, 0x1B, 0x01, 0x1B, 0x80, 0x04}, {{}}, {{}}, 2, {}},
    {"unpaired 1B, the rest of the frame skipped with its pairs",
     {0x1B, 0x00, 0xF1, 0x1B, 0x05, 0x1B, 0x1B, 0x00, 0x1B, 0x01, 0x1B, 0x00, 0xF1, 0x1B, 0x01},
     {{0xF1}}, {}, 2, {1, 0, 0, 0, 0, 0, 0}},
    {"unknown kind, then hunting", {0x1B, 0x05, 0x00, 0x1B, 0x00, 0xF1, 0x1B, 0x01}, {{0xF1}}, {}, 1, {0, 1, 0, 0, 0, 0, 0}},
    {"end marker between units", {0x1B, 0x01, 0x1B, 0x00, 0xF1, 0x1B, 0x01}, {{0xF1}}, {}, 1, {0, 1, 0, 0, 0, 0, 0}},
    {"stray 1B before a codec stream opens it all the same", {0x1B, 0x1B, 0x80, 0x8C, 0x04}, {}, {{0x0C}}, 1, {0, 1, 0, 0, 0, 0, 0}},
    {"two stray 1B before a frame", {0x1B, 0x1B, 0x1B, 0x00, 0xF1, 0x1B, 0x01}, {{0xF1}}, {}, 1, {0, 2, 0, 0, 0, 0, 0}},
    {"frame cut short by the next frame",
     {0x1B, 0x00, 0xF1, 0x02, 0x1B, 0x00, 0xF1, 0x02, 0x00, 0x00, 0x1B, 0x01},
     {{0xF1, 0x02, 0x00, 0x00}}, {}, 2, {0, 0, 1, 0, 0, 0, 0}},
    {"frame cut short by a codec stream", {0x1B, 0x00, 0xF1, 0x1B, 0x80, 0x8C, 0x04}, {}, {{0x0C}}, 2, {0, 0, 1, 0, 0, 0, 0}},
    {"codec stream cut short by a frame", {0x1B, 0x80, 0x88, 0x1B, 0x00, 0xF1, 0x1B, 0x01}, {{0xF1}}, {}, 2, {0, 0, 1, 0, 0, 0, 0}},
    {"1B in a codec stream, the byte after it looked at again",
     {0x1B, 0x80, 0x88, 0x1B, 0x1B, 0x80, 0x89, 0x04}, {}, {{0x09}}, 2, {0, 0, 0, 1, 0, 0, 0}},
    {"1B in a codec stream before a plain byte", {0x1B, 0x80, 0x88, 0x1B, 0x05, 0x1B, 0x80, 0x04}, {}, {{}}, 2, {0, 0, 0, 1, 0, 0, 0}},
    {"stray bytes count once per run", {0x05, 0x06, 0x07, 0x1B, 0x00, 0xF1, 0x1B, 0x01, 0x33}, {{0xF1}}, {}, 1, {0, 0, 0, 0, 2, 0, 0}},
    {"bad state in a codec stream", {0x1B, 0x80, 0x88, 0x05, 0x8F, 0x04, 0x1B, 0x00, 0xF1, 0x1B, 0x01}, {{0xF1}}, {}, 2, {0, 0, 0, 0, 0, 0, 1}},
};

TEST(WireDecoder, UnitsAndMalformedInputAsTheGrammarGivesThem)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.in);
        EXPECT_EQ(d.frames, c.frames);
        EXPECT_EQ(d.codecStreams, c.codecStreams);
        EXPECT_EQ(d.malformed, c.malformed);
        EXPECT_EQ(d.units, c.units);
        EXPECT_EQ(d.frameCount, c.frames.size());
        EXPECT_EQ(d.codecCount, c.codecStreams.size());
        EXPECT_EQ(d.bytes, c.in.size());
    }
}

// 65536 payload bytes or states are taken; one more is too long, and the next unit is found.
TEST(WireDecoder, UnitsUpToTheLengthLimit)
{
    constexpr std::size_t kLimit = 65536;
    for (const bool codec : {false, true}) {
        for (const std::size_t length : {kLimit, kLimit + 1}) {
            SCOPED_TRACE((codec ? "codec stream of " : "frame of ") + std::to_string(length));
            Bytes in = {0x1B, static_cast<std::uint8_t>(codec ? 0x80 : 0x00)};
            // 0x42 needs no doubling, so the payload is as long as its wire bytes, and 0x85 is a
            // plain state.
            in.insert(in.end(), length, codec ? 0x85 : 0x42);
            if (codec)
                in.push_back(0x04);
            else
                in.insert(in.end(), {0x1B, 0x01});
            // The short frame shows that the decoder finds the next unit after an overlong one as
            // well as after one that fits.
            in.insert(in.end(), kEndF1.begin(), kEndF1.end());
            const Decoded d = Decode(in);
            const bool fits = length <= kLimit;
            EXPECT_EQ(d.malformed[TooLong], fits ? 0u : 1u);
            // The added 1 is the short frame: a frame of 65536 bytes gives 1 + 1 = 2, the other
            // three runs 0 + 1 = 1.
            EXPECT_EQ(d.frameCount, (fits && !codec ? 1u : 0u) + 1u);
            EXPECT_EQ(d.codecCount, fits && codec ? 1u : 0u);
            if (fits && codec) {
                EXPECT_EQ(d.codecStreams.front().size(), kLimit);
            }
            if (fits && !codec) {
                EXPECT_EQ(d.frames.front().size(), kLimit);
            }
            EXPECT_EQ(d.frames.back(), Bytes{0xF1});
        }
    }
}

} // namespace
} // namespace zuv::rtltest
