#pragma once
// The codec bus as a receiver that drives each codec state onto the lines as it arrives sees
// it: the emulator's wire decoder, fed one byte at a time, tells which bytes are states of an
// open codec stream, and every one of them drives the emulator's codec bus at once. For
// well-formed input this is the emulator's own bus; a codec stream that breaks off has
// already driven the states before the break.

#include "emulator/core/codec_bus.h"
#include "emulator/core/wire_decoder.h"

namespace zuv::test {

class TStreamedCodecBus : private emu::WireDecoder::Listener {
public:
    TStreamedCodecBus() : FDecoder(*this) {}
    void Feed(ByteView Data);
    const emu::CodecBus& Bus() const { return FBus; }

private:
    void OnFrame(ByteView) override {}
    void OnCodecStream(ByteView) override {}
    void OnMalformed(emu::Malformed, int) override {}

    emu::WireDecoder FDecoder;
    emu::CodecBus FBus;
    bool FInCodec = false; // the open unit is a codec stream
};

} // namespace zuv::test
