#include "AllocationCounter.h"

#if defined(__linux__) && defined(__GLIBC__)

#include <execinfo.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" {
// glibc's underlying allocators, called directly so the replacements below forward without
// reaching themselves again.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace allocationCounter {
namespace {

enum class Owner { System, Plugin, Standin, Other };

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    Owner owner = Owner::Other;
};

// Fixed storage: the table is filled before counting starts and only read while counting.
constexpr int kMaxRanges = 256;
Range ranges[kMaxRanges];
int rangeCount = 0;
const char* pluginName = "";

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> pluginCount{0}, standinCount{0}, otherCount{0};
thread_local bool inside = false;
bool traceToStderr = false;

bool contains(const char* path, const char* part) { return path != nullptr && std::strstr(path, part) != nullptr; }

Owner ownerOf(const char* path) {
    if (contains(path, pluginName)) return Owner::Plugin;
    if (contains(path, "liborvix_cuda")) return Owner::Standin;
    for (const char* runtime : {"libc.so", "libstdc++", "libgcc_s", "libm.so", "ld-linux", "libpthread", "linux-vdso"}) {
        if (contains(path, runtime)) return Owner::System;
    }
    return Owner::Other;
}

// Called by dl_iterate_phdr once per loaded object. It keeps only loadable executable segments, at
// run-time addresses (load base plus p_vaddr), until the 256 slots are full; returning 0 continues
// the walk.
int addRanges(dl_phdr_info* info, size_t, void*) {
    for (int i = 0; i < info->dlpi_phnum && rangeCount < kMaxRanges; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
        Range& r = ranges[rangeCount++];
        r.begin = info->dlpi_addr + segment.p_vaddr;
        r.end = r.begin + segment.p_memsz;
        r.owner = ownerOf(info->dlpi_name);
    }
    return 0;
}

Owner ownerOfAddress(void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (int i = 0; i < rangeCount; ++i) {
        if (at >= ranges[i].begin && at < ranges[i].end) return ranges[i].owner;
    }
    return Owner::Other;
}

// Frame 0 is record() itself and frame 1 the replaced allocation function.
void record() {
    // The thread-local flag drops allocations made by backtrace or by the tracing itself, which
    // would otherwise recurse into here.
    if (!counting.load(std::memory_order_relaxed) || inside) return;
    inside = true;
    void* frames[32];
    const int depth = backtrace(frames, 32);
    Owner owner = Owner::Other;
    // Walks outward past runtime frames, and the first other frame decides. A stack of only
    // runtime frames stays System and, like an unknown address, counts as other.
    for (int i = 2; i < depth; ++i) {
        owner = ownerOfAddress(frames[i]);
        if (owner != Owner::System) break;
    }
    if (owner == Owner::Plugin && traceToStderr) {
        static const char separator[] = "--\n";
        if (write(2, separator, sizeof separator - 1) >= 0) backtrace_symbols_fd(frames, depth, 2);
    }
    switch (owner) {
        case Owner::Plugin: ++pluginCount; break;
        case Owner::Standin: ++standinCount; break;
        default: ++otherCount; break;
    }
    inside = false;
}

}  // namespace

bool available() { return true; }

void start(const char* pluginFileName) {
    pluginName = pluginFileName;
    // The table is rebuilt before counting is enabled, because record() reads it without locking.
    // Counting goes on last, after the counters are zeroed.
    traceToStderr = std::getenv("ORVIX_BENCH_TRACE_ALLOCATIONS") != nullptr;
    rangeCount = 0;
    dl_iterate_phdr(addRanges, nullptr);
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder, which allocates, before counting starts
    pluginCount = 0;
    standinCount = 0;
    otherCount = 0;
    counting = true;
}

Counts stop() {
    counting = false;
    return Counts{pluginCount.load(), standinCount.load(), otherCount.load()};
}

}  // namespace allocationCounter

extern "C" {
void* malloc(size_t size) {
    allocationCounter::record();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    allocationCounter::record();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    allocationCounter::record();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    allocationCounter::record();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    allocationCounter::record();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, size_t alignment, size_t size) {
    allocationCounter::record();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *result = p;
    return 0;
}
// Frees are passed straight through and not counted.
void free(void* pointer) { __libc_free(pointer); }
}

#else

namespace allocationCounter {
// Tells callers nothing is counted, so they can leave the allocation figures out.
bool available() { return false; }
void start(const char*) {}
Counts stop() { return Counts{}; }
}  // namespace allocationCounter

#endif
