#include "design/filter_response.h"

namespace zuv {

namespace {

constexpr bool RowsInCodeOrder()
{
    for (std::size_t i = 0; i < FilterResponseCount; ++i)
        if (static_cast<std::size_t>(FilterResponses[i].Response) != i)
            return false;
    return true;
}
// (A row left without its design is caught by -Wmissing-field-initializers and by the tests
// that design every row; the address of a function is no constant under the sanitizers.)
static_assert(RowsInCodeOrder(), "row i of FilterResponses must hold type code i");

// The enumerator declared last has the last row. A new response is declared after Notch, and
// this names it: its row is then checked by the assertion above.
static_assert(FilterResponses.back().Response == TFilterResponse::Notch,
              "every TFilterResponse needs its row in FilterResponses, and every row its enumerator");

} // namespace

std::optional<TFilterResponse> ResponseFromKey(std::string_view Key)
{
    for (const TFilterResponseRow& row : FilterResponses)
        if (row.Key == Key)
            return row.Response;
    return std::nullopt;
}

std::string ResponseKeyList()
{
    std::string list;
    for (std::size_t i = 0; i < FilterResponseCount; ++i) {
        if (i > 0)
            list += i + 1 == FilterResponseCount ? " or " : ", ";
        list += FilterResponses[i].Key;
    }
    return list;
}

TBiquadCoeffs DesignFrom(TFilterResponse Response, const TDesignFrontEnd& FrontEnd)
{
    const TFilterResponseRow* row = FindFilterResponse(Response);
    return row ? row->DesignFrom(FrontEnd) : TBiquadCoeffs{};
}

TBiquadCoeffs Design(TFilterResponse Response, float Note, float Resonance)
{
    return DesignFrom(Response, DesignFrontEnd(Note, Resonance));
}

} // namespace zuv
