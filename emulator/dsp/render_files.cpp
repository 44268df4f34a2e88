/*
 * Opens the input and settles the question of its sample rate before the output is created, so a
 * refused input leaves the output path alone. The output name then picks the writer, and Sink
 * receives it only after its Create has succeeded.
 */
#include "emulator/dsp/render_files.h"

#include "emulator/dsp/flac_writer.h"
#include "emulator/dsp/wav_writer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace zuv::emu {

namespace {

constexpr int kRate = 48000;

bool EndsWithFlac(const std::string& Path)
{
    constexpr std::string_view kSuffix = ".flac";
    // Without this check, stepping back five characters from the end of a shorter name would leave
    // the string. Only the name is lower-cased, since the suffix already is: "a.FLAC" matches,
    // "flac" does not.
    if (Path.size() < kSuffix.size())
        return false;
    return std::equal(kSuffix.begin(), kSuffix.end(), Path.end() - static_cast<std::ptrdiff_t>(kSuffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

bool OpenRenderFiles(const std::string& InPath, const std::string& OutPath, InterruptGuard& Guard,
                     AudioSource& Source, std::unique_ptr<AudioSink>& Sink, std::string& Error, OtherRate Rate)
{
    if (!Source.Open(InPath, Error))
        return false;
    const bool resampled = Source.Rate() != kRate && Rate == OtherRate::Resampled;
    if (Source.Rate() != kRate && !resampled) {
        Error = Source.Name() + ": sample rate " +
                std::to_string(Source.Rate()) + " Hz; render needs 48000 Hz, the rate the filter is designed for";
        if (Rate == OtherRate::RefusedNamingHow)
            Error += " (--resample converts it)";
        return false;
    }
    if (EndsWithFlac(OutPath)) {
        auto flac = std::make_unique<FlacWriter>();
        if (!flac->Create(OutPath, Source.Channels(), &Guard, Error))
            return false;
        Sink = std::move(flac);
    } else {
        auto wav = std::make_unique<WavWriter>();
        // Source.Frames() counts input frames, so after resampling it would announce a wrong
        // length, which WavWriter enforces.
        if (!wav->Create(OutPath, Source.Channels(), resampled ? std::nullopt : Source.Frames(), &Guard, Error))
            return false;
        Sink = std::move(wav);
    }
    return true;
}

} // namespace zuv::emu
