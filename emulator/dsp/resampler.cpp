/*
 * Pulls blocks of integer samples from a source, scales them to double, passes them through
 * libsoxr and hands the result out in whatever portions the caller asks for. Output that does not
 * fit one request waits in a buffer, and new input is read only when that buffer is empty. After
 * the source ends, the resampler is asked repeatedly for what it still holds until it gives
 * nothing more. A failed setup is kept as text for Ok, which has to be checked before the first
 * read because reading uses the handle unconditionally.
 */
#include "emulator/dsp/resampler.h"

#include "emulator/dsp/shared_library.h"

#include <soxr.h>

#include <algorithm>

namespace zuv::emu {

namespace {

constexpr std::size_t kChunkFrames = 16384;
constexpr double kScale = 8388608.0; // 2^23: the 24-bit scale to +-1.0 and back

// libsoxr, loaded for the one render that resamples (and the libgomp it brings).
struct Soxr {
    SharedLibrary Library;
    decltype(&soxr_create) Create = nullptr;
    decltype(&soxr_process) Process = nullptr;
    decltype(&soxr_delete) Delete = nullptr;
    decltype(&soxr_io_spec) IoSpec = nullptr;
    decltype(&soxr_quality_spec) QualitySpec = nullptr;

    bool Load(std::string& Error)
    {
        // The name of Debian's libsoxr0, the library the header came from.
        if (!Library.Open("libsoxr.so.0", Error))
            return false;
        // Bind keeps only the first absent name, so all five can be bound before a single test.
        std::string missing;
        Library.Bind("soxr_create", Create, missing);
        Library.Bind("soxr_process", Process, missing);
        Library.Bind("soxr_delete", Delete, missing);
        Library.Bind("soxr_io_spec", IoSpec, missing);
        Library.Bind("soxr_quality_spec", QualitySpec, missing);
        if (missing.empty())
            return true;
        Error = "libsoxr.so.0 lacks " + missing;
        return false;
    }
};

// The deleter carries the function pointer because soxr_delete is known only at run time. The null
// default does no harm: unique_ptr does not call its deleter for an empty handle.
struct SoxrCloser {
    decltype(&soxr_delete) Delete = nullptr;
    void operator()(soxr_t Handle) const { Delete(Handle); }
};

} // namespace

struct Resampler::Impl {
    AudioSource& Source;
    std::size_t Channels = 1;
    double Ratio = 1; // output frames per input frame
    Soxr Library;
    // Declared after Library and so destroyed before it, while the library is still open.
    std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrCloser> Handle;
    std::string Why;
    std::vector<std::int32_t> Read;   // frames of the input
    std::vector<double> In;           // the same on the +-1.0 scale
    std::vector<double> Out;          // resampled frames not handed out yet
    // Counted in frames, so it is multiplied by the channel count to index Out.
    std::size_t OutAt = 0;            // frames of Out handed out
    bool InputDone = false;
    bool Drained = false;

    explicit Impl(AudioSource& S) : Source(S) {}
};

Resampler::Resampler(AudioSource& Source, int OutRate) : FImpl(std::make_unique<Impl>(Source))
{
    // The lower bounds of 1 here and on the rate keep the later divisions by channels and by rate
    // defined.
    FImpl->Channels = static_cast<std::size_t>(std::max(Source.Channels(), 1));
    FImpl->Ratio = static_cast<double>(OutRate) / std::max(Source.Rate(), 1);
    Soxr& soxr = FImpl->Library;
    std::string missing;
    if (!soxr.Load(missing)) {
        FImpl->Why = Source.Name() + ": cannot resample: " + missing;
        return;
    }
    soxr_error_t why = nullptr;
    const soxr_io_spec_t io = soxr.IoSpec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr.QualitySpec(SOXR_HQ, 0);
    FImpl->Handle = decltype(FImpl->Handle)(
        soxr.Create(Source.Rate(), OutRate, static_cast<unsigned>(FImpl->Channels), &why, &io, &quality, nullptr),
        SoxrCloser{soxr.Delete});
    if (!FImpl->Handle)
        FImpl->Why = Source.Name() + ": cannot resample from " + std::to_string(Source.Rate()) +
                     " Hz: " + (why ? why : "no resampler");
}

Resampler::~Resampler() = default;

bool Resampler::Ok(std::string& Error) const
{
    if (FImpl->Handle)
        return true;
    Error = FImpl->Why;
    return false;
}

bool Resampler::ReadSamples(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
{
    Impl& m = *FImpl;
    const std::size_t ch = m.Channels;
    Got = 0;
    while (Got < MaxFrames) {
        // Out holds interleaved samples, hence the division by channels before the frames already
        // handed out are taken off.
        const std::size_t ready = m.Out.size() / ch - m.OutAt;
        if (ready > 0) {
            const std::size_t n = std::min(ready, MaxFrames - Got);
            for (std::size_t i = 0; i < n * ch; ++i)
                Out[Got * ch + i] = AudioSource::FromDouble(m.Out[m.OutAt * ch + i]);
            m.OutAt += n;
            Got += n;
            continue;
        }
        if (m.Drained)
            break;
        std::size_t fresh = 0;
        if (!m.InputDone) {
            m.Read.resize(kChunkFrames * ch);
            if (!m.Source.ReadSamples(m.Read.data(), kChunkFrames, fresh, Error))
                return false;
            // Only a read of zero frames means the end; a short block is processed like a full
            // one. Once this is set the source is not read again.
            m.InputDone = fresh == 0;
            m.In.resize(fresh * ch);
            for (std::size_t i = 0; i < fresh * ch; ++i)
                m.In[i] = static_cast<double>(m.Read[i]) / kScale;
        }
        // Room for a whole block at the new rate plus a margin: 44100 to 48000 Hz gives 16384 *
        // 1.0884 = 17832, and 1024 more makes 18856 frames. Using at least kChunkFrames gives the
        // calls after the end, where fresh is 0, the same room. Overwriting Out loses nothing, as
        // this point is reached only when all of it has been handed out.
        const std::size_t room = static_cast<std::size_t>(static_cast<double>(std::max(fresh, kChunkFrames)) * m.Ratio) + 1024;
        m.Out.resize(room * ch);
        m.OutAt = 0;
        std::size_t taken = 0, given = 0;
        // An empty input (null) tells the resampler the input has ended: it gives what it held back.
        const soxr_error_t why = m.Library.Process(m.Handle.get(), m.InputDone ? nullptr : m.In.data(), fresh, &taken,
                                              m.Out.data(), room, &given);
        if (why != nullptr) {
            Error = m.Source.Name() + ": resampling failed: " + why;
            return false;
        }
        // Cut to what was produced, because the size of Out is what tells the next pass how many
        // frames are ready.
        m.Out.resize(given * ch);
        // No output before the end only means that more input is needed, so the loop goes on.
        // After the end it means that nothing is held back any longer.
        if (m.InputDone && given == 0)
            m.Drained = true;
    }
    return true;
}

} // namespace zuv::emu
