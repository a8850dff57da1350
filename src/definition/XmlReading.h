#pragma once
// The reading rules every section of the definition follows: absent attributes take their
// default, present ones their text even when empty; numbers ignore the C locale.

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace OFX {

std::string readText(const pugi::xml_node& node, const char* attribute, const std::string& fallback = std::string());
// True when the text begins with 1, t, T, y or Y.
bool readFlag(const pugi::xml_node& node, const char* attribute, bool fallback);
// Decimal or 0x-hexadecimal, clamped to the 32-bit range; no digits give 0.
std::int32_t readInt(const pugi::xml_node& node, const char* attribute, std::int32_t fallback);
// The longest numeric prefix after white space; 0.0 when there is none.
double readNumber(const pugi::xml_node& node, const char* attribute, double fallback);
// Text of the element's first text child, or the fallback when it has none.
std::string elementText(const pugi::xml_node& element, const std::string& fallback = std::string());

// A number that must be there: white space and a numeric prefix; throws std::invalid_argument
// when the text holds no number and std::out_of_range when it lies outside the double range.
double parseRequiredNumber(const std::string& text);
// Comma-separated numbers, each required; "" gives an empty list.
std::vector<double> parseNumberList(const std::string& text);
// Splits at every ",", keeping empty pieces and the text after the last comma.
std::vector<std::string> splitAtCommas(const std::string& text);

}  // namespace OFX
