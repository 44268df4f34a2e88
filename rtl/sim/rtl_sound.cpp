#include "rtl/sim/rtl_sound.h"

#include <cstdio>

namespace zuv::rtl {

namespace {

constexpr std::size_t kChannels = emu::PlaySource::kChannels;
// Input frames kept queued on SDIN ahead of the design: more than a slice takes.
constexpr std::size_t kInputAhead = 2 * RtlSound::kSliceFrames;

} // namespace

RtlSound::RtlSound(RtlHarness& Rtl, std::string Name) : FRtl(Rtl), FName(std::move(Name)) {}

bool RtlSound::Open(const std::optional<std::string>& File, const std::string& Device, std::string& Error)
{
    if (!FSource.Open(File, Error) || !FOut.Open(Device, Error))
        return false;
    FRtl.I2s().KeepReceived(true);
    return true;
}

bool RtlSound::Wanted()
{
    const std::uint64_t before = FOut.Underruns();
    const std::size_t room = FOut.Room();
    if (FOut.Underruns() != before && !FToldSlow) {
        FToldSlow = true;
        std::fprintf(stderr, "%s: the model runs slower than real time here, so the sound breaks up; the underruns are counted\n",
                     FName.c_str());
    }
    // What the output did not take of the last slice goes first.
    if (FPlayAt < FPlay.size() / kChannels) {
        const long n = FOut.Write(FPlay.data() + FPlayAt * kChannels, FPlay.size() / kChannels - FPlayAt);
        if (n < 0) {
            // A slice more, whose end says so and stops the sound: the model must not wait for
            // an output that will never take anything again.
            FFailed = true;
            return true;
        }
        FPlayAt += static_cast<std::size_t>(n);
        return false;
    }
    return room >= kSliceFrames;
}

void RtlSound::BeforeSlice()
{
    I2sFarEnd& i2s = FRtl.I2s();
    if (i2s.Pending() >= kInputAhead)
        return;
    const std::size_t frames = kInputAhead - i2s.Pending();
    FInput.resize(frames * kChannels);
    FSource.Fill(FInput.data(), frames);
    FFrames.resize(frames);
    for (std::size_t i = 0; i < frames; ++i)
        FFrames[i] = {FInput[kChannels * i], FInput[kChannels * i + 1]};
    i2s.Queue(FFrames);
}

bool RtlSound::AfterSlice()
{
    FRtl.I2s().Take(FFrames);
    // No frame at all: the design has no audio clocks; the slice is silence, so that the
    // sound keeps time.
    const std::size_t frames = FFrames.empty() ? kSliceFrames : FFrames.size();
    FPlay.assign(frames * kChannels, 0);
    for (std::size_t i = 0; i < FFrames.size(); ++i) {
        FPlay[kChannels * i] = FFrames[i].left;
        FPlay[kChannels * i + 1] = FFrames[i].right;
    }
    FPlayAt = 0;
    const long n = FFailed ? -1 : FOut.Write(FPlay.data(), frames);
    if (n < 0) {
        std::fprintf(stderr, "%s: the audio output failed; going on without sound\n", FName.c_str());
        return false;
    }
    FPlayAt = static_cast<std::size_t>(n);
    return true;
}

} // namespace zuv::rtl
