#pragma once
// Where a command's output file goes. A path is written as a temporary file beside its target,
// which replaces the target only on Commit; an output dropped without a successful Commit
// removes its temporary file, so a failed or interrupted command never leaves partial output
// behind and an earlier file of that name stays as it was. "-" is standard output, written
// as it comes.
//
// The target is a regular file or missing. A symbolic link is followed: the regular file it
// finally points at is replaced (its temporary file sits beside it) and the link stays as it
// was. Anything else that exists under the name (a folder, a device, a pipe, a socket, a link
// to one of those or a dangling link) is refused before anything is written, and again just
// before the rename, so it is never replaced. A replaced file's permission bits (rwx for
// user, group and others, and the sticky bit; never set-user-ID or set-group-ID) and, where
// this user may set them, its owner and group carry over to the new file.

#include "common/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zuv::emu {

class InterruptGuard;

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // Discard
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens Path ("-": standard output). Guard, when given, removes the temporary file should
    // the process be interrupted before Commit. False with a one-line Error when the target is
    // refused (see above) or the folder is not writable; nothing is created then.
    bool Create(const std::string& Path, InterruptGuard* Guard, std::string& Error);

    int Fd() const { return FFd.Valid() ? FFd.Get() : FStdout; }
    // The name for messages: the path as given (at most 80 characters) or "standard output".
    const std::string& Name() const { return FName; }
    bool IsStdout() const { return FStdout >= 0; }
    // True when bytes already written can be rewritten in place (WriteAt): a temporary file,
    // or a standard output that is a regular file not opened for appending.
    bool Seekable() const { return FSeekable; }
    // Appends Size bytes. False with a one-line Error on a write failure.
    bool Write(const void* Data, std::size_t Size, std::string& Error);
    // Rewrites Size bytes at Offset from the output's start (Seekable only). False as Write.
    bool WriteAt(const void* Data, std::size_t Size, std::uint64_t Offset, std::string& Error);

    // Closes the temporary file and renames it onto the target (standard output: nothing more
    // to do). False with a one-line Error otherwise (also when something other than a regular
    // file has taken the target's name meanwhile); the temporary file is then removed.
    bool Commit(std::string& Error);
    // Drops the output: the temporary file is removed. Idempotent.
    void Discard();

private:
    bool ResolveTarget(std::string& Error);
    void CarryOverMode(int Fd) const;

    UniqueFd FFd;
    int FStdout = -1;
    std::uint64_t FBase = 0; // where standard output stood when it was taken
    bool FSeekable = false;
    InterruptGuard* FGuard = nullptr;
    std::string FPath;   // as given
    std::string FName;   // for messages
    std::string FTarget; // the file replaced on Commit: FPath, or where its link leads
    std::string FTempPath;
};

} // namespace zuv::emu
