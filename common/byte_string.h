#pragma once
// The one byte-string type of the system: a length-counted sequence of 8-bit bytes in which
// every value 00..FF may occur, 00 included. Never treated as NUL-terminated.

#include <string>
#include <string_view>

namespace zuv {

using ByteString = std::string;
using ByteView = std::string_view;

// Builds a byte string from byte values, e.g. Bytes({0x1B, 0x00}).
inline ByteString Bytes(std::initializer_list<unsigned char> values)
{
    ByteString s;
    s.reserve(values.size());
    for (unsigned char v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The byte at index i as an unsigned value 0..255.
inline unsigned ByteAt(ByteView s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

} // namespace zuv
