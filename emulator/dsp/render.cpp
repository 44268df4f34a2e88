#include "emulator/dsp/render.h"

#include "emulator/dsp/hand_off_queue.h"
#include "emulator/dsp/fixed_biquad.h"
#include "emulator/dsp/pcm_samples.h"
#include "emulator/dsp/wav_reader.h"
#include "emulator/dsp/wav_writer.h"

#include <array>
#include <thread>
#include <vector>

namespace zuv::emu {

namespace {

// The render runs as a pipeline over a fixed set of blocks: one thread reads the input's
// bytes, this thread unpacks, filters and packs, one thread writes, and one more starts the
// write-back of what has been written, a stretch at a time (having first let go of the cached
// pages of the file the output replaces, which the rename would otherwise free at the very
// end). The file system's copying then overlaps the filter's recursion, the one stage that
// cannot be split; unpacking and packing ride along in the recursion's idle slots. Memory is bounded by the blocks: 8 of 16384
// stereo frames are 1.5 MiB of file bytes.
constexpr std::size_t kBlockFrames = 16384;
constexpr std::uint64_t kWriteBackStretch = std::uint64_t{1} << 20;
constexpr std::size_t kBlocks = 8;
constexpr std::size_t kOutBytes = 3;
constexpr std::size_t kSpareBytes = 4; // room for the four-byte loads and stores at the end

struct Block {
    std::vector<unsigned char> In;  // as read: 16- or 24-bit samples
    std::vector<unsigned char> Out; // as written: 24-bit samples
    std::size_t Frames = 0;
};

// Filters Frames frames of Channels interleaved InBytes-byte samples from In into 24-bit
// samples at Out. The same values as unpacking, FixedBiquad::ProcessBlock per channel and
// packing, in one pass.
// The lanes are copied into locals for the loop: the byte stores into Out could alias them
// otherwise, and every sample's delay line would make a round trip through memory, right on
// the recursion's path.
template <std::size_t InBytes, std::size_t Channels>
void FilterPacked(std::array<FixedBiquad::Lane, 2>& Lanes, const unsigned char* In, unsigned char* Out, std::size_t Frames)
{
    std::array<FixedBiquad::Lane, Channels> lanes;
    for (std::size_t ch = 0; ch < Channels; ++ch)
        lanes[ch] = Lanes[ch];
    for (std::size_t i = 0; i < Frames; ++i) {
        for (std::size_t ch = 0; ch < Channels; ++ch, In += InBytes, Out += kOutBytes) {
            const std::int32_t x = InBytes == 2 ? LoadPcm16(In) : LoadPcm24(In);
            StorePcm24(Out, lanes[ch].Next(x));
        }
    }
    for (std::size_t ch = 0; ch < Channels; ++ch)
        Lanes[ch] = lanes[ch];
}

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

    const std::size_t channels = static_cast<std::size_t>(fmt.Channels);
    const std::size_t inBytes = reader.BytesPerSample();
    std::array<Block, kBlocks> blocks;
    HandOffQueue empty;    // blocks free for the reader
    HandOffQueue read;     // blocks holding input bytes, for the filter
    HandOffQueue filtered; // blocks holding output bytes, for the writer
    HandOffQueue written;  // output bytes written so far, for the write-back
    for (std::size_t b = 0; b < kBlocks; ++b) {
        blocks[b].In.resize(kBlockFrames * reader.BytesPerFrame() + kSpareBytes);
        blocks[b].Out.resize(kBlockFrames * channels * kOutBytes + kSpareBytes);
        empty.Push(b);
    }

    std::string readError;
    std::string writeError;
    bool readFailed = false;
    bool writeFailed = false;
    {
        // Each stage closes the queue it feeds when it ends, so the stages after it drain and
        // end too. A failed writer closes the reader's supply, which ends the whole pipeline.
        std::jthread readStage([&] {
            std::size_t b = 0;
            while (empty.Pop(b)) {
                std::size_t got = 0;
                if (!reader.ReadRaw(blocks[b].In.data(), kBlockFrames, got, readError)) {
                    readFailed = true;
                    break;
                }
                if (got == 0)
                    break;
                blocks[b].Frames = got;
                read.Push(b);
            }
            read.Close();
        });
        std::jthread writeBackStage([&] {
            writer.DropReplacedCache();
            std::uint64_t started = 0;
            std::size_t upTo = 0;
            while (written.Pop(upTo)) {
                if (upTo - started >= kWriteBackStretch) {
                    writer.StartWriteBack(started, upTo);
                    started = upTo;
                }
            }
            writer.StartWriteBack(started, upTo);
        });
        std::jthread writeStage([&] {
            std::size_t b = 0;
            std::size_t bytes = 0;
            while (filtered.Pop(b)) {
                if (writeFailed)
                    continue; // draining what the filter still hands over
                if (!writer.WriteRaw(blocks[b].Out.data(), blocks[b].Frames, writeError)) {
                    writeFailed = true;
                    empty.Close();
                    continue;
                }
                bytes += blocks[b].Frames * channels * kOutBytes;
                empty.Push(b);
                written.Push(bytes);
            }
            written.Close();
        });

        FixedBiquad filter;
        filter.SetCoeffs(Coeffs);
        std::array<FixedBiquad::Lane, 2> lanes = {filter.Load(), filter.Load()};
        const auto kernel = inBytes == 2 ? (channels == 2 ? FilterPacked<2, 2> : FilterPacked<2, 1>)
                                         : (channels == 2 ? FilterPacked<3, 2> : FilterPacked<3, 1>);
        std::size_t b = 0;
        while (read.Pop(b)) {
            Block& block = blocks[b];
            kernel(lanes, block.In.data(), block.Out.data(), block.Frames);
            filtered.Push(b);
        }
        filtered.Close();
    } // all stages joined here

    if (readFailed || writeFailed) {
        Error = readFailed ? readError : writeError;
        return false; // the writer removes its temporary file
    }
    return writer.Commit(Error);
}

} // namespace zuv::emu
