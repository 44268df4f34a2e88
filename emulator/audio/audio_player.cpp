/*
 * Plays the test signal through one biquad per channel on a thread of its own, while other threads
 * change the filter and the mute state. Start opens the source and the device before it creates
 * the thread, which alone uses both from then on. The setters only leave values in the shared
 * Impl, and Run picks them up between periods, until Stop is set or the device fails.
 */
#include "emulator/audio/audio_player.h"

#include "emulator/audio/pcm_output.h"
#include "emulator/audio/play_source.h"
#include "emulator/dsp/fixed_biquad.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace zuv::emu {

namespace {

constexpr unsigned kChannels = PlaySource::kChannels;
constexpr int kWaitMs = 100; // bounds how long a stop request can go unnoticed
constexpr const char* kThreadName = "zuv-sound";

} // namespace

struct AudioPlayer::Impl {
    std::optional<std::string> LoopFile;
    std::string Device;
    PlaySource Source;
    PcmOutput Out;

    // Guards PendingCoeffs, so that the sound thread cannot load a set that SetCoeffs has half
    // replaced.
    std::mutex CoeffsLock;
    Q24Coeffs PendingCoeffs;
    std::atomic<bool> CoeffsChanged{false};
    std::atomic<bool> Muted{false};
    std::atomic<bool> Stop{false};
    std::thread Thread;

    void Run();
};

AudioPlayer::AudioPlayer(std::optional<std::string> LoopFile, std::string Device) : FImpl(std::make_unique<Impl>())
{
    FImpl->LoopFile = std::move(LoopFile);
    FImpl->Device = std::move(Device);
}

AudioPlayer::~AudioPlayer()
{
    // The thread works through a raw pointer to Impl, so it has to be joined before Impl goes. If
    // Start never succeeded there is nothing to join.
    FImpl->Stop = true;
    if (FImpl->Thread.joinable())
        FImpl->Thread.join();
}

bool AudioPlayer::Start(std::string& Error)
{
    if (FImpl->Thread.joinable())
        return true;
    if (!FImpl->Source.Open(FImpl->LoopFile, Error) || !FImpl->Out.Open(FImpl->Device, Error))
        return false;
    FImpl->Stop = false;
    FImpl->Thread = std::thread([impl = FImpl.get()] {
        ::pthread_setname_np(::pthread_self(), kThreadName); // for top, gdb and the tests
        impl->Run();
    });
    return true;
}

void AudioPlayer::SetCoeffs(const Q24Coeffs& Coeffs)
{
    {
        std::lock_guard lock(FImpl->CoeffsLock);
        FImpl->PendingCoeffs = Coeffs;
    }
    // Raised after the values are stored, so that a raised flag finds them complete.
    FImpl->CoeffsChanged = true;
}

void AudioPlayer::SetMuted(bool Muted) { FImpl->Muted = Muted; }

void AudioPlayer::Impl::Run()
{
    std::array<FixedBiquad, kChannels> filters;
    const std::size_t period = std::max<std::size_t>(Out.PeriodFrames(), 1);
    std::vector<std::int32_t> frames(period * kChannels);
    std::size_t played = period; // frames of the period played; nothing pending yet
    while (!Stop) {
        if (played == period) {
            // A new period: take the latest coefficients and mute state, then compute it.
            if (CoeffsChanged.exchange(false)) {
                // The flag is cleared before this read: a set stored in between is at worst loaded
                // twice, while clearing afterwards could lose it.
                std::lock_guard lock(CoeffsLock);
                for (FixedBiquad& f : filters)
                    f.SetCoeffs(PendingCoeffs);
            }
            Source.Fill(frames.data(), period);
            for (std::size_t ch = 0; ch < kChannels; ++ch)
                filters[ch].ProcessBlock(frames.data() + ch, frames.data() + ch, period, kChannels);
            // Muting follows the filters, so their state keeps up with the signal while nothing is
            // heard.
            if (Muted)
                std::fill(frames.begin(), frames.end(), 0);
            played = 0;
        }
        // The device may take part of a period: if it takes 200 frames of 480, the next pass
        // offers the other 280 without filtering them again.
        const long n = Out.Write(frames.data() + played * kChannels, period - played);
        if (n < 0)
            break; // the device failed: the sound ends quietly
        if (n == 0)
            Out.Wait(kWaitMs);
        played += static_cast<std::size_t>(n);
    }
}

} // namespace zuv::emu
