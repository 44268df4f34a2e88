// Faults that a pseudo-terminal cannot be made to show, produced beneath the unit by wrapping
// the platform operations; the bytes that do get through still cross a real pseudo-terminal.

#include "device/link_rate.h"
#include "serial/posix_port.h"
#include "serial/serial_ops.h"
#include "serial/simple232.h"
#include "tests/serial/serial_on_pty.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

namespace zuv {
namespace {

using test::Hex;
using test::PortsFolder;
using test::Pty;

// Each test takes a copy of the platform operations, replaces one or more of them with lambdas
// that fail or lie, and installs the copy before opening COM1. The Com calls or a TSimple232 then
// run on top of it, while Far shows which bytes got through. Counters sit in shared_ptrs, so the
// test and each copy of a lambda see the same numbers.
constexpr std::int32_t kLinkBaud = LinkBaudRate;
constexpr std::size_t kLongestWrite = 585;
constexpr std::size_t kMostPerRead = 65536;

// Byte i holds i mod 256, so 585 bytes run through the values twice and end at 72; a dropped or
// repeated part shows up in the comparison.
ByteString Block()
{
    ByteString b;
    for (std::size_t i = 0; i < kLongestWrite; ++i)
        b.push_back(static_cast<char>(i % 256));
    return b;
}

// A platform write wrapped by a fault: Call is the number of the call (0 first), Sent the
// bytes passed on so far. Returns what the wrapped write is to return, or nullopt to pass on.
using WriteFault = std::function<std::optional<long>(int Call, std::size_t Sent, ByteView& Data)>;

// The -1 becomes an optional that holds a value, so the wrapper returns it as the outcome instead
// of passing the call on.
long Fail(int err)
{
    errno = err;
    return -1;
}

struct WriteRow {
    const char* name;
    WriteFault fault;
    bool result;
    std::size_t arrives; // how many leading bytes of the block reach the far end
};

using SeamOnPty = test::SerialOnPty;

class WriteFaults : public SeamOnPty, public ::testing::WithParamInterface<WriteRow> {};

// Only Write is wrapped, so the open and the rate setting run on the real operations and the fault
// meets the block alone.
TEST_P(WriteFaults, TheWriteLoopCarriesOnOrGivesUp)
{
    const WriteRow& row = GetParam();
    SerialOps ops = PosixSerialOps();
    auto calls = std::make_shared<int>(0);
    auto sent = std::make_shared<std::size_t>(0);
    // real is captured before the assignment replaces ops.Write; otherwise the wrapper would call
    // itself. data is the wrapper's own copy, so a fault that shortens it leaves the caller's view
    // alone, and the caller learns of the short write only from the returned count.
    ops.Write = [real = ops.Write, fault = row.fault, calls, sent](int fd, ByteView data, int timeout) {
        const std::optional<long> forced = fault((*calls)++, *sent, data);
        const long n = forced ? *forced : real(fd, data, timeout);
        // A forced or real -1 must not be added: the cast would turn it into a huge count.
        if (n > 0)
            *sent += static_cast<std::size_t>(n);
        return n;
    };
    ScopedSerialOps installed(ops);
    ASSERT_TRUE(ComOpen(1));
    ASSERT_TRUE(ComSetBaud(kLinkBaud));

    const ByteString block = Block();
    EXPECT_EQ(ComWrite(block), row.result);
    // Reading until quiet, not for a fixed length, also catches bytes sent beyond the expected
    // ones.
    EXPECT_EQ(Hex(Far.ReadUntilQuiet(std::chrono::milliseconds(50))), Hex(block.substr(0, row.arrives)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteFaults,
    ::testing::Values(
        WriteRow{"partial_writes",
                 [](int, std::size_t, ByteView& d) -> std::optional<long> { d = d.substr(0, 7); return std::nullopt; },
                 true, kLongestWrite},
        WriteRow{"interrupted",
                 [](int call, std::size_t, ByteView&) -> std::optional<long> {
                     if (call < 3) return Fail(EINTR);
                     return std::nullopt;
                 },
                 true, kLongestWrite},
        WriteRow{"interrupted_between_parts",
                 [](int call, std::size_t, ByteView& d) -> std::optional<long> {
                     // Even calls send and odd ones fail: with each part taken whole, 585 bytes go
                     // as five parts of 100 and one of 85, with an interruption after each of the
                     // first five.
                     if (call % 2) return Fail(EINTR);
                     d = d.substr(0, 100);
                     return std::nullopt;
                 },
                 true, kLongestWrite},
        WriteRow{"no_room_for_a_moment",
                 [](int call, std::size_t, ByteView&) -> std::optional<long> {
                     if (call < 2) return Fail(EAGAIN);
                     return std::nullopt;
                 },
                 true, kLongestWrite},
        WriteRow{"fails_part_way",
                 [](int, std::size_t sent, ByteView& d) -> std::optional<long> {
                     // The first call passes 100 bytes on and the second fails. The expected 100
                     // relies on the pseudo-terminal taking that first part whole.
                     if (sent >= 100) return Fail(EIO);
                     d = d.substr(0, 100);
                     return std::nullopt;
                 },
                 false, 100},
        WriteRow{"refused_at_once",
                 [](int, std::size_t, ByteView&) -> std::optional<long> { return Fail(EIO); },
                 false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SeamOnPty, AnEmptyWriteIsOneWriteOfNothingAndNoPortMeansNoWrite)
{
    SerialOps ops = PosixSerialOps();
    auto sizes = std::make_shared<std::vector<std::size_t>>();
    ops.Write = [real = ops.Write, sizes](int fd, ByteView d, int t) { sizes->push_back(d.size()); return real(fd, d, t); };
    ScopedSerialOps installed(ops);

    EXPECT_FALSE(ComWrite(""));
    EXPECT_TRUE(sizes->empty());
    ASSERT_TRUE(ComOpen(1));
    EXPECT_TRUE(ComWrite(""));
    // One element of value 0: the open itself wrote nothing, and the empty write still reached the
    // platform once.
    EXPECT_EQ(*sizes, std::vector<std::size_t>{0});
    EXPECT_TRUE(ComWrite(ByteString(3, '\0')));
    EXPECT_EQ(Hex(Far.Read(3)), "00 00 00");
}

TEST_F(SeamOnPty, RefusedSettingsFailTheSettingButNotTheOpen)
{
    SerialOps ops = PosixSerialOps();
    ops.SetSettings = [](int, const PortSettings&) { return false; };
    ScopedSerialOps installed(ops);
    // Declared after installed, so it is destroyed first, while the replaced operations are still
    // in place.
    TSimple232 port;
    EXPECT_TRUE(port.Open(1, kLinkBaud));
    EXPECT_FALSE(ComSetBaud(kLinkBaud));
    EXPECT_TRUE(port.Send("usable"));
    EXPECT_EQ(Far.Read(6), "usable");
}

TEST_F(SeamOnPty, UnreadableSettingsFailTheSetting)
{
    SerialOps ops = PosixSerialOps();
    auto sets = std::make_shared<int>(0);
    ops.GetSettings = [](int, PortSettings&) { return false; };
    // Setting would succeed if it were tried, so the false from ComSetBaud can only come from the
    // failed query, and the zero count shows nothing was set.
    ops.SetSettings = [sets](int, const PortSettings&) { ++*sets; return true; };
    ScopedSerialOps installed(ops);
    ASSERT_TRUE(ComOpen(1));
    EXPECT_FALSE(ComSetBaud(kLinkBaud));
    EXPECT_EQ(*sets, 0);
    EXPECT_TRUE(ComWrite("still")); // a write bound reckoned without a known rate
    EXPECT_EQ(Far.Read(5), "still");
}

TEST_F(SeamOnPty, AFailingQueryReadsNothing)
{
    SerialOps ops = PosixSerialOps();
    auto reads = std::make_shared<int>(0);
    // The query leaves 12 behind although it fails; callers must see 0, not this leftover.
    ops.BytesWaiting = [](int, std::int32_t& c) { c = 12; return false; };
    ops.Read = [real = ops.Read, reads](int fd, char* b, std::size_t n) { ++*reads; return real(fd, b, n); };
    ScopedSerialOps installed(ops);
    ASSERT_TRUE(ComOpen(1));
    // Real bytes are waiting, so an empty result shows that the read was skipped, not that there
    // was nothing to read.
    ASSERT_TRUE(Far.Write("waiting"));
    std::int32_t count = -1;
    EXPECT_FALSE(ComBytesWaiting(count));
    EXPECT_EQ(count, 0);
    ByteString data;
    EXPECT_FALSE(ComRead(data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(*reads, 0);
}

// Delivers must not exceed the size asked for, since the fake read fills that many bytes of the
// caller's buffer.
struct ReadRow {
    const char* name;
    std::int32_t waiting;    // what the query reports
    long delivers;           // what the read gives (-1: as asked)
    bool result;
    std::size_t asked;       // the size the read is asked for
    std::size_t dataSize;    // the size of Data afterwards
};

class ReadSizes : public SeamOnPty, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(ReadSizes, OneReadTakesWhatIsWaitingUpToTheBuffer)
{
    const ReadRow& row = GetParam();
    SerialOps ops = PosixSerialOps();
    // Stays 0 if Read is not called, which is what the rows with nothing or a negative count
    // expect.
    auto asked = std::make_shared<std::size_t>(0);
    ops.BytesWaiting = [w = row.waiting](int, std::int32_t& c) { c = w; return true; };
    ops.Read = [asked, d = row.delivers](int, char* b, std::size_t n) {
        *asked = n;
        const std::size_t give = d < 0 ? n : static_cast<std::size_t>(d);
        std::fill(b, b + give, 'A');
        return static_cast<long>(give);
    };
    ScopedSerialOps installed(ops);
    ASSERT_TRUE(ComOpen(1));
    // Old content must be gone even when the read fails; those rows expect size 0.
    ByteString data = "stale";
    EXPECT_EQ(ComRead(data), row.result);
    EXPECT_EQ(*asked, row.asked);
    EXPECT_EQ(data.size(), row.dataSize);
}

// With 1000000 waiting, one call asks for 65536 and succeeds. When 39 of 40 bytes come, the call
// fails and the 39 are not handed over. A count of -5 must be stopped before it becomes an
// unsigned size.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadSizes,
    ::testing::Values(ReadRow{"some", 40, -1, true, 40, 40},
                      ReadRow{"exactly_the_buffer", kMostPerRead, -1, true, kMostPerRead, kMostPerRead},
                      ReadRow{"more_than_the_buffer", 1000000, -1, true, kMostPerRead, kMostPerRead},
                      ReadRow{"falls_short", 40, 39, false, 40, 0},
                      ReadRow{"nothing", 0, -1, false, 0, 0},
                      ReadRow{"negative_count", -5, -1, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuv
