#include "common/quoting.h"

namespace zuv {

std::string Printable(std::string_view Text)
{
    std::string out(Text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

std::string OneLine(std::string_view Text)
{
    if (Text.size() <= QuotedLength)
        return Printable(Text);
    // Back up to the start of a UTF-8 sequence, so that no character is cut in half.
    std::size_t n = QuotedLength;
    while (n > 0 && (static_cast<unsigned char>(Text[n]) & 0xC0) == 0x80)
        --n;
    return Printable(Text.substr(0, n)) + "...";
}

std::string Quoted(std::string_view Text)
{
    return "'" + OneLine(Text) + "'";
}

} // namespace zuv
