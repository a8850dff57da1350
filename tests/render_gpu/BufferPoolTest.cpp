// Sizing of the per-instance pool of render-buffer sets.
#include <gtest/gtest.h>

#include "render/BufferPool.h"

namespace {

struct CapacityCase {
    const char* label;
    int width, height;
    bool matteCache;
    std::size_t capacity, entryMB;
    int finalFrames = 0;
};

// An entry holds two frame-sized ping-pong arrays, a third frame when matte injection runs, and
// final processing's one or two arrays once it ran at the entry's size.
TEST(BufferPoolCapacity, CountsWhatAnEntryHoldsWithinTheBudgetBetweenTwoAndFourEntries) {
    const CapacityCase cases[] = {
        {"UHD: 256/252 raised to 2", 3840, 2160, false, 2, 252},
        {"HD: 256/62 lowered to 4", 1920, 1080, false, 4, 62},
        {"QHD: four entries of two frames would take 448 MB", 2560, 1440, false, 2, 112},
        {"2K: 256/66", 2048, 1080, false, 3, 66},
        {"HD with the matte cache", 1920, 1080, true, 2, 93},
        {"HD with final processing's output array", 1920, 1080, false, 2, 93, 1},
        {"HD with final processing blending", 1920, 1080, false, 2, 124, 2},
        {"half HD with final processing blending", 960, 540, false, 4, 28, 2},
        {"frame under 1 MB", 320, 200, false, 4, 0},
        {"8K", 7680, 4320, false, 2, 1012},
        // 2^28 pixels would overflow a 32-bit product.
        {"huge frame", 16384, 16384, false, 2, 8192},
    };
    for (const CapacityCase& c : cases) {
        const BufferPoolCapacity sizing = bufferPoolCapacity(c.width, c.height, c.matteCache, c.finalFrames);
        EXPECT_EQ(sizing.capacity, c.capacity) << c.label;
        EXPECT_EQ(sizing.entryMB, c.entryMB) << c.label;
        EXPECT_EQ(sizing.entryMB, sizing.pingPongMB + sizing.matteMB + sizing.finalMB) << c.label;
    }
}

TEST(BufferPoolCapacity, AMatteIsInjectedForOpaqueAlphaOrAConnectedMatte) {
    const struct {
        int mode;
        bool connected;
        bool injected;
    } cases[] = {{0, false, false}, {0, true, true},   {1, false, false}, {1, true, false},
                 {2, false, false}, {2, true, true},   {3, false, true},  {3, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(matteInjectionInUse(c.mode, c.connected), c.injected) << c.mode << " " << c.connected;
    }
}

}  // namespace
