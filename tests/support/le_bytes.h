#pragma once
// Test support: little-endian integers appended to a byte string, for files built by hand
// (WAV headers and the like).

#include <cstdint>
#include <string>

namespace zuv::test {

// Appends the low 16 bits of V, least significant byte first.
inline void Put16(std::string& B, std::uint32_t V)
{
    B.push_back(static_cast<char>(V & 0xFF));
    B.push_back(static_cast<char>((V >> 8) & 0xFF));
}

// Appends V, least significant byte first.
inline void Put32(std::string& B, std::uint32_t V)
{
    Put16(B, V & 0xFFFF);
    Put16(B, V >> 16);
}

} // namespace zuv::test
