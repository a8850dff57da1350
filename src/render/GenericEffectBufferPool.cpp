// The instance's pool of render-buffer sets, one per frame size on the instance's device. The
// ping-pong arrays do not depend on where the host wants the frame: a host that rotates its output
// buffers finds them ready, and one that alternates a few frame sizes (a proxy and the full
// frame) keeps a set for each.
#include <algorithm>
#include <atomic>
#include <vector>

#include "core/Logger.h"
#include "render/BufferPool.h"
#include "render/GenericEffect.h"
#include "render/RenderBufferManager.h"

namespace {
std::atomic<bool> capacityLogged {false};
}  // namespace

RenderBufferManager* GenericEffect::acquireRenderBufferManager(std::int32_t width, std::int32_t height) {
    Logger& log = Logger::getInstance();
    // Transitions read their two clips as they are: no matte is ever injected into them.
    const bool transition = definition.isTransition() || getContext() == OFX::eContextTransition;
    const bool matteCache = !transition && matteInjectionInUse(alphaSourceMode, matteConnected);
    BufferPoolCapacity sizing;  // what a new entry holds; a hit needs none

    std::shared_ptr<RenderBufferManager> evicted;
    std::int32_t evictedLastUsed = 0;
    std::int32_t evictedAge = 0;
    RenderBufferManager* result = nullptr;
    std::size_t poolSize = 0;
    bool hit = false;
    {
        std::lock_guard<std::mutex> lock(bufferPoolMutex);
        const std::int32_t counter = ++bufferPoolUseCounter;
        const BufferPoolKey key {width, height};
        auto found = bufferPool.find(key);
        if (found != bufferPool.end()) {
            found->second.lastUsed = counter;
            result = found->second.manager.get();
            hit = true;
        } else {
            // Final processing keeps its arrays in the entry of each size it ran at: a new entry
            // is counted as holding as many as the fullest one does.
            int finalFrames = 0;
            for (const auto& entry : bufferPool) {
                if (entry.second.manager) finalFrames = std::max(finalFrames, entry.second.manager->finalProcessingFrames());
            }
            sizing = bufferPoolCapacity(width, height, matteCache, finalFrames);
            if (bufferPool.size() >= sizing.capacity) {
                auto oldest = bufferPool.begin();
                for (auto entry = bufferPool.begin(); entry != bufferPool.end(); ++entry) {
                    if (entry->second.lastUsed < oldest->second.lastUsed) oldest = entry;
                }
                evicted = std::move(oldest->second.manager);
                evictedLastUsed = oldest->second.lastUsed;
                evictedAge = counter - oldest->second.lastUsed;
                bufferPool.erase(oldest);
            }
            BufferPoolEntry entry;
            entry.manager = std::make_shared<RenderBufferManager>();
            entry.lastUsed = counter;
            result = entry.manager.get();
            bufferPool.emplace(key, std::move(entry));
        }
        poolSize = bufferPool.size();
    }

    if (hit) {
        log.log(LOG_DEBUG, "Buffer pool HIT for %dx%d (pool size=%zu)", width, height, poolSize);
        return result;
    }
    if (!capacityLogged.exchange(true)) {
        log.log(LOG_INFO,
                "💾 Pool capacity: %zu entries (entry=%zuMB: ping-pong=%zuMB + matte-inject=%zuMB, budget=%zuMB, "
                "resolution=%dx%d)",
                sizing.capacity, sizing.entryMB, sizing.pingPongMB, sizing.matteMB, kBufferPoolBudgetMB, width, height);
    }
    if (evicted) {
        log.log(LOG_INFO, "Pool at cap (%zu) - LRU evicting entry last used frame %d (age=%d frames)", sizing.capacity,
                evictedLastUsed, evictedAge);
        // Released outside the pool lock: no other lock is held across CUDA frees or logging.
        evicted->release();
        evicted.reset();
    }
    log.log(LOG_INFO, "Buffer pool MISS - created RenderBufferManager for %dx%d (pool size now=%zu, cap=%zu)", width,
            height, poolSize, sizing.capacity);
    return result;
}

void GenericEffect::flushBufferPool(RenderBufferManager* keep) {
    std::vector<std::shared_ptr<RenderBufferManager>> released;
    std::size_t poolSize = 0;
    {
        std::lock_guard<std::mutex> lock(bufferPoolMutex);
        for (auto entry = bufferPool.begin(); entry != bufferPool.end();) {
            if (entry->second.manager.get() == keep) {
                ++entry;
                continue;
            }
            released.push_back(std::move(entry->second.manager));
            entry = bufferPool.erase(entry);
        }
        poolSize = bufferPool.size();
    }
    for (auto& manager : released) manager->release();
    Logger::getInstance().log(LOG_INFO, "Pool flush: evicted %d entries (pool size now=%zu, kept active manager=%p)",
                              static_cast<int>(released.size()), poolSize, static_cast<void*>(keep));
}
