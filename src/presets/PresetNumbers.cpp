#include "presets/PresetNumbers.h"

#include <charconv>

#include "core/NumberText.h"

std::string formatPresetNumber(double value) {
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
    if (written.ec != std::errc()) return "0";
    return std::string(buffer, written.ptr);
}

double parsePresetDouble(const std::string& text) {
    const OFX::ParsedDouble parsed = OFX::parseDoublePrefix(text.c_str());
    if (parsed.status == OFX::NumberParse::NoNumber) throw std::invalid_argument("invalid stod argument");
    if (parsed.status == OFX::NumberParse::OutOfRange) throw std::out_of_range("stod argument out of range");
    return parsed.value;
}

std::int32_t parsePresetInt(const std::string& text) {
    const OFX::ParsedInt parsed = OFX::parseInt32Prefix(text.c_str());
    if (parsed.status == OFX::NumberParse::NoNumber) throw std::invalid_argument("invalid stoi argument");
    if (parsed.status == OFX::NumberParse::OutOfRange) throw std::out_of_range("stoi argument out of range");
    return parsed.value;
}
