/*
 * Turns a byte stream into listener calls, one byte at a time: Feed passes each byte to Step,
 * whose next move depends only on the current state and that byte, so a unit may be split between
 * calls. Open starts a unit with an empty buffer and a zero state count. Fail is the single way
 * out of a broken one and picks where decoding resumes. Frame bytes gather in FUnit until the end
 * marker, while codec states are only counted, not stored.
 */
#include "emulator/core/wire_decoder.h"

namespace zuv::emu {

namespace {

constexpr unsigned kEscape = 0x1B;
constexpr unsigned kKindFrame = 0x00;
constexpr unsigned kKindCodec = 0x80;
constexpr unsigned kFrameEnd = 0x01;
constexpr unsigned kCodecEnd = 0x04;
constexpr unsigned kStateFirst = 0x80;
constexpr unsigned kStateLast = 0x8F;

// Indexed by the value of Malformed, so the order must match the enum.
constexpr std::array<std::string_view, kMalformedKinds> kNames = {
    "unpaired-1B", "unknown-kind", "cut-short", "1B-in-codec", "stray-bytes", "too-long", "bad-state",
};

bool OpensUnit(unsigned Byte)
{
    return Byte == kKindFrame || Byte == kKindCodec;
}

} // namespace

std::string_view MalformedName(Malformed Kind)
{
    const auto i = static_cast<std::size_t>(Kind);
    return i < kNames.size() ? kNames[i] : std::string_view("unknown");
}

WireDecoder::WireDecoder(Listener& Out) : FOut(Out)
{
    FUnit.reserve(4096);
}

bool WireDecoder::InUnit() const
{
    switch (FState) {
    case State::Frame:
    case State::FrameEscape:
    case State::Codec:
    case State::CodecEscape:
        return true;
    default:
        return false;
    }
}

void WireDecoder::Feed(ByteView Data)
{
    FCounts.bytes += Data.size();
    for (const char c : Data)
        Step(static_cast<unsigned char>(c));
}

void WireDecoder::Finish()
{
    // Only an open unit counts as cut short; a lone 1B between units or an unfinished hunt is
    // dropped uncounted.
    if (InUnit())
        Fail(Malformed::CutShort, -1, State::Idle);
    FState = State::Idle;
    FUnit.clear();
}

// Callers check OpensUnit first, so a Kind other than 00 can only be 80.
void WireDecoder::Open(unsigned Kind)
{
    ++FCounts.unitsOpened;
    FUnit.clear();
    FCodecStates = 0;
    FState = Kind == kKindFrame ? State::Frame : State::Codec;
}

// Count, buffer and state are settled before the listener is called, so it sees Totals() and
// InUnit() as they stand after the failure.
void WireDecoder::Fail(Malformed Kind, int Detail, State Next)
{
    ++FCounts.malformed[static_cast<std::size_t>(Kind)];
    FUnit.clear();
    FState = Next;
    FOut.OnMalformed(Kind, Detail);
}

void WireDecoder::Step(unsigned Byte)
{
    switch (FState) {
    case State::Idle:
        if (Byte == kEscape)
            FState = State::IdleEscape;
        else
            Fail(Malformed::StrayBytes, static_cast<int>(Byte), State::Hunt);
        return;

    case State::IdleEscape:
        if (OpensUnit(Byte))
            Open(Byte);
        else if (Byte == kEscape)
            // A stray 1B just before a unit (1B 1B 00 ...): the second 1B may start the unit.
            Fail(Malformed::UnknownKind, static_cast<int>(Byte), State::IdleEscape);
        else
            Fail(Malformed::UnknownKind, static_cast<int>(Byte), State::Hunt);
        return;

    case State::Frame:
        if (Byte == kEscape) {
            FState = State::FrameEscape;
        } else if (FUnit.size() >= kMaxUnitLength) {
            // Checked before appending: a payload of exactly 65536 bytes passes, and one more byte
            // fails.
            Fail(Malformed::TooLong, -1, State::Hunt);
        } else {
            FUnit.push_back(static_cast<char>(Byte));
        }
        return;

    case State::FrameEscape:
        if (Byte == kEscape) {
            // A stuffed pair adds one payload byte, so the limit is tested here and not at its
            // first 1B.
            if (FUnit.size() >= kMaxUnitLength) {
                Fail(Malformed::TooLong, -1, State::Hunt);
                return;
            }
            FUnit.push_back(static_cast<char>(kEscape));
            FState = State::Frame;
        } else if (Byte == kFrameEnd) {
            ++FCounts.frames;
            FState = State::Idle;
            FOut.OnFrame(FUnit);
            // Cleared only after the call, because the listener is handed the payload from this
            // buffer.
            FUnit.clear();
        } else if (OpensUnit(Byte)) {
            Fail(Malformed::CutShort, static_cast<int>(Byte), State::Idle);
            Open(Byte);
        } else {
            Fail(Malformed::UnpairedEscape, static_cast<int>(Byte), State::Hunt);
        }
        return;

    case State::Codec:
        if (Byte >= kStateFirst && Byte <= kStateLast) {
            if (FCodecStates >= kMaxUnitLength) {
                Fail(Malformed::TooLong, -1, State::Hunt);
                return;
            }
            ++FCodecStates;
            // For example, 8A is handed on as 0A.
            FOut.OnCodecState(Byte & 0x0F);
        } else if (Byte == kCodecEnd) {
            ++FCounts.codecStreams;
            FState = State::Idle;
            FOut.OnCodecStream(FCodecStates);
        } else if (Byte == kEscape) {
            FState = State::CodecEscape;
        } else {
            Fail(Malformed::BadState, static_cast<int>(Byte), State::Hunt);
        }
        return;

    case State::CodecEscape:
        if (OpensUnit(Byte)) {
            Fail(Malformed::CutShort, static_cast<int>(Byte), State::Idle);
            Open(Byte);
        } else {
            // Codec streams are not stuffed: the byte after the lone 1B may itself begin the
            // next unit, so it is looked at again while hunting.
            Fail(Malformed::EscapeInCodec, static_cast<int>(Byte), State::Hunt);
            // The state is Hunt by now, so this recurses just once. With 1B 1B 80, the second 1B
            // leads to HuntEscape and 80 then opens a stream.
            Step(Byte);
        }
        return;

    case State::Hunt:
        if (Byte == kEscape)
            FState = State::HuntEscape;
        return;

    case State::HuntEscape:
        // While hunting, 1B 1B 1B 00 is one skipped pair followed by a start.
        if (OpensUnit(Byte))
            Open(Byte);
        else
            FState = State::Hunt; // 1B 1B, 1B 01, ...: a pair of the broken unit, skipped whole
        return;
    }
}

} // namespace zuv::emu
