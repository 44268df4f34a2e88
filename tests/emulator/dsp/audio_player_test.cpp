// Live sound without a sound card: ALSA is pointed at a private configuration, either with no
// device at all or with a "file" device that records every sample played, so what the player
// sends can be checked sample by sample.

#include "emulator/audio/audio_player.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
        for (const char* name : {"alsa.conf", "played.raw", "loop.wav", "loop.flac"})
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
    // Only a device named "recorder" records; there is no default device.
    void UseNamedRecordingDevice()
    {
        UseConfig("pcm.recorder { type file slave { pcm { type null } } file \"" + Played() +
                  "\" format \"raw\" }\n");
    }
    // A mono file at Rate written by libsndfile in Format, holding Samples (24-bit values).
    void WriteWithSndfile(const char* Name, int Format, int Rate, const std::vector<std::int32_t>& Samples) const
    {
        SF_INFO info{};
        info.samplerate = Rate;
        info.channels = 1;
        info.format = Format;
        SNDFILE* f = sf_open(File(Name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<int> v(Samples.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<int>(static_cast<std::uint32_t>(Samples[i]) << 8);
        ASSERT_EQ(sf_writef_int(f, v.data(), static_cast<sf_count_t>(v.size())), static_cast<sf_count_t>(v.size()));
        ASSERT_EQ(sf_close(f), 0);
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

    // Plays LoopFile on Device through y = x/2 + x[n-1]/4 and checks the recording: the loop
    // holds an impulse of 4194304 every fourth frame, so both channels repeat x/2, x/4, 0, 0.
    void ExpectImpulsesFiltered(const std::string& LoopFile, const std::string& Device) const
    {
        {
            AudioPlayer player(LoopFile, Device);
            player.SetCoeffs(Q24Coeffs{kOne / 2, kOne / 4, 0, 0, 0});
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
    ExpectImpulsesFiltered(File("loop.wav"), "default");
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

TEST_F(AlsaSandbox, FlacFileOnANamedDeviceIsPlayedSampleForSample)
{
    UseNamedRecordingDevice();
    WriteWithSndfile("loop.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, {4194304, 0, 0, 0});
    ExpectImpulsesFiltered(File("loop.flac"), "recorder");
}

TEST_F(AlsaSandbox, TheDefaultDeviceIsNotUsedWhenAnotherIsNamed)
{
    UseNamedRecordingDevice(); // no default device at all
    AudioPlayer player(std::nullopt, "no-such-device");
    std::string error;
    EXPECT_FALSE(player.Start(error));
    EXPECT_NE(error.find("no-such-device"), std::string::npos) << error;
}

TEST_F(AlsaSandbox, AFileAtAnotherRateIsResampledTo48kHz)
{
    UseRecordingDevice();
    // 24 kHz, a steady level: resampled, the level stays; at 48 kHz the period of the
    // alternating stretch doubles from 200 to 400 frames.
    std::vector<std::int32_t> in(24000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 100) % 2 ? 2000000 : -2000000;
    WriteWithSndfile("loop.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24000, in);
    {
        AudioPlayer player(File("loop.wav"));
        player.SetCoeffs(Q24Coeffs{kOne, 0, 0, 0, 0});
        std::string error;
        ASSERT_TRUE(player.Start(error)) << error;
        ASSERT_TRUE(WaitForRecording(8 * 48000 * 2));
    }
    const std::vector<std::int32_t> v = Recording();
    ASSERT_GE(v.size(), 2u * 48000u);
    // Count the sign changes of the left channel over the first second after the start-up
    // delay: 24000 input frames of 100-frame stretches hold 240 changes a second, and so must
    // 48000 output frames.
    int changes = 0;
    for (std::size_t f = 4000; f < 4000 + 48000; ++f)
        changes += (v[2 * f] > 0) != (v[2 * (f - 1)] > 0);
    EXPECT_NEAR(changes, 240, 2);
    // The level stays: the median magnitude (the ringing at the edges aside).
    std::vector<std::int32_t> level;
    for (std::size_t f = 4000; f < 4000 + 48000; ++f)
        level.push_back(std::abs(v[2 * f] / kS32));
    std::nth_element(level.begin(), level.begin() + static_cast<std::ptrdiff_t>(level.size() / 2), level.end());
    EXPECT_NEAR(level[level.size() / 2], 2000000, 40000);
}

} // namespace
} // namespace zuv::emu
