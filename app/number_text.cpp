/*
 * Prints numbers with std::to_chars, which writes a full stop, and then puts the stored separator
 * in its place.
 */
#include "app/number_text.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <memory>

namespace zuv {

TNumberText::TNumberText(std::string DecimalSeparator)
    : FSeparator(DecimalSeparator.empty() ? std::string(".") : std::move(DecimalSeparator))
{
}

TNumberText TNumberText::FromUserLocale()
{
    struct LocaleFree {
        void operator()(locale_t l) const { freelocale(l); }
    };
    const std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree> numeric(
        newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr)));
    if (!numeric)
        return TNumberText();
    // The radix text belongs to the locale object, so it is copied before numeric frees it.
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric.get());
    return TNumberText(radix ? std::string(radix) : std::string());
}

std::string TNumberText::Fixed(double Value, int Decimals) const
{
    // to_chars is independent of the process's locale, which a toolkit may have changed.
    char buf[400];
    // The longest double needs a sign, 309 digits, a point and 17 decimals: 328 characters, within
    // the 400.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed,
                                         std::clamp(Decimals, 0, 17));
    if (ec != std::errc())
        return std::string();
    std::string digits(buf, end);
    // Drops the sign of "-0.00" but keeps it in "-0.01" and "-inf"; it must run while the point is
    // still a full stop.
    if (!digits.empty() && digits.front() == '-'
        && digits.find_first_not_of("0.", 1) == std::string::npos)
        digits.erase(0, 1);
    const std::size_t point = digits.find('.');
    if (point != std::string::npos)
        digits.replace(point, 1, FSeparator);
    return digits;
}

} // namespace zuv
