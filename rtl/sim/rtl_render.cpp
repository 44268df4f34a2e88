#include "rtl/sim/rtl_render.h"

#include "emulator/dsp/wav_reader.h"
#include "emulator/dsp/wav_writer.h"
#include "rtl/sim/rtl_harness.h"

#include <vector>

namespace zuv::rtl {

namespace {

constexpr std::size_t kBlockFrames = 16384;
constexpr std::uint64_t kLatencyFrames = 2;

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

bool RenderWavThroughRtl(const emu::Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath,
                         std::string& Error, const std::string& VcdPath, RenderStats* Stats)
{
    emu::WavReader reader;
    if (!reader.Open(InPath, Error))
        return false;
    const emu::WavFormat& fmt = reader.Format();
    emu::WavWriter writer;
    if (!writer.Create(OutPath, fmt.Channels, fmt.Frames, nullptr, Error))
        return false;

    RtlHarness rtl(VcdPath);
    if (!rtl.TraceError().empty()) {
        Error = rtl.TraceError();
        return false;
    }
    rtl.Reset();
    rtl.Send(SlotZeroLoad(Coeffs));
    rtl.RunUntilUartIdle();
    // The commit is in the registers now; the next frame to start is the first one of the file.
    rtl.RunUntilFrame(rtl.I2s().FramesStarted());
    const std::uint64_t first = rtl.I2s().FramesStarted();
    const std::uint64_t startClock = rtl.Clock();

    const std::size_t channels = static_cast<std::size_t>(fmt.Channels);
    std::vector<std::int32_t> in(kBlockFrames * channels);
    std::vector<StereoSample> frames;
    std::vector<StereoSample> got;
    std::vector<std::int32_t> out;
    std::uint64_t received = 0; // DAC frames taken so far, counted from frame 0
    std::uint64_t queued = 0;   // input frames queued so far
    for (;;) {
        // The next block goes into the ADC's queue before the run that collects the previous
        // one, so the input runs on without a gap.
        const std::uint64_t done = queued;
        std::size_t n = 0;
        if (!reader.Read(in.data(), kBlockFrames, n, Error))
            return false;
        frames.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            frames[i] = channels == 2 ? StereoSample{in[2 * i], in[2 * i + 1]} : StereoSample{in[i], in[i]};
        rtl.I2s().Queue(frames);
        queued += n;
        // The output of input frame i is DAC frame first + i + 2; running until the frame after
        // the last wanted one begins has every wanted one received, and no later one.
        rtl.RunUntilFrame(first + done + kLatencyFrames);
        rtl.I2s().Take(got);
        out.clear();
        for (const StereoSample& f : got) {
            const std::uint64_t frame = received++;
            if (frame < first + kLatencyFrames)
                continue;
            out.push_back(f.left);
            if (channels == 2)
                out.push_back(f.right);
        }
        if (!out.empty() && !writer.Write(out.data(), out.size() / channels, Error))
            return false;
        if (n == 0)
            break;
    }
    if (Stats) {
        Stats->frames = queued;
        Stats->clocks = rtl.Clock() - startClock;
    }
    return writer.Commit(Error);
}

} // namespace zuv::rtl
