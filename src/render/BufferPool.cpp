#include "render/BufferPool.h"

#include <algorithm>

BufferPoolCapacity bufferPoolCapacity(std::int32_t width, std::int32_t height, std::size_t pipelineBuffers,
                                      std::int32_t alphaSourceMode, bool matteConnected) {
    BufferPoolCapacity result;
    // 64-bit: a 32-bit product of huge frames would overflow.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(std::max(0, width)) *
                                     static_cast<std::uint64_t>(std::max(0, height)) * 16u;
    result.frameMB = static_cast<std::size_t>(frameBytes / 1048576u);
    result.pipelines = pipelineBuffers;
    const bool matteInUse = alphaSourceMode == 3 || ((alphaSourceMode == 0 || alphaSourceMode == 2) && matteConnected);
    result.matteMB = matteInUse ? result.frameMB : 0;
    result.entryMB = pipelineBuffers * result.frameMB + result.matteMB + result.frameMB;
    if (result.entryMB == 0) {
        result.capacity = kBufferPoolMaxEntries;
    } else {
        result.capacity = std::clamp(kBufferPoolBudgetMB / result.entryMB, kBufferPoolMinEntries, kBufferPoolMaxEntries);
    }
    return result;
}
