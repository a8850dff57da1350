// Linear, 2-D and array copies. Every device-side range is checked against the
// allocation it lies in when the copy is issued, so a copy that does not fit
// fails with an error and never touches memory beyond its allocation; the data
// moves when the copy's stream gets there.
#include <cstring>
#include <memory>
#include <vector>

#include "DeviceState.h"
#include "standin/standin_runtime_api.h"

namespace cudaStandin::detail {
namespace {

enum class Side { Host, Device };

struct Direction {
    Side destination;
    Side source;
};

// Any address the registry does not know as device memory counts as host memory, pinned and
// registered host memory included.
Side inferSide(const DeviceState& state, const void* p) {
    return state.isDeviceMemory(p) ? Side::Device : Side::Host;
}

// Maps the copy kind to its two sides; for cudaMemcpyDefault it looks up both pointers, and every
// caller here calls it under the registry lock.
cudaError_t direction(const DeviceState& state, cudaMemcpyKind kind, const void* dst, const void* src,
                      Direction& out) {
    switch (kind) {
        case cudaMemcpyHostToHost: out = {Side::Host, Side::Host}; return cudaSuccess;
        case cudaMemcpyHostToDevice: out = {Side::Device, Side::Host}; return cudaSuccess;
        case cudaMemcpyDeviceToHost: out = {Side::Host, Side::Device}; return cudaSuccess;
        case cudaMemcpyDeviceToDevice: out = {Side::Device, Side::Device}; return cudaSuccess;
        case cudaMemcpyDefault: out = {inferSide(state, dst), inferSide(state, src)}; return cudaSuccess;
    }
    // A kind outside the five listed ends here with cudaErrorInvalidMemcpyDirection.
    return cudaErrorInvalidMemcpyDirection;
}

// A device side must lie inside one device-addressable allocation; a host side
// must not be device memory (the copy kind would be wrong). A host side in
// page-locked memory this library allocated must also fit in it: past its end
// lies memory that belongs to nobody. Registered ranges are not held to that,
// since the caller's buffer may go on beyond what it registered.
cudaError_t checkSide(const DeviceState& state, Side side, const void* p, size_t extent) {
    if (p == nullptr) return cudaErrorInvalidValue;
    if (side == Side::Device) return state.deviceRange(p, extent) ? cudaSuccess : cudaErrorInvalidValue;
    const auto* found = state.findAllocation(p);
    // Memory the registry does not know is pageable host memory and is accepted as it is.
    if (found == nullptr) return cudaSuccess;
    switch (found->second.kind) {
        case MemoryKind::Device: return cudaErrorInvalidValue;
        case MemoryKind::PinnedHost: return state.deviceRange(p, extent) ? cudaSuccess : cudaErrorInvalidValue;
        case MemoryKind::RegisteredHost: return cudaSuccess;
    }
    return cudaSuccess;
}

// Host-to-host copies are counted in none of the three counters.
void count(DeviceState& state, Direction d, uint64_t bytes) {
    if (d.source == Side::Host && d.destination == Side::Device)
        state.hostToDevice.fetch_add(bytes, std::memory_order_relaxed);
    else if (d.source == Side::Device && d.destination == Side::Host)
        state.deviceToHost.fetch_add(bytes, std::memory_order_relaxed);
    else if (d.source == Side::Device && d.destination == Side::Device)
        state.deviceToDevice.fetch_add(bytes, std::memory_order_relaxed);
}

// Spans the first byte of the first row to the last byte of the last row: pitch 512, width 400 and
// height 3 give 2 * 512 + 400 = 1424. This needs a height of at least 1, which every caller
// ensures first.
size_t extentOf(size_t pitch, size_t widthBytes, size_t height) { return (height - 1) * pitch + widthBytes; }

void copyRows(unsigned char* dst, size_t dpitch, const unsigned char* src, size_t spitch, size_t widthBytes,
              size_t height) {
    // When both pitches equal the width, the rows are contiguous and one memmove replaces the
    // loop; memmove also keeps overlapping ranges correct.
    if (dpitch == widthBytes && spitch == widthBytes) {
        std::memmove(dst, src, widthBytes * height);
        return;
    }
    for (size_t row = 0; row < height; ++row) std::memmove(dst + row * dpitch, src + row * spitch, widthBytes);
}

// True when pitch * height would overflow size_t. extentOf multiplies by height - 1 and adds a
// width no larger than the pitch, so passing this check keeps its result in range.
bool pitchesOverflow(size_t pitch, size_t height) { return height > 0 && pitch > SIZE_MAX / height; }

// Host memory the runtime knows nothing of (neither page-locked nor registered).
bool pageable(const DeviceState& state, Side side, const void* p) {
    return side == Side::Host && state.findAllocation(p) == nullptr;
}

// One copy as the stream runs it. A pageable source is read now, as the runtime
// stages it before returning; a pageable destination is written before the call
// returns, as the runtime does; anything else lands when the stream gets there.
cudaError_t issueCopy(cudaStream_t stream, unsigned char* dst, size_t dpitch, const unsigned char* src, size_t spitch,
                      size_t widthBytes, size_t height, bool stageSource, bool blocking) {
    std::shared_ptr<std::vector<unsigned char>> staged;
    if (stageSource) {
        // The staged buffer is packed at widthBytes per row, and the copy then reads from it
        // instead of from the caller's memory.
        staged = std::make_shared<std::vector<unsigned char>>(widthBytes * height);
        copyRows(staged->data(), widthBytes, src, spitch, widthBytes, height);
        src = staged->data();
        spitch = widthBytes;
    }
    // The lambda captures staged by value, keeping the packed copy alive until the stream runs it;
    // the (void) only marks that capture as used.
    const OperationPtr operation = issueOn(stream, [=] {
        auto& state = DeviceState::instance();
        // Rows are written under the shared busy lock, so a free that takes the lock exclusively
        // waits for the copy to finish.
        std::shared_lock<std::shared_mutex> busy(state.busy);
        copyRows(dst, dpitch, src, spitch, widthBytes, height);
        (void)staged;
    });
    // A blocking copy waits for its operation; in strict mode, that wait is what makes the
    // operation run.
    if (blocking) WorkQueue::instance().complete(operation);
    return cudaSuccess;
}

cudaError_t copy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t widthBytes, size_t height,
                   cudaMemcpyKind kind, cudaStream_t stream, bool blocking) {
    auto& state = DeviceState::instance();
    if (cudaError_t e = useStream(stream)) return e;
    // The pitch check comes before the zero-size check, so a width above either pitch fails even
    // when the height is 0.
    if (widthBytes > dpitch || widthBytes > spitch) return cudaErrorInvalidPitchValue;
    // An empty copy succeeds without checking the pointers, issuing anything or counting bytes.
    if (widthBytes == 0 || height == 0) return cudaSuccess;
    if (pitchesOverflow(dpitch, height) || pitchesOverflow(spitch, height)) return cudaErrorInvalidValue;
    Direction d{};
    bool stageSource = false;
    bool pageableDestination = false;
    {
        // The direction, the range checks and the pageable tests all run under one registry lock,
        // so they all see the same set of allocations.
        std::lock_guard<std::mutex> lock(state.registry);
        if (cudaError_t e = direction(state, kind, dst, src, d)) return e;
        if (cudaError_t e = checkSide(state, d.destination, dst, extentOf(dpitch, widthBytes, height))) return e;
        if (cudaError_t e = checkSide(state, d.source, src, extentOf(spitch, widthBytes, height))) return e;
        stageSource = pageable(state, d.source, src);
        pageableDestination = pageable(state, d.destination, dst);
    }
    // Bytes are counted when the copy is issued, not when it runs.
    count(state, d, static_cast<uint64_t>(widthBytes) * height);
    // A pageable destination makes the call block, so an async copy into plain host memory has
    // landed by the time it returns.
    return issueCopy(stream, static_cast<unsigned char*>(dst), dpitch, static_cast<const unsigned char*>(src), spitch,
                     widthBytes, height, stageSource, blocking || pageableDestination);
}

// The byte offset of (wOffsetBytes, hOffset) in the array, when a block of
// widthBytes x height fits there.
cudaError_t arrayRegion(const DeviceState& state, const cudaArray* array, size_t wOffsetBytes, size_t hOffset,
                        size_t widthBytes, size_t height, unsigned char*& at) {
    if (array == nullptr || state.arrays.count(const_cast<cudaArray*>(array)) == 0)
        return cudaErrorInvalidResourceHandle;
    // Offsets are bytes within a row's payload: width 100 of 4-byte elements gives 400, so an
    // offset of 392 allows at most 8 bytes. Subtractions are used so that no sum can overflow.
    const size_t rowBytes = array->width * array->elementSize;
    if (wOffsetBytes > rowBytes || widthBytes > rowBytes - wOffsetBytes) return cudaErrorInvalidValue;
    // Checked against rows, so an array made with height 0 accepts hOffset 0 and height 1.
    if (hOffset > array->rows || height > array->rows - hOffset) return cudaErrorInvalidValue;
    at = array->data + hOffset * array->pitch + wOffsetBytes;
    return cudaSuccess;
}

cudaError_t copyToArray(cudaArray_t dst, size_t wOffsetBytes, size_t hOffset, const void* src, size_t spitch,
                        size_t widthBytes, size_t height, cudaMemcpyKind kind, cudaStream_t stream, bool blocking) {
    auto& state = DeviceState::instance();
    if (cudaError_t e = useStream(stream)) return e;
    if (widthBytes > spitch) return cudaErrorInvalidPitchValue;
    // Kinds that name a host destination are refused, since an array is device storage.
    if (kind == cudaMemcpyHostToHost || kind == cudaMemcpyDeviceToHost) return cudaErrorInvalidMemcpyDirection;
    if (pitchesOverflow(spitch, height)) return cudaErrorInvalidValue;
    Direction d{};
    unsigned char* at = nullptr;
    size_t arrayPitch = 0;
    bool stageSource = false;
    {
        std::lock_guard<std::mutex> lock(state.registry);
        // dst is not a pointer here, so whatever destination cudaMemcpyDefault would infer is
        // replaced by Device on the next line.
        if (cudaError_t e = direction(state, kind, nullptr, src, d)) return e;
        d.destination = Side::Device;
        if (cudaError_t e = arrayRegion(state, dst, wOffsetBytes, hOffset, widthBytes, height, at)) return e;
        // The handle and the region are checked before the empty-copy return, so a bad handle
        // fails even for a zero-size copy.
        if (widthBytes == 0 || height == 0) return cudaSuccess;
        if (cudaError_t e = checkSide(state, d.source, src, extentOf(spitch, widthBytes, height))) return e;
        // The pitch is read under the lock while the array is known to be live.
        arrayPitch = dst->pitch;
        stageSource = pageable(state, d.source, src);
    }
    count(state, d, static_cast<uint64_t>(widthBytes) * height);
    // The destination is the array, so only the caller's blocking flag decides whether the call
    // waits.
    return issueCopy(stream, at, arrayPitch, static_cast<const unsigned char*>(src), spitch, widthBytes, height,
                     stageSource, blocking);
}

cudaError_t copyFromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffsetBytes, size_t hOffset,
                          size_t widthBytes, size_t height, cudaMemcpyKind kind, cudaStream_t stream, bool blocking) {
    auto& state = DeviceState::instance();
    if (cudaError_t e = useStream(stream)) return e;
    if (widthBytes > dpitch) return cudaErrorInvalidPitchValue;
    // Kinds that name a host source are refused, since the source is an array.
    if (kind == cudaMemcpyHostToHost || kind == cudaMemcpyHostToDevice) return cudaErrorInvalidMemcpyDirection;
    if (pitchesOverflow(dpitch, height)) return cudaErrorInvalidValue;
    Direction d{};
    unsigned char* at = nullptr;
    size_t arrayPitch = 0;
    bool pageableDestination = false;
    {
        std::lock_guard<std::mutex> lock(state.registry);
        if (cudaError_t e = direction(state, kind, dst, nullptr, d)) return e;
        d.source = Side::Device;
        if (cudaError_t e = arrayRegion(state, src, wOffsetBytes, hOffset, widthBytes, height, at)) return e;
        if (widthBytes == 0 || height == 0) return cudaSuccess;
        if (cudaError_t e = checkSide(state, d.destination, dst, extentOf(dpitch, widthBytes, height))) return e;
        arrayPitch = src->pitch;
        pageableDestination = pageable(state, d.destination, dst);
    }
    count(state, d, static_cast<uint64_t>(widthBytes) * height);
    // The array side is never staged; a pageable host destination still forces the call to block.
    return issueCopy(stream, static_cast<unsigned char*>(dst), dpitch, at, arrayPitch, widthBytes, height, false,
                     blocking || pageableDestination);
}

}  // namespace
}  // namespace cudaStandin::detail

using namespace cudaStandin::detail;

extern "C" {

cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind) {
    if (cudaError_t e = beginCall("cudaMemcpy")) return e;
    // count serves as both pitches and as the width of one row, so the copy becomes a single
    // contiguous memmove.
    return finishCall(copy2D(dst, count, src, count, count, 1, kind, nullptr, true));
}

cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind,
                            cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaMemcpyAsync")) return e;
    // Same as cudaMemcpy, but on the given stream and without waiting, unless the destination is
    // pageable host memory.
    return finishCall(copy2D(dst, count, src, count, count, 1, kind, stream, false));
}

cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t widthBytes, size_t height,
                         enum cudaMemcpyKind kind) {
    if (cudaError_t e = beginCall("cudaMemcpy2D")) return e;
    return finishCall(copy2D(dst, dpitch, src, spitch, widthBytes, height, kind, nullptr, true));
}

cudaError_t cudaMemcpy2DAsync(void* dst, size_t dpitch, const void* src, size_t spitch, size_t widthBytes,
                              size_t height, enum cudaMemcpyKind kind, cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaMemcpy2DAsync")) return e;
    return finishCall(copy2D(dst, dpitch, src, spitch, widthBytes, height, kind, stream, false));
}

cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffsetBytes, size_t hOffset, const void* src, size_t spitch,
                                size_t widthBytes, size_t height, enum cudaMemcpyKind kind) {
    if (cudaError_t e = beginCall("cudaMemcpy2DToArray")) return e;
    // The synchronous forms issue on the legacy default stream (nullptr) and wait for the copy.
    return finishCall(copyToArray(dst, wOffsetBytes, hOffset, src, spitch, widthBytes, height, kind, nullptr, true));
}

cudaError_t cudaMemcpy2DToArrayAsync(cudaArray_t dst, size_t wOffsetBytes, size_t hOffset, const void* src,
                                     size_t spitch, size_t widthBytes, size_t height, enum cudaMemcpyKind kind,
                                     cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaMemcpy2DToArrayAsync")) return e;
    return finishCall(copyToArray(dst, wOffsetBytes, hOffset, src, spitch, widthBytes, height, kind, stream, false));
}

cudaError_t cudaMemcpy2DFromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffsetBytes,
                                  size_t hOffset, size_t widthBytes, size_t height, enum cudaMemcpyKind kind) {
    if (cudaError_t e = beginCall("cudaMemcpy2DFromArray")) return e;
    return finishCall(copyFromArray(dst, dpitch, src, wOffsetBytes, hOffset, widthBytes, height, kind, nullptr, true));
}

cudaError_t cudaMemcpy2DFromArrayAsync(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffsetBytes,
                                       size_t hOffset, size_t widthBytes, size_t height, enum cudaMemcpyKind kind,
                                       cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaMemcpy2DFromArrayAsync")) return e;
    return finishCall(copyFromArray(dst, dpitch, src, wOffsetBytes, hOffset, widthBytes, height, kind, stream, false));
}

}  // extern "C"
