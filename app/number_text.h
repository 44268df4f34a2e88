#pragma once
// Fixed-point number texts with the user's decimal separator, as the value labels show them.

#include <string>

namespace zuv {

class TNumberText {
public:
    // Full stop as the separator.
    TNumberText() = default;
    // The given separator; an empty one is taken as a full stop.
    explicit TNumberText(std::string DecimalSeparator);

    // The separator of the user's numeric locale (LC_ALL, LC_NUMERIC, LANG of the environment,
    // as the C library resolves them), read without changing the process's locale. A full stop
    // when the locale cannot be loaded. Meant to be called once as the program starts.
    static TNumberText FromUserLocale();

    const std::string& DecimalSeparator() const { return FSeparator; }

    // Value in fixed notation with Decimals digits after the separator (0..17; outside that
    // range it is limited), as "%.*f" rounds, with no thousands separator and no minus sign on
    // a value that prints as zero: -0.0 and -0.004 with two decimals give "0.00". Non-finite
    // values give "inf", "-inf" or "nan". Never fails.
    std::string Fixed(double Value, int Decimals) const;

private:
    std::string FSeparator = ".";
};

} // namespace zuv
