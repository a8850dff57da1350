#pragma once
// Number <-> text conversions that never look at the C locale. Hosts are free to change
// LC_NUMERIC (a comma decimal point would otherwise turn "0.5" into 0), so everything that
// reads or writes numbers as text goes through here.

#include <cstddef>
#include <cstdint>
#include <string>

namespace OFX {

enum class NumberParse {
    Ok,          // a number was read
    NoNumber,    // no number at the start of the text
    OutOfRange,  // a number was read but lies outside the double (or int32) range
};

struct ParsedDouble {
    NumberParse status = NumberParse::NoNumber;
    double value = 0.0;         // strtod's result: 0.0 without a number, +-HUGE_VAL or 0 when out of range
    std::size_t consumed = 0;   // characters read, including leading white space
};

// strtod's rules in the "C" locale: leading white space is skipped, then the longest prefix that
// forms a number (decimal, hexadecimal after "0x", inf, infinity, nan) is converted.
ParsedDouble parseDoublePrefix(const char* text);

struct ParsedInt {
    NumberParse status = NumberParse::NoNumber;
    std::int32_t value = 0;     // 0 unless status is Ok
};

// strtol's base-10 rules (white space, optional sign, digits, rest ignored) with a 32-bit range.
ParsedInt parseInt32Prefix(const char* text);

// printf "%f" in the "C" locale: six decimals, "inf", "-inf", "nan" like glibc.
std::string formatFixed6(double value);

}  // namespace OFX
