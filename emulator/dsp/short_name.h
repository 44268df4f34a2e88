#pragma once
// How messages quote a name the user gave: at most its first 80 characters.

#include <cstddef>
#include <string>

namespace zuv::emu {

inline constexpr std::size_t kQuotedMax = 80;

// Name itself, or its first 80 characters followed by "...".
inline std::string ShortName(const std::string& Name)
{
    return Name.size() <= kQuotedMax ? Name : Name.substr(0, kQuotedMax) + "...";
}

} // namespace zuv::emu
