#include "emulator/audio/pcm_output.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace zuv::emu {

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kChannels = 2;
constexpr unsigned kLatencyUs = 40000; // whole buffer; ALSA picks periods of about a quarter
constexpr int kS32Shift = 8;           // 24-bit sample to the top of a 32-bit word

// ALSA reports configuration trouble on stderr by default; a missing device is reported by
// Open in one line instead.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

struct PcmCloser {
    void operator()(snd_pcm_t* Pcm) const
    {
        snd_pcm_drop(Pcm);
        snd_pcm_close(Pcm);
    }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

} // namespace

struct PcmOutput::Impl {
    PcmHandle Pcm;
    snd_pcm_uframes_t PeriodFrames = 0;
    std::vector<std::int32_t> Words; // the samples as the device takes them
    std::uint64_t Underruns = 0;
};

PcmOutput::PcmOutput() : FImpl(std::make_unique<Impl>()) {}
PcmOutput::~PcmOutput() = default;

bool PcmOutput::Open(const std::string& Device, std::string& Error)
{
    const char* device = Device.c_str();
    snd_lib_error_set_handler(&SilentAlsaErrors);
    snd_pcm_t* raw = nullptr;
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
    return true;
}

std::size_t PcmOutput::PeriodFrames() const { return FImpl->PeriodFrames; }

std::size_t PcmOutput::Room()
{
    snd_pcm_sframes_t n = snd_pcm_avail_update(FImpl->Pcm.get());
    if (n == -EPIPE || n == -ESTRPIPE) {
        // Ran dry: whatever comes next starts the stream again.
        ++FImpl->Underruns;
        if (snd_pcm_recover(FImpl->Pcm.get(), static_cast<int>(n), 1) < 0)
            return 0;
        n = snd_pcm_avail_update(FImpl->Pcm.get());
    }
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

long PcmOutput::Write(const std::int32_t* Samples, std::size_t Frames)
{
    std::vector<std::int32_t>& words = FImpl->Words;
    words.resize(Frames * kChannels);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(Samples[i]) << kS32Shift);
    for (;;) {
        const snd_pcm_sframes_t n = snd_pcm_writei(FImpl->Pcm.get(), words.data(), Frames);
        if (n >= 0)
            return static_cast<long>(n);
        if (n == -EAGAIN)
            return 0;
        // Underrun or suspend: recover and write again; anything else is the end of the sound.
        if (n == -EPIPE || n == -ESTRPIPE)
            ++FImpl->Underruns;
        if (snd_pcm_recover(FImpl->Pcm.get(), static_cast<int>(n), 1) < 0)
            return -1;
    }
}

void PcmOutput::Wait(int TimeoutMs) { snd_pcm_wait(FImpl->Pcm.get(), TimeoutMs); }

std::vector<pollfd> PcmOutput::PollFds()
{
    const int count = snd_pcm_poll_descriptors_count(FImpl->Pcm.get());
    std::vector<pollfd> fds(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (!fds.empty() && snd_pcm_poll_descriptors(FImpl->Pcm.get(), fds.data(), static_cast<unsigned>(fds.size())) < 0)
        fds.clear();
    return fds;
}

std::uint64_t PcmOutput::Underruns() const { return FImpl->Underruns; }

} // namespace zuv::emu
