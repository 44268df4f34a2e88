#pragma once
// Test support: WAV headers written byte by byte from the file format, for inputs built by
// hand (the samples are the caller's).

#include "tests/support/le_bytes.h"

#include <cstdint>
#include <string>

namespace zuv::test {

// The 44-byte header of a 16-bit PCM WAV at 48 kHz holding Frames mono frames (2 * Frames data
// bytes). Channels is written as given, so a header whose count does not fit can be made.
inline std::string Wav16Header(std::uint32_t Frames, std::uint16_t Channels = 1)
{
    std::string b = "RIFF";
    Put32(b, 36 + 2 * Frames);
    b += "WAVEfmt ";
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, Channels);
    Put32(b, 48000);
    Put32(b, 96000);
    Put16(b, 2);
    Put16(b, 16);
    b += "data";
    Put32(b, 2 * Frames);
    return b;
}

} // namespace zuv::test
