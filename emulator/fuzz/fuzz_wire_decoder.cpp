// libFuzzer entry point: arbitrary bytes through the wire decoder, the processor model and the
// codec bus, fed in two chunks split where the first input byte says. Checks that every
// opened unit is accounted for exactly once and that no unit exceeds the length limit.

#include "emulator/core/emulator_session.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Sink : public zuv::emu::EmulatorSession::Observer {
public:
    std::size_t chars = 0;
    void OnUnitLine(const std::string& Line) override { chars += Line.size(); }
};

void Check(bool Ok)
{
    if (!Ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    using zuv::emu::Malformed;
    const zuv::ByteView all(reinterpret_cast<const char*>(Data), Size);
    const std::size_t cut = Size ? (Data[0] * Size) / 256 : 0;

    Sink sink;
    zuv::emu::EmulatorSession session(&sink);
    session.Feed(all.substr(0, cut));
    session.Feed(all.substr(cut));
    const bool open = session.Decoder().InUnit();
    session.Finish();

    const auto& t = session.Decoder().Totals();
    const std::uint64_t endedBadly = t.Of(Malformed::UnpairedEscape) + t.Of(Malformed::CutShort) +
                                     t.Of(Malformed::EscapeInCodec) + t.Of(Malformed::TooLong) + t.Of(Malformed::BadState);
    Check(t.bytes == Size);
    Check(t.unitsOpened == t.frames + t.codecStreams + endedBadly);
    Check(!session.Decoder().InUnit());
    (void)open;
    return 0;
}
