/*
 * Builds status requests and picks the processor's status reports out of the received bytes. Feed
 * runs a state machine that finds the frame markers, undoes the doubling of 1B and collects a
 * payload; EndFrame then hands a report to ParseStatusReport, which checks it before decoding its
 * fields. State, payload and counts are kept between calls, so a frame may arrive in pieces of any
 * size.
 */
#include "device/status_report.h"

#include "device/fpga_zuv.h"

namespace zuv {

namespace {

constexpr unsigned kEscape = 0x1B;
constexpr unsigned kStart = 0x00;
constexpr unsigned kEnd = 0x01;

// Offsets into the payload after unstuffing. Bytes 0 and 1 are address and kind and the magic
// fills 2 to 5, so the token starts at 6.
constexpr std::size_t kTokenAt = 6;
constexpr std::size_t kSlot0At = 10;
constexpr std::size_t kFlagsAt = 30;
constexpr std::size_t kCountersAt = 34;
constexpr std::size_t kCodecsAt = 80;
constexpr std::size_t kAudioFramesAt = 144;
constexpr std::size_t kCrcAt = 148;
static_assert(kCrcAt + 4 == StatusReportSize);

std::uint32_t Word(ByteView P, std::size_t At)
{
    return static_cast<std::uint32_t>(ByteAt(P, At)) | static_cast<std::uint32_t>(ByteAt(P, At + 1)) << 8 |
           static_cast<std::uint32_t>(ByteAt(P, At + 2)) << 16 | static_cast<std::uint32_t>(ByteAt(P, At + 3)) << 24;
}

std::uint16_t Half(ByteView P, std::size_t At)
{
    return static_cast<std::uint16_t>(ByteAt(P, At) | ByteAt(P, At + 1) << 8);
}

} // namespace

std::uint16_t TStatusReport::Counter(std::string_view Name) const
{
    // Names and counters are matched by index, so both must keep the same order. An unknown name
    // gives 0, which looks the same as a counter that stands at zero.
    for (std::size_t i = 0; i < StatusCounterNames.size(); ++i)
        if (StatusCounterNames[i] == Name)
            return counters[i];
    return 0;
}

std::uint32_t StatusCrc32(ByteView Data)
{
    // The common reflected CRC-32, bit by bit: the text 123456789 gives 0xCBF43926, and empty data
    // gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : Data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
    }
    return ~crc;
}

std::optional<TStatusReport> ParseStatusReport(ByteView P, std::string& Why)
{
    if (P.size() < 2 || ByteAt(P, 0) != ProcessorAddress || ByteAt(P, 1) != StatusReportKind) {
        Why = "not a status report";
        return std::nullopt;
    }
    // The exact size must be settled before any field is read, since the reads below use fixed
    // offsets up to the last byte.
    if (P.size() != StatusReportSize) {
        Why = "a status report of " + std::to_string(P.size()) + " bytes instead of " + std::to_string(StatusReportSize);
        return std::nullopt;
    }
    if (Word(P, 2) != StatusReportMagic) {
        Why = "a status report of an unknown layout";
        return std::nullopt;
    }
    // The CRC covers all that precedes it, bytes 0 to 147, address and kind included.
    if (Word(P, kCrcAt) != StatusCrc32(P.substr(0, kCrcAt))) {
        Why = "a status report with a bad CRC";
        return std::nullopt;
    }
    TStatusReport r;
    r.token = Word(P, kTokenAt);
    for (std::size_t i = 0; i < r.slot0.size(); ++i)
        r.slot0[i] = static_cast<std::int32_t>(Word(P, kSlot0At + 4 * i));
    r.flags = Word(P, kFlagsAt);
    for (std::size_t i = 0; i < r.counters.size(); ++i)
        r.counters[i] = Half(P, kCountersAt + 2 * i);
    for (std::size_t c = 0; c < r.codecs.size(); ++c)
        for (std::size_t i = 0; i < StatusCodecRegisters; ++i)
            r.codecs[c][i] = Half(P, kCodecsAt + 2 * (c * StatusCodecRegisters + i));
    r.audioFrames = Word(P, kAudioFramesAt);
    Why.clear();
    return r;
}

ByteString StatusRequestPayload(std::uint32_t Token)
{
    ByteString p;
    p.push_back(static_cast<char>(ProcessorAddress));
    p.push_back(static_cast<char>(StatusRequestCommand));
    // Least significant byte first: token 0x11223344 goes out as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<char>((Token >> (8 * i)) & 0xFF));
    return p;
}

void TStatusReader::EndFrame(std::vector<TStatusReport>& Out)
{
    // Tested here as well as in the parser, so that a sound frame of another kind counts as other
    // and only a damaged report counts as bad.
    const bool report = FPayload.size() >= 2 && ByteAt(FPayload, 0) == ProcessorAddress && ByteAt(FPayload, 1) == StatusReportKind;
    std::string why;
    std::optional<TStatusReport> r = report ? ParseStatusReport(FPayload, why) : std::nullopt;
    FPayload.clear();
    if (r) {
        ++FCounts.reports;
        Out.push_back(*r);
    } else if (!report) {
        ++FCounts.otherFrames;
    } else {
        ++FCounts.badReports;
        FLastFault = why;
    }
}

void TStatusReader::Feed(ByteView Data, std::vector<TStatusReport>& Out)
{
    for (const char c : Data) {
        const unsigned b = static_cast<unsigned char>(c);
        switch (FState) {
        case State::Outside:
            if (b == kEscape)
                FState = State::OutsideEscape;
            else
                ++FCounts.strayBytes;
            break;
        case State::OutsideEscape:
            if (b == kStart) {
                FPayload.clear();
                FState = State::Frame;
            } else if (b != kEscape) {
                FCounts.strayBytes += 2;
                FState = State::Outside;
            } else {
                // Only the first 1B is stray; the second may still begin a marker, so 1B 1B 00
                // opens a frame.
                ++FCounts.strayBytes;
            }
            break;
        case State::Frame:
            if (b == kEscape) {
                FState = State::FrameEscape;
            } else if (FPayload.size() >= kMaxPayload) {
                ++FCounts.broken;
                FPayload.clear();
                FState = State::Skip;
            } else {
                FPayload.push_back(c);
            }
            break;
        case State::FrameEscape:
            // A doubled 1B stands for one payload byte and falls under the same limit; with the
            // payload full it ends in the last branch, as a broken frame.
            if (b == kEscape && FPayload.size() < kMaxPayload) {
                FPayload.push_back(c);
                FState = State::Frame;
            } else if (b == kEnd) {
                EndFrame(Out);
                FState = State::Outside;
            } else if (b == kStart) {
                ++FCounts.broken; // cut short by the next frame
                FPayload.clear();
                FState = State::Frame;
            } else {
                ++FCounts.broken;
                FPayload.clear();
                FState = State::Skip;
            }
            break;
        case State::Skip:
            // The break was counted on the way in, so the rest of the frame is dropped without
            // counting again.
            if (b == kEscape)
                FState = State::SkipEscape;
            break;
        case State::SkipEscape:
            if (b == kStart) {
                FPayload.clear();
                FState = State::Frame;
            } else if (b == kEnd) {
                FState = State::Outside;
            } else {
                // A doubled 1B is used up as a pair here, so a 00 after it is payload and does not
                // open a frame.
                FState = State::Skip;
            }
            break;
        }
    }
}

} // namespace zuv
