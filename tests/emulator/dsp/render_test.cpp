// Rendering WAV files through the slot filter: the output's header and samples for known
// impulses, refused formats, cut-short files, and no output left behind on failure.

#include "emulator/dsp/render.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zuv::emu {
namespace {

constexpr std::int32_t kOne = 1 << 24;
using Bytes = std::vector<unsigned char>;

void Put(Bytes& b, const char* Tag) { b.insert(b.end(), Tag, Tag + 4); }
void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v);
    Put16(b, v >> 16);
}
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
    Put(body, "WAVE");
    if (L.ListChunkFirst) {
        Put(body, "LIST");
        Put32(body, 5); // odd size: one pad byte follows
        for (char c : std::string("INFOx"))
            body.push_back(static_cast<unsigned char>(c));
        body.push_back(0);
    }
    Put(body, "fmt ");
    Put32(body, static_cast<std::uint32_t>(fmt.size()));
    body.insert(body.end(), fmt.begin(), fmt.end());
    Put(body, "data");
    Put32(body, static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() & 1)
        body.push_back(0);
    Bytes file;
    Put(file, "RIFF");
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
        GoodCase{"EmptyData", {1, 1, 1, 48000, 16, false}, {}, kHalving, {}}),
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
                    BadCase{"Float32", MakeWav({3, 1, 1, 48000, 32, false}, kSome)},
                    BadCase{"Pcm8", MakeWav({1, 1, 1, 48000, 8, false}, kSome)},
                    BadCase{"Pcm32", MakeWav({1, 1, 1, 48000, 32, false}, kSome)},
                    BadCase{"ThreeChannels", MakeWav({1, 1, 3, 48000, 16, false}, kSome)},
                    BadCase{"ExtensibleFloat", MakeWav({0xFFFE, 3, 1, 48000, 24, false}, kSome)},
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

} // namespace
} // namespace zuv::emu
