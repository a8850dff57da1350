/*
 * Evaluates an identity condition by matching the operator name against six fixed strings and
 * applying the matching C++ comparison. An unknown name makes the comparison false and fails the
 * membership test.
 */
#include "render/IdentityOperator.h"

bool identityOperatorHolds(const std::string& op, double value, double conditionValue) {
    if (op == "lessEqual") return value <= conditionValue;
    if (op == "equal") return value == conditionValue;
    if (op == "lessThan") return value < conditionValue;
    if (op == "greaterThan") return value > conditionValue;
    if (op == "greaterEqual") return value >= conditionValue;
    if (op == "notEqual") return value != conditionValue;
    return false;
}

bool isKnownIdentityOperator(const std::string& op) {
    return op == "lessEqual" || op == "equal" || op == "lessThan" || op == "greaterThan" || op == "greaterEqual" ||
           op == "notEqual";
}
