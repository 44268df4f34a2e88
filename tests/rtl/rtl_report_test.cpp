// The status report from the RTL's uart_tx pin against the emulator's own report after the same
// streams: the panel's output, malformed units, seeded random streams and the fuzzer's seeds,
// each from a fresh reset, both read by the PC's report reader and compared field by field.
// The audio frame count is the one field that differs by nature (the RTL counts its clock,
// the emulator its running time). Also: the periodic report, and a burst of requests that
// leaves at most one report waiting.
#include "device/status_report.h"
#include "emulator/core/emulator_session.h"
#include "emulator/core/status_frame.h"
#include "rtl/sim/debug_map.h"
#include "rtl/sim/rtl_harness.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zuv {
namespace {

ByteString Request(std::uint32_t Token)
{
    return test::WireFrame(StatusRequestPayload(Token));
}

// Every field that differs, one line each ("name: want X, got Y").
std::string Differences(const TStatusReport& Want, const TStatusReport& Got)
{
    std::string out;
    auto cmp = [&](const std::string& Name, long long W, long long G) {
        if (W != G)
            out += Name + ": want " + std::to_string(W) + ", got " + std::to_string(G) + "\n";
    };
    cmp("token", Want.token, Got.token);
    for (std::size_t i = 0; i < Want.slot0.size(); ++i)
        cmp("slot0[" + std::to_string(i) + "]", Want.slot0[i], Got.slot0[i]);
    cmp("flags", Want.flags, Got.flags);
    for (std::size_t i = 0; i < Want.counters.size(); ++i)
        cmp(std::string(StatusCounterNames[i]), Want.counters[i], Got.counters[i]);
    for (std::size_t c = 0; c < Want.codecs.size(); ++c)
        for (std::size_t r = 0; r < StatusCodecRegisters; ++r)
            cmp("codec " + std::to_string(c) + " register " + std::to_string(r), Want.codecs[c][r], Got.codecs[c][r]);
    return out;
}

std::vector<TStatusReport> Read(TStatusReader& Reader, ByteView Bytes)
{
    std::vector<TStatusReport> out;
    Reader.Feed(Bytes, out);
    return out;
}

// The emulator's report as it answers the last status request of Bytes.
class EmulatorAnswer : public emu::EmulatorSession::Observer {
public:
    void OnStatusRequest() override { frame = emu::StatusReportFrame(*session, 0); }
    emu::EmulatorSession* session = nullptr;
    ByteString frame;
};

struct Compared {
    std::string differences;
    TStatusReport rtl;
};

// Fresh reset, Stream and two status requests (the second gets through whatever state Stream
// leaves the decoders in) into the RTL and the emulator; their last reports compared.
Compared RunBoth(rtl::RtlHarness& Rtl, ByteView Stream)
{
    const ByteString bytes = ByteString(Stream) + Request(0x11223344) + Request(0xA1B2C3D4);
    Rtl.Reset();
    Rtl.Send(bytes);
    Rtl.RunUntilUartIdle();
    Rtl.RunUntilTransmitIdle();
    TStatusReader rtlReader;
    const std::vector<TStatusReport> fromRtl = Read(rtlReader, Rtl.Returned().Take());

    EmulatorAnswer answer;
    emu::EmulatorSession session(&answer);
    answer.session = &session;
    session.Feed(bytes);
    TStatusReader emuReader;
    const std::vector<TStatusReport> fromEmu = Read(emuReader, answer.frame);

    Compared c;
    if (fromRtl.empty() || fromEmu.size() != 1) {
        c.differences = "reports: " + std::to_string(fromRtl.size()) + " from the RTL, " + std::to_string(fromEmu.size()) +
                        " from the emulator";
        return c;
    }
    c.rtl = fromRtl.back();
    const TStatusReport want = fromEmu.front();
    c.differences = Differences(want, c.rtl);
    if (rtlReader.Totals().badReports + rtlReader.Totals().broken + rtlReader.Totals().strayBytes != 0)
        c.differences += "the RTL's line carried something that is not a good report\n";
    return c;
}

TEST(RtlReport, ThePanelsStartUpAndALoadAsTheEmulatorReportsThem)
{
    rtl::RtlHarness rtl({}, rtl::RtlHarness::Line::Fast);
    const ByteString panel = test::InitCodecsWire() + test::ResetBlockWire() + test::DefaultLowPassWire() +
                             test::HexBytes("1B 00 F1 02 00 01 1B 01");
    const Compared c = RunBoth(rtl, panel);
    EXPECT_EQ(c.differences, "");
    // Independently of both models: what the panel sent.
    EXPECT_EQ(c.rtl.token, 0xA1B2C3D4u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(c.rtl.slot0[i], test::kDefaultLowPass[i]) << i;
    EXPECT_TRUE(c.rtl.Muted());
    EXPECT_EQ(c.rtl.Counter("commits"), 1);
    EXPECT_EQ(c.rtl.Counter("resets"), 1);
    EXPECT_EQ(c.rtl.Counter("muteCommands"), 1);
    EXPECT_EQ(c.rtl.Counter("codecStreams"), 2);
    EXPECT_EQ(c.rtl.Counter("codecWrites"), 22);
    EXPECT_EQ(c.rtl.Counter("statusRequests"), 2);
    EXPECT_EQ(c.rtl.Counter("bytes"), panel.size() + 2 * 10);
    EXPECT_EQ(c.rtl.codecs[0][7], 0x046);
    EXPECT_EQ(c.rtl.codecs[1][7], 0x006);
    EXPECT_EQ(c.rtl.codecs[0][10], StatusCodecNotWritten);
    EXPECT_GT(c.rtl.audioFrames, 0u);
}

TEST(RtlReport, MalformedRandomAndFuzzSeedStreamsAsTheEmulatorReportsThem)
{
    rtl::RtlHarness rtl({}, rtl::RtlHarness::Line::Fast);
    std::vector<ByteString> streams = {
        test::HexBytes("1B 00 F1 1B 55 1B 01 1B 7F 33 1B 80 8C 1B 8D 04 1B 00 F1 02 00 07 1B 01"),
        test::HexBytes("1B 00 F1 03 01 02 1B 01 1B 00 F1 03 1B 01 1B 00 22 03 00 00 00 00 1B 01"),
        test::HexBytes("1B 80 88 88 88 89 8A 8B 1B 00 F1 00 20 00 1B 1B 00 00 00 1B 01 44 1B 80 89 04"),
        test::HexBytes("1B 00 F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01 1B 01"),
    };
    std::mt19937 gen(21);
    static const unsigned char kBytes[] = {0x1B, 0x00, 0x01, 0x80, 0x04, 0x85, 0x8D, 0xF1, 0x02, 0x03, 0x20};
    for (int s = 0; s < 6; ++s) {
        ByteString random = test::DefaultLowPassWire();
        for (int n = 0; n < 300; ++n)
            random += (gen() % 3) ? static_cast<char>(kBytes[gen() % sizeof kBytes]) : static_cast<char>(gen() & 0xFF);
        streams.push_back(random);
    }
    for (const ByteString& s : streams)
        EXPECT_EQ(RunBoth(rtl, s).differences, "") << test::Hex(s);
}

TEST(RtlReport, ReportsComeFourTimesASecondAndABurstOfRequestsLeavesOneWaiting)
{
    rtl::RtlHarness rtl;
    rtl.Reset();
    // Half a second of the processor's clock, nothing received: two periodic reports.
    rtl.Run(rtl::RtlHarness::kClockHz / 2 + 1000);
    rtl.RunUntilTransmitIdle();
    TStatusReader reader;
    std::vector<TStatusReport> reports = Read(reader, rtl.Returned().Take());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].token, 0u);
    EXPECT_EQ(reports[1].Counter("bytes"), 0);

    // Twenty requests back to back take 17 ms of line; each report takes about 16 ms. The
    // transmitter ends with at most the one in flight and one more.
    ByteString burst;
    for (std::uint32_t t = 1; t <= 20; ++t)
        burst += Request(t);
    rtl.Send(burst);
    rtl.RunUntilUartIdle();
    rtl.RunUntilTransmitIdle();
    reports = Read(reader, rtl.Returned().Take());
    ASSERT_GE(reports.size(), 2u);
    EXPECT_LE(reports.size(), 3u);
    EXPECT_EQ(reports.back().token, 20u);
    EXPECT_EQ(reports.back().Counter("statusRequests"), 20);
    EXPECT_EQ(reader.Totals().badReports + reader.Totals().broken + reader.Totals().strayBytes, 0u);
    EXPECT_EQ(rtl.Returned().FramingErrors(), 0u);
}

} // namespace
} // namespace zuv
