/*
 * Writes 24-bit PCM behind a 44-byte header, in the order Create, any number of WriteRaw calls,
 * Commit. The header goes out just before the first samples, or at Commit if there were none. With
 * an announced frame count it is final at once and the count is enforced; without one it claims an
 * open length, which Commit replaces where the output can seek. The frames written so far are what
 * the limits, the padding and the final header are worked out from.
 */
#include "emulator/dsp/wav_writer.h"

#include "common/quoting.h"

#include <array>
#include <cstring>

namespace zuv::emu {

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kBytesPerSample = 3;
constexpr std::uint64_t kHeaderSize = 44;
constexpr std::uint64_t kRiffLimit = 0xFFFFFFFFull;
// The most sample bytes a WAV file holds: its RIFF size counts the 36 header bytes after it.
constexpr std::uint64_t kDataLimit = kRiffLimit - (kHeaderSize - 8);

void Put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The header for DataBytes sample bytes (kDataLimit and beyond: the streaming claim).
std::array<unsigned char, kHeaderSize> Header(int Channels, std::uint64_t DataBytes)
{
    // The pad byte counts in the RIFF size but not in the data size: one mono frame has 3 data
    // bytes, and the RIFF size is 36 + 3 + 1 = 40.
    const std::uint64_t pad = DataBytes & 1u;
    // The limit itself already selects the open form. The largest closed size, one byte less, is
    // even and needs no pad, so its RIFF size of 0xFFFFFFFE still fits.
    const bool open = DataBytes >= kDataLimit;
    std::array<unsigned char, kHeaderSize> h{};
    std::memcpy(h.data(), "RIFF", 4);
    Put32(h.data() + 4, open ? static_cast<std::uint32_t>(kRiffLimit)
                             : static_cast<std::uint32_t>(kHeaderSize - 8 + DataBytes + pad));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    Put32(h.data() + 16, 16);
    Put16(h.data() + 20, 1); // PCM
    Put16(h.data() + 22, static_cast<std::uint32_t>(Channels));
    Put32(h.data() + 24, kRate);
    Put32(h.data() + 28, kRate * static_cast<std::uint32_t>(Channels * kBytesPerSample));
    Put16(h.data() + 32, static_cast<std::uint32_t>(Channels * kBytesPerSample));
    Put16(h.data() + 34, 24);
    std::memcpy(h.data() + 36, "data", 4);
    Put32(h.data() + 40, open ? static_cast<std::uint32_t>(kDataLimit) : static_cast<std::uint32_t>(DataBytes));
    return h;
}

} // namespace

bool WavWriter::Create(const std::string& Path, int Channels, std::optional<std::uint64_t> Frames,
                       InterruptGuard* Guard, std::string& Error)
{
    FChannels = Channels;
    FFrames = Frames;
    FWritten = 0;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(Channels) * kBytesPerSample;
    // A block align of 16 bits caps the channel count of a 24-bit file at 21845.
    if (Channels < 1 || frameBytes > 0xFFFF) {
        Error = "a WAV file cannot hold " + std::to_string(Channels) + " channels of 24-bit samples";
        return false;
    }
    // Dividing the limit avoids a product that could overflow for a huge frame count. For mono the
    // most is 4294967258 / 3 = 1431655752 frames.
    if (Frames && *Frames > (kDataLimit - 1) / frameBytes) {
        // The output does not exist yet at this point, so the message takes its name from Path.
        Error = (Path == "-" ? std::string("standard output") : OneLine(Path)) +
                ": output would exceed the 4 GiB size limit of a WAV file";
        return false;
    }
    FHeaderWritten = false;
    return FOut.Create(Path, Guard, Error);
}

bool WavWriter::WriteHeader(std::string& Error)
{
    if (FHeaderWritten)
        return true;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(FChannels) * kBytesPerSample;
    // Without a frame count, kDataLimit is passed to ask for the open form.
    const auto h = Header(FChannels, FFrames ? *FFrames * frameBytes : kDataLimit);
    FHeaderWritten = FOut.Write(h.data(), h.size(), Error);
    return FHeaderWritten;
}

bool WavWriter::WriteRaw(const unsigned char* Data, std::size_t Frames, std::string& Error)
{
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(FChannels) * kBytesPerSample;
    // FWritten never exceeds the announced count, so the unsigned subtraction cannot wrap.
    if (FFrames && Frames > *FFrames - FWritten) {
        Error = FOut.Name() + ": more frames than announced in the header";
        return false;
    }
    // Needed for outputs of unknown length, which Create could not check. Testing before the write
    // keeps a block that is too large out of the file entirely.
    if ((FWritten + Frames) * frameBytes >= kDataLimit) {
        Error = FOut.Name() + ": output would exceed the 4 GiB size limit of a WAV file";
        return false;
    }
    if (!WriteHeader(Error) || !FOut.Write(Data, Frames * frameBytes, Error))
        return false;
    FWritten += Frames;
    return true;
}

bool WavWriter::Commit(std::string& Error)
{
    // The announced header would be wrong for a shorter output, so the output is discarded.
    if (FFrames && FWritten != *FFrames) {
        Error = FOut.Name() + ": only " + std::to_string(FWritten) + " of " + std::to_string(*FFrames) +
                " frames could be read";
        FOut.Discard();
        return false;
    }
    // Does nothing if samples were written; an output of zero frames gets its header here.
    if (!WriteHeader(Error)) {
        FOut.Discard();
        return false;
    }
    const std::uint64_t dataBytes = FWritten * static_cast<std::uint64_t>(FChannels) * kBytesPerSample;
    // Only an odd number of channels with an odd number of frames gives an odd byte count, as each
    // sample has 3 bytes.
    if (dataBytes & 1u) {
        constexpr unsigned char zero = 0;
        if (!FOut.Write(&zero, 1, Error)) {
            FOut.Discard();
            return false;
        }
    }
    // An announced length already gave the right header. An output that cannot seek keeps the open
    // claim, which WavReader takes as "up to the end".
    if (!FFrames && FOut.Seekable()) {
        const auto h = Header(FChannels, dataBytes);
        if (!FOut.WriteAt(h.data(), h.size(), 0, Error)) {
            FOut.Discard();
            return false;
        }
    }
    return FOut.Commit(Error);
}

} // namespace zuv::emu
