#pragma once
// zuv-ctl's dry run: a serial backend whose one "port" is standard output. The bytes take the
// same road as on a real port (the link, the port's write) and come out raw, or as hexadecimal
// text ("1B 00 F1 ...") with one line per operation.

#include "serial/serial_ops.h"

#include <memory>
#include <string>

namespace zuv {

class TCtlDryRun {
public:
    explicit TCtlDryRun(bool Hex);

    // The operations to install with InstallSerialOps; they share this object's state and
    // must not outlive it. Open takes any name; a write that standard output refuses fails
    // with errno set (EPIPE for a reader that has gone).
    SerialOps Ops();

    // With Hex: ends the current line, when anything is on it. Returns false when standard
    // output refuses the line end.
    bool EndLine();

    // True once standard output has refused a line end (a refused write of bytes fails the
    // port's write instead).
    bool Failed() const { return FState->Failed; }

    // Why standard output last refused a write ("Broken pipe", "No space left on device");
    // empty while it has refused none.
    std::string FailureText() const;

private:
    struct TState {
        bool Hex = false;
        bool LineOpen = false;
        bool Failed = false;
        int Refusal = 0; // errno of the last refused write
    };
    std::shared_ptr<TState> FState;
};

} // namespace zuv
