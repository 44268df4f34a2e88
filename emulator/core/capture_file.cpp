/*
 * Opens a capture target and feeds it through a BackgroundWriter. Open gets a descriptor without
 * harming existing contents, Start empties a regular file and hands the descriptor to the writer,
 * Write queues bytes, and Finish reports whether all of them got out. The existence of FWriter
 * marks a capture as started, and the destructor, Write and Finish all go by it.
 */
#include "emulator/core/capture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv::emu {

namespace {

constexpr std::size_t kCaptureBudget = 16 << 20;
constexpr std::chrono::milliseconds kReaderPoll{50}; // how often a FIFO is tried for a reader

void Say(const std::string& Program, const std::string& Message)
{
    std::fprintf(stderr, "%s: %s\n", Program.c_str(), Message.c_str());
}

} // namespace

void CaptureFile::Complain(const std::string& Message) const
{
    Say(FProgram, Message);
}

std::unique_ptr<CaptureFile> CaptureFile::Open(const std::string& Path, const std::string& Shown, const std::string& Program,
                                               EndingSignals& Signals, OpenStatus& Status)
{
    // Stands for the failing return after the loop; the other two ways out set their own status.
    Status = OpenStatus::Refused;
    // Non-blocking, so that a FIFO without a reader fails (ENXIO) instead of holding us.
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    bool created = false;
    bool toldWaiting = false;
    UniqueFd fd;
    for (;;) {
        // An existing file is tried first and creation uses O_EXCL, so created is true only for a
        // file made here. The destructor relies on that before it unlinks.
        fd = UniqueFd(::open(Path.c_str(), kFlags));
        if (!fd.Valid() && errno == ENOENT) {
            fd = UniqueFd(::open(Path.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
            created = fd.Valid();
            if (!fd.Valid() && errno == EEXIST)
                continue; // made by someone else meanwhile: open that
        }
        // ENXIO is what a FIFO without a reader gives; only that goes on to wait and try again.
        if (fd.Valid() || errno != ENXIO)
            break;
        if (!toldWaiting) {
            Say(Program, "waiting for a reader of the capture " + Shown);
            toldWaiting = true;
        }
        if (Signals.Arrived(kReaderPoll)) {
            Status = OpenStatus::Ended;
            return nullptr;
        }
    }
    if (!fd.Valid()) {
        Say(Program, "cannot write " + Shown + ": " + std::strerror(errno));
        return nullptr;
    }
    // Our own open: blocking writes from here on, on the writer's thread.
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    Status = OpenStatus::Open;
    return std::make_unique<CaptureFile>(Path, Shown, Program, std::move(fd), created);
}

CaptureFile::~CaptureFile()
{
    if (FCreated && !FWriter)
        ::unlink(FPath.c_str());
}

bool CaptureFile::Start()
{
    struct stat st {};
    // A FIFO or a device has nothing to empty and skips this. On failure FWriter stays null, so a
    // file that Open created is still removed.
    if (::fstat(FFd.Get(), &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(FFd.Get(), 0) != 0) {
        Complain("cannot empty " + FShown + ": " + std::strerror(errno));
        return false;
    }
    // The report holds copies of the names, not this object, because the writer's thread may be
    // left running after the capture is destroyed.
    FWriter = std::make_unique<BackgroundWriter>(std::move(FFd), kCaptureBudget, BackgroundWriter::WhenFull::Stop,
                                                 [name = FShown, program = FProgram](int Error) {
                                                     Say(program, "writing the capture " + name + " failed: " + std::strerror(Error)
                                                              + "; the capture stops here");
                                                 });
    return true;
}

void CaptureFile::Write(ByteView Data)
{
    // Data is copied since the writer uses it after this call returns. FReportedStop keeps the
    // message below to one, however many pieces are refused later.
    if (!FWriter || FWriter->Put(std::string(Data)) || FReportedStop || FWriter->Error() != 0)
        return; // a failed write was said when it happened
    FReportedStop = true;
    Complain("the capture " + FShown + " stops here: its reader is not keeping up");
}

bool CaptureFile::Finish(std::chrono::steady_clock::time_point Deadline)
{
    // Without a started writer no bytes were taken, so none can be missing.
    if (!FWriter)
        return true;
    const BackgroundWriter::Outcome out = FWriter->Finish(Deadline);
    if (out.complete)
        return true;
    if (FReportedStop || out.error != 0)
        return false; // said already
    // Here the writer missed the deadline without an error. Bytes left over mean a write is held
    // up; none left means only the close was outstanding.
    if (out.unwritten > 0)
        Complain("the capture " + FShown + " misses its last " + std::to_string(out.unwritten) + " bytes: its reader did not take them");
    else
        Complain("the capture " + FShown + " could not be closed in time");
    return false;
}

} // namespace zuv::emu
