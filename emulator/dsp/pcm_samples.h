#pragma once
// Little-endian PCM samples in memory, as WAV files hold them. The 24-bit forms move four
// bytes at a time, so the buffer needs one spare byte after its last sample.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zuv::emu {

// A 16-bit sample at p, on the 24-bit scale (times 256).
inline std::int32_t LoadPcm16(const unsigned char* p)
{
    std::int16_t v;
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(&v, p, sizeof v);
    else
        v = static_cast<std::int16_t>(p[0] | (p[1] << 8));
    return static_cast<std::int32_t>(v) * 256;
}

// The 24-bit sample at p, sign-extended; reads p[0..3].
inline std::int32_t LoadPcm24(const unsigned char* p)
{
    std::uint32_t u;
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(&u, p, sizeof u);
    else
        u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16);
    return static_cast<std::int32_t>(u << 8) >> 8; // bit 23 becomes the sign
}

// Stores the low 24 bits of v at p[0..2]; p[3] is overwritten with junk on little-endian
// machines (the next sample's first byte, or the spare byte).
inline void StorePcm24(unsigned char* p, std::int32_t v)
{
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &u, sizeof u);
    } else {
        p[0] = static_cast<unsigned char>(u);
        p[1] = static_cast<unsigned char>(u >> 8);
        p[2] = static_cast<unsigned char>(u >> 16);
    }
}

} // namespace zuv::emu

namespace zuv::emu {

// Sample readers over a block of interleaved input, for loops written once for every form:
// In[i] is sample i on the 24-bit scale.
struct Pcm16Input {
    const unsigned char* Data;
    std::int32_t operator[](std::size_t i) const { return LoadPcm16(Data + 2 * i); }
};
struct Pcm24Input {
    const unsigned char* Data; // one spare byte after the last sample
    std::int32_t operator[](std::size_t i) const { return LoadPcm24(Data + 3 * i); }
};
struct SampleInput {
    const std::int32_t* Data;
    std::int32_t operator[](std::size_t i) const { return Data[i]; }
};

} // namespace zuv::emu
