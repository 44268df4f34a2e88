#pragma once
// --capture FILE: every byte received, unchanged. The file is opened before the port is
// published (a FIFO waits for its reader first, as any writer of a FIFO does, but gives way to
// an ending signal), and emptied only once the port is ours, so that a run that cannot have
// its port leaves an earlier capture as it was. The bytes go out through a BackgroundWriter:
// a reader that stops reading holds up neither the port nor the end. When they pile up beyond
// what memory may hold, the capture stops there, whole up to that point, and says so.

#include "common/byte_string.h"
#include "common/unique_fd.h"
#include "emulator/core/background_writer.h"
#include "emulator/core/ending_signals.h"

#include <chrono>
#include <memory>
#include <string>

namespace zuv::emu {

class CaptureFile {
public:
    enum class OpenStatus {
        Open,
        Refused, // one line said on standard error
        Ended,   // an ending signal came while waiting for a FIFO's reader
    };

    // Opens Path for writing, creating it when missing, without emptying it. Every line this
    // file says on standard error starts "Program: " and shows the path as Shown.
    static std::unique_ptr<CaptureFile> Open(const std::string& Path, const std::string& Shown, const std::string& Program,
                                             EndingSignals& Signals, OpenStatus& Status);

    CaptureFile(std::string Path, std::string Shown, std::string Program, UniqueFd Fd, bool Created)
        : FPath(std::move(Path)), FShown(std::move(Shown)), FProgram(std::move(Program)), FFd(std::move(Fd)), FCreated(Created)
    {
    }
    // Removes the file when Open created it and Start never ran.
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Empties a regular file and starts taking bytes. Returns false after one line on standard
    // error.
    bool Start();

    // Hands Data to the writer; past the budget, or after a failed write, the capture stops
    // (said once on standard error).
    void Write(ByteView Data);

    // Takes no more bytes; the queued ones are still written (see Finish). Returns at once.
    void BeginFinish()
    {
        if (FWriter)
            FWriter->BeginFinish();
    }

    // Writes what is queued, waiting at most until Deadline. Returns false (after one line on
    // standard error) when the capture is not whole.
    bool Finish(std::chrono::steady_clock::time_point Deadline);

private:
    void Complain(const std::string& Message) const;

    std::string FPath;
    std::string FShown;
    std::string FProgram;
    UniqueFd FFd;
    bool FCreated = false;
    std::unique_ptr<BackgroundWriter> FWriter;
    bool FReportedStop = false;
};

} // namespace zuv::emu
