// Live sound without a sound card: ALSA is pointed at a private configuration, either with no
// device at all or with a "file" device that records every sample played, so what the player
// sends can be checked sample by sample.

#include "emulator/audio/audio_player.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace zuv::emu {
namespace {

constexpr std::int32_t kOne = 1 << 24;
constexpr std::int32_t kS32 = 256; // a 24-bit sample sits in the top of a 32-bit word

class AlsaSandbox : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "zuv-audio-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override
    {
        for (const char* name : {"alsa.conf", "played.raw", "loop.wav"})
            ::unlink((FDir + "/" + name).c_str());
        ::rmdir(FDir.c_str());
        ::unsetenv("ALSA_CONFIG_PATH");
    }
    void UseConfig(const std::string& Text)
    {
        std::ofstream(FDir + "/alsa.conf") << Text;
        ::setenv("ALSA_CONFIG_PATH", (FDir + "/alsa.conf").c_str(), 1);
    }
    // The default device records what is played, as raw 32-bit stereo frames.
    void UseRecordingDevice()
    {
        UseConfig("pcm.!default { type file slave { pcm { type null } } file \"" + Played() +
                  "\" format \"raw\" }\n");
    }
    std::string Played() const { return FDir + "/played.raw"; }
    std::string File(const char* Name) const { return FDir + "/" + Name; }

    // Waits until the recording holds at least Bytes bytes (hang guard: 20 s).
    bool WaitForRecording(std::size_t Bytes) const
    {
        for (int i = 0; i < 20000; ++i) {
            struct stat st {};
            if (::stat(Played().c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= Bytes)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The recorded samples; with TailBytes, only the newest ones (the null device behind the
    // recorder runs as fast as it is fed, so the file grows quickly).
    std::vector<std::int32_t> Recording(std::size_t TailBytes = 0) const
    {
        std::ifstream in(Played(), std::ios::binary | std::ios::ate);
        const std::streamoff size = in.tellg();
        const std::streamoff from = TailBytes && size > static_cast<std::streamoff>(TailBytes) ? (size - static_cast<std::streamoff>(TailBytes)) & ~std::streamoff{7} : 0;
        in.seekg(from);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::int32_t> v(bytes.size() / 4);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
            v[i] = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
        }
        return v;
    }
    // A 24-bit mono 48 kHz file holding Samples.
    void WriteLoop(const std::vector<std::int32_t>& Samples) const
    {
        std::vector<unsigned char> b;
        auto put = [&b](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        };
        auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
        const std::uint32_t data = static_cast<std::uint32_t>(3 * Samples.size());
        tag("RIFF"), put(36 + data + (data & 1), 4), tag("WAVE"), tag("fmt "), put(16, 4), put(1, 2), put(1, 2);
        put(48000, 4), put(48000 * 3, 4), put(3, 2), put(24, 2), tag("data"), put(data, 4);
        for (std::int32_t s : Samples)
            put(static_cast<std::uint32_t>(s), 3);
        if (data & 1)
            b.push_back(0);
        std::ofstream(File("loop.wav"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    std::string FDir;
};

TEST_F(AlsaSandbox, NoDeviceFailsWithOneLine)
{
    UseConfig("# no devices at all\n");
    AudioPlayer player;
    std::string error;
    EXPECT_FALSE(player.Start(error));
    EXPECT_NE(error.find("no audio output"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Setters stay harmless on a player that never started.
    player.SetCoeffs(Q24Coeffs{kOne, 0, 0, 0, 0});
    player.SetMuted(true);
}

TEST_F(AlsaSandbox, UnusableLoopFileFailsWithItsName)
{
    UseRecordingDevice();
    AudioPlayer player(File("missing.wav"));
    std::string error;
    EXPECT_FALSE(player.Start(error));
    EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;
}

TEST_F(AlsaSandbox, LoopedFileIsPlayedThroughTheFilterOnBothChannels)
{
    UseRecordingDevice();
    WriteLoop({4194304, 0, 0, 0}); // an impulse every fourth frame
    {
        AudioPlayer player(File("loop.wav"));
        player.SetCoeffs(Q24Coeffs{kOne / 2, kOne / 4, 0, 0, 0}); // y = x/2 + x[n-1]/4
        std::string error;
        ASSERT_TRUE(player.Start(error)) << error;
        ASSERT_TRUE(WaitForRecording(64 * 1024));
    }
    const std::vector<std::int32_t> v = Recording();
    ASSERT_GE(v.size(), 16u * 1024u);
    constexpr std::int32_t kPattern[4] = {2097152 * kS32, 1048576 * kS32, 0, 0};
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        ASSERT_EQ(v[i], kPattern[(i / 2) % 4]) << "frame " << i / 2;
        ASSERT_EQ(v[i + 1], v[i]) << "frame " << i / 2;
    }
}

TEST_F(AlsaSandbox, MutedPlaysSilence)
{
    UseRecordingDevice();
    {
        AudioPlayer player; // noise
        player.SetCoeffs(Q24Coeffs{kOne, 0, 0, 0, 0});
        player.SetMuted(true);
        std::string error;
        ASSERT_TRUE(player.Start(error)) << error;
        ASSERT_TRUE(WaitForRecording(64 * 1024));
    }
    for (std::int32_t s : Recording())
        ASSERT_EQ(s, 0);
}

TEST_F(AlsaSandbox, ChangesFromAnotherThreadArePickedUp)
{
    UseRecordingDevice();
    {
        AudioPlayer player; // noise through an all-zero slot: silence until loaded
        std::string error;
        ASSERT_TRUE(player.Start(error)) << error;
        ASSERT_TRUE(WaitForRecording(4096));
        std::thread loader([&player] {
            for (int i = 0; i < 1000; ++i)
                player.SetCoeffs(Q24Coeffs{i % 2 ? kOne : kOne / 2, 0, 0, 0, 0});
            player.SetCoeffs(Q24Coeffs{kOne, 0, 0, 0, 0});
        });
        loader.join();
        // Many periods after the last change (the whole ALSA buffer is 40 ms, 15 KiB).
        struct stat st {};
        ASSERT_EQ(::stat(Played().c_str(), &st), 0);
        ASSERT_TRUE(WaitForRecording(static_cast<std::size_t>(st.st_size) + 1024 * 1024));
    }
    const std::vector<std::int32_t> tail = Recording(32 * 1024);
    ASSERT_EQ(tail.size(), 8u * 1024u);
    int silent = 0;
    for (std::int32_t s : tail)
        silent += s == 0;
    EXPECT_LT(silent, 64) << "the loaded filter passes the noise";
}

} // namespace
} // namespace zuv::emu
