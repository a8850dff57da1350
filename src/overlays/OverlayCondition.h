#pragma once
// An overlay's `visible_when` text, read once when the overlay is built:
//   ""                 always visible
//   "flag"             the boolean parameter flag (visible when it cannot be read)
//   "name OP number"   OP one of != == >= <= > <; the parameter read as a number
// A comparison whose number cannot be read is kept as unreadable: the overlay stays visible.

#include <string>

namespace OFX {

class OverlayParamHost;

enum class ConditionOperator { None, NotEqual, Equal, GreaterEqual, LessEqual, Greater, Less };

class OverlayCondition {
public:
    OverlayCondition() = default;
    // Never throws; an unreadable comparison is logged here, once.
    static OverlayCondition parse(const std::string& text);

    bool isVisible(OverlayParamHost& host, double time) const;

    const std::string& text() const { return text_; }
    bool isReadable() const { return readable_; }
    ConditionOperator op() const { return op_; }
    const std::string& parameter() const { return parameter_; }
    double number() const { return number_; }

private:
    std::string text_;
    ConditionOperator op_ = ConditionOperator::None;
    std::string parameter_;  // empty: no comparison to make (visible)
    double number_ = 0.0;
    bool readable_ = true;
};

// The operator of a condition by kind, not position: the first "!=", else "==", ">=", "<=", then a
// '>' or '<' not followed by '='. Sets `length` to 2 or 1; npos without one.
std::string::size_type findConditionOperator(const std::string& text, ConditionOperator& op,
                                             std::string::size_type& length);
// Spaces and tabs off both ends.
std::string trimWhitespace(const std::string& text);

}  // namespace OFX
