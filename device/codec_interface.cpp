/*
 * Turns codec register writes into streams of pin states, one byte for the four control lines at
 * each step. A level call on the builder sets one line and appends the resulting state, so the
 * order of the calls is the waveform. WriteRegister plays one write this way, and the set-up
 * functions join the writes of a fixed table for one codec.
 */
#include "device/codec_interface.h"

#include <array>

namespace zuv {

void TCodecInterfaceBuilder::Clear()
{
    FStream.clear();
}

void TCodecInterfaceBuilder::Hold()
{
    AddState();
}

void TCodecInterfaceBuilder::Select0Low()
{
    FSelect0 = false;
    AddState();
}

void TCodecInterfaceBuilder::Select0High()
{
    FSelect0 = true;
    AddState();
}

void TCodecInterfaceBuilder::Select1Low()
{
    FSelect1 = false;
    AddState();
}

void TCodecInterfaceBuilder::Select1High()
{
    FSelect1 = true;
    AddState();
}

void TCodecInterfaceBuilder::ClockLow()
{
    FClock = false;
    AddState();
}

void TCodecInterfaceBuilder::ClockHigh()
{
    FClock = true;
    AddState();
}

void TCodecInterfaceBuilder::DataLow()
{
    FData = false;
    AddState();
}

void TCodecInterfaceBuilder::DataHigh()
{
    FData = true;
    AddState();
}

ByteString TCodecInterfaceBuilder::TakeStream()
{
    ByteString result;
    result.swap(FStream);
    // Clear leaves the levels alone, so they go back to idle here; the next write then starts from
    // 0C whatever the last data bit was.
    FSelect0 = true;
    FSelect1 = true;
    FClock = false;
    FData = false;
    return result;
}

void TCodecInterfaceBuilder::AddState()
{
    const unsigned state = (FSelect1 ? 8u : 0u) | (FSelect0 ? 4u : 0u) | (FData ? 2u : 0u) | (FClock ? 1u : 0u);
    FStream.push_back(static_cast<char>(state));
}

TCodecInterface::TCodecInterface()
    : FBuilder(std::make_unique<TCodecInterfaceBuilder>())
{
}

TCodecInterface::~TCodecInterface() = default;

ByteString TCodecInterface::WriteRegister(std::uint8_t Codec, std::uint8_t Reg, std::uint16_t Value)
{
    const bool second = Codec >= 1;
    // The register fills the top seven bits and the value the low nine: register 7 with 0x046
    // gives 0x0E46.
    const std::uint16_t word = static_cast<std::uint16_t>((Reg << 9) | (Value & 0x1FFu));

    TCodecInterfaceBuilder& b = *FBuilder;
    b.Clear();
    if (second)
        b.Select1Low();
    else
        b.Select0Low();
    b.Hold();
    // Data changes only while the clock is low; the codec samples it on the rising edge.
    for (int bit = 15; bit >= 0; --bit) {
        // Three states a bit, even when the data level repeats, make 48 for the word; with two
        // before and three after, a write has 53.
        b.ClockLow();
        if ((word >> bit) & 1u)
            b.DataHigh();
        else
            b.DataLow();
        b.ClockHigh();
    }
    b.Hold();
    if (second)
        b.Select1High();
    else
        b.Select0High();
    // Repeats the final state, because SendCodecStream leaves out a stream's last byte.
    b.Hold();
    return b.TakeStream();
}

namespace {

struct TSetupWrite {
    std::uint8_t Reg;
    std::uint16_t Value0; // codec 0
    std::uint16_t Value1; // codec 1
};

// Written in row order; only register 7 differs between the codecs, in bit 6.
constexpr std::array<TSetupWrite, 11> SetupTable{{
    {15, 0x000, 0x000},
    {0, 0x117, 0x117},
    {1, 0x117, 0x117},
    {2, 0x1F9, 0x1F9},
    {3, 0x1F9, 0x1F9},
    {4, 0x012, 0x012},
    {5, 0x001, 0x001},
    {6, 0x000, 0x000},
    {7, 0x046, 0x006},
    {8, 0x000, 0x000},
    {9, 0x001, 0x001},
}};

ByteString SetupStream(std::uint8_t Codec)
{
    const auto codecInterface = std::make_unique<TCodecInterface>();
    ByteString result;
    for (const TSetupWrite& w : SetupTable)
        result += codecInterface->WriteRegister(Codec, w.Reg, Codec == 0 ? w.Value0 : w.Value1);
    return result;
}

} // namespace

ByteString CodecSetupStream0()
{
    return SetupStream(0);
}

ByteString CodecSetupStream1()
{
    return SetupStream(1);
}

} // namespace zuv
