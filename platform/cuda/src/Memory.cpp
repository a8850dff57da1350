// Device memory, page-locked host memory, host registration and pointer queries.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DeviceState.h"
#include "os/AlignedMemory.h"
#include "standin/standin_runtime_api.h"

namespace cudaStandin::detail {
namespace {

// Rounds up to a multiple: roundUp(1000, 512) = 1511 / 512 * 512 = 1024. cudaMallocPitch checks
// that value + multiple - 1 does not wrap before calling this.
size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Note the argument order: the alignment comes first for alignedAlloc.
void* allocateAligned(size_t bytes, size_t alignment) { return orvix::os::alignedAlloc(alignment, bytes); }

// Reserves device bytes against the limit and registers the allocation.
cudaError_t allocateDevice(void** devPtr, size_t bytes) {
    // The bytes are reserved under the registry lock before allocating, so two concurrent
    // allocations cannot together pass the limit.
    auto& state = DeviceState::instance();
    {
        std::lock_guard<std::mutex> lock(state.registry);
        // Testing bytes against the limit first keeps memoryLimit - bytes from wrapping. Example:
        // limit 100, 60 in use, request 50: 60 > 50, so the request fails.
        if (bytes > state.memoryLimit || state.deviceBytes > state.memoryLimit - bytes)
            return cudaErrorMemoryAllocation;
        state.deviceBytes += bytes;
    }
    // The allocation happens outside the lock. On failure the reservation is handed back below.
    void* storage = allocateAligned(bytes, kAllocationAlignment);
    std::lock_guard<std::mutex> lock(state.registry);
    if (storage == nullptr) {
        state.deviceBytes -= bytes;
        return cudaErrorMemoryAllocation;
    }
    // Allocations are keyed by start address and tagged with the current device, which release and
    // texture creation check later.
    state.allocations[reinterpret_cast<uintptr_t>(storage)] =
        Allocation{bytes, MemoryKind::Device, true, currentDevice()};
    state.deviceAllocationsMade.fetch_add(1, std::memory_order_relaxed);
    *devPtr = storage;
    return cudaSuccess;
}

// True when [p, p + bytes) touches any registered allocation.
bool overlapsAllocation(const DeviceState& state, const void* p, size_t bytes) {
    // Catches both a range that starts inside an allocation (findAllocation) and one that runs
    // into the next allocation. Example: begin 0x1000, 0x100 bytes, next allocation at 0x1080:
    // 0x80 < 0x100, so they overlap.
    const auto begin = reinterpret_cast<uintptr_t>(p);
    if (state.findAllocation(p) != nullptr) return true;
    auto next = state.allocations.lower_bound(begin);
    return next != state.allocations.end() && next->first - begin < bytes;
}

// Frees an allocation of the given kind that starts at p; waits for work in flight.
cudaError_t release(void* p, MemoryKind kind, cudaError_t notFound) {
    // Queued work is drained first. The exclusive busy lock then waits for any grid or memset
    // still holding its shared lock, so nothing running can touch memory that is about to be
    // freed.
    completeAllWork();
    auto& state = DeviceState::instance();
    std::unique_lock<std::shared_mutex> busy(state.busy);
    std::lock_guard<std::mutex> lock(state.registry);
    auto it = state.allocations.find(reinterpret_cast<uintptr_t>(p));
    // Only an exact start address of the right kind matches. An interior pointer, or a pinned
    // pointer passed to cudaFree, gets notFound.
    if (it == state.allocations.end() || it->second.kind != kind) {
        std::fprintf(stderr, "[cuda stand-in] free of %p, which is no live allocation of this kind (double free?)\n", p);
        return notFound;
    }
    // Device memory is freed in its own device's context: from another one the
    // free fails and the memory stays allocated.
    if (kind == MemoryKind::Device && it->second.device != currentDevice()) {
        std::fprintf(stderr, "[cuda stand-in] free of %p (device %d) with device %d current\n", p, it->second.device,
                     currentDevice());
        return cudaErrorInvalidDevicePointer;
    }
    // Texture and surface views over this memory are retired before the storage goes away.
    state.retireViewsOf(p);
    // Returns the device bytes that allocateDevice reserved.
    if (kind == MemoryKind::Device) state.deviceBytes -= it->second.size;
    const bool owns = it->second.ownsStorage;
    state.allocations.erase(it);
    // Registered host memory belongs to the caller (ownsStorage false), so unregistering only
    // drops the record.
    if (owns) orvix::os::alignedFree(p);
    return cudaSuccess;
}


// Memsets are asynchronous, the blocking-looking cudaMemset too: they land when
// their stream gets there.
cudaError_t fill2D(void* devPtr, size_t pitch, int value, size_t widthBytes, size_t height, cudaStream_t stream) {
    // The stream is checked before the size arguments. A zero width or height succeeds without any
    // range check. The overflow guard keeps the pitch * height size from wrapping.
    if (cudaError_t e = useStream(stream)) return e;
    if (widthBytes > pitch) return cudaErrorInvalidValue;
    if (widthBytes == 0 || height == 0) return cudaSuccess;
    if (pitch > SIZE_MAX / height) return cudaErrorInvalidValue;
    auto& state = DeviceState::instance();
    {
        std::lock_guard<std::mutex> lock(state.registry);
        // The last row needs only widthBytes, not a full pitch: pitch 1024, width 1000, height 3
        // gives 2 * 1024 + 1000 = 3048 bytes.
        if (!state.deviceRange(devPtr, (height - 1) * pitch + widthBytes)) return cudaErrorInvalidValue;
    }
    auto* base = static_cast<unsigned char*>(devPtr);
    issueOn(stream, [=] {
        // The shared busy lock makes release wait until this fill is done.
        std::shared_lock<std::shared_mutex> busy(DeviceState::instance().busy);
        // Rows with no padding are one contiguous block, so a single memset covers them.
        if (pitch == widthBytes) {
            std::memset(base, value, widthBytes * height);
            return;
        }
        for (size_t row = 0; row < height; ++row) std::memset(base + row * pitch, value, widthBytes);
    });
    return cudaSuccess;
}

cudaError_t fill(void* devPtr, int value, size_t count, cudaStream_t stream) {
    // A 1D fill is one row whose pitch equals its width, so it always takes the single-memset
    // path.
    return fill2D(devPtr, count, value, count, 1, stream);
}

// Unknown flag bits are rejected. A zero size succeeds with a null pointer. Pinned memory is
// 4096-aligned and does not count against the device memory limit.
cudaError_t allocatePinned(void** pHost, size_t size, unsigned int flags) {
    constexpr unsigned int known = cudaHostAllocPortable | cudaHostAllocMapped | cudaHostAllocWriteCombined;
    if (pHost == nullptr || (flags & ~known) != 0) return cudaErrorInvalidValue;
    *pHost = nullptr;
    if (size == 0) return cudaSuccess;
    void* storage = allocateAligned(size, 4096);
    if (storage == nullptr) return cudaErrorMemoryAllocation;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    state.allocations[reinterpret_cast<uintptr_t>(storage)] =
        Allocation{size, MemoryKind::PinnedHost, true, currentDevice()};
    *pHost = storage;
    return cudaSuccess;
}

}  // namespace
}  // namespace cudaStandin::detail

using namespace cudaStandin::detail;

extern "C" {

// A zero size succeeds with *devPtr null and reserves nothing.
cudaError_t cudaMalloc(void** devPtr, size_t size) {
    if (cudaError_t e = beginCall("cudaMalloc")) return e;
    if (devPtr == nullptr) return failCall(cudaErrorInvalidValue);
    *devPtr = nullptr;
    if (size == 0) return cudaSuccess;
    return finishCall(allocateDevice(devPtr, size));
}

// Both outputs are zeroed before the size checks, so an early return leaves null and 0.
cudaError_t cudaMallocPitch(void** devPtr, size_t* pitch, size_t widthBytes, size_t height) {
    if (cudaError_t e = beginCall("cudaMallocPitch")) return e;
    if (devPtr == nullptr || pitch == nullptr) return failCall(cudaErrorInvalidValue);
    *devPtr = nullptr;
    *pitch = 0;
    if (widthBytes == 0 || height == 0) return cudaSuccess;
    // A GPU pads rows well beyond texturePitchAlignment (512 bytes on current
    // parts): code that takes the pitch for the row width must fail here too.
    if (widthBytes > SIZE_MAX - kPitchedRowAlignment) return failCall(cudaErrorMemoryAllocation);
    const size_t rowPitch = roundUp(widthBytes, kPitchedRowAlignment);
    if (height > SIZE_MAX / rowPitch) return failCall(cudaErrorMemoryAllocation);
    const cudaError_t result = allocateDevice(devPtr, rowPitch * height);
    // The pitch is written only when the allocation succeeded, so a failed call reports 0.
    if (result == cudaSuccess) *pitch = rowPitch;
    return finishCall(result);
}

cudaError_t cudaFree(void* devPtr) {
    cudaError_t sticky;
    if (cudaError_t e = beginRelease("cudaFree", sticky)) return e;
    // A null pointer still goes through beginRelease, so injected failures and sticky errors show
    // up here too.
    if (devPtr == nullptr) return finishRelease(cudaSuccess, sticky);  // also the runtime's warm-up call
    return finishRelease(release(devPtr, MemoryKind::Device, cudaErrorInvalidValue), sticky);
}

cudaError_t cudaMemsetAsync(void* devPtr, int value, size_t count, cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaMemsetAsync")) return e;
    return finishCall(fill(devPtr, value, count, stream));
}

cudaError_t cudaMemset(void* devPtr, int value, size_t count) {
    if (cudaError_t e = beginCall("cudaMemset")) return e;
    // Passes the null stream: the fill is queued like the async form and lands when that stream
    // gets to it.
    return finishCall(fill(devPtr, value, count, nullptr));
}

cudaError_t cudaMemset2DAsync(void* devPtr, size_t pitch, int value, size_t width, size_t height,
                              cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaMemset2DAsync")) return e;
    return finishCall(fill2D(devPtr, pitch, value, width, height, stream));
}

cudaError_t cudaMemset2D(void* devPtr, size_t pitch, int value, size_t width, size_t height) {
    if (cudaError_t e = beginCall("cudaMemset2D")) return e;
    // Same queueing as cudaMemset2DAsync, on the null stream.
    return finishCall(fill2D(devPtr, pitch, value, width, height, nullptr));
}

cudaError_t cudaHostAlloc(void** pHost, size_t size, unsigned int flags) {
    if (cudaError_t e = beginCall("cudaHostAlloc")) return e;
    return finishCall(allocatePinned(pHost, size, flags));
}

cudaError_t cudaMallocHost(void** ptr, size_t size) {
    if (cudaError_t e = beginCall("cudaMallocHost")) return e;
    return finishCall(allocatePinned(ptr, size, cudaHostAllocDefault));
}

cudaError_t cudaFreeHost(void* ptr) {
    cudaError_t sticky;
    if (cudaError_t e = beginRelease("cudaFreeHost", sticky)) return e;
    if (ptr == nullptr) return finishRelease(cudaSuccess, sticky);
    return finishRelease(release(ptr, MemoryKind::PinnedHost, cudaErrorInvalidValue), sticky);
}

cudaError_t cudaHostRegister(void* ptr, size_t size, unsigned int flags) {
    if (cudaError_t e = beginCall("cudaHostRegister")) return e;
    constexpr unsigned int known = cudaHostRegisterPortable | cudaHostRegisterMapped | cudaHostRegisterIoMemory |
                                   cudaHostRegisterReadOnly;
    // Registration needs a real, nonzero range and only known flag bits.
    if (ptr == nullptr || size == 0 || (flags & ~known) != 0) return failCall(cudaErrorInvalidValue);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    if (overlapsAllocation(state, ptr, size)) {
        const auto* found = state.findAllocation(ptr);
        const bool device = found != nullptr && found->second.kind == MemoryKind::Device;
        // A range that starts inside device memory is an invalid value. Any other overlap counts
        // as already registered.
        return failCall(device ? cudaErrorInvalidValue : cudaErrorHostMemoryAlreadyRegistered);
    }
    // ownsStorage is false, so cudaHostUnregister drops the record without freeing the caller's
    // memory.
    state.allocations[reinterpret_cast<uintptr_t>(ptr)] =
        Allocation{size, MemoryKind::RegisteredHost, false, currentDevice()};
    return cudaSuccess;
}

cudaError_t cudaHostUnregister(void* ptr) {
    cudaError_t sticky;
    if (cudaError_t e = beginRelease("cudaHostUnregister", sticky)) return e;
    // A null pointer is not special-cased: it matches no allocation and yields
    // cudaErrorHostMemoryNotRegistered.
    return finishRelease(release(ptr, MemoryKind::RegisteredHost, cudaErrorHostMemoryNotRegistered), sticky);
}

cudaError_t cudaHostGetDevicePointer(void** pDevice, void* pHost, unsigned int flags) {
    if (cudaError_t e = beginCall("cudaHostGetDevicePointer")) return e;
    // Only flags 0 is accepted.
    if (pDevice == nullptr || flags != 0) return failCall(cudaErrorInvalidValue);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    const auto* found = state.findAllocation(pHost);
    // Only pinned or registered host memory maps. Device memory and unknown pointers are refused.
    if (found == nullptr || found->second.kind == MemoryKind::Device) return failCall(cudaErrorInvalidValue);
    *pDevice = pHost;  // unified addressing: the host address is the device address
    return cudaSuccess;
}

cudaError_t cudaPointerGetAttributes(struct cudaPointerAttributes* attributes, const void* ptr) {
    if (cudaError_t e = beginCall("cudaPointerGetAttributes")) return e;
    if (attributes == nullptr) return failCall(cudaErrorInvalidValue);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    *attributes = cudaPointerAttributes{};
    const auto* found = state.findAllocation(ptr);
    void* address = const_cast<void*>(ptr);
    if (found == nullptr) {
        // In legacy mode an unknown pointer is an error. Otherwise it is reported as unregistered
        // host memory with device -2.
        if (state.legacyPointerAttributes) return failCall(cudaErrorInvalidValue);
        attributes->type = cudaMemoryTypeUnregistered;
        attributes->device = -2;
        attributes->hostPointer = address;
        return cudaSuccess;
    }
    attributes->device = found->second.device;
    attributes->devicePointer = address;
    // devicePointer is set for every known kind, while hostPointer is set only for host memory.
    if (found->second.kind == MemoryKind::Device) {
        attributes->type = cudaMemoryTypeDevice;
    } else {
        attributes->type = cudaMemoryTypeHost;
        attributes->hostPointer = address;
    }
    return cudaSuccess;
}

}  // extern "C"
