#include "render/PinnedCache.h"

#include <atomic>
#include <new>
#include <type_traits>

#include "core/Logger.h"
#include "os/ProcessExit.h"
#include "plugin/InstanceFactory.h"

namespace {

// The open frame of one thread: its nesting depth and the number that marks the pins it holds
// (the pins themselves are kept by the cache). Plain data with no destructor: a thread-local
// object with a destructor would keep the plug-in's module mapped after the host unloads it, for
// as long as any thread that once rendered lives on. And small: the module's thread-local data
// sits in the process's static TLS block (the stand-in's built-in indices use the initial-exec
// model), of which all loaded modules share little more than a kilobyte.
struct ThreadFrame {
    int depth;
    std::uint64_t id;
};
static_assert(std::is_trivially_destructible<ThreadFrame>::value, "no thread-exit destructor may be registered");

thread_local ThreadFrame threadFrame {};
std::atomic<std::uint64_t> lastFrameId {0};

constexpr std::size_t toMB(std::size_t bytes) { return bytes >> 20; }

}  // namespace

PinnedCache& PinnedCache::getInstance() {
    // Never destroyed (renders on other threads may still release pins during process exit), and
    // kept in static storage so an unloaded module leaves nothing on the heap once released.
    alignas(PinnedCache) static unsigned char storage[sizeof(PinnedCache)];
    static PinnedCache* const instance = new (storage) PinnedCache();
    return *instance;
}

void PinnedCache::release() {
    clear();
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<std::pair<std::uint64_t, Key>>().swap(holders);
}

namespace {
// The module's unloading releases the pins and the table's memory too. At the process's end the
// system takes both back: the CUDA runtime may be shut down by then, and a render thread stopped
// mid-frame may hold the cache's lock, so nothing is touched.
struct PinnedCacheLifetime {
    ~PinnedCacheLifetime() {
        if (!orvix::os::processIsEnding()) PinnedCache::getInstance().release();
    }
} pinnedCacheLifetime;
}  // namespace

bool PinnedCache::registerBuffer(void* pointer, std::size_t bytes) {
    if (pointer == nullptr || bytes < kMinBytes) return false;
    if (threadFrame.depth == 0) return false;

    const Key key {reinterpret_cast<std::uintptr_t>(pointer), bytes};
    const std::uint64_t frame = threadFrame.id;
    std::size_t entriesNow = 0;
    std::size_t totalNow = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& holder : holders) {
            if (holder.first == frame && holder.second == key) return true;  // this frame pinned it already
        }
        if (Entry* found = find(key)) {
            holders.emplace_back(frame, key);
            ++found->users;
            return true;
        }
        if (pinnedBytes + bytes > kMaxTotalBytes || entriesUsed >= kMaxEntries) {
            entriesNow = entriesUsed;
            totalNow = pinnedBytes;
        } else {
            const cudaError_t status = cudaHostRegister(pointer, bytes, cudaHostRegisterDefault);
            if (status != cudaSuccess) {
                cudaGetLastError();
                Logger::getInstance().log(LOG_DEBUG,
                    "PinnedCache: cudaHostRegister failed for %p (%zu MB): %s — using pageable copy",
                    pointer, toMB(bytes), cudaGetErrorString(status));
                return false;
            }
            entries[entriesUsed++] = Entry {key, 1};
            pinnedBytes += bytes;
            holders.emplace_back(frame, key);
            Logger::getInstance().log(LOG_INFO,
                "PinnedCache: registered %p (%zu MB) — total pinned: %zu MB, entries: %zu",
                pointer, toMB(bytes), toMB(pinnedBytes), entriesUsed);
            return true;
        }
    }
    Logger::getInstance().log(LOG_DEBUG,
        "PinnedCache: skipping registration for %p (budget: %zu/%zu MB, entries: %zu/%zu)",
        pointer, toMB(totalNow), toMB(kMaxTotalBytes), entriesNow, kMaxEntries);
    return false;
}

void PinnedCache::unpin(const Key& key) {
    const cudaError_t status = cudaHostUnregister(reinterpret_cast<void*>(key.address));
    if (status != cudaSuccess) {
        cudaGetLastError();
        Logger::getInstance().log(LOG_DEBUG, "PinnedCache: cudaHostUnregister failed for %p: %s",
                                  reinterpret_cast<void*>(key.address), cudaGetErrorString(status));
    }
}

void PinnedCache::releaseFrame(std::uint64_t frame) {
    std::lock_guard<std::mutex> guard(mutex);
    for (auto holder = holders.begin(); holder != holders.end();) {
        if (holder->first != frame) {
            ++holder;
            continue;
        }
        Entry* found = find(holder->second);
        if (found != nullptr && --found->users == 0) {
            unpin(found->key);
            pinnedBytes -= found->key.bytes;
            *found = entries[--entriesUsed];   // the last entry fills the gap
        }
        holder = holders.erase(holder);
    }
}

void PinnedCache::clear() {
    std::size_t count = 0;
    std::size_t bytes = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (std::size_t i = 0; i < entriesUsed; ++i) unpin(entries[i].key);
        count = entriesUsed;
        bytes = pinnedBytes;
        entriesUsed = 0;
        holders.clear();
        pinnedBytes = 0;
    }
    if (count > 0) {
        Logger::getInstance().log(LOG_INFO, "PinnedCache: unregistered %zu entries (%zu MB total)", count,
                                  toMB(bytes));
    }
}

std::size_t PinnedCache::entryCount() const {
    std::lock_guard<std::mutex> guard(mutex);
    return entriesUsed;
}

std::size_t PinnedCache::totalBytes() const {
    std::lock_guard<std::mutex> guard(mutex);
    return pinnedBytes;
}

bool PinnedCache::isPinned(const void* pointer, std::size_t bytes) const {
    std::lock_guard<std::mutex> guard(mutex);
    return find(Key {reinterpret_cast<std::uintptr_t>(pointer), bytes}) != nullptr;
}

PinnedCache::Entry* PinnedCache::find(const Key& key) {
    for (std::size_t i = 0; i < entriesUsed; ++i) {
        if (entries[i].key == key) return &entries[i];
    }
    return nullptr;
}

const PinnedCache::Entry* PinnedCache::find(const Key& key) const {
    for (std::size_t i = 0; i < entriesUsed; ++i) {
        if (entries[i].key == key) return &entries[i];
    }
    return nullptr;
}

PinnedCache::FrameScope::FrameScope() {
    if (threadFrame.depth++ == 0) threadFrame.id = lastFrameId.fetch_add(1, std::memory_order_relaxed) + 1;
}

PinnedCache::FrameScope::~FrameScope() {
    if (--threadFrame.depth > 0) return;
    PinnedCache::getInstance().releaseFrame(threadFrame.id);
}

MemoryLocation locateMemory(const void* pointer) {
    MemoryLocation location;
    cudaPointerAttributes attributes {};
    const cudaError_t status = cudaPointerGetAttributes(&attributes, pointer);
    if (status != cudaSuccess) {
        cudaGetLastError();
        Logger::getInstance().log(LOG_ERROR, "Cannot tell where the buffer at %p lives: cudaPointerGetAttributes failed: %s",
                                  pointer, cudaGetErrorString(status));
        return location;
    }
    location.known = true;
    location.device = attributes.type == cudaMemoryTypeDevice || attributes.type == cudaMemoryTypeManaged;
    if (location.device) location.deviceOrdinal = attributes.device;
    return location;
}

bool chooseCopyKind(const void* pointer, bool forDeviceToHost, cudaMemcpyKind& kind) {
    const MemoryLocation location = locateMemory(pointer);
    if (!location.known) return false;
    if (location.device) {
        kind = cudaMemcpyDeviceToDevice;
    } else {
        kind = forDeviceToHost ? cudaMemcpyDeviceToHost : cudaMemcpyHostToDevice;
    }
    Logger::getInstance().log(LOG_DEBUG, "Buffer %p is %s memory: copy kind %d", pointer,
                              location.device ? "device" : "host", static_cast<int>(kind));
    return true;
}

// The render engine's part of the plug-in's unload (declared with the instance factory).
void releaseRenderResources() { PinnedCache::getInstance().release(); }
