// The serial unit against real pseudo-terminals offered through a private ports folder.

#include "serial/simple232.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::Hex;
using test::PortsFolder;
using test::Pty;

constexpr std::int32_t kLinkBaud = 115200;

class SerialOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder.InstallInProcess();
        Folder.Pin(1, Far.SlavePath());
    }
    void TearDown() override { ComClose(); }

    PortsFolder Folder;
    Pty Far;
};

TEST_F(SerialOnPty, RoundTripOfEveryByteValue)
{
    ByteString all;
    for (int v = 0; v < 256; ++v)
        all.push_back(static_cast<char>(v));

    ASSERT_TRUE(ComOpen(1));
    ASSERT_TRUE(ComSetBaud(kLinkBaud));
    ASSERT_TRUE(ComWrite(all));
    EXPECT_EQ(Hex(Far.Read(all.size())), Hex(all));

    ASSERT_TRUE(Far.Write(all));
    ByteString got;
    for (int tries = 0; got.size() < all.size() && tries < 200; ++tries) {
        ByteString part;
        if (ComRead(part))
            got += part;
        else
            Far.ReadUntilQuiet(std::chrono::milliseconds(5), std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Hex(got), Hex(all));
}

} // namespace
} // namespace zuv
