// The noise steps that are defined in double but computed in single precision (and integers),
// against their double definitions over every float input: the proof that no pixel changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "render/kernels/orvix_main_device.h"

namespace {

using orvix::kernel::fractalToUnit;
using orvix::kernel::lastCornerOffset;

inline float lastCornerOffsetInDouble(float v) { return static_cast<float>((static_cast<double>(v) - 1.0) + 0.5000001043); }
float fractalToUnitInDouble(float h) { return static_cast<float>(0.5 + static_cast<double>(h)); }

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

struct Mismatch {
    uint64_t count = 0;
    uint32_t firstInput = 0;
};

// Runs all 2^32 bit patterns through both functions on every core; NaN results must match to
// the bit too.
template <class Computed, class Defined>
Mismatch compareOverEveryFloat(Computed computed, Defined defined) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<uint64_t> count{0};
    std::atomic<uint32_t> first{UINT32_MAX};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            uint64_t local = 0;
            const uint64_t begin = (uint64_t{1} << 32) * t / threads;
            const uint64_t end = (uint64_t{1} << 32) * (t + 1) / threads;
            for (uint64_t i = begin; i < end; ++i) {
                float v;
                const uint32_t bits = static_cast<uint32_t>(i);
                std::memcpy(&v, &bits, sizeof v);
                if (bitsOf(computed(v)) != bitsOf(defined(v))) {
                    if (local++ == 0) {
                        uint32_t seen = first.load();
                        while (bits < seen && !first.compare_exchange_weak(seen, bits)) {
                        }
                    }
                }
            }
            count += local;
        });
    }
    for (std::thread& w : workers) w.join();
    return Mismatch{count.load(), first.load()};
}

TEST(ExactNoiseSteps, LastCornerOffsetEqualsItsDoubleDefinitionForEveryFloat) {
    const Mismatch m = compareOverEveryFloat([](float v) { return lastCornerOffset(v); }, [](float v) { return lastCornerOffsetInDouble(v); });
    EXPECT_EQ(m.count, 0u) << "first differing input bits 0x" << std::hex << m.firstInput;
}

TEST(ExactNoiseSteps, FractalScalingEqualsItsDoubleDefinitionForEveryFloat) {
    const Mismatch m = compareOverEveryFloat([](float v) { return fractalToUnit(v); }, [](float v) { return fractalToUnitInDouble(v); });
    EXPECT_EQ(m.count, 0u) << "first differing input bits 0x" << std::hex << m.firstInput;
}

}  // namespace
