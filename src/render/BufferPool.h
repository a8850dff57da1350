#pragma once
// Sizing of an instance's pool of render-buffer sets (one set per host output buffer).

#include <cstddef>
#include <cstdint>

struct BufferPoolCapacity {
    std::size_t capacity = 4;      // entries the pool may hold
    std::size_t frameMB = 0;       // one float4 frame, whole megabytes
    std::size_t entryMB = 0;       // what one entry is budgeted at
    std::size_t matteMB = 0;
    std::size_t pipelines = 0;
};

constexpr std::size_t kBufferPoolBudgetMB = 256;
constexpr std::size_t kBufferPoolMinEntries = 2;
constexpr std::size_t kBufferPoolMaxEntries = 4;

// Entries that fit the budget: an entry counts one frame for the ping-pong set, one per cached
// pipeline buffer and one for the matte-injection cache when a matte is in use (alpha mode 3,
// or modes 0 and 2 with a matte connected); between 2 and 4 entries, 4 for frames under 1 MB.
BufferPoolCapacity bufferPoolCapacity(std::int32_t width, std::int32_t height, std::size_t pipelineBuffers,
                                      std::int32_t alphaSourceMode, bool matteConnected);
