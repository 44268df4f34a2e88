#pragma once
// --log: one line per decoded unit on standard output, written by a BackgroundWriter so that a
// reader that stops reading never stops the far end that logs. Lines that find the queue full are
// dropped whole and counted; a failed write (a closed pipe, a full disk) ends the log.

#include "emulator/core/emulator_session.h"
#include "emulator/core/background_writer.h"

#include <chrono>
#include <string>

namespace zuv::emu {

class UnitLog : public EmulatorSession::Observer {
public:
    // Writes to this process's standard output; every line it says on standard error starts
    // "Program: ".
    explicit UnitLog(std::string Program);

    void OnUnitLine(const std::string& Line) override;

    // Takes no more lines; the queued ones are still written (see Finish). Returns at once.
    void BeginFinish() { FWriter.BeginFinish(); }

    // Writes what is queued, waiting at most until Deadline; what is still queued then is
    // dropped. Says on standard error how many lines were dropped (a failed write was said when
    // it happened). Returns false when a write failed.
    bool Finish(std::chrono::steady_clock::time_point Deadline);

private:
    std::string FProgram;
    BackgroundWriter FWriter;
};

} // namespace zuv::emu
