// Sizing of the per-instance pool of render-buffer sets.
#include <gtest/gtest.h>

#include "render/BufferPool.h"

namespace {

struct CapacityCase {
    const char* label;
    int width, height;
    std::size_t pipelines;
    int alphaMode;
    bool matte;
    std::size_t capacity, entryMB;
};

TEST(BufferPoolCapacity, StaysWithinBudgetBetweenTwoAndFourEntries) {
    const CapacityCase cases[] = {
        {"UHD, one pipeline: 256/252 raised to 2", 3840, 2160, 1, 0, false, 2, 252},
        {"HD before any pipeline buffer: 256/31 lowered to 4", 1920, 1080, 0, 0, false, 4, 31},
        {"frame under 1 MB", 320, 200, 0, 0, false, 4, 0},
        {"HD, two pipelines, opaque alpha counts a matte", 1920, 1080, 2, 3, false, 2, 124},
        {"HD, embedded alpha never counts a matte", 1920, 1080, 2, 1, true, 2, 93},
        {"HD, matte luminance with a matte", 1920, 1080, 1, 2, true, 2, 93},
        {"HD, matte luminance without a matte", 1920, 1080, 1, 2, false, 4, 62},
        // 2^27 pixels would overflow a 32-bit product.
        {"huge frame", 16384, 16384, 1, 0, false, 2, 8192},
    };
    for (const CapacityCase& c : cases) {
        const BufferPoolCapacity sizing = bufferPoolCapacity(c.width, c.height, c.pipelines, c.alphaMode, c.matte);
        EXPECT_EQ(sizing.capacity, c.capacity) << c.label;
        EXPECT_EQ(sizing.entryMB, c.entryMB) << c.label;
    }
}

}  // namespace
