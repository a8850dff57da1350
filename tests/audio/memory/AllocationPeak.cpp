/*
 * Counts heap use by routing the replaced global new and delete through malloc and free, with each
 * block's size stored in a prefix before the pointer handed out. held tracks live bytes, peak its
 * highest value and base the held value at the last restart; peakSinceRestart reports peak minus
 * base.
 */
#include "memory/AllocationPeak.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Each block carries its size in front, kept at the alignment operator new promises.
constexpr std::size_t kPrefix = alignof(std::max_align_t) < 16 ? 16 : alignof(std::max_align_t);

std::atomic<std::uint64_t> held{0};
std::atomic<std::uint64_t> peak{0};
std::atomic<std::uint64_t> base{0};

void* allocate(std::size_t size) {
    void* block = std::malloc(size + kPrefix);
    if (block == nullptr) return nullptr;
    *static_cast<std::size_t*>(block) = size;
    const std::uint64_t now = held.fetch_add(size) + size;
    std::uint64_t seen = peak.load();
    // Raises peak only while now is above it; a failed exchange reloads seen, so a higher peak
    // from another thread ends the loop. E.g. held 100, new 50, peak 120: peak becomes 150.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return static_cast<char*>(block) + kPrefix;
}

void release(void* pointer) {
    if (pointer == nullptr) return;
    void* block = static_cast<char*>(pointer) - kPrefix;
    // The size comes from the prefix, so sized deletes ignore the size they are passed; peak is
    // never lowered here.
    held.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

void* allocateOrThrow(std::size_t size) {
    void* pointer = allocate(size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

}  // namespace

namespace allocation_peak {

void restart() {
    base = held.load();
    peak = base.load();
}

std::uint64_t peakSinceRestart() {
    const std::uint64_t top = peak.load();
    // E.g. base 1000 and peak 1500 give 500; a peak read below base gives 0 instead of a wrapped
    // value.
    return top > base.load() ? top - base.load() : 0;
}

}  // namespace allocation_peak

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
