// The PC's reader of the processor's status report: the layout read back from a report built
// by hand here (bytes and CRC from zlib, not from the code under test), and what a far end that
// sends garbage, broken frames or endless frames gets: counted, skipped, never more than one
// frame's worth held.
#include "device/status_report.h"

#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace zuv {
namespace {

void Put(ByteString& P, std::uint32_t V, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        P.push_back(static_cast<char>((V >> (8 * i)) & 0xFF));
}

// A report payload of the published layout, with zlib's CRC-32.
ByteString HandReport(std::uint32_t Token, std::uint16_t FirstCounter)
{
    ByteString p = test::HexBytes("F1 83 5A 55 56 01");
    Put(p, Token, 4);
    for (const std::int32_t c : test::kDefaultLowPass)
        Put(p, static_cast<std::uint32_t>(c), 4);
    Put(p, 1, 4); // muted
    for (int i = 0; i < 23; ++i)
        Put(p, static_cast<std::uint32_t>(FirstCounter + i), 2);
    for (int i = 0; i < 32; ++i)
        Put(p, i == 7 ? 0x046 : (i == 10 ? 0x1B : 0xFFFF), 2);
    Put(p, 0x01020304, 4);
    const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(p.data()), static_cast<uInt>(p.size())));
    Put(p, crc, 4);
    return p;
}

std::vector<TStatusReport> Feed(TStatusReader& R, ByteView Bytes)
{
    std::vector<TStatusReport> out;
    R.Feed(Bytes, out);
    return out;
}

TEST(StatusReport, AHandBuiltReportReadsBackFieldByFieldInAnyPieces)
{
    EXPECT_EQ(StatusCrc32("123456789"), 0xCBF43926u); // the published check value
    const ByteString payload = HandReport(0xA1B2C31B, 0x1B00);
    ASSERT_EQ(payload.size(), StatusReportSize);
    const ByteString wire = test::WireFrame(payload);
    TStatusReader reader;
    std::vector<TStatusReport> got;
    for (const char c : wire) // one byte at a time
        reader.Feed(ByteView(&c, 1), got);
    ASSERT_EQ(got.size(), 1u);
    const TStatusReport& r = got[0];
    EXPECT_EQ(r.token, 0xA1B2C31Bu);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(r.slot0[i], test::kDefaultLowPass[i]);
    EXPECT_TRUE(r.Muted());
    EXPECT_EQ(r.Counter("bytes"), 0x1B00);
    EXPECT_EQ(r.Counter("statusRequests"), 0x1B00 + 22);
    EXPECT_EQ(r.Counter("framingErrors"), 0x1B00 + 19);
    EXPECT_EQ(r.codecs[0][7], 0x046);
    EXPECT_EQ(r.codecs[0][10], 0x1B);
    EXPECT_EQ(r.codecs[1][0], StatusCodecNotWritten);
    EXPECT_EQ(r.audioFrames, 0x01020304u);
    EXPECT_EQ(test::Hex(test::WireFrame(StatusRequestPayload(0x1B0203F1))), "1B 00 F1 03 F1 03 02 1B 1B 1B 01");
}

TEST(StatusReport, DamagedReportsAndOtherFramesAreCountedAndSkipped)
{
    const ByteString good = test::WireFrame(HandReport(5, 0));
    ByteString badCrc = HandReport(5, 0);
    badCrc[20] = static_cast<char>(badCrc[20] ^ 0x40);
    ByteString shortReport = HandReport(5, 0);
    shortReport.pop_back();
    ByteString otherMagic = HandReport(5, 0);
    otherMagic[5] = 0x02;
    const ByteString stream = test::HexBytes("00 41 1B 42") + test::WireFrame(badCrc) + test::WireFrame(shortReport) +
                              test::WireFrame(otherMagic) + test::HexBytes("1B 00 F1 02 00 01 1B 01") +
                              good.substr(0, 40) + test::HexBytes("1B 07 33") + good.substr(0, 90) + good;
    TStatusReader reader;
    const std::vector<TStatusReport> got = Feed(reader, stream);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].token, 5u);
    EXPECT_EQ(reader.Totals().badReports, 3u);
    EXPECT_EQ(reader.Totals().otherFrames, 1u);
    EXPECT_EQ(reader.Totals().broken, 2u); // 1B 07 breaks one, the next 1B 00 cuts the other short
    EXPECT_EQ(reader.Totals().strayBytes, 4u);
}

TEST(StatusReport, GarbageAndEndlessFramesHoldNoMoreThanOneFrame)
{
    TStatusReader reader;
    std::mt19937 gen(7);
    ByteString noise(200000, '\0');
    for (char& c : noise)
        c = static_cast<char>(gen() % 4 == 0 ? 0x1B : gen() & 0xFF);
    EXPECT_TRUE(Feed(reader, noise).empty());
    // A frame that never ends.
    EXPECT_TRUE(Feed(reader, test::HexBytes("1B 00") + ByteString(100000, '\x22')).empty());
    EXPECT_GE(reader.Totals().broken, 1u);
    // And the reader still takes the next good report.
    EXPECT_EQ(Feed(reader, test::WireFrame(HandReport(9, 0))).size(), 1u);
}

} // namespace
} // namespace zuv
