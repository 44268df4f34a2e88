/*
 * Checks on real pipe descriptors that a UniqueFd has one owner at a time: a move empties the
 * source, the last holder closes at the end of its scope, and Release hands the number back
 * without closing it. IsOpen asks the kernel whether a descriptor is still open, independently of
 * the class. A last test covers byte strings with zero and high bytes.
 */
#include "common/byte_string.h"
#include "common/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace zuv {
namespace {

bool IsOpen(int Fd)
{
    return ::fcntl(Fd, F_GETFD) != -1;
}

TEST(UniqueFdTest, OneOwnerClosesOnce)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[1]);
    const int fd = ends[0];
    {
        UniqueFd a(fd);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a.Valid());
        EXPECT_EQ(b.Get(), fd);
        UniqueFd c;
        c = std::move(b);
        EXPECT_EQ(c.Get(), fd);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFdTest, ReleaseGivesUpAndCloseReports)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd kept(ends[0]);
    {
        UniqueFd given(ends[1]);
        EXPECT_EQ(given.Release(), ends[1]);
        EXPECT_EQ(given.Release(), -1);
    }
    EXPECT_TRUE(IsOpen(ends[1]));
    ::close(ends[1]);

    EXPECT_TRUE(kept.Close());
    EXPECT_FALSE(IsOpen(ends[0]));
    EXPECT_TRUE(kept.Close()); // nothing left to close

    // A descriptor that is not open: close reports it.
    UniqueFd stale(ends[0]);
    EXPECT_FALSE(stale.Close());
}

TEST(ByteStringTest, EveryByteValueCounts)
{
    const ByteString s = Bytes({0x1B, 0x00, 0xFF, 0x00});
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(ByteAt(s, 1), 0u);
    EXPECT_EQ(ByteAt(s, 2), 255u);
    // The explicit length keeps the zero bytes; without it the literal would end at the first one.
    EXPECT_EQ(s, ByteString("\x1b\0\xff\0", 4));
}

} // namespace
} // namespace zuv
