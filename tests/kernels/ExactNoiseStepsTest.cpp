// The noise steps that are defined in double but computed in single precision (and integers),
// against their double definitions over every float input: the proof that no pixel changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernels/NoiseDoubleDefinitions.h"
#include "render/kernels/orvix_main_device.h"

namespace {

using noise_definitions::bitsOf;
using noise_definitions::falloffInDouble;
using orvix::kernel::cornerFalloff;
using orvix::kernel::fractalToUnit;
using orvix::kernel::lastCornerOffset;

inline float lastCornerOffsetInDouble(float v) { return static_cast<float>((static_cast<double>(v) - 1.0) + 0.5000001043); }
// GCC narrows (float)(0.5 + (double)h) to one float addition, the very claim under test, and the
// comparison would then hold by construction: the volatile keeps the addition in double.
float fractalToUnitInDouble(float h) {
    const volatile double wide = h;
    return static_cast<float>(0.5 + wide);
}


struct Mismatch {
    uint64_t count = 0;
    uint64_t firstInput = 0;
};

// Runs check(i) for every i below `end` on every core and counts the i where it fails.
template <class Check>
Mismatch countFailures(uint64_t end, Check check) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<uint64_t> count{0};
    std::atomic<uint64_t> first{UINT64_MAX};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            uint64_t local = 0;
            const uint64_t begin = end * t / threads;
            const uint64_t stop = end * (t + 1) / threads;
            for (uint64_t i = begin; i < stop; ++i) {
                if (!check(i) && local++ == 0) {
                    uint64_t seen = first.load();
                    while (i < seen && !first.compare_exchange_weak(seen, i)) {
                    }
                }
            }
            count += local;
        });
    }
    for (std::thread& w : workers) w.join();
    return Mismatch{count.load(), first.load()};
}

float floatWithBits(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Runs all 2^32 bit patterns through both functions; NaN results must match to the bit too.
template <class Computed, class Defined>
Mismatch compareOverEveryFloat(Computed computed, Defined defined) {
    return countFailures(uint64_t{1} << 32, [&](uint64_t i) {
        const float v = floatWithBits(static_cast<uint32_t>(i));
        return bitsOf(computed(v)) == bitsOf(defined(v));
    });
}

TEST(ExactNoiseSteps, LastCornerOffsetEqualsItsDoubleDefinitionForEveryFloat) {
    const Mismatch m = compareOverEveryFloat([](float v) { return lastCornerOffset(v); }, [](float v) { return lastCornerOffsetInDouble(v); });
    EXPECT_EQ(m.count, 0u) << "first differing input bits 0x" << std::hex << m.firstInput;
}

TEST(ExactNoiseSteps, FractalScalingEqualsItsDoubleDefinitionForEveryFloat) {
    const Mismatch m = compareOverEveryFloat([](float v) { return fractalToUnit(v); }, [](float v) { return fractalToUnitInDouble(v); });
    EXPECT_EQ(m.count, 0u) << "first differing input bits 0x" << std::hex << m.firstInput;
}

// Inside the radius the falloff must match to the bit; outside only "not >= 0" is used.
bool falloffAgrees(float sx, float sy, float sz) {
    const float defined = falloffInDouble(sx, sy, sz);
    const float computed = cornerFalloff(sx, sy, sz);
    return defined >= 0.0f ? bitsOf(computed) == bitsOf(defined) : !(computed >= 0.0f);
}

// Squared offsets are never negative: bit patterns 0 to 0x7fffffff hold every value a square can
// take (+0, every positive float, +inf and NaN), and more, since not every float is a square.
constexpr uint64_t kEveryNonNegativePattern = uint64_t{1} << 31;

// The other two squared offsets while one runs over every value: the tiny terms whose double
// roundings matter, ties they can break, the limits of the exact fast path and of the radius.
struct OtherTwo {
    float first, second;
};
const OtherTwo kOtherTwo[] = {
    {0.0f, 0.0f},
    {0x1p-149f, 0.0f},
    {0.0f, 0x1p-149f},
    {0x1p-28f, 0x1p-100f},
    {0x1p-100f, 0x1p-28f},
    {0x1.fffffep-31f, 0x1.000002p-77f},
    {0x1p-30f, 0x1.fffffep-31f},
    {0x1.cp-29f, 0x1.000002p-31f},
    {0.125f, 0x1p-60f},
    {0.375f, 0x1.800002p-53f},
    {0x1.fffffep-2f, 0x1p-149f},
    {0.1f, 0.3f},
};

enum class Position { X, Y, Z };

Mismatch sweepFalloff(Position varying, OtherTwo others) {
    return countFailures(kEveryNonNegativePattern, [&](uint64_t i) {
        const float v = floatWithBits(static_cast<uint32_t>(i));
        switch (varying) {
            case Position::X: return falloffAgrees(v, others.first, others.second);
            case Position::Y: return falloffAgrees(others.first, v, others.second);
            default: return falloffAgrees(others.first, others.second, v);
        }
    });
}

class CornerFalloffOverEverySquare : public ::testing::TestWithParam<Position> {};

TEST_P(CornerFalloffOverEverySquare, EqualsItsDoubleDefinition) {
    for (const OtherTwo& others : kOtherTwo) {
        const Mismatch m = sweepFalloff(GetParam(), others);
        EXPECT_EQ(m.count, 0u) << std::hexfloat << "others " << others.first << ", " << others.second
                               << "; first differing input bits 0x" << std::hex << m.firstInput;
    }
}

INSTANTIATE_TEST_SUITE_P(ExactNoiseSteps, CornerFalloffOverEverySquare,
                         ::testing::Values(Position::X, Position::Y, Position::Z),
                         [](const ::testing::TestParamInfo<Position>& info) {
                             return std::string(info.param == Position::X   ? "InX"
                                                : info.param == Position::Y ? "InY"
                                                                            : "InZ");
                         });

// ---- random triples ----

// Counter-based, so every sample is reproducible from its index alone.
class Draw {
public:
    explicit Draw(uint64_t index) : state_(index * 0x632be59bd9b4e019ull) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

constexpr uint32_t kBitsOfTwoToMinus30 = 0x30800000u;
constexpr uint32_t kBitsOfHalf = 0x3f000000u;

// A squared offset in (0, 2^-30), spread evenly over the exponents; half of them with few
// significant bits, which make ties in the double partials.
float tinySquare(Draw& draw) {
    const uint64_t r = draw.next();
    uint32_t bits = 1u + static_cast<uint32_t>(r % (kBitsOfTwoToMinus30 - 1u));
    if ((r >> 40) & 1u) bits &= ~((1u << ((r >> 41) % 24u)) - 1u);
    return floatWithBits(bits == 0u ? 1u : bits);
}

// A squared offset in [2^-30, 0.5], spread evenly over the exponents.
float largeSquare(Draw& draw) {
    return floatWithBits(kBitsOfTwoToMinus30 + static_cast<uint32_t>(draw.next() % (kBitsOfHalf - kBitsOfTwoToMinus30 + 1u)));
}

float anySquare(Draw& draw) {
    switch (draw.next() & 7u) {
        case 0: return 0.0f;
        case 1:
        case 2:
        case 3: return tinySquare(draw);
        default: return largeSquare(draw);
    }
}

// sx and sy that leave exactly a float midpoint X (0.5 - sx - sy = X), or X a few 2^-54 off it,
// and a tiny sz: double either drops sz and ties to even, or keeps it and rounds down. False
// where the draw gives no float sy.
bool midpointTriple(Draw& draw, float& sx, float& sy, float& sz) {
    sx = largeSquare(draw);
    const double afterX = 0.5 - static_cast<double>(sx);
    if (!(afterX > 0.0)) return false;
    // Leave little for sy, so that it has few enough bits to be a float.
    const uint64_t r = draw.next();
    const double left = std::ldexp(static_cast<double>(r >> 11) * 0x1p-53, -static_cast<int>(r % 48u));
    const float nearest = static_cast<float>(afterX * (1.0 - left));
    if (!(nearest > 0.0f)) return false;
    int exponent;
    std::frexp(nearest, &exponent);
    const double halfUlp = std::ldexp(1.0, exponent - 25);
    double midpoint = static_cast<double>(nearest) + halfUlp;
    if (midpoint > afterX) midpoint -= 2.0 * halfUlp;
    const uint64_t offset = draw.next();
    if (offset & 1u) midpoint += static_cast<double>(static_cast<int>((offset >> 1) % 5u) - 2) * 0x1p-54;
    const double rest = afterX - midpoint;
    if (!(rest >= 0.0) || static_cast<double>(static_cast<float>(rest)) != rest) return false;
    sy = static_cast<float>(rest);
    sz = (draw.next() & 3u) == 0u ? 0.0f : tinySquare(draw);
    return true;
}

TEST(ExactNoiseSteps, CornerFalloffEqualsItsDoubleDefinitionOnRandomTriples) {
    constexpr uint64_t kSamples = uint64_t{1} << 30;
    std::atomic<uint64_t> midpoints{0};
    const Mismatch m = countFailures(kSamples, [&](uint64_t i) {
        Draw draw(i);
        float s[3];
        if ((i & 1u) != 0 && midpointTriple(draw, s[0], s[1], s[2])) {
            if ((i & 0xffu) == 1u) ++midpoints;
            // The tiny term goes anywhere in the sum.
            const unsigned rotation = static_cast<unsigned>(draw.next() % 3u);
            const float x = s[rotation], y = s[(rotation + 1) % 3], z = s[(rotation + 2) % 3];
            return falloffAgrees(x, y, z) && falloffAgrees(y, x, z);
        }
        return falloffAgrees(anySquare(draw), anySquare(draw), anySquare(draw));
    });
    EXPECT_EQ(m.count, 0u) << "first failing sample " << m.firstInput;
    // The construction must actually produce midpoints, or this only repeats the plain draws.
    EXPECT_GT(midpoints.load(), kSamples / 256 / 8);
}

}  // namespace
