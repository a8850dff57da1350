/*
 * Reads and writes preset numbers without the C locale: to_chars writes them, and every reader
 * goes through OFX::parseDoublePrefix, so one rule decides what a number is. readPresetNumber
 * reports what that rule passed over, parsePresetNumber turns its failures into exceptions, and
 * presetWholeNumber cuts a finite double to 32 bits.
 */
#include "presets/PresetNumbers.h"

#include <charconv>
#include <cmath>

#include "core/NumberText.h"

namespace {
// The white space strtod skips before a number; after one it is not "text after the number".
const char* const kBlanks = " \t\n\v\f\r";
}  // namespace

// to_chars ignores the locale, so the decimal point is always '.' whatever the host has set.
std::string formatPresetNumber(double value) {
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
    if (written.ec != std::errc()) return "0";
    return std::string(buffer, written.ptr);
}

double parsePresetNumber(const std::string& text, bool integer) {
    const OFX::ParsedDouble parsed = OFX::parseDoublePrefix(text.c_str());
    // The integer flag only picks the std::stoi or std::stod wording of the message; the value is
    // never truncated here.
    if (parsed.status == OFX::NumberParse::NoNumber) {
        throw std::invalid_argument(integer ? "invalid stoi argument" : "invalid stod argument");
    }
    if (parsed.status == OFX::NumberParse::OutOfRange) {
        throw std::out_of_range(integer ? "stoi argument out of range" : "stod argument out of range");
    }
    return parsed.value;
}

PresetNumberText readPresetNumber(const std::string& text) {
    PresetNumberText read;
    const OFX::ParsedDouble parsed = OFX::parseDoublePrefix(text.c_str());
    if (parsed.status == OFX::NumberParse::NoNumber) return read;
    const std::size_t start = text.find_first_not_of(kBlanks);
    // The numeral runs from the first non-blank character up to where the parse stopped; only
    // blanks may follow it without setting textAfterNumber.
    read.numeral = text.substr(start, parsed.consumed - start);
    read.textAfterNumber = text.find_first_not_of(kBlanks, parsed.consumed) != std::string::npos;
    read.value = parsed.value;
    if (parsed.status == OFX::NumberParse::OutOfRange) {
        // Too small to represent is 0 (the value strtod gives); too large keeps its sign.
        read.kind = std::isinf(parsed.value) ? PresetNumberText::Kind::TooLarge : PresetNumberText::Kind::Number;
    } else {
        read.kind = std::isfinite(parsed.value) ? PresetNumberText::Kind::Number : PresetNumberText::Kind::NotFinite;
    }
    return read;
}

std::int32_t presetWholeNumber(double finiteNumber) {
    const double whole = std::trunc(finiteNumber);
    // The negated test also throws for NaN, and truncating first lets 2147483647.9 become
    // 2147483647.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) throw std::out_of_range("stoi argument out of range");
    return static_cast<std::int32_t>(whole);
}
