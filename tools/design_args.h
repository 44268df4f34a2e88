#pragma once
// The command line of zuv-design:
//   zuv-design [--format text|csv|memh|coe|mif] RESPONSE NOTE RESONANCE
//   zuv-design --table [--format csv|memh|coe|mif]
//   zuv-design --help | --version

#include "design/coeffs.h"
#include "design/filter_response.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zuv {

// How the coefficients are printed. Text is for one design only; the others serve both.
enum class TOutputFormat {
    Text, // B0 B1 B2 A1 A2 as decimal integers separated by spaces
    Csv,  // one design as B0,B1,B2,A1,A2; the table with a header row
    Memh, // ROM initialisation file: // comments, one 8-digit hex word per line
    Coe,  // memory coefficient file, radix 16
    Mif,  // memory initialisation file, 32-bit words, hex addresses and data
};

struct TDesignArgs {
    enum class TMode { Help, Version, Single, Table } Mode = TMode::Help;
    // Single: the response and the two arguments, each the nearest 32-bit float to the text.
    TFilterResponse Response = TFilterResponse::LowPass;
    float Note = 0;
    float Resonance = 0;
    TOutputFormat Format = TOutputFormat::Text; // Text for one design, Csv for the table by default
    // Single: one line (without the program name) naming each value that the design limits,
    // a note above 120 or a resonance beyond -1..1, with the value it is designed as; empty
    // when nothing is limited.
    std::string LimitNotice;
};

struct TDesignArgsResult {
    std::optional<TDesignArgs> Args; // empty on a bad command line
    std::string Error;               // then a one-line message without the program name
};

// Parses the arguments after the program name (options may come before, between or after the
// positional arguments; "--" ends the options; "--opt value" and "--opt=value" both work).
// Never throws; a bad command line gives an empty Args and the reason in Error, in which an
// offending argument is quoted with at most 80 of its characters.
TDesignArgsResult ParseDesignArgs(std::span<const std::string_view> Args);

// The nearest 32-bit float to a decimal number (optional sign, digits with an optional point,
// optional exponent). Empty for anything else, for infinities and NaN, and for a number too
// large for a 32-bit float; a number too small for one gives the nearest float, possibly zero.
std::optional<float> ParseDecimal(std::string_view Text);

// The shortest decimal text that reads back as Value.
std::string FloatText(float Value);

// The text printed by --help.
std::string DesignHelpText();

} // namespace zuv
