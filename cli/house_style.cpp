#include "cli/house_style.h"

#include "common/quoting.h"
#include "zuv_version.h"

namespace zuv::cli {

namespace {

constexpr std::string_view Product = "ZUV Filter Demo";
constexpr std::string_view Copyright = "Copyright (c) 2026 ZUV Filter Demo developers";
constexpr std::string_view BugAddress = "zuv-filter-demo@example.org";

} // namespace

std::string VersionText(std::string_view Program)
{
    std::string text(Program);
    text += " (";
    text += Product;
    // The macro has to be a string literal, since it is joined to its neighbours at compile time.
    text += ") " ZUV_VERSION "\n";
    text += Copyright;
    text += "\nLicense MIT: <https://opensource.org/license/mit>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

std::string BugReportLine()
{
    return "Report bugs to: " + std::string(BugAddress) + "\n";
}

std::string UsageLine(std::string_view Program, std::string_view Message)
{
    std::string line(Program);
    line += ": ";
    line += Printable(Message);
    line += " (try --help)\n";
    return line;
}

// Fills each line greedily, counting bytes. Runs of blanks shrink to one, and a Text that is empty
// or all blanks gives an empty string without a newline.
std::string Wrapped(std::string_view Text, std::size_t Indent, std::size_t FirstIndent, std::size_t Width)
{
    std::string out;
    std::string line(FirstIndent, ' ');
    bool empty = true;
    std::size_t at = 0;
    while (at < Text.size()) {
        const std::size_t start = Text.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = Text.find(' ', start);
        if (end == std::string_view::npos)
            end = Text.size();
        const std::string_view word = Text.substr(start, end - start);
        at = end;
        // The 1 is the joining blank: at Width 10, a line of 6 takes a word of 3 but not one of 4.
        // Without the test of empty, an overlong word would put out a line of bare indent first.
        if (!empty && line.size() + 1 + word.size() > Width) {
            out += line + "\n";
            line.assign(Indent, ' ');
            empty = true;
        }
        if (!empty)
            line += ' ';
        line += word;
        empty = false;
    }
    if (!empty)
        out += line + "\n";
    return out;
}

} // namespace zuv::cli
