#include "rtl/sim/rtl_render.h"

#include "emulator/dsp/audio_source.h"
#include "emulator/dsp/interrupt_guard.h"
#include "emulator/dsp/render_files.h"
#include "emulator/dsp/resampler.h"
#include "rtl/sim/rtl_harness.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace zuv::rtl {

namespace {

constexpr std::size_t kBlockFrames = 16384;
constexpr std::uint64_t kLatencyFrames = 2;
constexpr int kRate = 48000; // the rate of the processor's I2S frames

void AppendStuffed(std::string& Out, unsigned Byte)
{
    Out.push_back(static_cast<char>(Byte));
    if (Byte == 0x1B)
        Out.push_back(static_cast<char>(Byte));
}

void AppendWord(std::string& Payload, std::uint32_t Word)
{
    for (int i = 0; i < 4; ++i)
        Payload.push_back(static_cast<char>((Word >> (8 * i)) & 0xFF));
}

std::string Frame(const std::string& Payload)
{
    std::string out = "\x1B";
    out.push_back('\0');
    for (const char c : Payload)
        AppendStuffed(out, static_cast<unsigned char>(c));
    out += "\x1B\x01";
    return out;
}

std::string BlockWrite(std::uint16_t Register, std::initializer_list<std::uint32_t> Words)
{
    std::string p;
    p.push_back(static_cast<char>(0xF1));
    p.push_back('\0');
    p.push_back(static_cast<char>(Register >> 8));
    p.push_back(static_cast<char>(Register & 0xFF));
    for (const std::uint32_t w : Words)
        AppendWord(p, w);
    return Frame(p);
}

} // namespace

std::string SlotZeroLoad(const emu::Q24Coeffs& c)
{
    auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    return BlockWrite(0x2000, {u(c.B0), u(c.B1), u(c.B2), u(c.A1), u(c.A2)}) + BlockWrite(0x2020, {0x500});
}

namespace {

// The pin states of one control word into a codec: select low, per bit (MSB first) clock low,
// data, clock high, then hold and deselect.
void AppendWordStates(std::string& Out, int Codec, unsigned Reg, unsigned Value)
{
    const unsigned word = ((Reg & 0x7F) << 9) | (Value & 0x1FF);
    const unsigned deselected = 0x0C;
    const unsigned selected = Codec == 0 ? 0x08 : 0x04;
    unsigned lines = selected;
    auto put = [&] { Out.push_back(static_cast<char>(lines)); };
    put();
    put();
    for (int bit = 15; bit >= 0; --bit) {
        lines &= ~1u;
        put();
        lines = (lines & ~2u) | (((word >> bit) & 1) << 1);
        put();
        lines |= 1u;
        put();
    }
    put();
    lines = (lines & 3u) | deselected;
    put();
    put();
}

// A codec stream unit: 1B 80, 80 + state for every state but the last, 04.
std::string CodecUnit(const std::string& States)
{
    std::string out = "\x1B\x80";
    for (std::size_t i = 0; i + 1 < States.size(); ++i)
        out.push_back(static_cast<char>(0x80 | (static_cast<unsigned char>(States[i]) & 0x0F)));
    out.push_back('\x04');
    return out;
}

} // namespace

std::string CodecSetUp(int WordBits)
{
    const unsigned length = WordBits <= 16 ? 0 : WordBits <= 20 ? 1 : WordBits <= 24 ? 2 : 3;
    struct Row {
        unsigned reg, value0, value1;
    };
    const Row rows[] = {{15, 0x000, 0x000}, {0, 0x117, 0x117}, {1, 0x117, 0x117}, {2, 0x1F9, 0x1F9},
                        {3, 0x1F9, 0x1F9},  {4, 0x012, 0x012}, {5, 0x001, 0x001}, {6, 0x000, 0x000},
                        {7, 0x042 | length << 2, 0x002 | length << 2},              {8, 0x000, 0x000},
                        {9, 0x001, 0x001}};
    std::string out;
    for (int codec = 0; codec < 2; ++codec) {
        std::string states;
        for (const Row& r : rows)
            AppendWordStates(states, codec, r.reg, codec == 0 ? r.value0 : r.value1);
        out += CodecUnit(states);
    }
    return out;
}

namespace {

// One processor with its far ends, loaded and at a frame boundary; it carries two channels.
struct Lane {
    explicit Lane(const std::string& VcdPath) : rtl(VcdPath) {}
    RtlHarness rtl;
    std::uint64_t first = 0;    // the DAC frame that carries the output of input frame 0
    std::uint64_t received = 0; // DAC frames taken so far, counted from frame 0
    std::uint64_t queued = 0;   // input frames queued so far
    std::vector<StereoSample> got;
};

void Put24(std::vector<unsigned char>& Out, std::size_t At, std::int32_t V)
{
    const auto u = static_cast<std::uint32_t>(V);
    Out[At] = static_cast<unsigned char>(u);
    Out[At + 1] = static_cast<unsigned char>(u >> 8);
    Out[At + 2] = static_cast<unsigned char>(u >> 16);
}

} // namespace

emu::RenderResult RenderThroughRtl(const emu::Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath,
                                   std::string& Error, const std::string& VcdPath, const emu::RenderRate& Rate)
{
    using emu::RenderResult;
    emu::InterruptGuard guard;

    emu::AudioSource source;
    std::unique_ptr<emu::AudioSink> sink;
    const emu::OtherRate other = Rate.Resample     ? emu::OtherRate::Resampled
                                 : Rate.NameOption ? emu::OtherRate::RefusedNamingHow
                                                   : emu::OtherRate::Refused;
    if (!emu::OpenRenderFiles(InPath, OutPath, guard, source, sink, Error, other))
        return RenderResult::Refused;
    const std::size_t channels = static_cast<std::size_t>(source.Channels());
    // Another rate, resampled as zuv-emulator render resamples it: the pins get the resampled
    // samples.
    std::unique_ptr<emu::Resampler> resampler;
    if (source.Rate() != kRate) {
        resampler = std::make_unique<emu::Resampler>(source, kRate);
        if (!resampler->Ok(Error))
            return RenderResult::Refused;
        if (Rate.Notice)
            Rate.Notice(source.Name() + ": resampled from " + std::to_string(source.Rate()) +
                        " Hz to 48000 Hz; the output is bit-true to the resampled input");
    }

    std::vector<std::unique_ptr<Lane>> lanes;
    for (std::size_t c = 0; c < channels; c += 2) {
        lanes.push_back(std::make_unique<Lane>(c == 0 ? VcdPath : std::string()));
        Lane& l = *lanes.back();
        if (!l.rtl.TraceError().empty()) {
            Error = l.rtl.TraceError();
            return RenderResult::Refused;
        }
        l.rtl.Reset();
        l.rtl.Send(CodecSetUp(24) + SlotZeroLoad(Coeffs));
        l.rtl.RunUntilUartIdle();
        // The commit is in the registers now; the next frame to start is the file's first.
        if (!l.rtl.RunUntilFrame(l.rtl.I2s().FramesStarted())) {
            Error = "the codecs make no audio clocks";
            return RenderResult::Failed;
        }
        l.first = l.rtl.I2s().FramesStarted() + kLatencyFrames;
    }

    std::vector<std::int32_t> in(kBlockFrames * channels);
    std::vector<StereoSample> frames;
    std::vector<unsigned char> out(kBlockFrames * channels * 3);
    for (;;) {
        std::size_t n = 0;
        if (!(resampler ? resampler->ReadSamples(in.data(), kBlockFrames, n, Error)
                        : source.ReadSamples(in.data(), kBlockFrames, n, Error)))
            return RenderResult::Failed;
        std::size_t written = 0; // output frames of this round, the same for every lane
        for (std::size_t k = 0; k < lanes.size(); ++k) {
            Lane& l = *lanes[k];
            const std::size_t left = 2 * k;
            const bool pair = left + 1 < channels;
            frames.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::int32_t a = in[i * channels + left];
                frames[i] = {a, pair ? in[i * channels + left + 1] : a};
            }
            // This block goes into the ADC's queue before the run that collects the previous
            // one, so the input runs on without a gap. The output of input frame i is DAC frame
            // first + i; running until the frame after the last wanted one begins has every
            // wanted one received, and no later one.
            const std::uint64_t done = l.queued;
            l.rtl.I2s().Queue(frames);
            l.queued += n;
            if (!l.rtl.RunUntilFrame(l.first + done)) {
                Error = "the audio clocks stopped";
                return RenderResult::Failed;
            }
            l.rtl.I2s().Take(l.got);
            std::size_t f = 0;
            for (const StereoSample& s : l.got) {
                if (l.received++ < l.first)
                    continue;
                Put24(out, (f * channels + left) * 3, s.left);
                if (pair)
                    Put24(out, (f * channels + left + 1) * 3, s.right);
                ++f;
            }
            written = f;
        }
        if (written > 0 && !sink->WriteRaw(out.data(), written, Error))
            return RenderResult::Failed;
        if (n == 0)
            break;
    }
    return sink->Commit(Error) ? RenderResult::Done : RenderResult::Failed;
}

} // namespace zuv::rtl
