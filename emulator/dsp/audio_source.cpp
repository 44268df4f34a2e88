#include "emulator/dsp/audio_source.h"

#include "common/quoting.h"
#include "emulator/dsp/pcm_samples.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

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
std::string HeaderLog(const SndfileLibrary& Library, SNDFILE* File)
{
    char log[8192] = {};
    Library.Command(File, SFC_GET_LOG_INFO, log, sizeof log);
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

AudioSource::~AudioSource() { Reset(); }

void AudioSource::Reset()
{
    FFile.reset(); // closes the relay's pipe, which ends the relay
    if (FRelay.joinable())
        FRelay.join();
    FOwnFd.Close();
    FOwnWav = false;
}

bool AudioSource::Open(const std::string& Path, std::string& Error)
{
    Reset();
    FPath = Path == "-" ? std::string("standard input") : OneLine(Path);
    int fd = STDIN_FILENO;
    if (Path != "-") {
        // A FIFO without a writer holds this open until one comes, as it holds any reader.
        FOwnFd = UniqueFd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!FOwnFd.Valid()) {
            Error = FPath + ": cannot open: " + std::strerror(errno);
            return false;
        }
        fd = FOwnFd.Get();
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        Error = FPath + (S_ISDIR(st.st_mode) ? ": is a folder" : std::string(": cannot read: ") + std::strerror(errno));
        FOwnFd.Close();
        return false;
    }
    FSeekable = S_ISREG(st.st_mode);
    FFrames.reset();
    switch (FWav.Open(fd, FSeekable, static_cast<std::uint64_t>(st.st_size), FPath, Error)) {
    case WavReader::Outcome::Refused:
        FOwnFd.Close();
        return false;
    case WavReader::Outcome::NotMine: {
        const bool owned = FOwnFd.Valid();
        if (!FSeekable) {
            fd = RelayStream(fd, Error);
            if (fd < 0)
                return false;
        } else if (::lseek(fd, 0, SEEK_SET) != 0) {
            Error = FPath + ": cannot read: " + std::strerror(errno);
            return false;
        }
        if (owned && FSeekable)
            fd = FOwnFd.Release();
        return OpenWithSndfile(fd, owned || !FSeekable, Error);
    }
    case WavReader::Outcome::Read:
        break;
    }
    FOwnWav = true;
    FChannels = FWav.Channels();
    FRate = FWav.Rate();
    FFrames = FWav.Frames();
    FFloat = FWav.DataEncoding() == WavReader::Encoding::Float32 || FWav.DataEncoding() == WavReader::Encoding::Float64;
    FLayout = FWav.DataEncoding() == WavReader::Encoding::Pcm16   ? Layout::Packed16
              : FWav.DataEncoding() == WavReader::Encoding::Pcm24 ? Layout::Packed24
                                                                  : Layout::Samples;
    return true;
}

// A stream that is not for WavReader goes to libsndfile through a pipe of its own: the bytes
// already taken first, then the rest as it comes. Returns the pipe's reading end (-1 with Error).
int AudioSource::RelayStream(int Fd, std::string& Error)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        Error = FPath + ": cannot read: " + std::strerror(errno);
        return -1;
    }
    UniqueFd readEnd(ends[0]);
    try {
        FRelay = std::jthread([Fd, writeEnd = UniqueFd(ends[1]), head = FWav.Consumed()] {
            // A reader gone is an EPIPE here, never a signal for the process.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            const auto put = [&](const unsigned char* P, std::size_t N) {
                while (N > 0) {
                    const ssize_t n = ::write(writeEnd.Get(), P, N);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        return false;
                    P += n;
                    N -= static_cast<std::size_t>(n);
                }
                return true;
            };
            if (!put(head.data(), head.size()))
                return;
            std::vector<unsigned char> buffer(65536);
            for (;;) {
                // Waits for input, or for the reader to go (the writing end then reports an error).
                pollfd fds[2] = {{Fd, POLLIN, 0}, {writeEnd.Get(), 0, 0}};
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR)
                        continue;
                    return;
                }
                if (fds[1].revents != 0)
                    return;
                const ssize_t n = ::read(Fd, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0 || !put(buffer.data(), static_cast<std::size_t>(n)))
                    return; // the end, or a read error, ends the pipe as the end does
            }
        });
    } catch (const std::system_error& e) {
        Error = FPath + ": cannot read: " + e.what();
        return -1;
    }
    return readEnd.Release();
}

bool AudioSource::OpenWithSndfile(int Fd, bool Owned, std::string& Error)
{
    const auto dropFd = [&] {
        if (Owned)
            ::close(Fd);
    };
    std::string why;
    if (!FLibrary.Load(why)) {
        dropFd();
        Error = FPath + ": " + why;
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = FLibrary.OpenFd(Fd, SFM_READ, &info, Owned ? SF_TRUE : SF_FALSE);
    if (file == nullptr) {
        // libsndfile closes a descriptor it was given to own only when the open succeeds.
        dropFd();
        why = FLibrary.StrError(nullptr);
        std::replace(why.begin(), why.end(), '\n', ' ');
        Error = FPath + ": not audio that can be read (" + why + ")";
        Reset();
        return false;
    }
    FFile = SndfileHandle(file, SndfileCloser{FLibrary.Close});
    if (info.channels < 1 || info.samplerate < 1) {
        Error = FPath + ": no channels or no sample rate in the header";
        return false;
    }
    const std::string log = FSeekable ? HeaderLog(FLibrary, file) : std::string();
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
        FLibrary.Command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    return true;
}

bool AudioSource::ReadPacked(unsigned char* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
{
    Got = 0;
    const std::size_t frameBytes = PackedFrameBytes();
    if ((!FOwnWav && !FFile) || frameBytes == 0) {
        Error = FPath + ": not open for packed reads";
        return false;
    }
    if (FOwnWav) {
        if (FWav.Read(Out, MaxFrames, Got, Error))
            return true;
        Error = FPath + ": " + Error;
        return false;
    }
    const sf_count_t n = FLibrary.ReadRaw(FFile.get(), Out, static_cast<sf_count_t>(MaxFrames * frameBytes));
    if (n < 0 || FLibrary.ErrorOf(FFile.get()) != SF_ERR_NO_ERROR) {
        Error = FPath + ": read error: " + FLibrary.StrError(FFile.get());
        return false;
    }
    // A stream that ends inside a frame ends with the last whole frame.
    Got = static_cast<std::size_t>(n) / frameBytes;
    return true;
}

// The samples of a WAV file read here that are not packed: 32-bit integers and floats.
bool AudioSource::ReadFloats(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
{
    const std::size_t frameBytes = FWav.FrameBytes();
    FBytes.resize(MaxFrames * frameBytes);
    if (!FWav.Read(FBytes.data(), MaxFrames, Got, Error)) {
        Error = FPath + ": " + Error;
        return false;
    }
    const std::size_t samples = Got * static_cast<std::size_t>(FChannels);
    const unsigned char* p = FBytes.data();
    switch (FWav.DataEncoding()) {
    case WavReader::Encoding::Float32:
        for (std::size_t i = 0; i < samples; ++i, p += 4) {
            float v;
            std::memcpy(&v, p, 4);
            Out[i] = FromDouble(v);
        }
        break;
    case WavReader::Encoding::Float64:
        for (std::size_t i = 0; i < samples; ++i, p += 8) {
            double v;
            std::memcpy(&v, p, 8);
            Out[i] = FromDouble(v);
        }
        break;
    default:
        for (std::size_t i = 0; i < samples; ++i, p += 4) {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            Out[i] = FromInt32(v);
        }
        break;
    }
    return true;
}

bool AudioSource::ReadSamples(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
{
    Got = 0;
    if (!FOwnWav && !FFile) {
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
    if (FOwnWav)
        return ReadFloats(Out, MaxFrames, Got, Error);
    sf_count_t n = 0;
    if (FFloat) {
        FDoubles.resize(samples);
        n = FLibrary.ReadFramesDouble(FFile.get(), FDoubles.data(), static_cast<sf_count_t>(MaxFrames));
        for (sf_count_t i = 0; i < n * static_cast<sf_count_t>(channels); ++i)
            Out[i] = FromDouble(FDoubles[static_cast<std::size_t>(i)]);
    } else {
        n = FLibrary.ReadFramesInt(FFile.get(), Out, static_cast<sf_count_t>(MaxFrames));
        for (sf_count_t i = 0; i < n * static_cast<sf_count_t>(channels); ++i)
            Out[i] = FromInt32(Out[i]);
    }
    if (n < 0 || FLibrary.ErrorOf(FFile.get()) != SF_ERR_NO_ERROR) {
        Error = FPath + ": read error: " + FLibrary.StrError(FFile.get());
        return false;
    }
    Got = static_cast<std::size_t>(n);
    return true;
}

bool AudioSource::Rewind()
{
    if (FOwnWav)
        return FWav.Rewind();
    return FFile && FSeekable && FLibrary.Seek(FFile.get(), 0, SEEK_SET) == 0;
}

} // namespace zuv::emu
