/*
 * Flattens a session's state into one report. The payload is built plain first, its checksum goes
 * on last, and the result is then wrapped in start and end marks with 1B bytes doubled. The order
 * of the Put calls is the layout itself: moving or adding one shifts every field behind it for the
 * reader.
 */
#include "emulator/core/status_frame.h"

namespace zuv::emu {

namespace {

constexpr unsigned char kSource = 0xF1;
constexpr unsigned char kKind = 0x83;
constexpr std::uint32_t kMagic = 0x0156555A; // "ZUV", layout 1
constexpr int kReportedCodecRegisters = 16;
// Stands apart from real register contents, which are 9 bits wide.
constexpr std::uint16_t kNotWritten = 0xFFFF;

// Sends the low 32 bits, lowest byte first, and drops the rest: 0x0156555A leaves as 5A 55 56 01.
void Put32(ByteString& Out, std::uint64_t V)
{
    for (int i = 0; i < 4; ++i)
        Out.push_back(static_cast<char>((V >> (8 * i)) & 0xFF));
}

void Put16(ByteString& Out, std::uint16_t V)
{
    Out.push_back(static_cast<char>(V & 0xFF));
    Out.push_back(static_cast<char>(V >> 8));
}

// Reflected CRC-32, polynomial EDB88320, start and final complement.
std::uint32_t Crc32(ByteView Data)
{
    std::uint32_t crc = ~0u;
    for (const char c : Data) {
        // Without the cast, a char of 80 or above could sign-extend and disturb the upper 24 bits.
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

} // namespace

ByteString StatusReportFrame(const EmulatorSession& Session, std::uint32_t AudioFrames)
{
    const WireDecoder::Counts& d = Session.Decoder().Totals();
    const ProcessorModel& p = Session.Processor();
    const ProcessorModel::Counts& n = p.Totals();
    const CodecBus& bus = Session.Bus();

    ByteString payload;
    payload.push_back(static_cast<char>(kSource));
    payload.push_back(static_cast<char>(kKind));
    Put32(payload, kMagic);
    Put32(payload, p.StatusToken());
    const Q24Coeffs& s = p.Running();
    for (const std::int32_t c : {s.B0, s.B1, s.B2, s.A1, s.A2})
        Put32(payload, static_cast<std::uint32_t>(c));
    Put32(payload, p.Muted() ? 1 : 0);
    // The counters wrap: 65537 is reported as 1.
    for (const std::uint64_t c : {d.bytes, d.unitsOpened, d.frames, d.codecStreams, n.blockWrites, n.wordsWritten,
                                  n.resets, n.commits, n.muteCommands, n.otherAddress, n.unknownCommand, n.badLength})
        Put16(payload, static_cast<std::uint16_t>(c));
    for (const std::uint64_t m : d.malformed)
        Put16(payload, static_cast<std::uint16_t>(m));
    Put16(payload, 0); // framing errors
    Put16(payload, static_cast<std::uint16_t>(bus.Totals().writes));
    Put16(payload, static_cast<std::uint16_t>(bus.Totals().badWords));
    Put16(payload, static_cast<std::uint16_t>(n.statusRequests));
    for (int codec = 0; codec < CodecBus::kCodecs; ++codec)
        for (int r = 0; r < kReportedCodecRegisters; ++r) {
            const int v = bus.Register(codec, r);
            Put16(payload, v < 0 ? kNotWritten : static_cast<std::uint16_t>(v));
        }
    Put32(payload, AudioFrames);
    // The checksum is computed before Put32 appends it, so it covers everything up to AudioFrames
    // and not itself.
    Put32(payload, Crc32(payload));

    // The length is explicit because the second byte is zero, which would end a C string.
    ByteString frame("\x1B\x00", 2);
    // Stuffing comes after the checksum, so the checksum's own bytes are doubled too. A payload 1B
    // 01 leaves as 1B 1B 01 and cannot pass for the end mark.
    for (const char c : payload) {
        frame.push_back(c);
        if (static_cast<unsigned char>(c) == 0x1B)
            frame.push_back(c);
    }
    frame.append("\x1B\x01", 2);
    return frame;
}

} // namespace zuv::emu
