#pragma once
// How every program shows a text the user gave, or one from outside, in a one-line message:
// control characters shown as '?', so that the message stays on its line, and a long argument
// cut short on a character boundary.

#include <cstddef>
#include <string>
#include <string_view>

namespace zuv {

// The longest stretch of an argument quoted in a message.
inline constexpr std::size_t QuotedLength = 80;

// Text with control characters (00..1F and 7F) shown as '?', so that a message stays on one
// line. Every other byte is kept as it is.
std::string Printable(std::string_view Text);

// Text for a one-line message: control characters shown as '?', and at most QuotedLength
// bytes of it, cut on a UTF-8 character boundary and marked with "..." when longer.
std::string OneLine(std::string_view Text);

// OneLine(Text) in single quotes.
std::string Quoted(std::string_view Text);

} // namespace zuv
