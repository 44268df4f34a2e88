#include "emulator/audio/play_source.h"

#include "emulator/dsp/audio_source.h"

#include <soxr.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace zuv::emu {

namespace {

constexpr std::int32_t kNoisePeak = 1 << 21; // -12 dBFS: leaves room for a resonant filter
constexpr std::size_t kBlockFrames = 1024;   // frames read from the file at a time

struct SoxrCloser {
    void operator()(soxr_t Resampler) const { soxr_delete(Resampler); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrCloser>;

// xorshift32: cheap, deterministic white noise.
class Noise {
public:
    std::int32_t Next()
    {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return static_cast<std::int32_t>(FState % (2u * kNoisePeak + 1u)) - kNoisePeak;
    }

private:
    std::uint32_t FState = 0x9E3779B9u;
};

} // namespace

struct PlaySource::Impl {
    bool FromFile = false;
    Noise Source;
    AudioSource Loop;
    SoxrHandle Resampler;               // for a file at another rate
    std::vector<std::int32_t> FileBlock; // frames as the file holds them
    std::vector<std::int32_t> Fresh;     // stereo frames of the file, before resampling
    std::vector<std::int32_t> Ready;     // stereo frames at 48 kHz, not given out yet
    std::size_t ReadyAt = 0;

    bool Refill();
};

PlaySource::PlaySource() : FImpl(std::make_unique<Impl>()) {}
PlaySource::~PlaySource() = default;

bool PlaySource::Open(const std::optional<std::string>& File, std::string& Error)
{
    FImpl = std::make_unique<Impl>();
    if (!File)
        return true;
    Impl& d = *FImpl;
    if (!d.Loop.Open(*File, Error))
        return false;
    if (d.Loop.Rate() != static_cast<int>(kRate)) {
        soxr_error_t why = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT32_I, SOXR_INT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        d.Resampler.reset(soxr_create(d.Loop.Rate(), kRate, kChannels, &why, &io, &quality, nullptr));
        if (!d.Resampler) {
            Error = "cannot resample " + *File + " from " + std::to_string(d.Loop.Rate()) + " Hz: " + (why ? why : "no resampler");
            return false;
        }
    }
    d.FromFile = true;
    d.FileBlock.resize(kBlockFrames * static_cast<std::size_t>(std::max(d.Loop.Channels(), 1)));
    return true;
}

void PlaySource::Fill(std::int32_t* Out, std::size_t Frames)
{
    Impl& d = *FImpl;
    if (!d.FromFile) {
        for (std::size_t i = 0; i < Frames; ++i)
            Out[kChannels * i] = Out[kChannels * i + 1] = d.Source.Next();
        return;
    }
    std::size_t done = 0;
    while (done < Frames) {
        if (d.ReadyAt == d.Ready.size() && !d.Refill())
            break;
        const std::size_t n = std::min(Frames - done, (d.Ready.size() - d.ReadyAt) / kChannels);
        std::copy_n(d.Ready.begin() + static_cast<std::ptrdiff_t>(d.ReadyAt), n * kChannels, Out + done * kChannels);
        d.ReadyAt += n * kChannels;
        done += n;
    }
    std::fill(Out + kChannels * done, Out + kChannels * Frames, 0);
}

// Reads the next stretch of the file (from its start again at the end) into Ready as stereo
// frames at 48 kHz. False when the file gives nothing.
bool PlaySource::Impl::Refill()
{
    const std::size_t fileChannels = static_cast<std::size_t>(Loop.Channels());
    const std::size_t maxFrames = FileBlock.size() / fileChannels;
    Ready.clear();
    ReadyAt = 0;
    for (int attempt = 0; attempt < 8 && Ready.empty(); ++attempt) {
        std::size_t got = 0;
        std::string error;
        if (!Loop.ReadSamples(FileBlock.data(), maxFrames, got, error) || got == 0) {
            if (!Loop.Rewind())
                return false;
            continue;
        }
        Fresh.resize(got * kChannels);
        for (std::size_t i = 0; i < got; ++i) {
            const std::int32_t l = FileBlock[fileChannels * i];
            Fresh[kChannels * i] = l;
            Fresh[kChannels * i + 1] = fileChannels >= 2 ? FileBlock[fileChannels * i + 1] : l;
        }
        if (!Resampler) {
            Ready.swap(Fresh);
            continue;
        }
        // The resampler keeps some frames back at first; what it gives is played, the rest
        // comes with the next stretch.
        const double ratio = static_cast<double>(kRate) / Loop.Rate();
        Ready.resize((static_cast<std::size_t>(static_cast<double>(got) * ratio) + 256) * kChannels);
        std::size_t taken = 0, given = 0;
        soxr_process(Resampler.get(), Fresh.data(), got, &taken, Ready.data(), Ready.size() / kChannels, &given);
        Ready.resize(given * kChannels);
    }
    return !Ready.empty();
}

} // namespace zuv::emu
