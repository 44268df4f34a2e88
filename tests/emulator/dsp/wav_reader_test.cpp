// WAV files read without libsndfile: files that libsndfile and sox write are read as
// libsndfile reads them (the same shape, the same data bytes); hand-built headers with the
// chunks, sizes and encodings found in the wild are read, refused, or left to libsndfile,
// from a file and from a stream; a stream left to libsndfile reaches it whole.

#include "emulator/dsp/audio_source.h"
#include "emulator/dsp/wav_reader.h"
#include "tests/support/le_bytes.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zuv::emu {
namespace {

using Bytes = std::vector<unsigned char>;

class Folder {
public:
    Folder()
    {
        std::string pattern = testing::TempDir() + "zuv-wav-XXXXXX";
        FPath = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Folder() { std::system(("rm -rf '" + FPath + "'").c_str()); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string File(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

void WriteFile(const std::string& Path, const Bytes& Content)
{
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
}

Bytes ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A writer whose reader has gone gets EPIPE instead of ending the test.
void BlockPipeSignal()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// What WavReader makes of a file, or of the same bytes through a pipe.
struct Reading {
    WavReader::Outcome Outcome = WavReader::Outcome::NotMine;
    std::string Error;
    int Channels = 0;
    int Rate = 0;
    std::optional<std::uint64_t> Frames;
    Bytes Data; // every frame read, as stored
};

Reading ReadAll(int Fd, bool Seekable, std::uint64_t Size)
{
    Reading r;
    WavReader reader;
    r.Outcome = reader.Open(Fd, Seekable, Size, "in.wav", r.Error);
    if (r.Outcome != WavReader::Outcome::Read)
        return r;
    r.Channels = reader.Channels();
    r.Rate = reader.Rate();
    r.Frames = reader.Frames();
    Bytes chunk(reader.FrameBytes() * 1000);
    for (std::size_t got = 1; got > 0;) {
        if (!reader.Read(chunk.data(), 1000, got, r.Error))
            break;
        r.Data.insert(r.Data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * reader.FrameBytes()));
    }
    return r;
}

Reading ReadFromFile(const std::string& Path)
{
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    Reading r = ReadAll(fd, true, static_cast<std::uint64_t>(st.st_size));
    ::close(fd);
    return r;
}

Reading ReadFromPipe(const Bytes& Content)
{
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        BlockPipeSignal();
        for (std::size_t done = 0; done < Content.size();) {
            const ssize_t n = ::write(ends[1], Content.data() + done, Content.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    Reading r = ReadAll(ends[0], false, 0);
    ::close(ends[0]); // before the join: a writer the reader left behind ends with EPIPE
    writer.join();
    return r;
}

// ---- files other writers made ---------------------------------------------------------------

struct Made {
    const char* Name;
    int SndfileFormat;   // 0: written by sox instead
    const char* SoxArgs; // sox's output options
    int Channels;
};

class WavFromOtherWriters : public testing::TestWithParam<Made> {};

TEST_P(WavFromOtherWriters, ReadAsLibsndfileReadsThem)
{
    const Made& m = GetParam();
    Folder dir;
    const std::string path = dir.File("in.wav");
    if (m.SndfileFormat != 0) {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = m.Channels;
        info.format = m.SndfileFormat;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::mt19937 gen(5);
        std::vector<double> v(4321u * static_cast<unsigned>(m.Channels));
        for (double& s : v)
            s = std::uniform_real_distribution<double>(-1.0, 1.0)(gen);
        ASSERT_EQ(sf_writef_double(f, v.data(), 4321), 4321);
        ASSERT_EQ(sf_close(f), 0);
    } else {
        const std::string cmd = "sox -R -n -r 48000 -c " + std::to_string(m.Channels) + " " + m.SoxArgs + " '" + path +
                                "' synth 0.09 whitenoise vol 0.9 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // The model: libsndfile's shape and raw data bytes.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    const Bytes whole = ReadFile(path);
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const int width = sub == SF_FORMAT_PCM_16 ? 2 : sub == SF_FORMAT_PCM_24 ? 3 : sub == SF_FORMAT_DOUBLE ? 8 : 4;
    Bytes raw(static_cast<std::size_t>(info.frames * info.channels * width));
    ASSERT_EQ(sf_read_raw(f, raw.data(), static_cast<sf_count_t>(raw.size())), static_cast<sf_count_t>(raw.size()));
    sf_close(f);

    const Reading file = ReadFromFile(path);
    ASSERT_EQ(file.Outcome, WavReader::Outcome::Read) << file.Error;
    EXPECT_EQ(file.Channels, info.channels);
    EXPECT_EQ(file.Rate, info.samplerate);
    EXPECT_EQ(file.Frames, static_cast<std::uint64_t>(info.frames));
    EXPECT_EQ(file.Data, raw);
    const Reading stream = ReadFromPipe(whole);
    ASSERT_EQ(stream.Outcome, WavReader::Outcome::Read) << stream.Error;
    EXPECT_EQ(stream.Frames, std::nullopt);
    EXPECT_EQ(stream.Data, raw);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WavFromOtherWriters,
    testing::Values(Made{"SndfilePcm16Stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", 2},
                    Made{"SndfilePcm24Mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "", 1},
                    Made{"SndfilePcm32Stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_32, "", 2},
                    Made{"SndfileFloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "", 1},
                    Made{"SndfileDouble", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "", 2},
                    Made{"SndfileExtensiblePcm16ThreeChannels", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, "", 3},
                    Made{"SndfileExtensibleFloat", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "", 2},
                    Made{"Sox16Stereo", 0, "-b 16", 2}, Made{"Sox24Mono", 0, "-b 24", 1},
                    Made{"Sox32Stereo", 0, "-b 32", 2}, Made{"SoxFloat", 0, "-e floating-point -b 32", 1},
                    Made{"SoxDouble", 0, "-e floating-point -b 64", 2}),
    [](const testing::TestParamInfo<Made>& i) { return std::string(i.param.Name); });

// ---- headers built byte by byte -------------------------------------------------------------

using test::Put16;
using test::Put32;
using test::PutTag;

constexpr std::uint32_t kExact = 0x12345678; // stands for "the true size"

struct Header {
    std::uint16_t Tag = 1;
    std::uint16_t Bits = 16;
    std::uint16_t Channels = 1;
    std::uint32_t Riff = kExact;
    std::uint32_t DataSize = kExact;
    std::size_t DataBytes = 200;
    const char* Riff4 = "RIFF";
    bool OddChunkFirst = false;  // an unknown chunk of 3 bytes and its pad byte before "fmt "
    bool ChunkAfterData = false; // a LIST chunk after the data
    bool DataFirst = false;      // the data chunk before "fmt "
    std::uint16_t SubFormat = 0; // extensible: the GUID's first two bytes
};

Bytes Data(std::size_t N)
{
    Bytes d(N);
    for (std::size_t i = 0; i < N; ++i)
        d[i] = static_cast<unsigned char>(i * 7 + 1);
    return d;
}

Bytes Build(const Header& H)
{
    Bytes fmt;
    Put16(fmt, H.Tag);
    Put16(fmt, H.Channels);
    Put32(fmt, 48000);
    Put32(fmt, 48000u * H.Channels * H.Bits / 8);
    Put16(fmt, static_cast<std::uint32_t>(H.Channels * H.Bits / 8));
    Put16(fmt, H.Bits);
    if (H.Tag == 0xFFFE) {
        Put16(fmt, 22);
        Put16(fmt, H.Bits);
        Put32(fmt, 0);
        Put16(fmt, H.SubFormat);
        for (unsigned char c : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            fmt.push_back(c);
    }
    Bytes fmtChunk, dataChunk;
    PutTag(fmtChunk, "fmt ");
    Put32(fmtChunk, static_cast<std::uint32_t>(fmt.size()));
    fmtChunk.insert(fmtChunk.end(), fmt.begin(), fmt.end());
    const Bytes data = Data(H.DataBytes);
    PutTag(dataChunk, "data");
    Put32(dataChunk, H.DataSize == kExact ? static_cast<std::uint32_t>(data.size()) : H.DataSize);
    dataChunk.insert(dataChunk.end(), data.begin(), data.end());
    Bytes body;
    PutTag(body, "WAVE");
    if (H.OddChunkFirst) {
        PutTag(body, "junk");
        Put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0});
    }
    const Bytes& first = H.DataFirst ? dataChunk : fmtChunk;
    const Bytes& second = H.DataFirst ? fmtChunk : dataChunk;
    body.insert(body.end(), first.begin(), first.end());
    body.insert(body.end(), second.begin(), second.end());
    if (H.ChunkAfterData) {
        PutTag(body, "LIST");
        Put32(body, 4);
        PutTag(body, "INFO");
    }
    Bytes file;
    PutTag(file, H.Riff4);
    Put32(file, H.Riff == kExact ? static_cast<std::uint32_t>(body.size()) : H.Riff);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// What a reader makes of it: NotMine, Refused (Error holds Says), or Read with Frames frames,
// the first bytes of the data.
struct Expect {
    WavReader::Outcome Outcome;
    std::size_t Frames = 0;
    const char* Says = "";
};

struct HeaderCase {
    const char* Name;
    Header H;
    Expect File;
    Expect Stream;
};

class WavHeaders : public testing::TestWithParam<HeaderCase> {};

void Check(const Reading& R, const Expect& E, std::size_t FrameBytes, const char* Where)
{
    ASSERT_EQ(R.Outcome, E.Outcome) << Where << ": " << R.Error;
    if (E.Outcome == WavReader::Outcome::Refused) {
        EXPECT_NE(R.Error.find(E.Says), std::string::npos) << Where << ": " << R.Error;
        EXPECT_EQ(R.Error.find('\n'), std::string::npos);
    }
    if (E.Outcome != WavReader::Outcome::Read)
        return;
    const Bytes want = Data(E.Frames * FrameBytes);
    EXPECT_EQ(R.Data, want) << Where;
}

TEST_P(WavHeaders, AreReadRefusedOrLeftToLibsndfile)
{
    const HeaderCase& c = GetParam();
    Folder dir;
    const Bytes bytes = Build(c.H);
    WriteFile(dir.File("in.wav"), bytes);
    const std::size_t frameBytes = static_cast<std::size_t>(c.H.Channels) * c.H.Bits / 8;
    const Reading file = ReadFromFile(dir.File("in.wav"));
    Check(file, c.File, frameBytes, "file");
    if (c.File.Outcome == WavReader::Outcome::Read) {
        EXPECT_EQ(file.Frames, c.File.Frames);
        EXPECT_EQ(file.Channels, c.H.Channels);
        EXPECT_EQ(file.Rate, 48000);
    }
    Check(ReadFromPipe(bytes), c.Stream, frameBytes, "stream");
}

using O = WavReader::Outcome;
constexpr Expect kNotMine{O::NotMine};

INSTANTIATE_TEST_SUITE_P(
    Headers, WavHeaders,
    testing::Values(
        HeaderCase{"Plain", {}, {O::Read, 100}, {O::Read, 100}},
        HeaderCase{"OddUnknownChunkFirst", {.OddChunkFirst = true}, {O::Read, 100}, {O::Read, 100}},
        // The data chunk's size holds: what follows it is not audio.
        HeaderCase{"ChunkAfterData", {.ChunkAfterData = true}, {O::Read, 100}, {O::Read, 100}},
        HeaderCase{"Extensible24Stereo", {.Tag = 0xFFFE, .Bits = 24, .Channels = 2, .DataBytes = 198, .SubFormat = 1},
                   {O::Read, 33}, {O::Read, 33}},
        HeaderCase{"Pcm32", {.Bits = 32, .DataBytes = 200}, {O::Read, 50}, {O::Read, 50}},
        HeaderCase{"Float64", {.Tag = 3, .Bits = 64, .DataBytes = 200}, {O::Read, 25}, {O::Read, 25}},
        // What streaming writers leave: up to the end, in whole frames.
        HeaderCase{"DataSizeZeroRiffAtTheHeader", {.Riff = 36, .DataSize = 0}, {O::Read, 100}, {O::Read, 100}},
        HeaderCase{"DataSizeZeroRiffZero", {.Riff = 0, .DataSize = 0, .DataBytes = 201}, {O::Read, 100}, {O::Read, 100}},
        HeaderCase{"DataSizeAllOnes", {.DataSize = 0xFFFFFFFF, .DataBytes = 201}, {O::Read, 100}, {O::Read, 100}},
        HeaderCase{"RiffAllOnesDataBeyond", {.Riff = 0xFFFFFFFF, .DataSize = 0xFFFFFFDB}, {O::Read, 100}, {O::Read, 100}},
        // A data size of 0 that the RIFF size goes past is an empty data chunk.
        HeaderCase{"EmptyDataThenAChunk", {.DataSize = 0, .DataBytes = 0, .ChunkAfterData = true}, {O::Read, 0}, {O::Read, 0}},
        // Cut short: a file is refused, a stream ends where it ends.
        HeaderCase{"DataCutShort", {.DataSize = 300}, {O::Refused, 0, "truncated"}, {O::Read, 100}},
        HeaderCase{"HalfAFrame", {.Channels = 2, .DataBytes = 202}, {O::Refused, 0, "whole frames"}, {O::Read, 50}},
        // Not this reader's: libsndfile reads or refuses them as before.
        HeaderCase{"Pcm8", {.Bits = 8}, kNotMine, kNotMine},
        HeaderCase{"ALaw", {.Tag = 6, .Bits = 8}, kNotMine, kNotMine},
        HeaderCase{"ExtensibleOtherSubFormat", {.Tag = 0xFFFE, .Bits = 16, .SubFormat = 6}, kNotMine, kNotMine},
        HeaderCase{"BigEndianRifx", {.Riff4 = "RIFX"}, kNotMine, kNotMine},
        HeaderCase{"DataBeforeFormat", {.DataFirst = true}, kNotMine, kNotMine}),
    [](const testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.Name); });

TEST(WavHeaders, AHeaderCutShortIsLeftToLibsndfile)
{
    Folder dir;
    const Bytes whole = Build({});
    for (std::size_t keep : {0, 11, 20, 36, 43}) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
        WriteFile(dir.File("in.wav"), cut);
        EXPECT_EQ(ReadFromFile(dir.File("in.wav")).Outcome, O::NotMine) << keep;
        EXPECT_EQ(ReadFromPipe(cut).Outcome, O::NotMine) << keep;
    }
}

// ---- a stream for libsndfile ----------------------------------------------------------------

// Opens a FIFO that a thread fills with Content, and reads it all through AudioSource.
struct FifoRead {
    bool Opened = false;
    std::string Error;
    std::vector<std::int32_t> Samples;
};

FifoRead ReadThroughFifo(const Folder& Dir, const Bytes& Content)
{
    const std::string fifo = Dir.File("fifo");
    ::unlink(fifo.c_str());
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        BlockPipeSignal();
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        for (std::size_t done = 0; fd >= 0 && done < Content.size();) {
            const ssize_t n = ::write(fd, Content.data() + done, Content.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    FifoRead r;
    {
        AudioSource source;
        r.Opened = source.Open(fifo, r.Error);
        std::vector<std::int32_t> chunk(1000u * static_cast<unsigned>(std::max(source.Channels(), 1)));
        for (std::size_t got = 1; r.Opened && got > 0;) {
            if (!source.ReadSamples(chunk.data(), 1000, got, r.Error))
                break;
            r.Samples.insert(r.Samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * source.Channels()));
        }
    } // closed before the writer is joined, which a refusal leaves blocked at its write
    writer.join();
    return r;
}

TEST(AudioSourceStream, AStreamForLibsndfileReachesItWholeAndGarbageIsRefusedWithoutHanging)
{
    Folder dir;
    // An AIFF file (WavReader takes its first 12 bytes) and 8-bit WAV (its format chunk too).
    for (const int format : {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_U8}) {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = format;
        const std::string path = dir.File("in");
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<int> samples(2 * 30000);
        std::mt19937 gen(9);
        for (int& s : samples)
            s = static_cast<int>(std::uniform_int_distribution<std::int32_t>(-8388608, 8388607)(gen) * 256u);
        ASSERT_EQ(sf_writef_int(f, samples.data(), 30000), 30000);
        ASSERT_EQ(sf_close(f), 0);
        // The model: libsndfile's own reading of the file.
        f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(sf_readf_int(f, samples.data(), 30000), 30000);
        sf_close(f);

        const FifoRead r = ReadThroughFifo(dir, ReadFile(path));
        ASSERT_TRUE(r.Opened) << r.Error;
        ASSERT_EQ(r.Samples.size(), samples.size()) << format;
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(r.Samples[i], samples[i] / 256) << format << " sample " << i;
    }

    // More than a pipe holds, so that the writer is still writing when the refusal comes.
    const FifoRead garbage = ReadThroughFifo(dir, Bytes(1 << 20, 'x'));
    EXPECT_FALSE(garbage.Opened);
    EXPECT_NE(garbage.Error.find("not audio"), std::string::npos) << garbage.Error;
}

} // namespace
} // namespace zuv::emu
