#pragma once
// Numbers in preset files, independent of the C locale (a host may set a comma decimal point).
// Every number a preset holds (a float, an int, a choice index, a vector component, a number
// typed as text) is read by one rule: strtod's, so "0x10" is 16 and "1e3" is 1000 whatever the
// type, with the failure texts the log has always shown.

#include <cstdint>
#include <stdexcept>
#include <string>

// General notation with 10 significant digits: 0.1 -> "0.1", 2.0 -> "2", 1e-12 -> "1e-12".
std::string formatPresetNumber(double value);

// Leading blanks skipped, trailing text ignored; "nan" and "inf" read as themselves (the caller
// decides what a value that is not finite means). Throws std::invalid_argument ("invalid stod
// argument", or "invalid stoi argument" for an `integer`) without a number at the start and
// std::out_of_range ("stod argument out of range" / "stoi argument out of range") beyond the
// double range.
double parsePresetNumber(const std::string& text, bool integer);
inline double parsePresetDouble(const std::string& text) { return parsePresetNumber(text, false); }

// A number in preset text, read by the one rule, with what the rule passed over.
struct PresetNumberText {
    enum class Kind {
        None,       // no number at the start
        Number,     // `value` is the number; 0 for one too small to represent
        NotFinite,  // "nan", "inf", "infinity" written as such
        TooLarge,   // a number beyond the double range: `value` is infinity of its sign
    };
    Kind kind = Kind::None;
    double value = 0.0;
    std::string numeral;             // the text read as the number, without leading blanks
    bool textAfterNumber = false;    // something other than blanks follows the number
};
PresetNumberText readPresetNumber(const std::string& text);

// A finite number as an int: truncated toward zero, as a declared default is. Throws
// std::out_of_range("stoi argument out of range") outside the 32-bit range.
std::int32_t presetWholeNumber(double finiteNumber);
