#include "render/PinnedCache.h"

#include <vector>

#include "core/Logger.h"

namespace {

struct ThreadFrame {
    int depth = 0;
    std::vector<std::pair<std::uintptr_t, std::size_t>> pins;
};

thread_local ThreadFrame threadFrame;

constexpr std::size_t toMB(std::size_t bytes) { return bytes >> 20; }

}  // namespace

PinnedCache& PinnedCache::getInstance() {
    // Never destroyed: renders on other threads may still release pins during process exit.
    static PinnedCache* const instance = new PinnedCache();
    return *instance;
}

bool PinnedCache::registerBuffer(void* pointer, std::size_t bytes) {
    if (pointer == nullptr || bytes < kMinBytes) return false;
    if (threadFrame.depth == 0) return false;

    const Key key {reinterpret_cast<std::uintptr_t>(pointer), bytes};
    std::size_t entriesNow = 0;
    std::size_t totalNow = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = entries.find(key);
        if (found != entries.end()) {
            ++found->second;
            threadFrame.pins.emplace_back(key.address, key.bytes);
            return true;
        }
        if (pinnedBytes + bytes > kMaxTotalBytes || entries.size() >= kMaxEntries) {
            entriesNow = entries.size();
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
            entries.emplace(key, 1);
            pinnedBytes += bytes;
            threadFrame.pins.emplace_back(key.address, key.bytes);
            Logger::getInstance().log(LOG_INFO,
                "PinnedCache: registered %p (%zu MB) — total pinned: %zu MB, entries: %zu",
                pointer, toMB(bytes), toMB(pinnedBytes), entries.size());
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

void PinnedCache::release(const Key& key) {
    std::lock_guard<std::mutex> guard(mutex);
    auto found = entries.find(key);
    if (found == entries.end()) return;
    if (--found->second > 0) return;
    unpin(key);
    pinnedBytes -= key.bytes;
    entries.erase(found);
}

void PinnedCache::clear() {
    std::size_t count = 0;
    std::size_t bytes = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& entry : entries) unpin(entry.first);
        count = entries.size();
        bytes = pinnedBytes;
        entries.clear();
        pinnedBytes = 0;
    }
    if (count > 0) {
        Logger::getInstance().log(LOG_INFO, "PinnedCache: unregistered %zu entries (%zu MB total)", count,
                                  toMB(bytes));
    }
}

std::size_t PinnedCache::entryCount() const {
    std::lock_guard<std::mutex> guard(mutex);
    return entries.size();
}

std::size_t PinnedCache::totalBytes() const {
    std::lock_guard<std::mutex> guard(mutex);
    return pinnedBytes;
}

bool PinnedCache::isPinned(const void* pointer, std::size_t bytes) const {
    std::lock_guard<std::mutex> guard(mutex);
    return entries.count(Key {reinterpret_cast<std::uintptr_t>(pointer), bytes}) != 0;
}

PinnedCache::FrameScope::FrameScope() { ++threadFrame.depth; }

PinnedCache::FrameScope::~FrameScope() {
    if (--threadFrame.depth > 0) return;
    std::vector<std::pair<std::uintptr_t, std::size_t>> pins;
    pins.swap(threadFrame.pins);
    PinnedCache& cache = PinnedCache::getInstance();
    for (const auto& pin : pins) cache.release(Key {pin.first, pin.second});
}

cudaMemcpyKind chooseCopyKind(const void* pointer, bool forDeviceToHost) {
    cudaPointerAttributes attributes {};
    if (cudaPointerGetAttributes(&attributes, pointer) != cudaSuccess) {
        cudaGetLastError();
        Logger::getInstance().log(LOG_DEBUG, "cudaPointerGetAttributes failed for %p, assuming device memory",
                                  pointer);
        return cudaMemcpyDeviceToDevice;
    }
    const int type = static_cast<int>(attributes.type);
    if (attributes.type == cudaMemoryTypeDevice || attributes.type == cudaMemoryTypeManaged) {
        Logger::getInstance().log(LOG_DEBUG, "Buffer %p is device/managed memory (type=%d)", pointer, type);
        return cudaMemcpyDeviceToDevice;
    }
    if (forDeviceToHost) {
        Logger::getInstance().log(LOG_DEBUG, "Buffer %p is host memory (type=%d), using DeviceToHost", pointer, type);
        return cudaMemcpyDeviceToHost;
    }
    Logger::getInstance().log(LOG_DEBUG, "Buffer %p is host memory (type=%d), using HostToDevice", pointer, type);
    return cudaMemcpyHostToDevice;
}

bool isDeviceMemory(const void* pointer) {
    cudaPointerAttributes attributes {};
    const cudaError_t status = cudaPointerGetAttributes(&attributes, pointer);
    cudaGetLastError();
    return status == cudaSuccess && attributes.type == cudaMemoryTypeDevice;
}
