#include "emulator/dsp/render.h"

#include "emulator/dsp/fixed_biquad.h"
#include "emulator/dsp/wav_reader.h"
#include "emulator/dsp/wav_writer.h"

#include <array>
#include <vector>

namespace zuv::emu {

namespace {
// Frames per block: 16384 stereo frames are 128 KiB of samples, small enough to stay in cache
// and large enough to make the system calls negligible.
constexpr std::size_t kBlockFrames = 16384;
} // namespace

bool RenderWav(const Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath, std::string& Error)
{
    WavReader reader;
    if (!reader.Open(InPath, Error))
        return false;
    const WavFormat& fmt = reader.Format();
    WavWriter writer;
    if (!writer.Create(OutPath, fmt.Channels, fmt.Frames, Error))
        return false;

    std::array<FixedBiquad, 2> filters;
    for (FixedBiquad& f : filters)
        f.SetCoeffs(Coeffs);
    const std::size_t channels = static_cast<std::size_t>(fmt.Channels);
    std::vector<std::int32_t> block(kBlockFrames * channels);
    for (;;) {
        std::size_t got = 0;
        if (!reader.Read(block.data(), kBlockFrames, got, Error))
            return false; // the writer removes its temporary file
        if (got == 0)
            break;
        for (std::size_t ch = 0; ch < channels; ++ch)
            filters[ch].ProcessBlock(block.data() + ch, block.data() + ch, got, channels);
        if (!writer.Write(block.data(), got, Error))
            return false;
    }
    return writer.Commit(Error);
}

} // namespace zuv::emu
