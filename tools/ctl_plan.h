#pragma once
// What one run of zuv-ctl is to do, once its command line has been read and checked: the
// operations in order, each with its arguments already converted, and the port to do them on.

#include "common/byte_string.h"
#include "design/coeffs.h"
#include "design/filter_response.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zuv {

// The panel's start-up after OK: codec set-up, reset block, four loads of the default filter.
struct TCtlInit {
    static constexpr const char* Word = "init"; // its name on the command line
};

// One filter load. With Setting, the load the panel sends for those slider positions (and the
// run's setting becomes it); otherwise the given words.
struct TCtlLoad {
    static constexpr const char* Word = "load"; // its name on the command line
    struct TSetting {
        TFilterResponse Response = TFilterResponse::LowPass;
        int CutoffPosition = 0;    // tbCutoff, 0..1200
        int ResonancePosition = 0; // tbRes, -100..100
    };
    std::optional<TSetting> Setting;
    TBiquadCoeffs Words;
    std::uint8_t Slot = 0;
};

// The panel's mute button: one mute command.
struct TCtlMute {
    static constexpr const char* Word = "mute"; // its name on the command line
    bool Muted = false;
};

// The panel's Reset button: the reset block, then one load of the run's setting.
struct TCtlReset {
    static constexpr const char* Word = "reset"; // its name on the command line
};

// One codec register write as a codec stream unit.
struct TCtlCodec {
    static constexpr const char* Word = "codec"; // its name on the command line
    std::uint8_t Codec = 0;  // 0 or 1
    std::uint8_t Reg = 0;    // 0..127
    std::uint16_t Value = 0; // 0..511
};

// One block write: the words at consecutive registers from Address.
struct TCtlWrite {
    static constexpr const char* Word = "write"; // its name on the command line
    std::uint16_t Address = 0;
    std::vector<std::uint32_t> Words;
};

// The panel's sweep for Ticks ticks of 10 ms, or until interrupted when Ticks is empty. With
// From, it starts at that note upwards (FSweepPos := From, FSweepStep := +0.3); without, it
// goes on from where the run's previous sweep stopped, as the panel's does (70 upwards first).
struct TCtlSweep {
    static constexpr const char* Word = "sweep"; // its name on the command line
    std::optional<std::int64_t> Ticks;
    std::optional<float> From;
};

// A capture replayed at the line's pace.
struct TCtlSend {
    static constexpr const char* Word = "send"; // its name on the command line
    std::string Path;
    ByteString Bytes;
};

// A status request, and the processor's answer printed (as text, or as JSON with --json).
// With Watch, every report after it too, one a line as they come, until interrupted (Ctrl-C
// ends the watch and the run goes on); a new request goes out whenever none came for Wait.
struct TCtlStatus {
    static constexpr const char* Word = "status"; // its name on the command line
    std::chrono::milliseconds Wait{1000};
    bool Watch = false;
};

// A status request, and a check that the answer shows what the run sent: slot 0, mute and
// the counters against the report the run took before its first operation.
struct TCtlVerify {
    static constexpr const char* Word = "verify"; // its name on the command line
    std::chrono::milliseconds Wait{1000};
};

using TCtlOperation =
    std::variant<TCtlInit, TCtlLoad, TCtlMute, TCtlReset, TCtlCodec, TCtlWrite, TCtlSweep, TCtlSend, TCtlStatus, TCtlVerify>;

// The word that names Operation on the command line (its Word): "init", "load", ...
const char* OperationName(const TCtlOperation& Operation);

struct TCtlPlan {
    enum class TMode { Help, Version, Ports, Run };
    TMode Mode = TMode::Run;

    // Ports
    bool AllPorts = false; // COM numbers above 9 too
    bool Json = false;     // also for status: the reports as JSON

    // Run
    std::string Port;    // as given: "COMn" or a device path; empty with DryRun
    bool DryRun = false; // the bytes go to standard output instead
    bool Hex = false;    // with DryRun: as hexadecimal text, one line per operation or load
    std::vector<TCtlOperation> Operations;
    // Lines for standard error about values that were taken other than as given (a note
    // beyond the slider's range, a value between its steps).
    std::vector<std::string> Notes;
};

} // namespace zuv
