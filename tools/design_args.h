#pragma once
// The command line of zuv-design:
//   zuv-design RESPONSE NOTE RESONANCE
//   zuv-design --table [--format csv|memh]
//   zuv-design --help

#include "design/filter_response.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zuv {

enum class TTableFormat { Csv, Memh };

struct TDesignArgs {
    enum class TMode { Help, Single, Table } Mode = TMode::Help;
    // Single: the response and the two arguments, each the nearest 32-bit float to the text.
    TFilterResponse Response = TFilterResponse::LowPass;
    float Note = 0;
    float Resonance = 0;
    // Table: the output format.
    TTableFormat Format = TTableFormat::Csv;
};

struct TDesignArgsResult {
    std::optional<TDesignArgs> Args; // empty on a bad command line
    std::string Error;               // then a one-line message without the program name
};

// Parses the arguments after the program name. Never throws; a bad command line gives an empty
// Args and the reason in Error.
TDesignArgsResult ParseDesignArgs(std::span<const std::string_view> Args);

// The nearest 32-bit float to a decimal number (optional sign, digits with an optional point,
// optional exponent). Empty for anything else, for infinities and NaN, and for a number too
// large for a 32-bit float; a number too small for one gives the nearest float, possibly zero.
std::optional<float> ParseDecimal(std::string_view Text);

// The text printed by --help.
std::string DesignHelpText();

} // namespace zuv
