#include "emulator/dsp/render.h"

#include "emulator/dsp/audio_source.h"
#include "emulator/dsp/block_filter.h"
#include "emulator/dsp/hand_off_queue.h"
#include "emulator/dsp/interrupt_guard.h"
#include "emulator/dsp/render_files.h"
#include "emulator/dsp/resampler.h"

#include <sched.h>
#include <sys/mman.h>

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
// block holds 131072 samples of all channels together, 384 KiB of output; there are as many
// as filter threads and three more (at most 7, about 5.5 MiB with 24-bit input), and no more
// blocks, nor larger ones, than an input of known length fills. Blocks of twice the size took
// 1.15 to 1.37 times the wall time on 60 s files and no less on 600 s ones.
constexpr std::size_t kBlockSamples = std::size_t{1} << 17;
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
    std::size_t Prepared = 0; // the largest read its memory is made for (Prepare)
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

// How a render cuts its input: the blocks' full size, the first block's, how many blocks
// there are and how many threads filter them.
struct BlockPlan {
    std::size_t BlockFrames = 0;
    std::size_t FirstFrames = 0;
    std::size_t Blocks = 0;
    std::size_t FilterThreads = 0;
};

// The plan for Channels channels. An input whose length is known (Total) gets no larger
// blocks than it fills, one frame more to find its end, and no more blocks, nor filter
// threads, than it has blocks.
BlockPlan PlanBlocks(std::size_t Channels, std::optional<std::uint64_t> Total)
{
    BlockPlan plan;
    plan.BlockFrames = std::max<std::size_t>(1, kBlockSamples / Channels);
    plan.FilterThreads = FilterThreads();
    plan.Blocks = plan.FilterThreads + kBlocksBesideFilters;
    if (Total) {
        plan.BlockFrames = static_cast<std::size_t>(std::min<std::uint64_t>(plan.BlockFrames, *Total + 1));
        std::size_t count = 0;
        for (std::uint64_t left = *Total + 1, want = std::min(plan.BlockFrames, std::max<std::size_t>(1, kFirstBlockSamples / Channels));
             left > 0 && count < plan.Blocks; ++count) {
            left -= std::min<std::uint64_t>(left, want);
            want = std::min<std::uint64_t>(plan.BlockFrames, 2 * want);
        }
        plan.Blocks = std::max<std::size_t>(count, 1);
        plan.FilterThreads = std::min(plan.FilterThreads, plan.Blocks);
    }
    plan.FirstFrames = std::min(plan.BlockFrames, std::max<std::size_t>(1, kFirstBlockSamples / Channels));
    return plan;
}

// Where the blocks' frames come from: the file as stored or as samples, or the resampler.
class FrameSupply {
public:
    FrameSupply(AudioSource& Source, Resampler* Resampled)
        : FSource(Source), FResampler(Resampled),
          FLayout(Resampled ? AudioSource::Layout::Samples : Source.DataLayout()),
          FPackedFrame(Source.PackedFrameBytes())
    {
    }

    AudioSource::Layout DataLayout() const { return FLayout; }
    bool AsSamples() const { return FLayout == AudioSource::Layout::Samples; }
    std::size_t PackedFrameBytes() const { return FPackedFrame; }

    bool ReadSamples(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
    {
        return FResampler ? FResampler->ReadSamples(Out, MaxFrames, Got, Error)
                          : FSource.ReadSamples(Out, MaxFrames, Got, Error);
    }
    bool ReadPacked(unsigned char* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
    {
        return FSource.ReadPacked(Out, MaxFrames, Got, Error);
    }

private:
    AudioSource& FSource;
    Resampler* FResampler;
    AudioSource::Layout FLayout;
    std::size_t FPackedFrame;
};

// The render's three stages over a fixed set of blocks: one thread reads, the filter threads
// guess, and the thread that runs it settles and writes; an input of one block is read,
// filtered and written by the thread that runs it alone. Each stage closes the queues it feeds
// when it ends, so the stages after it drain and end too; a failed writer closes the reader's
// supply, which ends the whole pipeline.
class RenderPipeline {
public:
    RenderPipeline(const Q24Coeffs& Coeffs, FrameSupply& Supply, AudioSink& Sink, std::size_t Channels,
                   const BlockPlan& Plan)
        : FCoeffs(Coeffs), FSupply(Supply), FSink(Sink), FChannels(Channels), FPlan(Plan), FBlocks(Plan.Blocks)
    {
        for (std::size_t b = 0; b < FBlocks.size(); ++b)
            FEmpty.Push(b);
    }

    // Runs the stages to their end; then commits the output. Error as RenderAudio's.
    RenderResult Run(std::string& Error)
    {
        if (FPlan.Blocks == 1)
            RunInOneThread(Error);
        else
            RunStages(Error);
        if (FStageFailed) {
            Error = FStageError;
            return RenderResult::Failed; // the sink removes its temporary file
        }
        if (FWriteFailed)
            return RenderResult::Failed; // the sink removes its temporary file
        if (FReadFailed) {
            Error = FReadError;
            return RenderResult::Failed;
        }
        return FSink.Commit(Error) ? RenderResult::Done : RenderResult::Failed;
    }

private:
    // The last frames read, which the next block warms up on.
    struct WarmUpTail {
        std::vector<unsigned char> Bytes;
        std::vector<std::int32_t> Samples;
        std::size_t Frames = 0;
    };

    void RunStages(std::string& Error)
    {
        std::jthread readStage([this] {
            try {
                ReadAll();
            } catch (const std::exception& e) {
                FailStage(e);
            }
            FOrder.Close();
            FWork.Close();
        });
        std::vector<std::jthread> filterStage;
        StartFilters(filterStage);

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
        } closeAll{FEmpty, FWork, FOrder};
        if (!filterStage.empty())
            WriteAll(Error);
    } // all stages joined here

    // An input of one block: the same steps one after the other in this thread, which starts
    // no other. The block is read again until the input ends.
    void RunInOneThread(std::string& Error)
    {
        try {
            Block& blk = FBlocks[0];
            Allocate(blk);
            WarmUpTail tail;
            std::vector<ChainState> truth(FChannels);
            for (std::size_t want = FPlan.FirstFrames;; want = std::min(FPlan.BlockFrames, 2 * want)) {
                Prepare(blk, want);
                std::size_t got = 0;
                if (!ReadBlock(blk, want, tail, got)) {
                    FReadFailed = true;
                    return;
                }
                if (got == 0)
                    return;
                OverInput(FSupply.DataLayout(), blk, [&](auto In) {
                    GuessBlock(FCoeffs, In, FChannels, blk.Prefix, blk.Frames, blk.Out.get(), blk.Guess);
                    SettleBlock(FCoeffs, In, FChannels, blk.Prefix, blk.Frames, blk.Out.get(), blk.Guess, truth);
                });
                if (!FSink.WriteRaw(blk.Out.get(), blk.Frames, Error)) {
                    FWriteFailed = true;
                    return;
                }
            }
        } catch (const std::exception& e) {
            FailStage(e);
        }
    }

    // What a stage threw (out of memory, above all): the first such failure, which ends the
    // pipeline as a failed read or write does instead of the process.
    void FailStage(const std::exception& E) noexcept
    {
        std::lock_guard hold(FLock);
        if (FStageFailed.exchange(true))
            return;
        try {
            FStageError = dynamic_cast<const std::bad_alloc*>(&E) ? "out of memory" : E.what();
        } catch (...) {
            FStageError = "out of memory"; // short enough to need no memory of its own
        }
    }

    // A block's buffers, made when the reader first takes it.
    void Allocate(Block& Blk) const
    {
        const std::size_t frames = kWarmUpFrames + FPlan.BlockFrames;
        if (FSupply.AsSamples())
            Blk.Samples = std::make_unique_for_overwrite<std::int32_t[]>(frames * FChannels);
        else
            Blk.In = std::make_unique_for_overwrite<unsigned char[]>(frames * FSupply.PackedFrameBytes() + kSpareBytes);
        Blk.Out = std::make_unique_for_overwrite<unsigned char[]>(FPlan.BlockFrames * FChannels * kOutBytes + kSpareBytes);
    }

    // Makes the memory a read of Want frames into Blk will fill, in one call to the kernel
    // instead of a page fault for every 4 KiB of it (the first time; a larger read later adds
    // what it needs more). A kernel without the call leaves the faults to come.
    void Prepare(Block& Blk, std::size_t Want) const
    {
        if (Want <= Blk.Prepared)
            return;
        const std::size_t frames = kWarmUpFrames + Want;
        if (FSupply.AsSamples())
            Populate(Blk.Samples.get(), frames * FChannels * sizeof(std::int32_t));
        else
            Populate(Blk.In.get(), frames * FSupply.PackedFrameBytes());
        Populate(Blk.Out.get(), Want * FChannels * kOutBytes);
        Blk.Prepared = Want;
    }

    static void Populate(void* At, std::size_t Bytes)
    {
        constexpr std::uintptr_t kPage = 4096;
        constexpr std::uintptr_t kWorthIt = 16 * kPage; // fewer pages fault in less time than the call
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(At) + kPage - 1) / kPage * kPage;
        const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(At) + Bytes) / kPage * kPage;
        if (to > from + kWorthIt)
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }

    // Fills Blk with Tail's frames and up to Want new ones; Got is 0 at the input's end. Then
    // keeps the block's last frames as the next Tail. False on a read failure.
    bool ReadBlock(Block& Blk, std::size_t Want, WarmUpTail& Tail, std::size_t& Got)
    {
        Blk.Prefix = Tail.Frames;
        Got = 0;
        const std::size_t frameBytes = FSupply.PackedFrameBytes();
        bool ok = false;
        if (FSupply.AsSamples()) {
            std::copy(Tail.Samples.begin(), Tail.Samples.end(), Blk.Samples.get());
            ok = FSupply.ReadSamples(Blk.Samples.get() + Tail.Frames * FChannels, Want, Got, FReadError);
        } else {
            std::copy(Tail.Bytes.begin(), Tail.Bytes.end(), Blk.In.get());
            ok = FSupply.ReadPacked(Blk.In.get() + Tail.Frames * frameBytes, Want, Got, FReadError);
        }
        if (!ok || Got == 0)
            return ok;
        Blk.Frames = Got;
        const std::size_t all = Blk.Prefix + Got;
        Tail.Frames = std::min(kWarmUpFrames, all);
        if (FSupply.AsSamples())
            Tail.Samples.assign(Blk.Samples.get() + (all - Tail.Frames) * FChannels, Blk.Samples.get() + all * FChannels);
        else
            Tail.Bytes.assign(Blk.In.get() + (all - Tail.Frames) * frameBytes, Blk.In.get() + all * frameBytes);
        return true;
    }

    // The read stage: free blocks filled in turn, the first ones small, growing to full size.
    void ReadAll()
    {
        WarmUpTail tail;
        std::size_t want = FPlan.FirstFrames;
        std::size_t b = 0;
        while (FEmpty.Pop(b)) {
            Block& blk = FBlocks[b];
            if (!blk.Out)
                Allocate(blk);
            Prepare(blk, want);
            std::size_t got = 0;
            if (!ReadBlock(blk, want, tail, got)) {
                FReadFailed = true;
                break;
            }
            if (got == 0)
                break;
            want = std::min(FPlan.BlockFrames, 2 * want);
            FOrder.Push(b);
            FWork.Push(b);
        }
    }

    // The filter stage: each block read, in any order, filtered from its warm-up's guess.
    void FilterAll()
    {
        std::size_t b = 0;
        while (FWork.Pop(b)) {
            Block& blk = FBlocks[b];
            try {
                OverInput(FSupply.DataLayout(), blk, [&](auto In) {
                    GuessBlock(FCoeffs, In, FChannels, blk.Prefix, blk.Frames, blk.Out.get(), blk.Guess);
                });
            } catch (const std::exception& e) {
                FailStage(e); // the block is still handed on, so that the writer ends
            }
            {
                std::lock_guard hold(FLock);
                blk.Guessed = true;
            }
            FGuessed.notify_all();
        }
    }

    // As many filter threads as can be had, one at least: without one the pipeline ends here
    // (the reader's supply closed, nothing written).
    void StartFilters(std::vector<std::jthread>& Threads)
    {
        try {
            for (std::size_t t = 0; t < FPlan.FilterThreads; ++t)
                Threads.emplace_back([this] { FilterAll(); });
        } catch (const std::system_error& e) {
            if (Threads.empty()) {
                FailStage(e);
                FEmpty.Close();
            }
        }
    }

    // The write stage: blocks in order, each settled against the state the one before really
    // left, then written.
    void WriteAll(std::string& Error)
    {
        std::vector<ChainState> truth(FChannels);
        std::size_t b = 0;
        while (FOrder.Pop(b)) {
            Block& blk = FBlocks[b];
            {
                std::unique_lock hold(FLock);
                FGuessed.wait(hold, [&] { return blk.Guessed; });
                blk.Guessed = false;
            }
            if (!FWriteFailed && !FStageFailed) {
                try {
                    OverInput(FSupply.DataLayout(), blk, [&](auto In) {
                        SettleBlock(FCoeffs, In, FChannels, blk.Prefix, blk.Frames, blk.Out.get(), blk.Guess, truth);
                    });
                    if (!FSink.WriteRaw(blk.Out.get(), blk.Frames, Error))
                        FWriteFailed = true;
                } catch (const std::exception& e) {
                    FailStage(e);
                }
                if (FWriteFailed || FStageFailed)
                    FEmpty.Close();
            }
            if (!FWriteFailed && !FStageFailed)
                FEmpty.Push(b);
        }
    }

    const Q24Coeffs& FCoeffs;
    FrameSupply& FSupply;
    AudioSink& FSink;
    const std::size_t FChannels;
    const BlockPlan FPlan;
    std::vector<Block> FBlocks;
    HandOffQueue FEmpty; // blocks free for the reader
    HandOffQueue FWork;  // blocks read, for the filter threads, in any order
    HandOffQueue FOrder; // the same blocks in the order they were read, for the writer
    std::mutex FLock;
    std::condition_variable FGuessed;
    std::string FReadError;
    bool FReadFailed = false;
    bool FWriteFailed = false;
    std::string FStageError;
    std::atomic<bool> FStageFailed = false;
};

OtherRate OtherRateOf(const RenderRate& Rate)
{
    return Rate.Resample ? OtherRate::Resampled : Rate.NameOption ? OtherRate::RefusedNamingHow : OtherRate::Refused;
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
    if (!OpenRenderFiles(InPath, OutPath, guard, source, sink, Error, OtherRateOf(Rate)))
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
    FrameSupply supply(source, resampler.get());
    // The resampler's output length differs from the file's, so it is not known.
    const BlockPlan plan = PlanBlocks(channels, resampler ? std::nullopt : source.Frames());
    RenderPipeline pipeline(Coeffs, supply, *sink, channels, plan);
    return pipeline.Run(Error);
}

} // namespace zuv::emu
