#pragma once
// Sizing of an instance's pool of render-buffer sets (one set per frame size).

#include <cstddef>
#include <cstdint>

struct BufferPoolCapacity {
    std::size_t capacity = 4;      // entries the pool may hold
    std::size_t frameMB = 0;       // one float4 frame, whole megabytes
    std::size_t entryMB = 0;       // what one entry holds
    std::size_t pingPongMB = 0;    // its two ping-pong arrays
    std::size_t matteMB = 0;       // its matte-injection cache, when matte injection runs
    std::size_t finalMB = 0;       // final processing's arrays, when final processing runs
};

constexpr std::size_t kBufferPoolBudgetMB = 256;
constexpr std::size_t kBufferPoolMinEntries = 2;
constexpr std::size_t kBufferPoolMaxEntries = 4;

// Whether the alpha routing injects a matte: opaque alpha (mode 3), or automatic and matte
// luminance (modes 0 and 2) with a matte connected.
bool matteInjectionInUse(std::int32_t alphaSourceMode, bool matteConnected);

// Entries that fit the budget, counted by what an entry holds: two frames for the ping-pong
// arrays, one for the matte-injection cache when matte injection runs and `finalFrames` (0 to 2)
// for final processing's arrays (the instance's own buffers are not the pool's); between 2 and 4
// entries, 4 for frames under 1 MB.
BufferPoolCapacity bufferPoolCapacity(std::int32_t width, std::int32_t height, bool matteCache, int finalFrames = 0);
