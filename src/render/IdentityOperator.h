#pragma once
// The comparison of an identity condition: whether a parameter's value stands in the relation the
// definition names ("lessThan", "lessEqual", "greaterThan", "greaterEqual", "equal", "notEqual")
// to the condition's value.

#include <string>

// False for an operator not among these (the caller reports it).
bool identityOperatorHolds(const std::string& op, double value, double conditionValue);
// True when `op` is one of the six operators.
bool isKnownIdentityOperator(const std::string& op);
