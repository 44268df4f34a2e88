#include "device/fpga_zuv.h"

#include "device/codec_interface.h"
#include "device/status_report.h"

namespace zuv {

namespace {

constexpr std::uint8_t CommandBlockWrite = 0x00;
constexpr std::uint8_t CommandMute = 0x02;
constexpr std::uint16_t CoeffRegister = 0x2000;  // B0, B1, B2, A1, A2 from here
constexpr std::uint16_t CommitRegister = 0x2020; // 0x500 + slot: the slot takes the coefficients
constexpr std::uint32_t CommitWord = 0x500;

ByteString BlockWriteHead(std::uint8_t Address, std::uint16_t Register)
{
    return Bytes({Address, CommandBlockWrite, static_cast<unsigned char>(Register >> 8),
                  static_cast<unsigned char>(Register & 0xFFu)});
}

} // namespace

TFPGAZUV::TFPGAZUV(TFPGACOMBase& Link)
    : TFPGADevice(Link)
{
}

TFPGAZUV::~TFPGAZUV() = default;

void TFPGAZUV::InitCodecs()
{
    // Each state drives the four control lines for one step; the processor sets the pace.
    SendCodecStream(CodecSetupStream0());
    SendCodecStream(CodecSetupStream1());
}

void TFPGAZUV::SetMute(bool Muted)
{
    BeginFrame();
    SendPayload(Bytes({FAddress, CommandMute, 0x00, static_cast<unsigned char>(Muted ? 0x01 : 0x00)}));
    EndFrame();
}

void TFPGAZUV::RequestStatus(std::uint32_t Token)
{
    ByteString payload = StatusRequestPayload(Token);
    payload[0] = static_cast<char>(FAddress);
    BeginFrame();
    SendPayload(payload);
    EndFrame();
}

void TFPGAZUV::LoadFilter(std::uint8_t Slot, const TBiquadCoeffs& Coeffs)
{
    // The processor keeps the five words written from 0x2000 aside until the word written at
    // 0x2020 makes the slot run them, so a set is only taken whole. The commit must therefore
    // not follow a coefficient frame that did not go out whole.
    ByteString coeffs = BlockWriteHead(FAddress, CoeffRegister);
    for (std::int32_t c : {Coeffs.B0, Coeffs.B1, Coeffs.B2, Coeffs.A1, Coeffs.A2})
        AppendLongWord(coeffs, static_cast<std::uint32_t>(c));
    BeginFrame();
    SendPayload(coeffs);
    EndFrame();
    if (FrameCut())
        return;

    ByteString commit = BlockWriteHead(FAddress, CommitRegister);
    AppendLongWord(commit, CommitWord + Slot);
    BeginFrame();
    SendPayload(commit);
    EndFrame();
}

void TFPGAZUV::BeginWrite(std::uint16_t Address)
{
    BeginFrame();
    SendPayload(BlockWriteHead(FAddress, Address));
}

void TFPGAZUV::WriteLongWord(std::uint32_t Value)
{
    ByteString word;
    AppendLongWord(word, Value);
    SendPayload(word);
}

void TFPGAZUV::EndWrite()
{
    EndFrame();
}

} // namespace zuv
