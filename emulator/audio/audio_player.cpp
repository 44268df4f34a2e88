#include "emulator/audio/audio_player.h"

#include "emulator/dsp/fixed_biquad.h"
#include "emulator/dsp/wav_reader.h"

#include <alsa/asoundlib.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <vector>

namespace zuv::emu {

namespace {

constexpr const char* kDevice = "default";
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
    WavReader Loop;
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
};

AudioPlayer::AudioPlayer(std::optional<std::string> LoopFile) : FImpl(std::make_unique<Impl>())
{
    FImpl->LoopFile = std::move(LoopFile);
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
    if (FImpl->LoopFile && !FImpl->Loop.Open(*FImpl->LoopFile, Error))
        return false;

    snd_lib_error_set_handler(&SilentAlsaErrors);
    snd_pcm_t* raw = nullptr;
    // Opened non-blocking so that a missing or busy device fails at once; the thread waits
    // with a timeout rather than blocking in a write.
    int rc = snd_pcm_open(&raw, kDevice, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        Error = std::string("no audio output (ALSA device \"") + kDevice + "\": " + snd_strerror(rc) + ")";
        return false;
    }
    PcmHandle pcm(raw);
    rc = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S32_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels, kRate, 1,
                            kLatencyUs);
    if (rc < 0) {
        Error = std::string("no audio output (ALSA device \"") + kDevice + "\" refuses 48 kHz stereo: " +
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
    const std::size_t fileChannels = static_cast<std::size_t>(Loop.Format().Channels);
    std::size_t done = 0;
    bool rewound = false;
    while (done < frames) {
        std::size_t got = 0;
        std::string error;
        if (!Loop.Read(FileBlock.data(), frames - done, got, error) || got == 0) {
            // End of the file: loop. A file with no frames, or one that stops reading, plays
            // silence rather than spinning.
            if (rewound || Loop.Format().Frames == 0)
                break;
            Loop.Rewind();
            rewound = true;
            continue;
        }
        rewound = false;
        for (std::size_t i = 0; i < got; ++i) {
            const std::int32_t l = FileBlock[fileChannels * i];
            const std::int32_t r = fileChannels == 2 ? FileBlock[fileChannels * i + 1] : l;
            Frames[kChannels * (done + i)] = l;
            Frames[kChannels * (done + i) + 1] = r;
        }
        done += got;
    }
    std::fill(Frames.begin() + static_cast<std::ptrdiff_t>(kChannels * done), Frames.end(), 0);
}

void AudioPlayer::Impl::Run()
{
    std::array<FixedBiquad, kChannels> filters;
    Noise source;
    std::vector<std::int32_t> frames(PeriodFrames * kChannels);
    std::vector<std::int32_t> fileBlock(PeriodFrames * 2);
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
