#pragma once
// Small string helpers of the panel.

#include "common/byte_string.h"

namespace zuv {

// Splits Text at the first Separator: Head := the characters before it, Rest := the characters
// after it. Without a Separator, Head := Text and Rest is empty; an empty Text leaves both empty.
// Text is taken by value, so the same string may be passed as Text and as Rest or Head.
// Never fails; any length is handled.
void SplitFirst(ByteString Text, char Separator, ByteString& Rest, ByteString& Head);

} // namespace zuv
