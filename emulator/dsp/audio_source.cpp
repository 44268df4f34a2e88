#include "emulator/dsp/audio_source.h"

#include "emulator/dsp/pcm_samples.h"
#include "emulator/dsp/short_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zuv::emu {

namespace {

constexpr std::int32_t kMax24 = (1 << 23) - 1;
constexpr std::int32_t kMin24 = -(1 << 23);
constexpr double kScale24 = 8388608.0;

bool IsWavFamily(int Format)
{
    const int major = Format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

bool IsFloatEncoding(int Format)
{
    switch (Format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
        return true;
    default:
        return false;
    }
}

// libsndfile's log of the header.
std::string HeaderLog(SNDFILE* File)
{
    char log[8192] = {};
    sf_command(File, SFC_GET_LOG_INFO, log, sizeof log);
    return log;
}

// The line of the header log that gives the size of the audio data, for the formats whose
// reader notes there that the file ends before it ("data : 960 (should be 456)"): a WAV file's
// data chunk, an AIFF file's SSND chunk, an AU file's data size, a W64 file's container (its
// reader checks no other size). Empty when there is none. libsndfile reads such a file as far
// as it goes, and says so nowhere else.
std::string DataLogLine(const std::string& Log, int Format)
{
    const char* key = nullptr;
    switch (Format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        key = "\ndata : ";
        break;
    case SF_FORMAT_AIFF:
        key = "\n SSND : ";
        break;
    case SF_FORMAT_AU:
        key = "\n  Data Size   : ";
        break;
    case SF_FORMAT_W64:
        key = "\nriff : ";
        break;
    default:
        return {};
    }
    const std::size_t at = Log.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t end = Log.find('\n', at + 1);
    return Log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// True when the data was cut short: its size line says so, or the reader (VOC's) noted that the
// file is truncated.
bool DataCutShort(const std::string& Log, const std::string& DataLine)
{
    return DataLine.find("should be") != std::string::npos || Log.find("truncated file") != std::string::npos;
}

// Bytes of one sample of a WAV file's encoding, 0 for encodings without a fixed size.
int SampleBytes(int Format)
{
    switch (Format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// True when a WAV file's data chunk ends inside a frame: libsndfile reads the whole frames
// and would drop the rest without a word.
bool DataEndsInsideAFrame(const std::string& DataLine, const SF_INFO& Info)
{
    const int width = SampleBytes(Info.format);
    if (width == 0 || DataLine.empty())
        return false;
    const unsigned long long bytes = std::strtoull(DataLine.c_str() + 7, nullptr, 10);
    return bytes % (static_cast<unsigned long long>(width) * static_cast<unsigned>(Info.channels)) != 0;
}

} // namespace

std::int32_t AudioSource::FromInt32(std::int32_t v)
{
    const std::int64_t r = (std::int64_t{v} + 128) >> 8;
    return static_cast<std::int32_t>(std::min<std::int64_t>(r, kMax24));
}

std::int32_t AudioSource::FromDouble(double v)
{
    if (std::isnan(v))
        return 0;
    const double s = std::nearbyint(v * kScale24); // the default rounding: nearest, ties to even
    if (s >= kMax24)
        return kMax24;
    if (s <= kMin24)
        return kMin24;
    return static_cast<std::int32_t>(s);
}

std::size_t AudioSource::PackedFrameBytes() const
{
    const std::size_t bytes = FLayout == Layout::Packed16 ? 2 : FLayout == Layout::Packed24 ? 3 : 0;
    return bytes * static_cast<std::size_t>(FChannels);
}

bool AudioSource::Open(const std::string& Path, std::string& Error)
{
    FFile.reset();
    FPath = Path == "-" ? std::string("standard input") : ShortName(Path);
    int fd = 0;
    bool owned = false;
    if (Path != "-") {
        // A FIFO without a writer holds this open until one comes, as it holds any reader.
        fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Error = FPath + ": cannot open: " + std::strerror(errno);
            return false;
        }
        owned = true;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        Error = FPath + (S_ISDIR(st.st_mode) ? ": is a folder" : std::string(": cannot read: ") + std::strerror(errno));
        if (owned)
            ::close(fd);
        return false;
    }
    FSeekable = S_ISREG(st.st_mode);
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, owned ? SF_TRUE : SF_FALSE);
    if (file == nullptr) {
        // libsndfile closes a descriptor it was given to own only when the open succeeds.
        if (owned)
            ::close(fd);
        std::string why = sf_strerror(nullptr);
        std::replace(why.begin(), why.end(), '\n', ' ');
        Error = FPath + ": not audio that can be read (" + why + ")";
        return false;
    }
    FFile.reset(file);
    if (info.channels < 1 || info.samplerate < 1) {
        Error = FPath + ": no channels or no sample rate in the header";
        return false;
    }
    const std::string log = FSeekable ? HeaderLog(file) : std::string();
    const std::string dataLine = DataLogLine(log, info.format);
    if (DataCutShort(log, dataLine)) {
        Error = FPath + ": truncated (the data ends before its header says)";
        return false;
    }
    if (IsWavFamily(info.format) && DataEndsInsideAFrame(dataLine, info)) {
        Error = FPath + ": the data chunk does not hold whole frames";
        return false;
    }
    FChannels = info.channels;
    FRate = info.samplerate;
    FFrames.reset();
    if (FSeekable && info.frames >= 0)
        FFrames = static_cast<std::uint64_t>(info.frames);
    FFloat = IsFloatEncoding(info.format);
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const int endian = info.format & SF_FORMAT_ENDMASK;
    const bool little = endian == SF_ENDIAN_FILE || endian == SF_ENDIAN_LITTLE;
    FLayout = Layout::Samples;
    if (IsWavFamily(info.format) && little && sub == SF_FORMAT_PCM_16)
        FLayout = Layout::Packed16;
    else if (IsWavFamily(info.format) && little && sub == SF_FORMAT_PCM_24)
        FLayout = Layout::Packed24;
    if (FFloat)
        sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    return true;
}

bool AudioSource::ReadPacked(unsigned char* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
{
    Got = 0;
    const std::size_t frameBytes = PackedFrameBytes();
    if (!FFile || frameBytes == 0) {
        Error = FPath + ": not open for packed reads";
        return false;
    }
    const sf_count_t n = sf_read_raw(FFile.get(), Out, static_cast<sf_count_t>(MaxFrames * frameBytes));
    if (n < 0 || sf_error(FFile.get()) != SF_ERR_NO_ERROR) {
        Error = FPath + ": read error: " + sf_strerror(FFile.get());
        return false;
    }
    // A stream that ends inside a frame ends with the last whole frame.
    Got = static_cast<std::size_t>(n) / frameBytes;
    return true;
}

bool AudioSource::ReadSamples(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
{
    Got = 0;
    if (!FFile) {
        Error = FPath + ": not open";
        return false;
    }
    const std::size_t channels = static_cast<std::size_t>(FChannels);
    const std::size_t samples = MaxFrames * channels;
    if (FLayout != Layout::Samples) {
        const std::size_t width = FLayout == Layout::Packed16 ? 2 : 3;
        FBytes.resize(samples * width + 4); // room for the four-byte loads
        if (!ReadPacked(FBytes.data(), MaxFrames, Got, Error))
            return false;
        const unsigned char* p = FBytes.data();
        for (std::size_t i = 0; i < Got * channels; ++i, p += width)
            Out[i] = width == 2 ? LoadPcm16(p) : LoadPcm24(p);
        return true;
    }
    sf_count_t n = 0;
    if (FFloat) {
        FDoubles.resize(samples);
        n = sf_readf_double(FFile.get(), FDoubles.data(), static_cast<sf_count_t>(MaxFrames));
        for (sf_count_t i = 0; i < n * static_cast<sf_count_t>(channels); ++i)
            Out[i] = FromDouble(FDoubles[static_cast<std::size_t>(i)]);
    } else {
        n = sf_readf_int(FFile.get(), Out, static_cast<sf_count_t>(MaxFrames));
        for (sf_count_t i = 0; i < n * static_cast<sf_count_t>(channels); ++i)
            Out[i] = FromInt32(Out[i]);
    }
    if (n < 0 || sf_error(FFile.get()) != SF_ERR_NO_ERROR) {
        Error = FPath + ": read error: " + sf_strerror(FFile.get());
        return false;
    }
    Got = static_cast<std::size_t>(n);
    return true;
}

bool AudioSource::Rewind()
{
    return FFile && FSeekable && sf_seek(FFile.get(), 0, SEEK_SET) == 0;
}

} // namespace zuv::emu
