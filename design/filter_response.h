#pragma once
// The panel's filter responses, one row each: the enumerator, the short key that command lines
// and tables use, the display name (the caption of the panel's response button) and the design.
// Everything that lists, names or designs the responses goes through this table; adding a
// response is one enumerator, one row and its design function in design/coeffs.

#include "design/coeffs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuv {

// The value of each enumerator is the panel's response type code (FFilterType): 0 low pass,
// 1 high pass, 2 band pass, 3 notch, in the order of the response buttons.
enum class TFilterResponse : std::int32_t { LowPass = 0, HighPass = 1, BandPass = 2, Notch = 3 };

struct TFilterResponseRow {
    TFilterResponse Response;
    std::string_view Key;  // "lp", "hp", "bp", "notch"
    std::string_view Name; // "Low Pass", "High Pass", "Band Pass", "Notch"
    TBiquadCoeffs (*DesignFrom)(const TDesignFrontEnd& FrontEnd);
};

// Ordered by type code, row i holding code i.
inline constexpr auto FilterResponses = std::to_array<TFilterResponseRow>({
    {TFilterResponse::LowPass, "lp", "Low Pass", &LowPassFrom},
    {TFilterResponse::HighPass, "hp", "High Pass", &HighPassFrom},
    {TFilterResponse::BandPass, "bp", "Band Pass", &BandPassFrom},
    {TFilterResponse::Notch, "notch", "Notch", &NotchFrom},
});

inline constexpr std::size_t FilterResponseCount = FilterResponses.size();

// The row of Response; nullptr for a value that is no enumerator (a cast from a bad code).
constexpr const TFilterResponseRow* FindFilterResponse(TFilterResponse Response)
{
    const auto code = static_cast<std::size_t>(Response);
    return code < FilterResponseCount ? &FilterResponses[code] : nullptr;
}

// The key and the name of Response; "?" for a value that is no enumerator.
constexpr std::string_view ResponseKey(TFilterResponse Response)
{
    const TFilterResponseRow* row = FindFilterResponse(Response);
    return row ? row->Key : std::string_view("?");
}
constexpr std::string_view ResponseName(TFilterResponse Response)
{
    const TFilterResponseRow* row = FindFilterResponse(Response);
    return row ? row->Name : std::string_view("?");
}

// The response whose key is Key exactly; empty for any other text.
std::optional<TFilterResponse> ResponseFromKey(std::string_view Key);

// The keys in table order for messages and help texts: "lp, hp, bp or notch".
std::string ResponseKeyList();

// The design of Response for a note and a resonance, as the Calc* of design/coeffs give it.
// A value that is no enumerator gives all-zero coefficients.
TBiquadCoeffs Design(TFilterResponse Response, float Note, float Resonance);

// The same from a front end that DesignFrontEnd computed, for callers that design several
// responses for one setting. A value that is no enumerator gives all-zero coefficients.
TBiquadCoeffs DesignFrom(TFilterResponse Response, const TDesignFrontEnd& FrontEnd);

} // namespace zuv
