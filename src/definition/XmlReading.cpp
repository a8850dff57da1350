/*
 * Attribute and text readers shared by the definition parser, plus helpers for comma-separated
 * number lists. Absent attributes take the caller's fallback. Present attributes are read from
 * their text, even when it is empty. parseNumberList splits with splitAtCommas and requires every
 * piece to be a number.
 */
#include "definition/XmlReading.h"

#include <stdexcept>

#include "core/NumberText.h"

namespace OFX {

std::string readText(const pugi::xml_node& node, const char* attribute, const std::string& fallback) {
    const pugi::xml_attribute found = node.attribute(attribute);
    // A present but empty attribute returns "", not the fallback.
    return found ? std::string(found.value()) : fallback;
}

bool readFlag(const pugi::xml_node& node, const char* attribute, bool fallback) {
    const pugi::xml_attribute found = node.attribute(attribute);
    if (!found) return fallback;
    // pugixml gives "" for an empty value, so first is then '\0' and the flag is false; "true",
    // "Yes" and "1" are true, while "on" and "false" are false.
    const char first = found.value()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

std::int32_t readInt(const pugi::xml_node& node, const char* attribute, std::int32_t fallback) {
    const pugi::xml_attribute found = node.attribute(attribute);
    // The fallback covers only an absent attribute; a present one without digits gives 0.
    return found ? static_cast<std::int32_t>(found.as_int(0)) : fallback;
}

double readNumber(const pugi::xml_node& node, const char* attribute, double fallback) {
    const pugi::xml_attribute found = node.attribute(attribute);
    if (!found) return fallback;
    return parseDoublePrefix(found.value()).value;
}

std::string elementText(const pugi::xml_node& element, const std::string& fallback) {
    const pugi::xml_text text = element.text();
    return text.empty() ? fallback : std::string(text.get());
}

double parseRequiredNumber(const std::string& text) {
    const ParsedDouble parsed = parseDoublePrefix(text.c_str());
    if (parsed.status == NumberParse::NoNumber) throw std::invalid_argument("Invalid number '" + text + "'");
    if (parsed.status == NumberParse::OutOfRange)
        throw std::out_of_range("Number out of range '" + text + "'");
    return parsed.value;
}

// "1,,2" gives "1", "", "2", and "" gives a single empty piece.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

std::vector<double> parseNumberList(const std::string& text) {
    std::vector<double> numbers;
    // Without this early return, "" would split into one empty piece, and parseRequiredNumber
    // would throw on it.
    if (text.empty()) return numbers;
    // The first bad piece throws and ends the whole list, so "1,,2" throws std::invalid_argument
    // on the empty middle piece.
    for (const std::string& piece : splitAtCommas(text)) numbers.push_back(parseRequiredNumber(piece));
    return numbers;
}

}  // namespace OFX
