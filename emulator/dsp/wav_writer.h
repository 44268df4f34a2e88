#pragma once
// Writes a 24-bit PCM WAV file (48000 Hz, mono or stereo) of a length known in advance. The
// data goes to a temporary file beside the target, which replaces the target only on Commit;
// a writer dropped without a successful Commit removes its temporary file, so a failed render
// never leaves partial output behind.
//
// The target is a regular file or missing. A symbolic link is followed: the regular file it
// finally points at is replaced (its temporary file sits beside it) and the link stays as it
// was. Anything else that exists under the name (a folder, a device, a pipe, a socket, a link
// to one of those or a dangling link) is refused before anything is written, and again just
// before the rename, so it is never replaced.

#include "serial/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zuv::emu {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter(); // removes the temporary file unless committed
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the temporary file and writes the header for Frames frames of Channels channels.
    // False with a one-line Error when the target is refused (see above), the folder is not
    // writable or the size exceeds what a WAV file can hold; nothing is created then.
    bool Create(const std::string& Path, int Channels, std::uint64_t Frames, std::string& Error);

    // Appends Frames interleaved frames; each value is a 24-bit sample held in int32 (values
    // outside the range are saturated). False with a one-line Error on a write failure or when
    // more frames arrive than were announced.
    bool Write(const std::int32_t* Samples, std::size_t Frames, std::string& Error);

    // Appends Frames frames already packed as little-endian 24-bit samples, interleaved
    // (Frames * Channels * 3 bytes). False as for Write.
    bool WriteRaw(const unsigned char* Data, std::size_t Frames, std::string& Error);

    // Starts writing out sample data bytes From..To-1 (already written), without waiting for
    // it; the close and rename then need not push the whole file out in one go. A hint:
    // nothing is reported. May run on another thread while WriteRaw appends.
    void StartWriteBack(std::uint64_t From, std::uint64_t To) const;

    // Lets go of the cached pages of the file the output replaces (when there is one), so
    // that the rename in Commit does not have to free them all at once. The file itself is
    // not changed. A hint: nothing is reported. May run on another thread while WriteRaw
    // appends.
    void DropReplacedCache() const;

    // Checks that every announced frame was written, closes the file and renames it onto the
    // target. False with a one-line Error otherwise (also when something other than a regular
    // file has taken the target's name meanwhile); the temporary file is then removed.
    bool Commit(std::string& Error);

private:
    bool WriteAll(const unsigned char* Data, std::size_t Size, std::string& Error);
    bool ResolveTarget(std::string& Error);
    void Discard();

    UniqueFd FFd;
    UniqueFd FReplaced; // the existing target, read-only, until Commit or Discard
    std::string FPath;   // as given: named in messages
    std::string FTarget; // the file replaced on Commit: FPath, or where its link leads
    std::string FTempPath;
    int FChannels = 0;
    std::uint64_t FFrames = 0;
    std::uint64_t FWritten = 0;
    std::vector<unsigned char> FBytes;
};

} // namespace zuv::emu
