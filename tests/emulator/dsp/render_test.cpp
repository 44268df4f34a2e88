// Rendering audio files through the slot filter: the output's header and samples for known
// impulses in every input form (files built byte by byte, and files written by libsndfile in
// its other formats), refused inputs, cut-short files, no output left behind on failure, and
// long renders of noise through ringing and saturating filters against a reference written
// here from the filter's definition.

#include "emulator/dsp/render.h"
#include "tests/support/le_bytes.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zuv::emu {
namespace {

constexpr std::int32_t kOne = 1 << 24;
using Bytes = std::vector<unsigned char>;

bool RenderWav(const Q24Coeffs& Coeffs, const std::string& In, const std::string& Out, std::string& Error)
{
    return RenderAudio(Coeffs, In, Out, Error) == RenderResult::Done;
}

std::int32_t FloatBits(float v) { return std::bit_cast<std::int32_t>(v); }

using test::Put16;
using test::Put32;
using test::PutTag;
std::uint32_t Get16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }
std::int32_t Get24(const Bytes& b, std::size_t at)
{
    const std::uint32_t u = b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16);
    return static_cast<std::int32_t>(u << 8) >> 8;
}

struct Layout {
    std::uint16_t Tag = 1; // 1 PCM, 3 float, 0xFFFE extensible
    std::uint16_t SubFormat = 1; // for extensible
    int Channels = 1;
    std::uint32_t Rate = 48000;
    int Bits = 16;
    bool ListChunkFirst = false;
};

// A WAV file built byte by byte; Samples are interleaved values of the file's own size.
Bytes MakeWav(const Layout& L, const std::vector<std::int32_t>& Samples)
{
    Bytes data;
    for (std::int32_t s : Samples) {
        const auto u = static_cast<std::uint32_t>(s);
        for (int i = 0; i < L.Bits / 8; ++i)
            data.push_back(static_cast<unsigned char>(u >> (8 * i)));
    }
    Bytes fmt;
    Put16(fmt, L.Tag);
    Put16(fmt, static_cast<std::uint32_t>(L.Channels));
    Put32(fmt, L.Rate);
    Put32(fmt, L.Rate * static_cast<std::uint32_t>(L.Channels * L.Bits / 8));
    Put16(fmt, static_cast<std::uint32_t>(L.Channels * L.Bits / 8));
    Put16(fmt, static_cast<std::uint32_t>(L.Bits));
    if (L.Tag == 0xFFFE) {
        Put16(fmt, 22);
        Put16(fmt, static_cast<std::uint32_t>(L.Bits));
        Put32(fmt, L.Channels == 1 ? 0x4 : 0x3);
        Put16(fmt, L.SubFormat);
        for (unsigned char c : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            fmt.push_back(c);
    }
    Bytes body;
    PutTag(body, "WAVE");
    if (L.ListChunkFirst) {
        PutTag(body, "LIST");
        Put32(body, 5); // odd size: one pad byte follows
        for (char c : std::string("INFOx"))
            body.push_back(static_cast<unsigned char>(c));
        body.push_back(0);
    }
    PutTag(body, "fmt ");
    Put32(body, static_cast<std::uint32_t>(fmt.size()));
    body.insert(body.end(), fmt.begin(), fmt.end());
    PutTag(body, "data");
    Put32(body, static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() & 1)
        body.push_back(0);
    Bytes file;
    PutTag(file, "RIFF");
    Put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = testing::TempDir() + "zuv-render-XXXXXX";
        FPath = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder()
    {
        for (const std::string& name : Names())
            ::unlink((FPath + "/" + name).c_str());
        ::rmdir(FPath.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& Name) const { return FPath + "/" + Name; }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        if (DIR* d = ::opendir(FPath.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.insert(e->d_name);
            ::closedir(d);
        }
        return names;
    }
    void Write(const std::string& Name, const Bytes& Content) const
    {
        std::ofstream(File(Name), std::ios::binary)
            .write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
    }
    Bytes Read(const std::string& Name) const
    {
        std::ifstream in(File(Name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string FPath;
};

struct GoodCase {
    const char* Name;
    Layout In;
    std::vector<std::int32_t> Samples;  // file values, interleaved
    Q24Coeffs Coeffs;
    std::vector<std::int32_t> Expected; // 24-bit output values, interleaved
};

class RenderGood : public testing::TestWithParam<GoodCase> {};

TEST_P(RenderGood, WritesA24BitFileOfTheSameShape)
{
    const GoodCase& c = GetParam();
    TempFolder dir;
    dir.Write("in.wav", MakeWav(c.In, c.Samples));
    std::string error;
    ASSERT_TRUE(RenderWav(c.Coeffs, dir.File("in.wav"), dir.File("out.wav"), error)) << error;
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"in.wav", "out.wav"}));

    const Bytes out = dir.Read("out.wav");
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(c.Expected.size() * 3);
    const std::uint32_t pad = dataBytes & 1;
    ASSERT_EQ(out.size(), 44 + dataBytes + pad);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
    EXPECT_EQ(Get32(out, 4), 36 + dataBytes + pad);
    EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get32(out, 16), 16u);
    EXPECT_EQ(Get16(out, 20), 1u); // PCM
    EXPECT_EQ(Get16(out, 22), static_cast<std::uint32_t>(c.In.Channels));
    EXPECT_EQ(Get32(out, 24), 48000u);
    EXPECT_EQ(Get32(out, 28), 48000u * 3 * c.In.Channels);
    EXPECT_EQ(Get16(out, 32), 3u * c.In.Channels);
    EXPECT_EQ(Get16(out, 34), 24u);
    EXPECT_EQ(std::string(out.begin() + 36, out.begin() + 40), "data");
    EXPECT_EQ(Get32(out, 40), dataBytes);
    for (std::size_t i = 0; i < c.Expected.size(); ++i)
        EXPECT_EQ(Get24(out, 44 + 3 * i), c.Expected[i]) << "sample " << i;
}

constexpr Q24Coeffs kUnity{kOne, 0, 0, 0, 0};
// y[n] = x[n]/2 + y[n-1]/2: an impulse of 2^22 halves at every step.
constexpr Q24Coeffs kHalving{kOne / 2, 0, 0, kOne / 2, 0};
// y[n] = x[n]/2 - x[n-1]/4
constexpr Q24Coeffs kTwoTap{kOne / 2, -kOne / 4, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderGood,
    testing::Values(
        // 16-bit samples are scaled by 256: 16384 becomes 2^22.
        GoodCase{"Pcm16Mono", {1, 1, 1, 48000, 16, true}, {16384, 0, 0, 0, 0, 0, 0}, kHalving,
                 {2097152, 1048576, 524288, 262144, 131072, 65536, 32768}},
        GoodCase{"Pcm24Stereo", {1, 1, 2, 48000, 24, false}, {4194304, -2097152, 0, 0, 0, 0, 0, 0},
                 kTwoTap, {2097152, -1048576, -1048576, 524288, 0, 0, 0, 0}},
        GoodCase{"Extensible24Mono", {0xFFFE, 1, 1, 48000, 24, false}, {-4194304, 0, 0}, kHalving,
                 {-2097152, -1048576, -524288}},
        GoodCase{"Extensible16Stereo", {0xFFFE, 1, 2, 48000, 16, false}, {-32768, 32767}, Q24Coeffs{kOne, 0, 0, 0, 0},
                 {-8388608, 8388352}},
        GoodCase{"EmptyData", {1, 1, 1, 48000, 16, false}, {}, kHalving, {}},
        // Float samples: times 2^23, rounded to nearest with ties to even, saturated; NaN is 0.
        GoodCase{"Float32",
                 {3, 1, 1, 48000, 32, false},
                 {FloatBits(0.5f), FloatBits(1.0f), FloatBits(-1.0f), FloatBits(2.0f), FloatBits(1.5f / 8388608),
                  FloatBits(2.5f / 8388608), FloatBits(-2.5f / 8388608), FloatBits(std::numeric_limits<float>::quiet_NaN())},
                 kUnity,
                 {4194304, 8388607, -8388608, 8388607, 2, 2, -2, 0}},
        GoodCase{"ExtensibleFloat", {0xFFFE, 3, 1, 48000, 32, false}, {FloatBits(-0.25f), FloatBits(0.0f)}, kHalving,
                 {-1048576, -524288}},
        // 8-bit WAV samples are unsigned around 128 and scaled by 65536.
        GoodCase{"Pcm8", {1, 1, 1, 48000, 8, false}, {0x80, 0xC0, 0x00, 0xFF}, kUnity, {0, 4194304, -8388608, 8323072}},
        // 32-bit samples keep their top 24 bits, rounded to nearest with halves up, saturated.
        GoodCase{"Pcm32", {1, 1, 1, 48000, 32, false}, {0x40000000, 383, 384, -129, -128, 0x7FFFFFFF}, kUnity,
                 {4194304, 1, 2, -1, 0, 8388607}},
        // Every channel on its own.
        GoodCase{"ThreeChannels", {1, 1, 3, 48000, 16, false}, {16384, 0, -16384, 0, 8192, 0}, kHalving,
                 {2097152, 0, -2097152, 1048576, 1048576, -1048576}}),
    [](const testing::TestParamInfo<GoodCase>& i) { return std::string(i.param.Name); });

struct BadCase {
    const char* Name;
    Bytes File;
};

Bytes Truncated(Bytes b, std::size_t Keep)
{
    b.resize(Keep);
    return b;
}

class RenderRefused : public testing::TestWithParam<BadCase> {};

TEST_P(RenderRefused, FailsWithOneLineAndLeavesNoOutput)
{
    TempFolder dir;
    dir.Write("in.wav", GetParam().File);
    std::string error;
    EXPECT_FALSE(RenderWav(kHalving, dir.File("in.wav"), dir.File("out.wav"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(dir.Names(), std::set<std::string>{"in.wav"});
}

const std::vector<std::int32_t> kSome(100, 1000);

INSTANTIATE_TEST_SUITE_P(
    Inputs, RenderRefused,
    testing::Values(BadCase{"Rate44100", MakeWav({1, 1, 1, 44100, 16, false}, kSome)},
                    BadCase{"Rate96000Float", MakeWav({3, 1, 2, 96000, 32, false}, kSome)},
                    BadCase{"DataCutShort", Truncated(MakeWav({1, 1, 1, 48000, 16, false}, kSome), 44 + 150)},
                    BadCase{"HeaderCutShort", Truncated(MakeWav({1, 1, 1, 48000, 16, false}, kSome), 30)},
                    BadCase{"NoDataChunk", Truncated(MakeWav({1, 1, 1, 48000, 16, false}, kSome), 36)},
                    BadCase{"EmptyFile", Bytes{}},
                    BadCase{"NotRiff", Bytes(64, 'x')}),
    [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.Name); });

TEST(Render, HalfAFrameIsRefused)
{
    // A data chunk of 5 bytes cannot hold whole 16-bit stereo frames.
    Bytes f = MakeWav({1, 1, 2, 48000, 16, false}, {1, 2, 3});
    f.resize(f.size() - 1); // drop the pad byte, then claim 5 data bytes
    f[40] = 5;
    f[4] = static_cast<unsigned char>(f.size() - 8);
    TempFolder dir;
    dir.Write("in.wav", f);
    std::string error;
    EXPECT_FALSE(RenderWav(kHalving, dir.File("in.wav"), dir.File("out.wav"), error));
    EXPECT_NE(error.find("frames"), std::string::npos) << error;
    EXPECT_EQ(dir.Names(), std::set<std::string>{"in.wav"});
}

TEST(Render, FailureLeavesAnEarlierOutputUntouched)
{
    TempFolder dir;
    dir.Write("in.wav", MakeWav({1, 1, 1, 44100, 16, false}, kSome));
    dir.Write("out.wav", Bytes{'o', 'l', 'd'});
    std::string error;
    EXPECT_FALSE(RenderWav(kHalving, dir.File("in.wav"), dir.File("out.wav"), error));
    EXPECT_EQ(dir.Read("out.wav"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"in.wav", "out.wav"}));
}

TEST(Render, MissingInputAndUnwritableFolderAreReported)
{
    TempFolder dir;
    std::string error;
    EXPECT_FALSE(RenderWav(kHalving, dir.File("absent.wav"), dir.File("out.wav"), error));
    EXPECT_NE(error.find("absent.wav"), std::string::npos) << error;
    dir.Write("in.wav", MakeWav({1, 1, 1, 48000, 16, false}, kSome));
    error.clear();
    EXPECT_FALSE(RenderWav(kHalving, dir.File("in.wav"), dir.File("no-such-folder/out.wav"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(dir.Names(), std::set<std::string>{"in.wav"});
}

struct LongCase {
    const char* Name;
    int Channels;
    int Bits;
};

class RenderLong : public testing::TestWithParam<LongCase> {};

TEST_P(RenderLong, CarriesTheFilterStateAcrossBlocks)
{
    // Many more frames than one block holds, so the filter state must carry across blocks:
    // a pure one-sample delay shifts the whole ramp by one frame. The second channel holds
    // the negated ramp, to tell the channels apart.
    constexpr int kFrames = 100000;
    const LongCase& c = GetParam();
    const int scale = c.Bits == 16 ? 256 : 1;
    const int span = c.Bits == 16 ? 60000 : 16000000;
    auto ramp = [&](int i, int ch) { return ((i * 7) % span - span / 2) * (ch == 0 ? 1 : -1); };
    std::vector<std::int32_t> in;
    for (int i = 0; i < kFrames; ++i)
        for (int ch = 0; ch < c.Channels; ++ch)
            in.push_back(ramp(i, ch));
    TempFolder dir;
    dir.Write("in.wav", MakeWav({1, 1, c.Channels, 48000, c.Bits, false}, in));
    std::string error;
    ASSERT_TRUE(RenderWav(Q24Coeffs{0, kOne, 0, 0, 0}, dir.File("in.wav"), dir.File("out.wav"), error)) << error;
    const Bytes out = dir.Read("out.wav");
    const std::size_t dataBytes = 3u * kFrames * static_cast<std::size_t>(c.Channels);
    ASSERT_EQ(out.size(), 44u + dataBytes + (dataBytes & 1u));
    for (int ch = 0; ch < c.Channels; ++ch)
        EXPECT_EQ(Get24(out, 44 + 3 * ch), 0);
    for (int i = 1; i < kFrames; ++i)
        for (int ch = 0; ch < c.Channels; ++ch)
            ASSERT_EQ(Get24(out, 44 + 3 * (i * c.Channels + ch)), ramp(i - 1, ch) * scale) << i << " " << ch;
}

INSTANTIATE_TEST_SUITE_P(Layouts, RenderLong,
                         testing::Values(LongCase{"Pcm16Mono", 1, 16}, LongCase{"Pcm16Stereo", 2, 16},
                                         LongCase{"Pcm24Mono", 1, 24}, LongCase{"Pcm24Stereo", 2, 24}),
                         [](const testing::TestParamInfo<LongCase>& i) { return std::string(i.param.Name); });

TEST(Render, AnotherRateIsNamedAndRefused)
{
    TempFolder dir;
    dir.Write("in.wav", MakeWav({1, 1, 1, 44100, 16, false}, kSome));
    std::string error;
    EXPECT_EQ(RenderAudio(kHalving, dir.File("in.wav"), dir.File("out.wav"), error), RenderResult::Refused);
    EXPECT_NE(error.find("44100 Hz"), std::string::npos) << error;
    EXPECT_NE(error.find("48000 Hz"), std::string::npos) << error;
}

// ---- files in libsndfile's other formats, and FLAC output -----------------------------------

// The filter as defined: a 64-bit sum of the five products, divided by 2^24 and rounded to
// nearest with halves up, saturated to 24 bits; worked out in long double (exact for these
// sums), one channel at a time.
std::vector<std::int32_t> Reference(const Q24Coeffs& c, const std::vector<std::int32_t>& In, int Channels)
{
    std::vector<std::int32_t> out(In.size());
    for (int ch = 0; ch < Channels; ++ch) {
        long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = static_cast<std::size_t>(ch); i < In.size(); i += static_cast<std::size_t>(Channels)) {
            const long double x = std::clamp<long double>(In[i], -8388608.0L, 8388607.0L);
            const long double acc = c.B0 * x + c.B1 * x1 + c.B2 * x2 + c.A1 * y1 + c.A2 * y2;
            const long double y = std::clamp<long double>(std::floor(acc / 16777216.0L + 0.5L), -8388608.0L, 8388607.0L);
            out[i] = static_cast<std::int32_t>(y);
            x2 = x1, x1 = x, y2 = y1, y1 = y;
        }
    }
    return out;
}

// Writes Samples (24-bit values, interleaved) with libsndfile in Format; the values are handed
// over as 32-bit integers, which libsndfile scales to the file's sample size.
bool WriteWithSndfile(const std::string& Path, int Format, int Channels, int Rate, const std::vector<std::int32_t>& Samples)
{
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = Channels;
    info.format = Format;
    SNDFILE* f = sf_open(Path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(Samples.size()) / Channels;
    bool ok = false;
    if ((Format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
        std::vector<float> scaled(Samples.size()); // full scale is 1.0
        for (std::size_t i = 0; i < Samples.size(); ++i)
            scaled[i] = static_cast<float>(Samples[i]) / 8388608.0f;
        ok = sf_writef_float(f, scaled.data(), frames) == frames;
    } else {
        std::vector<int> scaled(Samples.size());
        for (std::size_t i = 0; i < Samples.size(); ++i)
            scaled[i] = static_cast<int>(static_cast<std::uint32_t>(Samples[i]) << 8);
        ok = sf_writef_int(f, scaled.data(), frames) == frames;
    }
    return sf_close(f) == 0 && ok;
}

// Reads a 24-bit file back as 24-bit values; Channels gets its channel count.
std::vector<std::int32_t> ReadWithSndfile(const std::string& Path, int& Channels, int& Format)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    Channels = info.channels;
    Format = info.format;
    std::vector<int> v(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_int(f, v.data(), info.frames);
    sf_close(f);
    std::vector<std::int32_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = v[i] >> 8;
    return out;
}

// Noise with its extremes: a stretch at full scale, a stretch of digital silence.
std::vector<std::int32_t> Noise(std::size_t Samples, int Bits, unsigned Seed)
{
    std::mt19937 gen(Seed);
    const std::int32_t top = (1 << (Bits - 1)) - 1;
    std::uniform_int_distribution<std::int32_t> d(-top - 1, top);
    std::vector<std::int32_t> v(Samples);
    const std::int32_t scale = 1 << (24 - Bits);
    for (std::size_t i = 0; i < Samples; ++i) {
        std::int32_t s = d(gen);
        if (i % 50000 < 300)
            s = (i / 7) % 2 ? top : -top - 1;
        if (i % 70000 > 60000)
            s = 0;
        v[i] = s * scale;
    }
    return v;
}

struct FormatCase {
    const char* Name;
    int Format;
    int Bits; // the sample values' resolution
    int Channels;
};

class RenderFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(RenderFormats, MatchTheReferenceSampleForSample)
{
    const FormatCase& c = GetParam();
    TempFolder dir;
    const std::vector<std::int32_t> in = Noise(3000u * static_cast<std::size_t>(c.Channels), c.Bits, 7);
    ASSERT_TRUE(WriteWithSndfile(dir.File("in"), c.Format, c.Channels, 48000, in));
    const Q24Coeffs lowPass{184962, 369924, 184962, 30676321, -14638953};
    for (const char* out : {"out.wav", "out.flac"}) {
        std::string error;
        ASSERT_TRUE(RenderWav(lowPass, dir.File("in"), dir.File(out), error)) << error;
        int channels = 0, format = 0;
        const std::vector<std::int32_t> got = ReadWithSndfile(dir.File(out), channels, format);
        EXPECT_EQ(channels, c.Channels);
        EXPECT_EQ(format, std::string(out) == "out.wav" ? (SF_FORMAT_WAV | SF_FORMAT_PCM_24) : (SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
        ASSERT_EQ(got, Reference(lowPass, in, c.Channels)) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sndfile, RenderFormats,
    testing::Values(FormatCase{"Flac16Stereo", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16, 2},
                    FormatCase{"Flac24Mono", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, 1},
                    FormatCase{"Aiff24Stereo", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, 2},
                    FormatCase{"Aiff16FiveChannels", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16, 5},
                    FormatCase{"WavFloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 24, 1},
                    FormatCase{"WavexPcm24Quad", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24, 4},
                    FormatCase{"WavPcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8, 1}),
    [](const testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.Name); });

TEST(Render, FlacOutputOfMoreThanEightChannelsIsRefused)
{
    TempFolder dir;
    ASSERT_TRUE(WriteWithSndfile(dir.File("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 9, 48000, Noise(90, 16, 1)));
    std::string error;
    EXPECT_EQ(RenderAudio(kHalving, dir.File("in.wav"), dir.File("out.flac"), error), RenderResult::Refused);
    EXPECT_NE(error.find("9"), std::string::npos) << error;
    EXPECT_EQ(dir.Names(), std::set<std::string>{"in.wav"});
}

// ---- long renders: many blocks filtered side by side must give the one serial result -----

struct FilterCase {
    const char* Name;
    Q24Coeffs Coeffs;
};

// A resonance of Q 10 at a low frequency, quantised to Q24: its impulse response rings for
// tens of thousands of samples, so no block's warm-up gets close to the true state.
Q24Coeffs Ringing()
{
    const double w = 2 * 3.14159265358979323846 * 30.0 / 48000.0;
    const double alpha = std::sin(w) / (2 * 10.0);
    const double a0 = 1 + alpha;
    auto q = [](double v) { return static_cast<std::int32_t>(std::lround(v * 16777216.0)); };
    return {q(alpha / a0), 0, q(-alpha / a0), q(2 * std::cos(w) / a0), q(-(1 - alpha) / a0)};
}

class RenderLongNoise : public testing::TestWithParam<FilterCase> {};

TEST_P(RenderLongNoise, MatchesTheReferenceInEveryLayout)
{
    const Q24Coeffs c = GetParam().Coeffs;
    TempFolder dir;
    for (int channels : {1, 2, 3}) {
        for (int bits : {16, 24}) {
            // About 7 blocks per channel count, with a short last one.
            const std::vector<std::int32_t> in = Noise(456789u, bits, static_cast<unsigned>(channels * bits));
            const std::size_t frames = in.size() / static_cast<std::size_t>(channels);
            const std::vector<std::int32_t> whole(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(frames * channels));
            std::vector<std::int32_t> fileValues(whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i)
                fileValues[i] = bits == 16 ? whole[i] / 256 : whole[i];
            dir.Write("in.wav", MakeWav({1, 1, channels, 48000, bits, false}, fileValues));
            std::string error;
            ASSERT_TRUE(RenderWav(c, dir.File("in.wav"), dir.File("out.wav"), error)) << error;
            const Bytes out = dir.Read("out.wav");
            ASSERT_EQ(out.size(), 44 + 3 * whole.size() + ((3 * whole.size()) & 1));
            const std::vector<std::int32_t> want = Reference(c, whole, channels);
            for (std::size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(Get24(out, 44 + 3 * i), want[i]) << channels << " channels, " << bits << " bits, sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, RenderLongNoise,
    testing::Values(FilterCase{"DefaultLowPass", {184962, 369924, 184962, 30676321, -14638953}},
                    FilterCase{"Ringing", Ringing()},
                    // Gain 4: saturates on most samples, and the saturated output is fed back.
                    FilterCase{"SaturatingGain", {4 * kOne, 0, 0, kOne / 2, 0}},
                    // A pole on the unit circle: an integrator that never forgets.
                    FilterCase{"Integrator", {kOne / 64, 0, 0, kOne, 0}}),
    [](const testing::TestParamInfo<FilterCase>& i) { return std::string(i.param.Name); });

} // namespace
} // namespace zuv::emu
