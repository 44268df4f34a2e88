/*
 * Walks the text once from left to right, giving up at the first character that doesn't fit.
 */
#include "emulator/dsp/q24_coeffs.h"

#include <array>
#include <charconv>

namespace zuv::emu {

std::optional<Q24Coeffs> ParseQ24Coeffs(std::string_view Text)
{
    std::array<std::int32_t, 5> v{};
    const char* p = Text.data();
    const char* end = Text.data() + Text.size();
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (k > 0) {
            if (p == end || *p != ',')
                return std::nullopt;
            ++p;
        }
        // Takes a minus sign but no plus or leading space; 2147483648 overflows and sets ec.
        const auto [next, ec] = std::from_chars(p, end, v[k]);
        if (ec != std::errc() || next == p)
            return std::nullopt;
        p = next;
    }
    // Text left after the fifth number, even a lone comma, is refused.
    if (p != end)
        return std::nullopt;
    return Q24Coeffs{v[0], v[1], v[2], v[3], v[4]};
}

} // namespace zuv::emu
