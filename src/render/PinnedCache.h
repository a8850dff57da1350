#pragma once
// Page-locking of host buffers for the GPU copies of one render.
//
// A host buffer is pinned only while a render that uses it is running: the render opens a
// `PinnedCache::FrameScope`, the copies of that frame register the buffers they touch, and the
// scope's end unpins every buffer the frame pinned once no other running frame still uses it.
// The host owns its image memory and may free it as soon as the render action returns, so no
// pin may outlive the render. Entries are keyed by address and size; a buffer that overlaps a
// pinned one of another size is simply copied as pageable memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "orvix_cuda.h"

class PinnedCache {
public:
    static PinnedCache& getInstance();

    // Buffers below this size are never pinned (the registration costs more than it saves).
    static constexpr std::size_t kMinBytes = std::size_t(4) << 20;
    // Upper bound of all pinned memory of the process, and of the number of pinned buffers.
    static constexpr std::size_t kMaxTotalBytes = std::size_t(512) << 20;
    static constexpr std::size_t kMaxEntries = 32;

    // Pins `bytes` at `pointer` for the rest of the calling thread's open frame scope. True when
    // the buffer is pinned (already or now). Without an open scope nothing is pinned (false):
    // the copy then runs from pageable memory.
    bool registerBuffer(void* pointer, std::size_t bytes);

    // Unpins every entry, in use or not. For process shutdown and tests only.
    void clear();
    // Unpins everything and frees the table's memory (the plug-in's unload).
    void release();

    std::size_t entryCount() const;
    std::size_t totalBytes() const;
    bool isPinned(const void* pointer, std::size_t bytes) const;

    // RAII: the pins taken by this thread while the scope lives are released when it ends.
    // Scopes nest; only the outermost one releases.
    class FrameScope {
    public:
        FrameScope();
        ~FrameScope();
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;
    };

    PinnedCache(const PinnedCache&) = delete;
    PinnedCache& operator=(const PinnedCache&) = delete;

private:
    PinnedCache() = default;

    struct Key {
        std::uintptr_t address;
        std::size_t bytes;
        bool operator==(const Key& other) const { return address == other.address && bytes == other.bytes; }
    };
    struct Entry {
        Key key;
        int users;   // frames currently using the pin
    };

    // Ends the frame `frame` (a number its outermost scope drew): its pins are released, and
    // unpinned when no other frame holds them.
    void releaseFrame(std::uint64_t frame);
    static void unpin(const Key& key);
    // The entry of `key` (mutex held), or null.
    Entry* find(const Key& key);
    const Entry* find(const Key& key) const;

    mutable std::mutex mutex;
    // A fixed table: a frame pins and unpins its buffers without allocating.
    std::array<Entry, kMaxEntries> entries {};
    std::size_t entriesUsed = 0;
    std::vector<std::pair<std::uint64_t, Key>> holders;  // (frame, pin) of each running frame's pins
    std::size_t pinnedBytes = 0;

    friend class FrameScope;
};

// Where the buffer at `pointer` lives, from one pointer query that every copy and clear of a
// frame decides by. Managed memory counts as device memory. A failed query is logged as an
// error and answers known = false: the frame must then fail, since a guess either way has the
// CPU write device memory or a copy read the wrong side. The error state is cleared either way.
struct MemoryLocation {
    bool known = false;
    bool device = false;
    int deviceOrdinal = -1;  // the device that owns device memory
};
MemoryLocation locateMemory(const void* pointer);

// Direction of a copy between the GPU and the buffer at `pointer`: device or managed memory ->
// device-to-device; host memory -> host-to-device, or device-to-host when `forDeviceToHost`.
// False when the query failed (logged).
bool chooseCopyKind(const void* pointer, bool forDeviceToHost, cudaMemcpyKind& kind);
