#pragma once
// The emulator's view of one filter slot: five signed Q24 words as received, in wire order.
// y[n] = (B0 x[n] + B1 x[n-1] + B2 x[n-2] + A1 y[n-1] + A2 y[n-2]) / 2^24

#include <cstdint>
#include <optional>
#include <string_view>

namespace zuv::emu {

struct Q24Coeffs {
    std::int32_t B0 = 0;
    std::int32_t B1 = 0;
    std::int32_t B2 = 0;
    std::int32_t A1 = 0;
    std::int32_t A2 = 0;
    friend bool operator==(const Q24Coeffs&, const Q24Coeffs&) = default;
};

// Text as five signed 32-bit integers separated by commas, nothing else ("B0,B1,B2,A1,A2").
// Returns nullopt for anything else (spaces, a sixth number, a value out of range).
std::optional<Q24Coeffs> ParseQ24Coeffs(std::string_view Text);

} // namespace zuv::emu
