#include "device/fpga_com_base.h"

namespace zuv {

void AppendLongWord(ByteString& S, std::uint32_t Value)
{
    for (int shift = 0; shift < 32; shift += 8)
        S.push_back(static_cast<char>((Value >> shift) & 0xFFu));
}

// ---- TFPGACOMBase ---------------------------------------------------------------------------

TFPGACOMBase::TFPGACOMBase()
    : FPort(std::make_unique<TSimple232>())
{
    FPort->FOnLost = [this](TSimple232&) {
        WatchForReturn();
        if (FOnLost)
            FOnLost();
    };
}

TFPGACOMBase::~TFPGACOMBase() = default;

void TFPGACOMBase::Restart()
{
    FReturn.reset();
    if (FPort->IsOpen())
        FPort->Close();
    FWriteFailed = false;
    FWriteFailures = 0;
}

bool TFPGACOMBase::Open(std::uint8_t Port)
{
    Restart();
    FMark = {};
    if (!FPort->Open(Port, LinkBaudRate))
        return false;
    FPortNumber = Port;
    FMark = MarkComPort(Port);
    return true;
}

void TFPGACOMBase::WatchForReturn()
{
    if (FReturn || FPortNumber == 0 || FMark.identity.empty())
        return;
    FReturn = std::make_unique<TPortReturnWatch>(FMark, [this] { Returned(); });
}

void TFPGACOMBase::Returned()
{
    // The lost descriptor is closed and the number opened afresh; the mark stays the one taken
    // at the first open, so a return is always to the same device.
    const std::uint8_t port = FPortNumber;
    if (FPort->IsOpen())
        FPort->Close();
    if (!FPort->Open(port, LinkBaudRate))
        return; // refused this time (busy, not yet ready): the watch looks again
    FWriteFailed = false;
    FWriteFailures = 0;
    FReturn.reset(); // ends the watch from inside its own look, which touches nothing after
    if (FOnReturn)
        FOnReturn();
}

TLinkState TFPGACOMBase::State() const
{
    if (FReturn)
        return TLinkState::Lost;
    if (!FPort->IsOpen())
        return TLinkState::NotConnected;
    return ComLost() ? TLinkState::Lost : TLinkState::Connected;
}

bool TFPGACOMBase::OpenDevice(const std::string& Device)
{
    Restart();
    FPortNumber = 0;
    FMark = {};
    return FPort->OpenDevice(Device, LinkBaudRate);
}

bool TFPGACOMBase::Send(ByteView Data)
{
    // One port write for the whole of Data. The boundaries of the writes carry no meaning for
    // the processor, which takes the line as one plain sequence of units.
    const bool ok = FPort->Send(Data);
    if (!ok) {
        FWriteFailed = true;
        ++FWriteFailures;
    }
    return ok;
}

bool TFPGACOMBase::Resync()
{
    if (!FWriteFailed)
        return true;
    static constexpr char zero = 0x00;
    if (!FPort->Send(ByteView(&zero, 1))) {
        ++FWriteFailures;
        return false;
    }
    FWriteFailed = false;
    return true;
}

// ---- TFPGADevice ----------------------------------------------------------------------------

TFPGADevice::TFPGADevice(TFPGACOMBase& Link)
    : FLink(Link)
{
}

TFPGADevice::~TFPGADevice() = default;

void TFPGADevice::SetAddress(std::uint8_t Value)
{
    if (FAddress == 0)
        FAddress = Value;
}

bool TFPGADevice::StartUnit()
{
    return FLink.Resync();
}

void TFPGADevice::BeginFrame()
{
    FFrameCut = false;
    if (!StartUnit() || !FLink.Send(FrameStart))
        FFrameCut = true;
}

void TFPGADevice::SendPayload(ByteView Data)
{
    if (FFrameCut)
        return;
    ByteString out;
    out.reserve(Data.size() * 2);
    for (char c : Data) {
        out.push_back(c);
        if (static_cast<unsigned char>(c) == 0x1B)
            out.push_back(c);
    }
    if (!FLink.Send(out))
        FFrameCut = true;
}

void TFPGADevice::EndFrame()
{
    // A frame has no length and no checksum: its end marker is the one sign that it is whole.
    // A frame cut by a failed write is therefore never closed; the processor drops an open
    // frame when the next unit starts, so a part of a coefficient set is never taken as all.
    if (FFrameCut)
        return;
    if (!FLink.Send(FrameEnd))
        FFrameCut = true;
}

void TFPGADevice::SendCodecStream(ByteView Stream)
{
    FFrameCut = false;
    if (Stream.empty())
        return;
    if (!StartUnit())
        return;
    // 1B 80, then one state byte 80..8F for every state but the last, then 04. The stream's
    // last state repeats the one before it, so the lines end in the stream's final state.
    ByteString out;
    out.reserve(Stream.size() + 2);
    out.push_back(static_cast<char>(0x1B));
    out.push_back(static_cast<char>(0x80));
    for (std::size_t i = 0; i + 1 < Stream.size(); ++i)
        out.push_back(static_cast<char>(0x80u | (static_cast<unsigned char>(Stream[i]) & 0x0Fu)));
    out.push_back(static_cast<char>(0x04));
    FLink.Send(out);
}

} // namespace zuv
