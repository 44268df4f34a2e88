#pragma once
// `zuv-rtl-sim render`: an audio file through the RTL's I2S pins and slot-0 filter, with the
// inputs, outputs and refusals of `zuv-emulator render` (emulator/dsp/render.h): anything the
// emulator's AudioSource reads at 48000 Hz, or resampled to it ("-" is standard input), into 24-bit WAV, or FLAC
// when the name ends in ".flac" ("-" is standard output), so the two outputs can be compared
// byte for byte.
//
// The processor is reset, both codecs are set up over the serial line as the panel sets them up
// but for 24-bit words (so that the output is the filter's whole word; with the panel's 20 bits
// the DAC would keep the top 20 of them), slot 0 is loaded (the coefficient block write at 2000
// and the commit word 0x500 at 2020, as a panel sends them), and once that has taken effect the
// file's frames go out on SDIN, one per I2S frame of the clocks codec 0 makes; each output frame
// is taken from SDOUT two frames later. The processor has two channels: a mono file's sample goes out on
// both and the left one is kept; a file of more channels runs through one processor per pair
// of channels, side by side.

#include "emulator/dsp/q24_coeffs.h"
#include "emulator/dsp/render.h"

#include <cstdint>
#include <string>

namespace zuv::rtl {

// Renders InPath into OutPath. Anything but Done comes with a one-line Error; no partial
// output is left behind then. Refused: the input or the output (or the VCD file) cannot be
// used; Failed: reading or writing failed part-way. VcdPath non-empty: the waveforms of the
// first processor go there too. SIGINT, SIGTERM and SIGHUP remove the temporary output and end
// the process (130, 143, 129). Rate says what an input at another rate gets, as for
// emu::RenderAudio: refused, or resampled to 48000 Hz before it reaches the pins.
emu::RenderResult RenderThroughRtl(const emu::Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath,
                                   std::string& Error, const std::string& VcdPath = {},
                                   const emu::RenderRate& Rate = {});

// The bytes that load Coeffs into slot 0 (two frames for address F1, stuffed).
std::string SlotZeroLoad(const emu::Q24Coeffs& Coeffs);

// The panel's set-up of both codecs (two codec stream units, codec 0 first): codec 0 the master
// of the audio interface, codec 1 a slave, I2S, active, with words of WordBits bits (16, 20, 24
// or 32; the panel's own set-up is 20) in register 7.
std::string CodecSetUp(int WordBits);

} // namespace zuv::rtl
