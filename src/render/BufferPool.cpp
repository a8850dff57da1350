/*
 * Decides whether matte injection runs, and how many render-buffer entries fit a 256 MB budget
 * given what one entry holds at a frame size.
 */
#include "render/BufferPool.h"

#include <algorithm>

bool matteInjectionInUse(std::int32_t alphaSourceMode, bool matteConnected) {
    // Mode 3 always injects; modes 0 and 2 inject only with a matte connected; any other mode
    // never does.
    return alphaSourceMode == 3 || ((alphaSourceMode == 0 || alphaSourceMode == 2) && matteConnected);
}

BufferPoolCapacity bufferPoolCapacity(std::int32_t width, std::int32_t height, bool matteCache, int finalFrames) {
    BufferPoolCapacity result;
    // 64-bit: a 32-bit product of huge frames would overflow.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(std::max(0, width)) *
                                     static_cast<std::uint64_t>(std::max(0, height)) * 16u;
    // Negative sizes count as 0, and 16 bytes go to each float4 pixel. For 1920x1080 that is
    // 33,177,600 bytes, which truncates to 31 MB.
    result.frameMB = static_cast<std::size_t>(frameBytes / 1048576u);
    result.pingPongMB = 2 * result.frameMB;
    result.matteMB = matteCache ? result.frameMB : 0;
    // The frame count is clamped, so 5 counts as 2 and -1 as 0.
    result.finalMB = static_cast<std::size_t>(std::clamp(finalFrames, 0, 2)) * result.frameMB;
    result.entryMB = result.pingPongMB + result.matteMB + result.finalMB;
    if (result.entryMB == 0) {
        result.capacity = kBufferPoolMaxEntries;
    } else {
        // At 1920x1080 with matte and two final frames, an entry is 62 + 31 + 62 = 155 MB, and 256
        // / 155 = 1 rises to the minimum of 2. With neither, it is 256 / 62 = 4.
        result.capacity = std::clamp(kBufferPoolBudgetMB / result.entryMB, kBufferPoolMinEntries, kBufferPoolMaxEntries);
    }
    return result;
}
