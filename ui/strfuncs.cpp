/*
 * Cuts the leading field off a string.
 */
#include "ui/strfuncs.h"

namespace zuv {

void SplitFirst(ByteString Text, char Separator, ByteString& Rest, ByteString& Head)
{
    Head.clear();
    Rest.clear();
    if (Text.empty())
        return;
    const auto P = Text.find(Separator);
    if (P == ByteString::npos) {
        Head = std::move(Text);
        return;
    }
    Head = Text.substr(0, P);
    // Later separators stay in Rest: "a;b;c" split at ';' gives "a" and "b;c".
    Rest = Text.substr(P + 1);
}

} // namespace zuv
