// The identity conditions' comparisons at and around their boundary: an operator that is off by
// its boundary passes a frame through untouched where the effect should render, or the reverse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/IdentityOperator.h"

namespace {

TEST(IdentityOperator, EachOperatorHoldsOnItsSideOfTheBoundary) {
    constexpr double kBound = 0.25;
    const double below = std::nextafter(kBound, -1.0);
    const double above = std::nextafter(kBound, 1.0);
    struct Case {
        const char* op;
        bool belowHolds;
        bool atHolds;
        bool aboveHolds;
    };
    const Case cases[] = {
        {"lessThan", true, false, false},    {"lessEqual", true, true, false},
        {"greaterThan", false, false, true}, {"greaterEqual", false, true, true},
        {"equal", false, true, false},       {"notEqual", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        EXPECT_TRUE(isKnownIdentityOperator(c.op));
        EXPECT_EQ(identityOperatorHolds(c.op, below, kBound), c.belowHolds);
        EXPECT_EQ(identityOperatorHolds(c.op, kBound, kBound), c.atHolds);
        EXPECT_EQ(identityOperatorHolds(c.op, above, kBound), c.aboveHolds);
    }
}

TEST(IdentityOperator, UnknownOperatorsNeverHold) {
    for (const char* op : {"", "less", "LessThan", "=="}) {
        SCOPED_TRACE(op);
        EXPECT_FALSE(isKnownIdentityOperator(op));
        EXPECT_FALSE(identityOperatorHolds(op, 1.0, 1.0));
        EXPECT_FALSE(identityOperatorHolds(op, 0.0, 1.0));
    }
}

}  // namespace
