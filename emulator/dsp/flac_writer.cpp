#include "emulator/dsp/flac_writer.h"

#include "common/quoting.h"

#include <cerrno>
#include <cstring>

namespace zuv::emu {

namespace {
constexpr int kRate = 48000;
constexpr int kMaxChannels = 8;
constexpr int kToInt32 = 8; // a 24-bit sample in the top of libsndfile's 32-bit integers

// Why a libsndfile call on the FLAC file failed. When a write of the file failed, the system's
// reason is left in errno (Errno, taken right after the call; it was 0 before it), and it is
// the one to tell: libsndfile words a full disk at the first write as "problem with
// initialization of the flac decoder". Otherwise libsndfile's own text.
std::string FailureReason(int Errno, const char* Libsndfile)
{
    return Errno != 0 ? std::strerror(Errno) : Libsndfile;
}
} // namespace

FlacWriter::~FlacWriter()
{
    FFile.reset(); // before the temporary file goes
}

bool FlacWriter::Create(const std::string& Path, int Channels, InterruptGuard* Guard, std::string& Error)
{
    FChannels = Channels;
    if (Path == "-") {
        Error = "FLAC cannot be written to standard output; give a file name";
        return false;
    }
    if (Channels < 1 || Channels > kMaxChannels) {
        Error = "FLAC holds 1 to 8 channels, not " + std::to_string(Channels);
        return false;
    }
    std::string why;
    if (!FLibrary.Load(why)) {
        Error = OneLine(Path) + ": " + why;
        return false;
    }
    if (!FOut.Create(Path, Guard, Error))
        return false;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = Channels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    errno = 0;
    FFile = SndfileHandle(FLibrary.OpenFd(FOut.Fd(), SFM_WRITE, &info, SF_FALSE), SndfileCloser{FLibrary.Close});
    if (!FFile) {
        Error = FOut.Name() + ": cannot start a FLAC file: " + FailureReason(errno, FLibrary.StrError(nullptr));
        FOut.Discard();
        return false;
    }
    return true;
}

bool FlacWriter::WriteRaw(const unsigned char* Data, std::size_t Frames, std::string& Error)
{
    const std::size_t samples = Frames * static_cast<std::size_t>(FChannels);
    FSamples.resize(samples);
    // Whole 24-bit samples only: the last one is read byte by byte.
    for (std::size_t i = 0; i < samples; ++i) {
        const unsigned char* p = Data + 3 * i;
        const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16);
        FSamples[i] = static_cast<std::int32_t>(u << kToInt32);
    }
    errno = 0;
    if (FLibrary.WriteFramesInt(FFile.get(), FSamples.data(), static_cast<sf_count_t>(Frames)) != static_cast<sf_count_t>(Frames)) {
        Error = FOut.Name() + ": write error: " + FailureReason(errno, FLibrary.StrError(FFile.get()));
        return false;
    }
    return true;
}

bool FlacWriter::Commit(std::string& Error)
{
    if (!FFile) {
        Error = FOut.Name() + ": output is not open";
        return false;
    }
    errno = 0;
    FLibrary.WriteSync(FFile.get());
    const int rc = FLibrary.Close(FFile.release());
    if (rc != 0) {
        Error = FOut.Name() + ": cannot finish the FLAC file: " + FailureReason(errno, FLibrary.ErrorNumber(rc));
        FOut.Discard();
        return false;
    }
    return FOut.Commit(Error);
}

} // namespace zuv::emu
