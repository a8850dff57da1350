#pragma once
// Aligned heap blocks. The Windows C runtime has no aligned_alloc, and its aligned blocks must go
// back through _aligned_free, never free(): every such block is made and released here.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace orvix::os {

// At least `bytes` bytes (rounded up to a whole number of `alignment`s, a power of two); null when
// out of memory or when the rounding would overflow.
inline void* alignedAlloc(std::size_t alignment, std::size_t bytes) {
    if (bytes > SIZE_MAX - alignment) return nullptr;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
#if defined(_WIN32)
    return _aligned_malloc(rounded, alignment);
#else
    return std::aligned_alloc(alignment, rounded);
#endif
}

inline void alignedFree(void* block) {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

}  // namespace orvix::os
