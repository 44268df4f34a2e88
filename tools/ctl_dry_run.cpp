/*
 * Stands in for a serial port with standard output: opening hands out its descriptor, reads find
 * nothing waiting, and writes come out raw or as hexadecimal pairs. The callbacks made by Ops
 * share one state record with EndLine, holding whether a hex line is unfinished and the errno of
 * the last refused write. In hex mode a line stays open across writes until EndLine is called.
 */
#include "tools/ctl_dry_run.h"

#include "device/link_rate.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace zuv {

namespace {

constexpr PortHandle StandardOutput = STDOUT_FILENO;

// All of Text to standard output; false with errno set, and kept in Refusal, when it refuses.
bool WriteAll(std::string_view Text, int& Refusal)
{
    // One write may take only part of the text, so the rest is offered again until none is left. A
    // call interrupted by a signal wrote nothing and is simply repeated.
    while (!Text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, Text.data(), Text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Refusal = errno;
            return false;
        }
        Text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

TCtlDryRun::TCtlDryRun(bool Hex) : FState(std::make_shared<TState>())
{
    FState->Hex = Hex;
}

SerialOps TCtlDryRun::Ops()
{
    SerialOps ops;
    ops.Open = [](const std::string&, ConsoleUse) { return OpenResult{StandardOutput, PortState::Ok}; };
    ops.Close = [](PortHandle) { return true; }; // standard output stays open
    ops.GetSettings = [](PortHandle, PortSettings& Settings) {
        Settings.baud = LinkBaudRate;
        Settings.raw = true;
        return true;
    };
    ops.SetSettings = [](PortHandle, const PortSettings&) { return true; };
    ops.Write = [State = FState](PortHandle, ByteView Data, int) -> long {
        if (!State->Hex)
            return WriteAll(Data, State->Refusal) ? static_cast<long>(Data.size()) : -1;
        static constexpr char Digits[] = "0123456789ABCDEF";
        std::string text;
        text.reserve(Data.size() * 3);
        for (const char c : Data) {
            // LineOpen outlives the call, so writes of 1B 00 and then F1 still give "1B 00 F1".
            if (State->LineOpen)
                text += ' ';
            State->LineOpen = true;
            const auto b = static_cast<unsigned char>(c);
            text += Digits[b >> 4];
            text += Digits[b & 0x0F];
        }
        // The result counts the bytes given, not the characters printed: three bytes may print as
        // eight characters but return 3.
        return WriteAll(text, State->Refusal) ? static_cast<long>(Data.size()) : -1;
    };
    ops.BytesWaiting = [](PortHandle, std::int32_t& Count) {
        Count = 0;
        return true;
    };
    ops.Read = [](PortHandle, char*, std::size_t) -> long { return 0; };
    return ops;
}

bool TCtlDryRun::EndLine()
{
    if (!FState->Hex || !FState->LineOpen)
        return true;
    // Cleared before the write, so a refused line end is not tried again by the next call.
    FState->LineOpen = false;
    if (WriteAll("\n", FState->Refusal))
        return true;
    FState->Failed = true;
    return false;
}

std::string TCtlDryRun::FailureText() const
{
    return FState->Refusal ? std::string(std::strerror(FState->Refusal)) : std::string();
}

} // namespace zuv
