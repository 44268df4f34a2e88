#pragma once
// Test support: little-endian integers and four-byte tags appended to a byte string, for files
// built by hand (WAV headers and the like). Bytes is a std::string or a std::vector of bytes.

#include <cstdint>

namespace zuv::test {

// Appends the low 16 bits of V, least significant byte first.
template <class Bytes> void Put16(Bytes& B, std::uint32_t V)
{
    using Byte = typename Bytes::value_type;
    B.push_back(static_cast<Byte>(V & 0xFF));
    B.push_back(static_cast<Byte>((V >> 8) & 0xFF));
}

// Appends V, least significant byte first.
template <class Bytes> void Put32(Bytes& B, std::uint32_t V)
{
    Put16(B, V & 0xFFFF);
    Put16(B, V >> 16);
}

// Appends the four characters of a chunk's tag ("RIFF", "fmt ", ...).
template <class Bytes> void PutTag(Bytes& B, const char* Tag) { B.insert(B.end(), Tag, Tag + 4); }

} // namespace zuv::test
