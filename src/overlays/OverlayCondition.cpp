/*
 * Parses an overlay's visibility text once into a parameter name, an operator and a number, then
 * evaluates it against the parameter host at each event. A text without an operator names a
 * boolean parameter; a text with one compares a numeric parameter with a decimal constant. Empty
 * or malformed conditions, unparsable numbers and parameters the host cannot read all leave the
 * overlay visible.
 */
#include "overlays/OverlayCondition.h"

#include <cmath>

#include "core/Logger.h"
#include "core/NumberText.h"
#include "overlays/OverlayParamHost.h"

namespace OFX {

std::string::size_type findConditionOperator(const std::string& text, ConditionOperator& op,
                                             std::string::size_type& length)
{
    struct TwoCharacter {
        const char* spelling;
        ConditionOperator op;
    };
    // Two-character operators are searched before single ones, so ">=" is never read as ">"; the
    // first spelling in this table that occurs anywhere in the text wins, even when another
    // operator comes earlier in the text.
    static const TwoCharacter kTwoCharacter[] = {
        {"!=", ConditionOperator::NotEqual},
        {"==", ConditionOperator::Equal},
        {">=", ConditionOperator::GreaterEqual},
        {"<=", ConditionOperator::LessEqual},
    };
    for (const TwoCharacter& candidate : kTwoCharacter) {
        const auto at = text.find(candidate.spelling);
        if (at != std::string::npos) {
            op = candidate.op;
            length = 2;
            return at;
        }
    }
    for (const char single : {'>', '<'}) {
        for (std::string::size_type at = text.find(single); at != std::string::npos; at = text.find(single, at + 1)) {
            if (at + 1 < text.size() && text[at + 1] == '=') {
                continue;
            }
            op = single == '>' ? ConditionOperator::Greater : ConditionOperator::Less;
            length = 1;
            return at;
        }
    }
    op = ConditionOperator::None;
    length = 0;
    return std::string::npos;
}

std::string trimWhitespace(const std::string& text)
{
    // Only spaces and tabs are trimmed, and an all-blank text gives an empty string.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

OverlayCondition OverlayCondition::parse(const std::string& text)
{
    OverlayCondition condition;
    condition.text_ = text;
    if (text.empty()) {
        return condition;
    }
    std::string::size_type length = 0;
    const auto at = findConditionOperator(text, condition.op_, length);
    if (at == std::string::npos) {
        // The whole text, untrimmed, names a boolean parameter.
        condition.parameter_ = text;
        return condition;
    }
    // For "mode == 2", the left side trims to "mode" and the right side to "2", which gives Equal
    // with 2.0.
    const std::string left = trimWhitespace(text.substr(0, at));
    const std::string right = trimWhitespace(text.substr(at + length));
    // Texts such as "== 2" or "mode >" end here, with no parameter.
    if (left.empty() || right.empty()) {
        condition.op_ = ConditionOperator::None;
        return condition;  // no parameter: always visible
    }
    // The decimal-number rules of the standard conversion, without the locale's decimal point.
    const ParsedDouble number = parseDoublePrefix(right.c_str());
    if (number.status != NumberParse::Ok) {
        // Reading it again at every event would fail the same way: note it once, show the overlay.
        Logger::getInstance().log(LOG_ERROR,
                                  "Overlay condition '%s' compares with '%s', which is %s; the overlay stays visible",
                                  text.c_str(), right.c_str(),
                                  number.status == NumberParse::OutOfRange ? "out of range" : "not a number");
        condition.readable_ = false;
        condition.op_ = ConditionOperator::None;
        return condition;
    }
    condition.parameter_ = left;
    condition.number_ = number.value;
    return condition;
}

bool OverlayCondition::isVisible(OverlayParamHost& host, double time) const
{
    // An empty parameter covers both an empty text and a condition missing one side; readable_
    // being false covers a bad number.
    if (parameter_.empty() || !readable_) {
        return true;
    }
    if (op_ == ConditionOperator::None) {
        bool value = false;
        // A parameter that is missing or not boolean shows the overlay rather than hiding it.
        return host.getBool(parameter_, time, value) ? value : true;
    }
    double value = 0.0;
    if (!host.getNumber(parameter_, time, value)) {
        return true;
    }
    switch (op_) {
        // The comparison is exact, which suits choice and integer values read as whole doubles.
        case ConditionOperator::Equal: return value == number_;
        case ConditionOperator::NotEqual: return !(value == number_);
        case ConditionOperator::Greater: return value > number_;
        case ConditionOperator::Less: return value < number_;
        case ConditionOperator::GreaterEqual: return value >= number_;
        case ConditionOperator::LessEqual: return value <= number_;
        case ConditionOperator::None: break;
    }
    return true;
}

}  // namespace OFX
