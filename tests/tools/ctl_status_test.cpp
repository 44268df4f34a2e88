// zuv-ctl status and verify on a real pseudo-terminal whose far end is the test: the request on
// the wire, the answer it writes back (a report built here from the published layout, its CRC
// from zlib), the text and the JSON made of it, a far end that says nothing or sends garbage,
// a verify that finds a field other than what was sent, and ports --json for a device name
// that is not UTF-8.

#include "tests/support/pty_fixture.h"
#include "tests/support/tool_run.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zuv::test {
namespace {

using namespace std::chrono_literals;

const std::string Ctl = ZUV_CTL_BINARY;

// The published default low pass (note 80, resonance 0.2) and band pass at note 70, resonance
// 0.5 as the panel's designs give them.
constexpr std::array<std::int32_t, 5> kBandPass70 = {378054, 0, -378054, 32675897, -16143539};

struct THandReport {
    std::uint32_t token = 0;
    std::array<std::int32_t, 5> slot0 = kDefaultLowPass;
    bool muted = false;
    std::array<std::uint16_t, 23> counters{};
    std::array<std::uint16_t, 32> codecs{};
    std::uint32_t frames = 0;
    THandReport() { codecs.fill(0xFFFF); }
};

void Put(ByteString& P, std::uint32_t V, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        P.push_back(static_cast<char>((V >> (8 * i)) & 0xFF));
}

// The report's frame from the published layout: F1 83, magic, token, slot 0, flags, 23
// counters of 16 bits, 32 codec entries of 16 bits, frames, zlib's CRC-32 of all that.
ByteString ReportFrame(const THandReport& R)
{
    ByteString p = HexBytes("F1 83 5A 55 56 01");
    Put(p, R.token, 4);
    for (const std::int32_t c : R.slot0)
        Put(p, static_cast<std::uint32_t>(c), 4);
    Put(p, R.muted ? 1 : 0, 4);
    for (const std::uint16_t c : R.counters)
        Put(p, c, 2);
    for (const std::uint16_t c : R.codecs)
        Put(p, c, 2);
    Put(p, R.frames, 4);
    Put(p, static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(p.data()), static_cast<uInt>(p.size()))), 4);
    return WireFrame(p);
}

// The far end on the pty's master: takes every status request (1B 00 F1 03 and four token
// bytes, 1B 01) and writes what Answer makes for it.
class FarEnd {
public:
    FarEnd(Pty& Line, std::function<ByteString(std::uint32_t Token, int Request)> Answer)
        : FLine(Line), FAnswer(std::move(Answer)), FThread([this] { Run(); })
    {
    }
    ~FarEnd()
    {
        FStop = true;
        FThread.join();
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;
    // Everything the product wrote, once the far end has stopped.
    const ByteString& Received() const { return FReceived; }

private:
    void Run()
    {
        int requests = 0;
        std::size_t scanned = 0;
        while (!FStop) {
            pollfd p{FLine.MasterFd(), POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(FLine.MasterFd(), buf, sizeof buf);
            if (n <= 0)
                continue;
            FReceived.append(buf, static_cast<std::size_t>(n));
            const ByteString head = HexBytes("1B 00 F1 03");
            // Tokens hold no 1B in these tests' runs only by chance; the unstuffed bytes are read.
            for (std::size_t at; (at = FReceived.find(head, scanned)) != ByteString::npos;) {
                ByteString payload;
                std::size_t i = at + 2;
                for (; i + 1 < FReceived.size(); ++i) {
                    if (FReceived[i] == '\x1B' && FReceived[i + 1] == '\x01')
                        break;
                    if (FReceived[i] == '\x1B' && FReceived[i + 1] == '\x1B')
                        ++i;
                    payload += FReceived[i];
                }
                if (i + 1 >= FReceived.size())
                    break; // not whole yet
                scanned = i + 2;
                if (payload.size() != 6)
                    continue;
                std::uint32_t token = 0;
                for (int k = 0; k < 4; ++k)
                    token |= static_cast<std::uint32_t>(static_cast<unsigned char>(payload[2 + static_cast<std::size_t>(k)])) << (8 * k);
                FLine.Write(FAnswer(token, requests++));
            }
        }
    }

    Pty& FLine;
    std::function<ByteString(std::uint32_t, int)> FAnswer;
    ByteString FReceived;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

class CtlStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.Pin(1, pty.SlavePath());
        folder.PinMissing(2, 9);
        ::setenv("XDG_RUNTIME_DIR", folder.RuntimeDir().c_str(), 1);
    }

    PortsFolder folder;
    Pty pty;
};

TEST_F(CtlStatus, TheAnswerToTheRequestIsPrintedAsJsonAndAsText)
{
    THandReport r;
    r.slot0 = kBandPass70;
    r.muted = true;
    r.counters[0] = 1436;  // bytes
    r.counters[7] = 5;     // commits
    r.counters[22] = 3;    // status requests
    r.codecs[7] = 0x046;
    r.codecs[16 + 7] = 0x006;
    r.frames = 48000;
    ByteString stale;
    FarEnd far(pty, [&](std::uint32_t Token, int) {
        // A report sent before the request (another token), a damaged one, then the answer.
        THandReport old = r;
        old.token = Token + 1;
        old.slot0 = kDefaultLowPass;
        ByteString damaged = ReportFrame(r);
        damaged[30] = static_cast<char>(damaged[30] ^ 1);
        THandReport answer = r;
        answer.token = Token;
        return ReportFrame(old) + damaged + HexBytes("00 13 37") + ReportFrame(answer);
    });

    const TToolResult json = RunTool(Ctl, {"-p", "COM1", "status", "--json", "--wait", "30"});
    ASSERT_EQ(json.ExitStatus, 0) << json.Err;
    const nlohmann::json j = nlohmann::json::parse(json.Out);
    EXPECT_EQ(j["slot0"], nlohmann::json(kBandPass70));
    EXPECT_EQ(j["muted"], true);
    EXPECT_EQ(j["setting"]["response"], "bp");
    EXPECT_EQ(j["setting"]["note"], 70.0);
    EXPECT_EQ(j["setting"]["resonance"], 0.5);
    EXPECT_EQ(j["counters"]["bytes"], 1436);
    EXPECT_EQ(j["counters"]["commits"], 5);
    EXPECT_EQ(j["counters"]["statusRequests"], 3);
    EXPECT_EQ(j["counters"].size(), 23u);
    ASSERT_EQ(j["codecs"].size(), 2u);
    EXPECT_EQ(j["codecs"][0], nlohmann::json({{"7", 0x46}}));
    EXPECT_EQ(j["codecs"][1], nlohmann::json({{"7", 6}}));
    EXPECT_EQ(j["frames"], 48000);
    EXPECT_EQ(json.Out.find('\n'), json.Out.size() - 1) << json.Out;

    const TToolResult text = RunTool(Ctl, {"-p", "COM1", "status", "--wait", "30"});
    ASSERT_EQ(text.ExitStatus, 0) << text.Err;
    EXPECT_TRUE(text.Out.starts_with("slot 0: 378054 0 -378054 32675897 -16143539 (band pass, note 70.0, resonance 0.50)\n"
                                     "muted: yes\n"))
        << text.Out;
    EXPECT_NE(text.Out.find("bytes 1436,"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("codec 0: r7=046\ncodec 1: r7=006\n"), std::string::npos) << text.Out;
}

TEST_F(CtlStatus, TheRequestOnTheWireIsOneFrameWithAToken)
{
    const TToolResult r = RunTool(Ctl, {"-p", "COM1", "status", "--wait", "0.2"});
    EXPECT_EQ(r.ExitStatus, 1);
    const ByteString wire = pty.ReadUntilQuiet(50ms);
    ASSERT_GE(wire.size(), 10u) << Hex(wire);
    EXPECT_EQ(Hex(wire.substr(0, 4)), "1B 00 F1 03");
    EXPECT_EQ(Hex(wire.substr(wire.size() - 2)), "1B 01");
}

// Nothing, or garbage, from the far end: status 1 and one line, in the time asked for.
TEST_F(CtlStatus, ASilentOrGarbledFarEndGetsOneLineAndStatusOne)
{
    const TToolResult silent = RunTool(Ctl, {"-p", "COM1", "status", "--wait", "0.3"});
    EXPECT_EQ(silent.ExitStatus, 1);
    EXPECT_EQ(silent.Out, "");
    EXPECT_EQ(silent.Err, "zuv-ctl: status: no answer from the processor on COM1 in 0.3 s: is it powered, is the design "
                          "loaded, is TX wired?\n");

    std::mt19937 gen(5);
    FarEnd far(pty, [&](std::uint32_t, int) {
        ByteString noise;
        for (int i = 0; i < 60000; ++i)
            noise += static_cast<char>(gen() % 3 == 0 ? 0x1B : gen() & 0xFF);
        return noise;
    });
    const TToolResult garbled = RunTool(Ctl, {"-p", "COM1", "status", "--json", "--wait", "3"});
    EXPECT_EQ(garbled.ExitStatus, 1);
    EXPECT_EQ(garbled.Out, "");
    EXPECT_TRUE(garbled.Err.starts_with("zuv-ctl: status: no answer from the processor on COM1 in 3 s: ")) << garbled.Err;
    EXPECT_NE(garbled.Err.find("none of them a status report"), std::string::npos) << garbled.Err;
    EXPECT_EQ(garbled.Err.find('\n'), garbled.Err.size() - 1) << garbled.Err;
}

// verify takes a report before the run and one after it; the second must show the load.
TEST_F(CtlStatus, VerifyNamesTheFirstFieldThatDiffers)
{
    THandReport before;
    before.counters[0] = 100;
    FarEnd far(pty, [&](std::uint32_t Token, int Request) {
        THandReport r = before;
        r.token = Token;
        if (Request == 1) {
            r.slot0 = kBandPass70;
            r.slot0[1] = 1; // B1 not as loaded
            r.counters[0] = 100 + 10 + 40 + 10;
        }
        return ReportFrame(r);
    });
    const TToolResult r = RunTool(Ctl, {"-p", "COM1", "load", "bp", "70", "0.5", "verify", "--wait", "30"});
    EXPECT_EQ(r.ExitStatus, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "zuv-ctl: verify: slot 0 B1 is 1, the run loaded 0\n");
}

TEST_F(CtlStatus, RefusedCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    for (const Case& c : std::vector<Case>{
             {{"-p", "COM1", "--json", "init"}, "--json belongs to the ports and status commands"},
             {{"--dry-run", "status"}, "status reads the processor's answer, and a dry run has none"},
             {{"--dry-run", "init", "verify"}, "verify reads the processor's answer"},
             {{"-p", "COM1", "status", "--wait", "0"}, "status: --wait wants a positive number of seconds"},
             {{"-p", "COM1", "status", "--watch=yes"}, "--watch takes no value"},
             {{"-p", "COM1", "mute", "on", "--watch"}, "'--watch' is an option of status"},
         }) {
        const TToolResult r = RunTool(Ctl, c.args);
        EXPECT_EQ(r.ExitStatus, 2) << c.says;
        EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
    }
    EXPECT_EQ(Hex(pty.ReadUntilQuiet(50ms)), "");
}

// A ports-folder entry may lead to a name of any bytes: the JSON stays valid, the bytes that are
// not UTF-8 shown as U+FFFD and the exact name in hexadecimal beside it.
TEST_F(CtlStatus, PortsJsonStaysValidForANameThatIsNotUtf8)
{
    folder.Unpin(2);
    folder.Pin(2, "/no/such/tty\xff\xc3\xa9");
    const TToolResult r = RunTool(Ctl, {"--json", "ports"});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    const nlohmann::json j = nlohmann::json::parse(r.Out);
    ASSERT_TRUE(j.is_array());
    ASSERT_GE(j.size(), 2u);
    EXPECT_EQ(j[1]["name"], "COM2");
    EXPECT_EQ(j[1]["device"], "/no/such/tty\xef\xbf\xbd\xc3\xa9");
    EXPECT_EQ(j[1]["device_hex"], "2f6e6f2f737563682f747479ffc3a9");
    EXPECT_FALSE(j[0].contains("device_hex"));
}

} // namespace
} // namespace zuv::test
