// CUDA arrays: two-dimensional element storage that textures and surfaces read
// and write.
#include <cstdio>
#include <cstdlib>

#include "DeviceState.h"
#include "os/AlignedMemory.h"
#include "standin/standin_runtime_api.h"

namespace cudaStandin::detail {
namespace {

// Bytes per element of a supported channel format, 0 when it is not one.
size_t elementSize(const cudaChannelFormatDesc& desc) {
    // Only float, signed and unsigned kinds have a size here; any other kind yields 0, which the
    // caller turns into cudaErrorInvalidChannelDescriptor.
    if (desc.f != cudaChannelFormatKindFloat && desc.f != cudaChannelFormatKindSigned &&
        desc.f != cudaChannelFormatKindUnsigned)
        return 0;
    const int bits[4] = {desc.x, desc.y, desc.z, desc.w};
    size_t total = 0;
    bool ended = false;
    // Sums the bytes of each channel: {8,8,8,8} gives 4 and {32,0,0,0} gives 4. {32,0,32,0} gives
    // 0 because a channel follows an empty one, and 12 or 64 bits give 0 too.
    for (int b : bits) {
        if (b == 0) {
            ended = true;
            continue;
        }
        if (ended || b < 0 || b % 8 != 0 || b > 32) return 0;  // channels are packed from x onwards
        total += static_cast<size_t>(b) / 8;
    }
    return total;
}

}  // namespace
}  // namespace cudaStandin::detail

using namespace cudaStandin::detail;

extern "C" {

struct cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w, enum cudaChannelFormatKind f) {
    return cudaChannelFormatDesc{x, y, z, w, f};
}

cudaError_t cudaMallocArray(cudaArray_t* array, const struct cudaChannelFormatDesc* desc, size_t width,
                            size_t height, unsigned int flags) {
    if (cudaError_t e = beginCall("cudaMallocArray")) return e;
    if (array == nullptr || desc == nullptr) return failCall(cudaErrorInvalidValue);
    *array = nullptr;
    const size_t element = elementSize(*desc);
    if (element == 0) return failCall(cudaErrorInvalidChannelDescriptor);
    constexpr unsigned int known = cudaArraySurfaceLoadStore | cudaArrayTextureGather;
    // Width 0 is refused but height 0 is accepted; any flag bit outside the two known ones is
    // refused.
    if (width == 0 || (flags & ~known) != 0) return failCall(cudaErrorInvalidValue);
    if (width > static_cast<size_t>(kMaxTexture2DWidth) || height > static_cast<size_t>(kMaxTexture2DHeight))
        return failCall(cudaErrorInvalidValue);

    auto made = new cudaArray();
    made->desc = *desc;
    made->width = width;
    made->height = height;
    // Height 0 makes a one-row array, so a 100-wide array of 4-byte elements with height 0 still
    // takes 400 bytes.
    made->rows = height == 0 ? 1 : height;
    made->elementSize = element;
    // Rows are packed with no padding: pitch is width times element size, and bytes is pitch times
    // rows.
    made->pitch = width * element;
    made->flags = flags;
    made->bytes = made->pitch * made->rows;
    // The array belongs to the device current on this thread, which cudaFreeArray checks.
    made->device = currentDevice();

    auto& state = DeviceState::instance();
    {
        std::lock_guard<std::mutex> lock(state.registry);
        // Written as a subtraction so it cannot overflow; it tests deviceBytes + bytes >
        // memoryLimit without adding.
        if (made->bytes > state.memoryLimit || state.deviceBytes > state.memoryLimit - made->bytes) {
            delete made;
            return failCall(cudaErrorMemoryAllocation);
        }
        // The bytes are reserved under the lock and the storage is allocated outside it, so
        // concurrent allocations cannot together pass the limit.
        state.deviceBytes += made->bytes;
    }
    made->data = static_cast<unsigned char*>(
        orvix::os::alignedAlloc(kAllocationAlignment, made->bytes));
    std::lock_guard<std::mutex> lock(state.registry);
    // A failed allocation gives the reserved bytes back before reporting the error.
    if (made->data == nullptr) {
        state.deviceBytes -= made->bytes;
        delete made;
        return failCall(cudaErrorMemoryAllocation);
    }
    state.arrays.insert(made);
    state.deviceAllocationsMade.fetch_add(1, std::memory_order_relaxed);
    *array = made;
    return cudaSuccess;
}

cudaError_t cudaFreeArray(cudaArray_t array) {
    cudaError_t sticky;
    if (cudaError_t e = beginRelease("cudaFreeArray", sticky)) return e;
    if (array == nullptr) return finishRelease(cudaSuccess, sticky);
    // Pending work runs first, so no queued copy or kernel still refers to the array when it goes.
    completeAllWork();
    auto& state = DeviceState::instance();
    // The exclusive busy lock waits for copies, which hold it shared while they run.
    std::unique_lock<std::shared_mutex> busy(state.busy);
    std::lock_guard<std::mutex> lock(state.registry);
    // An unknown or already freed handle is reported on stderr and refused without touching its
    // memory.
    if (state.arrays.count(array) == 0) {
        std::fprintf(stderr, "[cuda stand-in] cudaFreeArray(%p): no live array (double free?)\n",
                     static_cast<void*>(array));
        return finishRelease(cudaErrorInvalidValue, sticky);
    }
    // Only while the device that made the array is current can it be freed.
    if (array->device != currentDevice()) {
        std::fprintf(stderr, "[cuda stand-in] cudaFreeArray(%p) of device %d with device %d current\n",
                     static_cast<void*>(array), array->device, currentDevice());
        return finishRelease(cudaErrorInvalidResourceHandle, sticky);
    }
    state.arrays.erase(array);
    state.retireViewsOf(array);
    state.deviceBytes -= array->bytes;
    orvix::os::alignedFree(array->data);
    delete array;
    return finishRelease(cudaSuccess, sticky);
}

cudaError_t cudaArrayGetInfo(struct cudaChannelFormatDesc* desc, struct cudaExtent* extent, unsigned int* flags,
                             cudaArray_t array) {
    if (cudaError_t e = beginCall("cudaArrayGetInfo")) return e;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    if (array == nullptr || state.arrays.count(array) == 0) return failCall(cudaErrorInvalidResourceHandle);
    if (desc != nullptr) *desc = array->desc;
    // The extent reports the height as given, so an array made with height 0 reports 0 although it
    // has one row; depth is always 0.
    if (extent != nullptr) *extent = cudaExtent{array->width, array->height, 0};
    if (flags != nullptr) *flags = array->flags;
    return cudaSuccess;
}

}  // extern "C"
