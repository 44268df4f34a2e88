/*
 * Feeds wire bytes to a WireDecoder and compares what it reports to its listener with expected
 * text. The Recorder turns frames, finished codec streams and malformed units into one string
 * each, and gathers codec states until their stream ends or breaks, so a single vector shows
 * content and order together. The decoder carries its state from one Feed to the next, so the
 * tests cut the same input in many places and expect the same events. Fixed tables come first,
 * then the end of input, the length limit, and seeded random streams, both well formed and
 * garbage.
 */
#include "emulator/core/wire_decoder.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zuv::emu {
namespace {

using test::HexBytes;
using test::Hex;

// Records every result as text: "F:<payload hex>", "C:<states hex>", "M:<kind>"; a unit that
// broke off after handing on states is "M:<kind> after <states hex>".
class Recorder : public WireDecoder::Listener {
public:
    std::vector<std::string> events;
    // The largest frame payload or number of gathered codec states seen so far, for the tests of
    // the length limit.
    std::size_t longestUnit = 0;
    bool stateOutOfRange = false;
    bool countsDisagree = false; // a stream's end told another count than the states handed on

    void OnFrame(ByteView Payload) override
    {
        longestUnit = std::max(longestUnit, Payload.size());
        events.push_back("F:" + Hex(Payload));
    }
    void OnCodecState(unsigned State) override
    {
        // The flag is only ever set, so one bad state stays visible until the test looks at the
        // end of the run.
        stateOutOfRange |= State > 0x0F;
        states.push_back(static_cast<char>(State));
        // States arrive one by one, so the length is taken as the stream grows; a stream that
        // breaks off later is measured too.
        longestUnit = std::max(longestUnit, states.size());
    }
    void OnCodecStream(std::size_t States) override
    {
        // Has to compare before the states are cleared below.
        countsDisagree |= States != states.size();
        events.push_back("C:" + Hex(states));
        // The next stream must start from nothing, or its count and its text would include these
        // states.
        states.clear();
    }
    void OnMalformed(Malformed Kind, int) override
    {
        // States are left here only when a codec stream broke off. A broken frame hands nothing
        // on, so its event has no "after" part.
        events.push_back("M:" + std::string(MalformedName(Kind)) + (states.empty() ? "" : " after " + Hex(states)));
        states.clear();
    }

private:
    ByteString states; // of the open codec stream
};

struct WireCase {
    const char* name;
    std::string wire; // hex
    std::vector<std::string> expected;
};

// Lets the test framework print a failing parameter by its name.
std::ostream& operator<<(std::ostream& os, const WireCase& c)
{
    return os << c.name;
}

// Units as the sender puts them on the wire, and what they stand for.
const std::vector<WireCase> kKnownAnswers = {
    {"mute_on", "1B 00 F1 02 00 01 1B 01", {"F:F1 02 00 01"}},
    {"mute_off", "1B 00 F1 02 00 00 1B 01", {"F:F1 02 00 00"}},
    {"stuffed_1B", "1B 00 F1 1B 1B 00 1B 01", {"F:F1 1B 00"}},
    {"payload_1B_1B", "1B 00 F1 1B 1B 1B 1B 1B 01", {"F:F1 1B 1B"}},
    {"three_states", "1B 80 8C 88 04", {"C:0C 08"}},
    {"one_state_stream", "1B 80 04", {"C:"}},
    {"load_coefficients_b0_one",
     "1B 00 F1 00 20 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1B 01",
     {"F:F1 00 20 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}},
    {"commit_slot_0", "1B 00 F1 00 20 20 00 05 00 00 1B 01", {"F:F1 00 20 20 00 05 00 00"}},
    {"commit_slot_27", "1B 00 F1 00 20 20 1B 1B 05 00 00 1B 01", {"F:F1 00 20 20 1B 05 00 00"}},
    {"minus_one_and_1B_words", "1B 00 F1 00 20 00 FF FF FF FF 1B 1B 00 00 00 1B 01", {"F:F1 00 20 00 FF FF FF FF 1B 00 00 00"}},
    {"block_write_at_1B00_no_word", "1B 00 F1 00 1B 1B 00 1B 01", {"F:F1 00 1B 00"}},
    {"reset_block",
     "1B 00 F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01 1B 01",
     {"F:F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01"}},
    {"codec_then_frame", "1B 80 88 88 89 04 1B 00 F1 02 00 01 1B 01", {"C:08 08 09", "F:F1 02 00 01"}},
};

// Each malformed kind, followed by a good unit to show the decoder is back in step.
const std::vector<WireCase> kMalformed = {
    {"unpaired_1B_in_frame", "1B 00 F1 02 1B 42 00 01 1B 01 1B 00 F1 02 00 00 1B 01", {"M:unpaired-1B", "F:F1 02 00 00"}},
    {"unknown_kind", "1B 42 1B 00 F1 02 00 01 1B 01", {"M:unknown-kind", "F:F1 02 00 01"}},
    // The second 1B of 1B 1B outside a unit may open the next unit: here it opens a frame that
    // the following 1B 00 cuts short.
    {"unknown_kind_1B_1B", "1B 1B 00 F1 1B 00 F1 02 00 01 1B 01", {"M:unknown-kind", "M:cut-short", "F:F1 02 00 01"}},
    {"stray_1B_before_frame", "1B 1B 00 F1 02 00 01 1B 01", {"M:unknown-kind", "F:F1 02 00 01"}},
    {"stray_1B_before_codec", "1B 1B 80 8C 88 04", {"M:unknown-kind", "C:0C 08"}},
    {"three_1B_before_frame", "1B 1B 1B 00 F1 02 00 00 1B 01", {"M:unknown-kind", "M:unknown-kind", "F:F1 02 00 00"}},
    {"stray_1B_after_frame", "1B 00 F1 02 00 01 1B 01 1B 1B 00 F1 02 00 00 1B 01",
     {"F:F1 02 00 01", "M:unknown-kind", "F:F1 02 00 00"}},
    {"stray_1B_then_other_kind_hunts", "1B 1B 42 00 1B 00 F1 02 00 01 1B 01", {"M:unknown-kind", "M:unknown-kind", "F:F1 02 00 01"}},
    {"frame_cut_by_frame", "1B 00 F1 02 00 1B 00 F1 02 00 01 1B 01", {"M:cut-short", "F:F1 02 00 01"}},
    {"frame_cut_by_codec", "1B 00 F1 02 1B 80 8C 88 04", {"M:cut-short", "C:0C 08"}},
    {"codec_cut_by_frame", "1B 80 8C 88 1B 00 F1 02 00 01 1B 01", {"M:cut-short after 0C 08", "F:F1 02 00 01"}},
    {"codec_cut_by_codec", "1B 80 8C 1B 80 89 04", {"M:cut-short after 0C", "C:09"}},
    {"1B_in_codec", "1B 80 8C 1B 04 1B 80 8C 88 04", {"M:1B-in-codec after 0C", "C:0C 08"}},
    {"1B_in_codec_then_start", "1B 80 8C 1B 1B 00 F1 02 00 01 1B 01", {"M:1B-in-codec after 0C", "F:F1 02 00 01"}},
    {"stray_bytes_once_per_run", "55 66 77 04 1B 00 F1 02 00 01 1B 01", {"M:stray-bytes", "F:F1 02 00 01"}},
    {"stray_end_marker", "1B 01 1B 00 F1 02 00 01 1B 01", {"M:unknown-kind", "F:F1 02 00 01"}},
    {"bad_state_byte", "1B 80 8C 20 88 04 1B 80 88 04", {"M:bad-state after 0C", "C:08"}},
    {"rest_of_broken_frame_skipped_pairwise", "1B 00 F1 1B 42 1B 1B 00 1B 01 1B 00 F1 02 00 01 1B 01",
     {"M:unpaired-1B", "F:F1 02 00 01"}},
};

// Serves both tables: a malformed row differs from a good one only in its expected events.
class WireKnownAnswer : public testing::TestWithParam<WireCase> {};

TEST_P(WireKnownAnswer, DecodesWholeAndSplitAtEveryByte)
{
    const WireCase& c = GetParam();
    const ByteString wire = HexBytes(c.wire);
    {
        Recorder r;
        WireDecoder d(r);
        d.Feed(wire);
        EXPECT_EQ(r.events, c.expected) << "fed whole";
        // Each row ends with a complete unit, so the decoder must be between units again.
        EXPECT_FALSE(d.InUnit());
    }
    // Both ends are included: a cut at 0 or at the full size makes one of the two chunks empty,
    // which must change nothing.
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
        // A fresh decoder and recorder for each cut, so that no state passes from one cut to the
        // next.
        Recorder r;
        WireDecoder d(r);
        d.Feed(ByteView(wire).substr(0, cut));
        d.Feed(ByteView(wire).substr(cut));
        EXPECT_EQ(r.events, c.expected) << "split at " << cut;
    }
    Recorder r;
    WireDecoder d(r);
    // Puts a chunk boundary inside every two-byte marker and every doubled 1B at once.
    for (const char b : wire)
        d.Feed(ByteView(&b, 1));
    EXPECT_EQ(r.events, c.expected) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Units, WireKnownAnswer, testing::ValuesIn(kKnownAnswers),
                         [](const auto& i) { return std::string(i.param.name); });
// The same row names could occur in both tables; the prefixes Units and Malformed keep the test
// names apart.
INSTANTIATE_TEST_SUITE_P(Malformed, WireKnownAnswer, testing::ValuesIn(kMalformed),
                         [](const auto& i) { return std::string(i.param.name); });

// Joins the rows of both tables into one stream, which shows that no row leaves behind a state
// that disturbs the next.
TEST(WireDecoder, AllCasesBackToBackSplitAtEveryByte)
{
    ByteString wire;
    std::vector<std::string> expected;
    for (const auto* table : {&kKnownAnswers, &kMalformed}) {
        for (const WireCase& c : *table) {
            wire += HexBytes(c.wire);
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        }
    }
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
        Recorder r;
        WireDecoder d(r);
        d.Feed(ByteView(wire).substr(0, cut));
        d.Feed(ByteView(wire).substr(cut));
        // ASSERT stops at the first bad cut, as one fault could otherwise print these long lists
        // once for each later cut.
        ASSERT_EQ(r.events, expected) << "split at " << cut;
    }
}

TEST(WireDecoder, UnitOpenAtEndOfInputIsCutShort)
{
    Recorder r;
    WireDecoder d(r);
    // The input stops on a single 1B, which could begin a doubled 1B or the end marker, so nothing
    // can be reported yet.
    d.Feed(HexBytes("1B 00 F1 02 00 01 1B"));
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(d.InUnit());
    d.Finish();
    EXPECT_EQ(r.events, std::vector<std::string>{"M:cut-short"});
    // A frame counts only once its end marker has been seen.
    EXPECT_EQ(d.Totals().frames, 0u);
    // A codec stream's states are handed on as they come, before its end is known.
    d.Feed(HexBytes("1B 80 8C 88"));
    // The two states are with the recorder but make no event yet, so the count is still that of
    // the cut frame.
    EXPECT_EQ(r.events.size(), 1u);
    d.Finish();
    EXPECT_EQ(r.events.back(), "M:cut-short after 0C 08");
    // The same decoder takes new input after Finish, and the states of the broken stream do not
    // return.
    d.Feed(HexBytes("1B 80 8C 88 04"));
    EXPECT_EQ(r.events.back(), "C:0C 08");
    EXPECT_FALSE(r.countsDisagree);
}

TEST(WireDecoder, FrameLimitIs64KiBOfPayload)
{
    constexpr std::size_t kLimit = 64 * 1024;
    // The last length, five times the limit, shows that the long remainder of a refused frame is
    // skipped under a single report.
    for (const std::size_t length : {kLimit, kLimit + 1, 5 * kLimit}) {
        Recorder r;
        WireDecoder d(r);
        // Doubling makes the wire almost twice as long as the payload: 65536 bytes become 131071
        // between the markers. That the frame still passes shows the limit counts payload bytes,
        // not wire bytes.
        ByteString payload(length, '\x1B'); // every byte doubled on the wire
        payload[0] = static_cast<char>(0xF1);
        d.Feed(test::WireFrame(payload));
        // A good frame behind the long one shows that the decoder finds its way back.
        d.Feed(HexBytes("1B 00 F1 02 00 01 1B 01"));
        if (length <= kLimit) {
            ASSERT_EQ(r.events.size(), 2u);
            // "F:" is 2 characters, and each byte takes two digits and a space except for the
            // last, which has no space. F1 02 00 01 gives 2 + 3 * 4 - 1 = 13.
            EXPECT_EQ(r.events[0].size(), 2 + 3 * length - 1);
        } else {
            EXPECT_EQ(r.events, (std::vector<std::string>{"M:too-long", "F:F1 02 00 01"})) << length;
        }
        EXPECT_LE(r.longestUnit, kLimit);
    }
}

TEST(WireDecoder, CodecStreamLimitIs64KiBOfStates)
{
    Recorder r;
    WireDecoder d(r);
    d.Feed(HexBytes("1B 80"));
    // One state more than the limit allows.
    d.Feed(ByteString(64 * 1024 + 1, '\x8C'));
    // The 04 still belongs to the refused stream and must not be reported as a stray byte.
    d.Feed(HexBytes("04 1B 80 88 04"));
    ASSERT_EQ(r.events.size(), 2u);
    // The states up to the limit were handed on; the one past it was not.
    EXPECT_EQ(r.events[0].size(), std::string("M:too-long after ").size() + 3 * 64 * 1024 - 1);
    EXPECT_EQ(r.events[1], "C:08");
    EXPECT_EQ(r.longestUnit, 64u * 1024);
}

// Random units written from the wire format, cut into random chunks: every unit comes out
// unchanged and nothing is counted as malformed.
TEST(WireDecoder, SeededRandomWellFormedStreams)
{
    // The standard fixes the output of mt19937 for a given seed, so the seed in a failure message
    // brings back the same stream.
    for (unsigned seed = 1; seed <= 50; ++seed) {
        std::mt19937 rng(seed);
        ByteString wire;
        std::vector<std::string> expected;
        const int units = 1 + static_cast<int>(rng() % 40);
        for (int u = 0; u < units; ++u) {
            // From 0 to 63 bytes, about a quarter of them forced to 1B below so that doubling
            // happens often.
            ByteString body(rng() % 64, '\0');
            for (char& b : body)
                b = static_cast<char>((rng() % 4 == 0) ? 0x1B : rng() % 256);
            // About two units in three are frames, the rest codec streams.
            if (rng() % 3) {
                body.insert(body.begin(), static_cast<char>(0xF1));
                wire += test::WireFrame(body);
                expected.push_back("F:" + Hex(body));
            } else {
                // A state has four bits, so the random bytes are cut down to 0 to 15.
                for (char& b : body)
                    b = static_cast<char>(b & 0x0F);
                // WireCodecStream does not write the last state of its list, only the closing 04.
                // This extra one takes that place, so the random states all reach the wire, and an
                // empty body still gives the unit 1B 80 04.
                body.push_back(0x0F);
                wire += test::WireCodecStream(body);
                // Leaves out the extra state, which the decoder never sees.
                expected.push_back("C:" + Hex(ByteView(body).substr(0, body.size() - 1)));
            }
        }
        Recorder r;
        WireDecoder d(r);
        for (std::size_t at = 0; at < wire.size();) {
            // From 1 to 17 bytes, or what is left if that is less; never 0, so the loop moves on
            // each time.
            const std::size_t n = std::min<std::size_t>(wire.size() - at, 1 + rng() % 17);
            d.Feed(ByteView(wire).substr(at, n));
            at += n;
        }
        ASSERT_EQ(r.events, expected) << "seed " << seed;
        std::uint64_t malformed = 0;
        for (const auto m : d.Totals().malformed)
            malformed += m;
        EXPECT_EQ(malformed, 0u) << "seed " << seed;
        // The byte count covers the whole wire, markers and doubled 1B included.
        EXPECT_EQ(d.Totals().bytes, wire.size());
    }
}

// Random bytes, rich in the grammar's special values: the same results however the input is
// chunked, every opened unit accounted for exactly once, and bounded units.
TEST(WireDecoder, SeededRandomGarbageIsAccountedFor)
{
    // About half the garbage is drawn from these values, so that units open, end and break far
    // more often than in evenly random bytes.
    constexpr unsigned char kSpecial[] = {0x1B, 0x00, 0x01, 0x80, 0x04, 0x8C, 0xF1, 0x02};
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        ByteString wire(4096, '\0');
        for (char& b : wire)
            b = static_cast<char>(rng() % 2 ? kSpecial[rng() % sizeof kSpecial] : rng() % 256);

        Recorder whole;
        WireDecoder dw(whole);
        dw.Feed(wire);
        Recorder chunked;
        WireDecoder dc(chunked);
        for (std::size_t at = 0; at < wire.size();) {
            // From 0 to 8 bytes. An empty chunk is allowed here and must have no effect.
            const std::size_t n = std::min<std::size_t>(wire.size() - at, rng() % 9);
            dc.Feed(ByteView(wire).substr(at, n));
            at += n;
        }
        // Has to come before Finish: only dw is finished, and a unit still open would give it one
        // event more than dc.
        ASSERT_EQ(whole.events, chunked.events) << "seed " << seed;
        dw.Finish();

        const WireDecoder::Counts& t = dw.Totals();
        // The kinds that end an opened unit. Unknown kinds and stray bytes arise outside a unit
        // and are left out, or the sum below would not match.
        const std::uint64_t endedBadly = t.Of(Malformed::UnpairedEscape) + t.Of(Malformed::CutShort) +
                                         t.Of(Malformed::EscapeInCodec) + t.Of(Malformed::TooLong) +
                                         t.Of(Malformed::BadState);
        // Finish has closed the last open unit, so each opened unit has ended in one of these
        // ways.
        EXPECT_EQ(t.unitsOpened, t.frames + t.codecStreams + endedBadly) << "seed " << seed;
        std::uint64_t frames = 0, codecs = 0, malformed = 0;
        for (const std::string& e : whole.events) {
            // The first letter of an event tells its kind; the comparison adds 1 or 0.
            frames += e[0] == 'F';
            codecs += e[0] == 'C';
            malformed += e[0] == 'M';
        }
        std::uint64_t counted = 0;
        for (const auto m : t.malformed)
            counted += m;
        // The listener must have been told exactly as often as the decoder counted.
        EXPECT_EQ(frames, t.frames);
        EXPECT_EQ(codecs, t.codecStreams);
        EXPECT_EQ(malformed, counted);
        EXPECT_EQ(t.bytes, wire.size());
        EXPECT_FALSE(whole.stateOutOfRange);
        EXPECT_FALSE(whole.countsDisagree);
        EXPECT_LE(whole.longestUnit, WireDecoder::kMaxUnitLength);
    }
}

} // namespace
} // namespace zuv::emu
