// The main kernel's per-pixel steps, called directly on the CPU and checked against the plain
// reference evaluation and against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "ReferenceTransition.h"
#include "render/kernels/orvix_main_device.h"

// Defined by the kernel source; a plain global in the CPU build.
extern float GAUSSIAN_LUT[256];

namespace {

using namespace orvix::kernel;

TEST(GaussianTable, HoldsExpOfMinusXSquaredToEightDecimals) {
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(GAUSSIAN_LUT[i], reference::gaussianTableEntry(i)) << "entry " << i;
    }
    EXPECT_EQ(GAUSSIAN_LUT[0], 1.0f);
    EXPECT_GT(GAUSSIAN_LUT[185], 0.0f);
    EXPECT_EQ(GAUSSIAN_LUT[186], 0.0f);
    EXPECT_EQ(GAUSSIAN_LUT[255], 0.0f);
}

// The noise rounds every operation as written, so it must agree with the plain evaluation to
// the last bit; any fused or reordered operation shows up here.
TEST(SimplexNoise, AgreesBitForBitWithThePlainEvaluation) {
    int nonZero = 0;
    for (float x = -7.3f; x < 7.3f; x += 0.61f) {
        for (float y = -3.1f; y < 3.1f; y += 0.47f) {
            for (float z : {0.0f, 0.37f, 5.5f, 123.456f}) {
                const float n = orvixNoiseSimplex(x, y, z);
                ASSERT_EQ(n, reference::simplex(x, y, z)) << x << "," << y << "," << z;
                ASSERT_LE(std::fabs(n), 1.2f);
                if (n != 0.0f) ++nonZero;
            }
        }
    }
    EXPECT_GT(nonZero, 100);
    EXPECT_EQ(orvixNoiseSimplex(0.0f, 0.0f, 0.0f), 0.0f);  // every corner at the origin cancels
}

TEST(SimplexNoise, HashAndFractalAgreeWithThePlainEvaluation) {
    for (float q : {0.0f, 1.0f, -3.0f, 17.0f, 1234.0f, -98765.0f}) {
        EXPECT_EQ(orvixNoiseHash(q, q + 1.0f, q - 2.0f), reference::hash(q, q + 1.0f, q - 2.0f));
    }
    for (int octaves : {1, 3, 8}) {
        EXPECT_EQ(orvixNoiseFractal(0.37f, -1.9f, 0.75f, octaves),
                  reference::fractal(0.37f, -1.9f, 0.75f, octaves))
            << octaves << " octaves";
    }
}

TEST(SimplexNoise, OctaveCountOutsideTheParameterRangeIsSafe) {
    EXPECT_EQ(orvixNoiseFractal(1.3f, 2.7f, 0.5f, 0), 0.5f);
    EXPECT_EQ(orvixNoiseFractal(1.3f, 2.7f, 0.5f, -4), 0.5f);
    // Audio routing can push the count past the host's range: it is held at 8.
    EXPECT_EQ(orvixNoiseFractal(1.3f, 2.7f, 0.5f, 1000000), orvixNoiseFractal(1.3f, 2.7f, 0.5f, 8));
    const float huge = orvixNoiseSimplex(3.0e12f, -3.0e12f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(std::isnan(huge));
}

TEST(TransitionCurve, IsABellThatVanishesAtBothEnds) {
    EXPECT_EQ(transitionCurve(0.0f, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(transitionCurve(0.5f, 2.0f), 1.0f);
    EXPECT_NEAR(transitionCurve(0.25f, 2.0f), 0.5f, 1e-6f);
    // sin(pi) is slightly negative in single precision: a fractional power of it has no real value.
    for (float exponent : {0.5f, 2.0f, 2.5f, 5.0f}) {
        EXPECT_EQ(transitionCurve(1.0f, exponent), 0.0f) << exponent;
    }
}

TEST(RefractionHelpers, ReciprocalGuardMirrorAndScale) {
    EXPECT_EQ(guardedReciprocal(0.005f), 100.0f);  // not 200
    EXPECT_EQ(guardedReciprocal(0.01f), 100.0f);   // the bound itself is guarded
    EXPECT_EQ(guardedReciprocal(0.0f), 100.0f);
    EXPECT_EQ(guardedReciprocal(-3.0f), 100.0f);
    EXPECT_FLOAT_EQ(guardedReciprocal(4.0f), 0.25f);

    struct Mirror {
        float in, out;
    } mirrors[] = {{1.2f, 0.8f}, {-0.1f, 0.1f}, {0.3f, 0.3f}, {2.3f, 0.3f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (const Mirror& m : mirrors) EXPECT_NEAR(mirrorCoordinate(m.in), m.out, 1e-6f) << m.in;

    EXPECT_FLOAT_EQ(noiseScale(0.0f), 0.1f);
    EXPECT_NEAR(noiseScale(1.0f), 13.0f, 1e-4f);
    EXPECT_NEAR(noiseScale(0.5f), 0.1f * std::sqrt(130.0f), 1e-5f);
}

TEST(Dissolve, HoldsBothClipsOutsideTheDelayWindow) {
    struct Case {
        float progress, delay, weight;
    } cases[] = {
        {0.0f, 0.25f, 0.0f},  {0.25f, 0.25f, 0.0f}, {0.5f, 0.25f, 0.5f}, {0.75f, 0.25f, 1.0f},
        {1.0f, 0.25f, 1.0f},  {0.3f, 0.0f, 0.216f}, {0.6f, 0.45f, 1.0f}, {0.5f, 0.5f, 0.0f},
        {0.51f, 0.5f, 1.0f},  {0.4f, 0.45f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(dissolveWeight(c.progress, c.delay), c.weight, 1e-6f)
            << "p=" << c.progress << " delay=" << c.delay;
    }
}

TEST(BlurShape, RadiusTapsAndSigmaAtHD) {
    const float radius = blurRadius(5.0f * transitionCurve(0.5f, 2.0f), 1920, 1080);
    EXPECT_NEAR(radius, 55.07f, 0.01f);
    EXPECT_EQ(blurTapCount(radius), 56);
    EXPECT_NEAR(blurSigma(radius), 18.36f, 0.01f);

    EXPECT_EQ(blurTapCount(1000.0f), 200);
    EXPECT_EQ(blurTapCount(200.0f), 200);
    EXPECT_EQ(blurTapCount(std::numeric_limits<float>::infinity()), 200);
    EXPECT_EQ(blurTapCount(0.6f), 1);
    EXPECT_EQ(blurSigma(0.0f), 0.001f);
}

TEST(BlurShape, WeightsInterpolateTheTableAndCutOffAtSixSigma) {
    const float sigma = 18.36f;
    for (int k : {0, 1, 7, 20, 40, 55}) {
        const double x = k / static_cast<double>(sigma);
        EXPECT_NEAR(gaussianWeight(GAUSSIAN_LUT, static_cast<float>(k), sigma), std::exp(-x * x), 2e-4)
            << "tap " << k;
    }
    EXPECT_EQ(gaussianWeight(GAUSSIAN_LUT, 6.0f * sigma, sigma), 0.0f);
    EXPECT_EQ(gaussianWeight(GAUSSIAN_LUT, 1000.0f, sigma), 0.0f);
    // Just under x = 6 the index is 254, the table's last interpolation interval.
    EXPECT_GE(gaussianWeight(GAUSSIAN_LUT, 5.999f, 1.0f), 0.0f);
}

}  // namespace
