#include "emulator/dsp/render.h"

#include "emulator/dsp/audio_source.h"
#include "emulator/dsp/block_filter.h"
#include "emulator/dsp/hand_off_queue.h"
#include "emulator/dsp/interrupt_guard.h"
#include "emulator/dsp/render_files.h"
#include "emulator/dsp/resampler.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace zuv::emu {

namespace {

// The render runs as a pipeline over a fixed set of blocks. One thread reads the input, a few
// filter blocks side by side (block_filter.h: each block from the guess its warm-up gives),
// and this thread settles each block in order against the true state the block before left,
// and writes it. The recursion, the one serial part, so runs on several cores at once;
// unpacking and packing ride along in its idle slots. Memory is bounded by the blocks: a
// block holds 262144 samples of all channels together, 768 KiB of output; there are as many
// as filter threads and three more (at most 7, about 11 MiB with 24-bit input), and no more
// blocks, nor larger ones, than an input of known length fills.
constexpr std::size_t kBlockSamples = std::size_t{1} << 18;
// The first blocks are smaller, growing to the full size: the pipeline fills and the output
// starts sooner, which a short render notices.
constexpr std::size_t kFirstBlockSamples = std::size_t{1} << 14;
constexpr std::size_t kWarmUpFrames = 2048;
constexpr std::size_t kMaxFilterThreads = 4;
constexpr std::size_t kBlocksBesideFilters = 3; // one being read, one being written, one in between
constexpr std::size_t kOutBytes = 3;
constexpr std::size_t kSpareBytes = 4; // room for the four-byte loads and stores at the end
constexpr int kRenderRate = 48000;      // the rate the filter is designed for

// A block's buffers are made when the reader first takes it, and left uninitialised: a short
// input touches only the memory it fills (zeroing every block up front cost more than a whole
// render of a short file).
struct Block {
    std::unique_ptr<unsigned char[]> In;     // packed input: Prefix warm-up frames, then Frames frames
    std::unique_ptr<std::int32_t[]> Samples; // the same for an input read as samples
    std::unique_ptr<unsigned char[]> Out;    // the block's frames as 24-bit samples
    std::size_t Prefix = 0;
    std::size_t Frames = 0;
    BlockGuess Guess;
    bool Guessed = false; // under the pipeline's lock
};

// Threads for the filter: the cores this process may run on, less the reader and writer,
// at least one.
std::size_t FilterThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t cores = 1;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cores = static_cast<std::size_t>(CPU_COUNT(&set));
    return std::clamp<std::size_t>(cores > 2 ? cores - 2 : 1, 1, kMaxFilterThreads);
}

// The block filter's two steps over whichever form the block's input has.
template <class Step>
void OverInput(AudioSource::Layout Layout, Block& B, Step&& Run)
{
    switch (Layout) {
    case AudioSource::Layout::Packed16:
        Run(Pcm16Input{B.In.get()});
        break;
    case AudioSource::Layout::Packed24:
        Run(Pcm24Input{B.In.get()});
        break;
    case AudioSource::Layout::Samples:
        Run(SampleInput{B.Samples.get()});
        break;
    }
}

} // namespace

RenderResult RenderAudio(const Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath,
                         std::string& Error)
{
    return RenderAudio(Coeffs, InPath, OutPath, Error, RenderRate{});
}

RenderResult RenderAudio(const Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath,
                         std::string& Error, const RenderRate& Rate)
{
    InterruptGuard guard; // before any thread starts, so that every thread leaves the signals to it

    AudioSource source;
    std::unique_ptr<AudioSink> sink;
    const OtherRate other = Rate.Resample     ? OtherRate::Resampled
                            : Rate.NameOption ? OtherRate::RefusedNamingHow
                                              : OtherRate::Refused;
    if (!OpenRenderFiles(InPath, OutPath, guard, source, sink, Error, other))
        return RenderResult::Refused;
    const std::size_t channels = static_cast<std::size_t>(source.Channels());

    // Another rate, resampled: the filter reads the resampler's samples instead of the file's.
    std::unique_ptr<Resampler> resampler;
    if (source.Rate() != kRenderRate) {
        resampler = std::make_unique<Resampler>(source, kRenderRate);
        if (!resampler->Ok(Error))
            return RenderResult::Refused;
        if (Rate.Notice)
            Rate.Notice(source.Name() + ": resampled from " + std::to_string(source.Rate()) +
                        " Hz to 48000 Hz; the output is bit-true to the resampled input");
    }
    const auto readSamples = [&](std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Why) {
        return resampler ? resampler->ReadSamples(Out, MaxFrames, Got, Why) : source.ReadSamples(Out, MaxFrames, Got, Why);
    };

    const AudioSource::Layout layout = resampler ? AudioSource::Layout::Samples : source.DataLayout();
    const std::size_t packedFrame = source.PackedFrameBytes();
    std::size_t blockFrames = std::max<std::size_t>(1, kBlockSamples / channels);
    std::size_t filterThreads = FilterThreads();
    std::size_t blockCount = filterThreads + kBlocksBesideFilters;
    // An input whose length the file tells (not through the resampler, whose output length
    // differs) gets no larger blocks than it fills, one frame more to find its end, and no more
    // blocks, nor filter threads, than it has blocks.
    if (const std::optional<std::uint64_t> total = resampler ? std::nullopt : source.Frames()) {
        blockFrames = static_cast<std::size_t>(std::min<std::uint64_t>(blockFrames, *total + 1));
        std::size_t count = 0;
        for (std::uint64_t left = *total + 1, want = std::min(blockFrames, std::max<std::size_t>(1, kFirstBlockSamples / channels));
             left > 0 && count < blockCount; ++count) {
            left -= std::min<std::uint64_t>(left, want);
            want = std::min<std::uint64_t>(blockFrames, 2 * want);
        }
        blockCount = std::max<std::size_t>(count, 1);
        filterThreads = std::min(filterThreads, blockCount);
    }
    std::vector<Block> blocks(blockCount);
    HandOffQueue empty; // blocks free for the reader
    HandOffQueue work;  // blocks read, for the filter threads, in any order
    HandOffQueue order; // the same blocks in the order they were read, for the writer
    for (std::size_t b = 0; b < blocks.size(); ++b)
        empty.Push(b);
    std::mutex lock;
    std::condition_variable guessed;

    std::string readError;
    bool readFailed = false;
    bool writeFailed = false;
    // What a stage threw (out of memory, above all): the first such failure, which ends the
    // pipeline as a failed read or write does instead of the process.
    std::string stageError;
    std::atomic<bool> stageFailed = false;
    const auto failStage = [&](const std::exception& E) noexcept {
        std::lock_guard hold(lock);
        if (stageFailed.exchange(true))
            return;
        try {
            stageError = dynamic_cast<const std::bad_alloc*>(&E) ? "out of memory" : E.what();
        } catch (...) {
            stageError = "out of memory"; // short enough to need no memory of its own
        }
    };
    {
        // Each stage closes the queues it feeds when it ends, so the stages after it drain and
        // end too. A failed writer closes the reader's supply, which ends the whole pipeline.
        const auto readAll = [&] {
            // The last frames read, which the next block warms up on.
            std::vector<unsigned char> tailBytes;
            std::vector<std::int32_t> tailSamples;
            std::size_t tailFrames = 0;
            std::size_t want = std::min(blockFrames, std::max<std::size_t>(1, kFirstBlockSamples / channels));
            std::size_t b = 0;
            while (empty.Pop(b)) {
                Block& blk = blocks[b];
                if (!blk.Out) {
                    if (layout == AudioSource::Layout::Samples)
                        blk.Samples = std::make_unique_for_overwrite<std::int32_t[]>((kWarmUpFrames + blockFrames) * channels);
                    else
                        blk.In = std::make_unique_for_overwrite<unsigned char[]>((kWarmUpFrames + blockFrames) * packedFrame +
                                                                                 kSpareBytes);
                    blk.Out = std::make_unique_for_overwrite<unsigned char[]>(blockFrames * channels * kOutBytes + kSpareBytes);
                }
                blk.Prefix = tailFrames;
                std::size_t got = 0;
                bool ok = false;
                if (layout == AudioSource::Layout::Samples) {
                    std::copy(tailSamples.begin(), tailSamples.end(), blk.Samples.get());
                    ok = readSamples(blk.Samples.get() + tailFrames * channels, want, got, readError);
                } else {
                    std::copy(tailBytes.begin(), tailBytes.end(), blk.In.get());
                    ok = source.ReadPacked(blk.In.get() + tailFrames * packedFrame, want, got, readError);
                }
                if (!ok) {
                    readFailed = true;
                    break;
                }
                if (got == 0)
                    break;
                blk.Frames = got;
                want = std::min(blockFrames, 2 * want);
                const std::size_t all = blk.Prefix + got;
                tailFrames = std::min(kWarmUpFrames, all);
                if (layout == AudioSource::Layout::Samples)
                    tailSamples.assign(blk.Samples.get() + (all - tailFrames) * channels, blk.Samples.get() + all * channels);
                else
                    tailBytes.assign(blk.In.get() + (all - tailFrames) * packedFrame, blk.In.get() + all * packedFrame);
                order.Push(b);
                work.Push(b);
            }
        };
        std::jthread readStage([&] {
            try {
                readAll();
            } catch (const std::exception& e) {
                failStage(e);
            }
            order.Close();
            work.Close();
        });
        std::vector<std::jthread> filterStage;
        const auto filterAll = [&] {
            std::size_t b = 0;
            while (work.Pop(b)) {
                Block& blk = blocks[b];
                try {
                    OverInput(layout, blk, [&](auto In) {
                        GuessBlock(Coeffs, In, channels, blk.Prefix, blk.Frames, blk.Out.get(), blk.Guess);
                    });
                } catch (const std::exception& e) {
                    failStage(e); // the block is still handed on, so that the writer ends
                }
                {
                    std::lock_guard hold(lock);
                    blk.Guessed = true;
                }
                guessed.notify_all();
            }
        };
        // As many filter threads as can be had, one at least: without one the pipeline ends here
        // (the reader's supply closed, nothing written).
        try {
            for (std::size_t t = 0; t < filterThreads; ++t)
                filterStage.emplace_back(filterAll);
        } catch (const std::system_error& e) {
            if (filterStage.empty()) {
                failStage(e);
                empty.Close();
            }
        }

        // Should this thread throw from here on, every queue is closed before the stages are
        // joined, so that they end.
        struct CloseAll {
            HandOffQueue& a;
            HandOffQueue& b;
            HandOffQueue& c;
            ~CloseAll()
            {
                a.Close();
                b.Close();
                c.Close();
            }
        } closeAll{empty, work, order};

        // The write stage: blocks in order, each settled against the state the one before
        // really left, then written.
        std::vector<ChainState> truth(channels);
        std::size_t b = 0;
        while (!filterStage.empty() && order.Pop(b)) {
            Block& blk = blocks[b];
            {
                std::unique_lock hold(lock);
                guessed.wait(hold, [&] { return blk.Guessed; });
                blk.Guessed = false;
            }
            if (!writeFailed && !stageFailed) {
                try {
                    OverInput(layout, blk, [&](auto In) {
                        SettleBlock(Coeffs, In, channels, blk.Prefix, blk.Frames, blk.Out.get(), blk.Guess, truth);
                    });
                    if (!sink->WriteRaw(blk.Out.get(), blk.Frames, Error))
                        writeFailed = true;
                } catch (const std::exception& e) {
                    failStage(e);
                }
                if (writeFailed || stageFailed)
                    empty.Close();
            }
            if (!writeFailed && !stageFailed)
                empty.Push(b);
        }
    } // all stages joined here

    if (stageFailed) {
        Error = stageError;
        return RenderResult::Failed; // the sink removes its temporary file
    }
    if (writeFailed)
        return RenderResult::Failed; // the sink removes its temporary file
    if (readFailed) {
        Error = readError;
        return RenderResult::Failed;
    }
    return sink->Commit(Error) ? RenderResult::Done : RenderResult::Failed;
}

} // namespace zuv::emu
