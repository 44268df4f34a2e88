#include "emulator/audio/audio_player.h"

#include "emulator/dsp/fixed_biquad.h"
#include "emulator/dsp/audio_source.h"

#include <alsa/asoundlib.h>
#include <soxr.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <vector>

namespace zuv::emu {

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kChannels = 2;
constexpr unsigned kLatencyUs = 40000; // whole buffer; ALSA picks periods of about a quarter
constexpr int kWaitMs = 100;           // bounds how long a stop request can go unnoticed
constexpr std::int32_t kNoisePeak = 1 << 21; // -12 dBFS: leaves room for a resonant filter
constexpr int kS32Shift = 8;           // 24-bit sample to the top of a 32-bit word

// ALSA reports configuration trouble on stderr by default; a missing device is reported by
// Start in one line instead.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

struct PcmCloser {
    void operator()(snd_pcm_t* Pcm) const { snd_pcm_close(Pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;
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

struct AudioPlayer::Impl {
    std::optional<std::string> LoopFile;
    std::string Device;
    AudioSource Loop;
    SoxrHandle Resampler;            // for a file at another rate
    std::vector<std::int32_t> Fresh; // stereo frames of the file, before resampling
    std::vector<std::int32_t> Ready; // stereo frames at 48 kHz, not played yet
    std::size_t ReadyAt = 0;
    PcmHandle Pcm;
    snd_pcm_uframes_t PeriodFrames = 0;

    std::mutex CoeffsLock;
    Q24Coeffs PendingCoeffs;
    std::atomic<bool> CoeffsChanged{false};
    std::atomic<bool> Muted{false};
    std::atomic<bool> Stop{false};
    std::thread Thread;

    void Run();
    void Fill(std::vector<std::int32_t>& Frames, Noise& Source, std::vector<std::int32_t>& FileBlock);
    bool Refill(std::vector<std::int32_t>& FileBlock);
};

AudioPlayer::AudioPlayer(std::optional<std::string> LoopFile, std::string Device) : FImpl(std::make_unique<Impl>())
{
    FImpl->LoopFile = std::move(LoopFile);
    FImpl->Device = std::move(Device);
}

AudioPlayer::~AudioPlayer()
{
    FImpl->Stop = true;
    if (FImpl->Thread.joinable())
        FImpl->Thread.join();
}

bool AudioPlayer::Start(std::string& Error)
{
    if (FImpl->Thread.joinable())
        return true;
    if (FImpl->LoopFile) {
        if (!FImpl->Loop.Open(*FImpl->LoopFile, Error))
            return false;
        if (FImpl->Loop.Rate() != static_cast<int>(kRate)) {
            soxr_error_t why = nullptr;
            const soxr_io_spec_t io = soxr_io_spec(SOXR_INT32_I, SOXR_INT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            FImpl->Resampler.reset(soxr_create(FImpl->Loop.Rate(), kRate, kChannels, &why, &io, &quality, nullptr));
            if (!FImpl->Resampler) {
                Error = "cannot resample " + *FImpl->LoopFile + " from " + std::to_string(FImpl->Loop.Rate()) +
                        " Hz: " + (why ? why : "no resampler");
                return false;
            }
        }
    }
    const char* device = FImpl->Device.c_str();

    snd_lib_error_set_handler(&SilentAlsaErrors);
    snd_pcm_t* raw = nullptr;
    // Opened non-blocking so that a missing or busy device fails at once; the thread waits
    // with a timeout rather than blocking in a write.
    int rc = snd_pcm_open(&raw, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        Error = std::string("no audio output (ALSA device \"") + device + "\": " + snd_strerror(rc) + ")";
        return false;
    }
    PcmHandle pcm(raw);
    rc = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S32_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels, kRate, 1,
                            kLatencyUs);
    if (rc < 0) {
        Error = std::string("no audio output (ALSA device \"") + device + "\" refuses 48 kHz stereo: " +
                snd_strerror(rc) + ")";
        return false;
    }
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (snd_pcm_get_params(pcm.get(), &buffer, &period) < 0 || period == 0)
        period = kRate / 100;
    FImpl->PeriodFrames = period;
    FImpl->Pcm = std::move(pcm);
    FImpl->Stop = false;
    FImpl->Thread = std::thread([impl = FImpl.get()] { impl->Run(); });
    return true;
}

void AudioPlayer::SetCoeffs(const Q24Coeffs& Coeffs)
{
    {
        std::lock_guard lock(FImpl->CoeffsLock);
        FImpl->PendingCoeffs = Coeffs;
    }
    FImpl->CoeffsChanged = true;
}

void AudioPlayer::SetMuted(bool Muted) { FImpl->Muted = Muted; }

void AudioPlayer::Impl::Fill(std::vector<std::int32_t>& Frames, Noise& Source, std::vector<std::int32_t>& FileBlock)
{
    const std::size_t frames = Frames.size() / kChannels;
    if (!LoopFile) {
        for (std::size_t i = 0; i < frames; ++i)
            Frames[kChannels * i] = Frames[kChannels * i + 1] = Source.Next();
        return;
    }
    std::size_t done = 0;
    while (done < frames) {
        if (ReadyAt == Ready.size() && !Refill(FileBlock))
            break;
        const std::size_t n = std::min(frames - done, (Ready.size() - ReadyAt) / kChannels);
        std::copy_n(Ready.begin() + static_cast<std::ptrdiff_t>(ReadyAt), n * kChannels,
                    Frames.begin() + static_cast<std::ptrdiff_t>(done * kChannels));
        ReadyAt += n * kChannels;
        done += n;
    }
    std::fill(Frames.begin() + static_cast<std::ptrdiff_t>(kChannels * done), Frames.end(), 0);
}

// Reads the next stretch of the file (from its start again at the end) into Ready as stereo
// frames at 48 kHz. False when the file gives nothing: it is empty, no longer reads or cannot
// be rewound (a stream plays once); the rest is silence then.
bool AudioPlayer::Impl::Refill(std::vector<std::int32_t>& FileBlock)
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

void AudioPlayer::Impl::Run()
{
    std::array<FixedBiquad, kChannels> filters;
    Noise source;
    std::vector<std::int32_t> frames(PeriodFrames * kChannels);
    std::vector<std::int32_t> fileBlock(
        std::max<std::size_t>(PeriodFrames, 1) * static_cast<std::size_t>(LoopFile ? std::max(Loop.Channels(), 1) : 1));
    std::size_t offset = frames.size(); // nothing pending yet
    while (!Stop) {
        if (offset == frames.size()) {
            // A new period: take the latest coefficients and mute state, then compute it.
            if (CoeffsChanged.exchange(false)) {
                std::lock_guard lock(CoeffsLock);
                for (FixedBiquad& f : filters)
                    f.SetCoeffs(PendingCoeffs);
            }
            Fill(frames, source, fileBlock);
            for (std::size_t ch = 0; ch < kChannels; ++ch)
                filters[ch].ProcessBlock(frames.data() + ch, frames.data() + ch, PeriodFrames, kChannels);
            const bool muted = Muted;
            for (std::int32_t& s : frames)
                s = muted ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(s) << kS32Shift);
            offset = 0;
        }
        const snd_pcm_sframes_t n = snd_pcm_writei(Pcm.get(), frames.data() + offset, (frames.size() - offset) / kChannels);
        if (n >= 0) {
            offset += static_cast<std::size_t>(n) * kChannels;
            continue;
        }
        if (n == -EAGAIN) {
            snd_pcm_wait(Pcm.get(), kWaitMs);
            continue;
        }
        // Underrun or suspend: recover and go on; anything else ends the sound quietly.
        if (snd_pcm_recover(Pcm.get(), static_cast<int>(n), 1) < 0)
            break;
    }
    snd_pcm_drop(Pcm.get());
}

} // namespace zuv::emu
