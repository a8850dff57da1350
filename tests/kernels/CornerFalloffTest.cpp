// The corner falloff r = 0.5 - sx - sy - sz, defined in double and computed in single precision
// and integers: every combination of values where its roundings change, against the double
// definition. (Every float in each position is checked in ExactNoiseStepsTest, label
// "exhaustive".)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kernels/NoiseDoubleDefinitions.h"
#include "render/kernels/orvix_main_device.h"

namespace {

using noise_definitions::bitsOf;
using noise_definitions::falloffInDouble;
using orvix::kernel::cornerFalloff;



// Inside the radius the value must match to the bit; outside only "not >= 0" is used.
::testing::AssertionResult agreesWithDouble(float sx, float sy, float sz) {
    const float defined = falloffInDouble(sx, sy, sz);
    const float computed = cornerFalloff(sx, sy, sz);
    const bool same = defined >= 0.0f ? bitsOf(computed) == bitsOf(defined) : !(computed >= 0.0f);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "falloff(" << sx << ", " << sy << ", " << sz
                                         << ") = " << computed << ", defined as " << defined;
}

float negativeNaN() {
    const uint32_t bits = 0xffc00000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(CornerFalloff, EveryTripleOfBoundaryValuesAgreesWithDouble) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {
        0.0f, -0.0f,
        0x1p-149f, 0x1.fffffcp-127f, 0x1p-126f,              // denormals and the smallest normal
        0x1p-100f, 0x1.000002p-77f, 0x1p-60f, 0x1.fffffep-55f, 0x1p-54f, 0x1p-53f, 0x1.8p-53f,
        0x1.fffffep-31f, 0x1p-30f, 0x1.000002p-30f,          // around the double grid's limit
        0x1p-28f, 0x1.800002p-27f, 0x1p-26f, 0x1p-25f, 0.1f, 0.125f, 0x1.fffffep-3f, 0.25f, 0.3f,
        0.375f, 0x1.fffffep-2f, 0.5f, 0x1.000002p-1f, 1.0f,  // around 0.5
        3.0e38f, inf, std::numeric_limits<float>::quiet_NaN(), negativeNaN()};
    for (float sx : values) {
        for (float sy : values) {
            for (float sz : values) {
                ASSERT_TRUE(agreesWithDouble(sx, sy, sz));
            }
        }
    }
}

// Cases where one correct rounding of the exact sum differs from the double definition, or that
// end exactly on zero or on the radius.
TEST(CornerFalloff, FollowsTheDoubleRoundingsNotTheExactSum) {
    struct Case {
        const char* what;
        float sx, sy, sz;
        float expected;
    };
    const Case cases[] = {
        // 2^-3 - 2^-28 - 2^-100: the exact sum is nearest to 2^-3 - 2^-27, but double drops 2^-100
        // and ties to the even 2^-3.
        {"tie made by a dropped tiny term", 0.375f, 0x1p-28f, 0x1p-100f, 0.125f},
        // The same with squares of real offsets: 0.62^2, (2^-14)^2, (2^-50)^2.
        {"reachable from offsets", 0.62f * 0.62f, 0x1p-28f, 0x1p-100f, 0.5f - 0.62f * 0.62f},
        // The tiny term comes first: 0.5 - 2^-100 rounds back to 0.5 in double.
        {"tiny term first", 0x1p-100f, 0.375f, 0x1p-28f, 0.125f},
        {"ends exactly on zero", 0.25f, 0.125f, 0.125f, 0.0f},
        // 0.5 - sx is just above a double tie (the bits below it decide), rounds up to
        // 0.5 - 2^-54, and the rest lands exactly on the float midpoint 0.5 - 2^-26, which ties
        // to the even 0.5. Ties to even in the double would give 0.5 - 2^-53, then 0.5 - 2^-25.
        {"double tie broken by the bits below", 0x1.7ffffep-54f, 0x1.fffffcp-27f, 0x1.fp-50f, 0.5f},
        // 0.5 - 2^-55 is a double tie, to the even 0.5; minus 2^-26 it is then the float midpoint
        // 0.5 - 2^-26, again a tie to the even 0.5 (the exact sum is nearest to 0.5 - 2^-25).
        {"double tie, then float tie", 0x1p-55f, 0x1p-26f, 0.0f, 0.5f},
        // Below 2^-30 a square has bits worth 2^-54: here the one that keeps the sum just under
        // the midpoint 2^-3 - 2^-28.
        {"bit worth 2^-54", 0.375f, 0x1.cp-29f, 0x1.000002p-31f, 0x1.fffffep-4f},
        {"ends exactly on zero after a tiny term", 0.5f - 0x1p-25f, 0x1p-25f - 0x1p-31f, 0x1p-31f, 0.0f},
        {"at the radius", 0.5f, 0.0f, 0.0f, 0.0f},
        {"centre", 0.0f, 0.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(agreesWithDouble(c.sx, c.sy, c.sz));
        const float r = cornerFalloff(c.sx, c.sy, c.sz);
        EXPECT_EQ(bitsOf(r), bitsOf(c.expected)) << std::hexfloat << r << " != " << c.expected;
    }
}

TEST(CornerFalloff, IsOutsideBeyondTheRadiusAndForNonFiniteOffsets) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float sx, sy, sz;
    } cases[] = {
        {0.5f, 0.0f, 0x1p-149f},  // one denormal past the radius
        {0.5f, 0x1p-149f, 0.0f},
        {0x1.000002p-1f, 0.0f, 0.0f},
        {0.25f, 0.25f, 0x1p-100f},
        {0.0f, 0.0f, inf},
        {inf, inf, inf},
        {nan, 0.0f, 0.0f},
        {0.0f, 0.0f, negativeNaN()},
        {3.0e38f, 3.0e38f, 3.0e38f},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(cornerFalloff(c.sx, c.sy, c.sz) >= 0.0f) << std::hexfloat << c.sx << ", " << c.sy << ", " << c.sz;
    }
}

}  // namespace
