// The one stand-in device: its properties and attributes, synchronisation and
// reset.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "DeviceState.h"
#include "os/AlignedMemory.h"
#include "ThreadPool.h"
#include "standin/standin_runtime_api.h"

using namespace cudaStandin::detail;

namespace {

// Builds the properties afresh on each call from fixed limits, the device's capability and the
// thread pool's size. Callers range-check `device` first, because it indexes computeCapability
// unchecked.
cudaDeviceProp properties(int device) {
    cudaDeviceProp p{};
    std::strncpy(p.name, "CPU stand-in", sizeof(p.name) - 1);
    p.totalGlobalMem = kTotalGlobalMemory;
    p.sharedMemPerBlock = 48 * 1024;
    p.regsPerBlock = 65536;
    p.warpSize = 32;
    p.memPitch = 2147483647;
    p.maxThreadsPerBlock = kMaxThreadsPerBlock;
    p.maxThreadsDim[0] = 1024;
    p.maxThreadsDim[1] = 1024;
    p.maxThreadsDim[2] = 64;
    p.maxGridSize[0] = 2147483647;
    p.maxGridSize[1] = 65535;
    p.maxGridSize[2] = 65535;
    p.totalConstMem = 65536;
    {
        auto& state = DeviceState::instance();
        std::lock_guard<std::mutex> lock(state.registry);
        // The capability is stored as one number, with the tens giving the major version and the
        // units the minor one: 75 gives major 7 and minor 5. It is read under the registry lock
        // that guards the rest of DeviceState.
        p.major = state.computeCapability[device] / 10;
        p.minor = state.computeCapability[device] % 10;
    }
    p.textureAlignment = kTextureAlignment;
    p.texturePitchAlignment = kTexturePitchAlignment;
    // One multiprocessor is reported per worker thread, so the count follows the pool's size on
    // this host.
    p.multiProcessorCount = ThreadPool::instance().threadCount();
    p.integrated = 0;
    p.canMapHostMemory = 1;
    p.maxTexture2D[0] = kMaxTexture2DWidth;
    p.maxTexture2D[1] = kMaxTexture2DHeight;
    p.maxTexture2DLinear[0] = kMaxTexture2DLinearWidth;
    p.maxTexture2DLinear[1] = kMaxTexture2DLinearHeight;
    p.maxTexture2DLinear[2] = kMaxTexture2DLinearPitch;
    p.maxSurface2D[0] = kMaxTexture2DWidth;
    p.maxSurface2D[1] = kMaxTexture2DHeight;
    p.surfaceAlignment = kTextureAlignment;
    p.concurrentKernels = 1;
    p.asyncEngineCount = 2;
    p.unifiedAddressing = 1;
    p.maxThreadsPerMultiProcessor = 1536;
    p.managedMemory = 0;
    p.hostRegisterSupported = 1;
    return p;
}

// Answers from a full properties snapshot, so each attribute agrees with cudaGetDeviceProperties.
// An attribute not listed leaves `value` untouched and returns false, which cudaDeviceGetAttribute
// turns into cudaErrorInvalidValue.
bool attributeOf(cudaDeviceAttr attr, int device, int& value) {
    const cudaDeviceProp p = properties(device);
    switch (attr) {
        case cudaDevAttrMaxThreadsPerBlock: value = p.maxThreadsPerBlock; return true;
        case cudaDevAttrMaxBlockDimX: value = p.maxThreadsDim[0]; return true;
        case cudaDevAttrMaxBlockDimY: value = p.maxThreadsDim[1]; return true;
        case cudaDevAttrMaxBlockDimZ: value = p.maxThreadsDim[2]; return true;
        case cudaDevAttrMaxGridDimX: value = p.maxGridSize[0]; return true;
        case cudaDevAttrMaxGridDimY: value = p.maxGridSize[1]; return true;
        case cudaDevAttrMaxGridDimZ: value = p.maxGridSize[2]; return true;
        case cudaDevAttrMaxSharedMemoryPerBlock: value = static_cast<int>(p.sharedMemPerBlock); return true;
        case cudaDevAttrTotalConstantMemory: value = static_cast<int>(p.totalConstMem); return true;
        case cudaDevAttrWarpSize: value = p.warpSize; return true;
        // memPitch is set to INT_MAX above, so the narrowing cast keeps it exactly.
        case cudaDevAttrMaxPitch: value = static_cast<int>(p.memPitch); return true;
        case cudaDevAttrTextureAlignment: value = static_cast<int>(p.textureAlignment); return true;
        case cudaDevAttrMultiProcessorCount: value = p.multiProcessorCount; return true;
        case cudaDevAttrIntegrated: value = p.integrated; return true;
        case cudaDevAttrCanMapHostMemory: value = p.canMapHostMemory; return true;
        case cudaDevAttrMaxTexture2DWidth: value = p.maxTexture2D[0]; return true;
        case cudaDevAttrMaxTexture2DHeight: value = p.maxTexture2D[1]; return true;
        case cudaDevAttrUnifiedAddressing: value = p.unifiedAddressing; return true;
        case cudaDevAttrTexturePitchAlignment: value = static_cast<int>(p.texturePitchAlignment); return true;
        case cudaDevAttrMaxSurface2DWidth: value = p.maxSurface2D[0]; return true;
        case cudaDevAttrMaxSurface2DHeight: value = p.maxSurface2D[1]; return true;
        case cudaDevAttrMaxTexture2DLinearWidth: value = p.maxTexture2DLinear[0]; return true;
        case cudaDevAttrMaxTexture2DLinearHeight: value = p.maxTexture2DLinear[1]; return true;
        case cudaDevAttrMaxTexture2DLinearPitch: value = p.maxTexture2DLinear[2]; return true;
        case cudaDevAttrComputeCapabilityMajor: value = p.major; return true;
        case cudaDevAttrComputeCapabilityMinor: value = p.minor; return true;
    }
    return false;
}

}  // namespace

extern "C" {

cudaError_t cudaGetDeviceCount(int* count) {
    // beginCall refuses first, with the sticky error or an injected failure, before any argument
    // is checked.
    if (cudaError_t e = beginCall("cudaGetDeviceCount")) return e;
    if (count == nullptr) return failCall(cudaErrorInvalidValue);
    *count = kDeviceCount;
    return cudaSuccess;
}

cudaError_t cudaGetDevice(int* device) {
    if (cudaError_t e = beginCall("cudaGetDevice")) return e;
    if (device == nullptr) return failCall(cudaErrorInvalidValue);
    *device = currentDevice();
    return cudaSuccess;
}

// The current device is the calling thread's, as the runtime keeps it.
cudaError_t cudaSetDevice(int device) {
    if (cudaError_t e = beginCall("cudaSetDevice")) return e;
    // An out-of-range device leaves the thread's current device unchanged.
    if (device < 0 || device >= kDeviceCount) return failCall(cudaErrorInvalidDevice);
    setCurrentDevice(device);
    return cudaSuccess;
}

cudaError_t cudaGetDeviceProperties(struct cudaDeviceProp* prop, int device) {
    if (cudaError_t e = beginCall("cudaGetDeviceProperties")) return e;
    if (prop == nullptr) return failCall(cudaErrorInvalidValue);
    if (device < 0 || device >= kDeviceCount) return failCall(cudaErrorInvalidDevice);
    *prop = properties(device);
    return cudaSuccess;
}

cudaError_t cudaDeviceGetAttribute(int* value, enum cudaDeviceAttr attr, int device) {
    if (cudaError_t e = beginCall("cudaDeviceGetAttribute")) return e;
    if (value == nullptr) return failCall(cudaErrorInvalidValue);
    if (device < 0 || device >= kDeviceCount) return failCall(cudaErrorInvalidDevice);
    return attributeOf(attr, device, *value) ? cudaSuccess : failCall(cudaErrorInvalidValue);
}

cudaError_t cudaDeviceSynchronize(void) {
    if (cudaError_t e = beginCall("cudaDeviceSynchronize")) return e;
    // Counted only once beginCall has let the call through.
    DeviceState::instance().deviceSynchronizations.fetch_add(1, std::memory_order_relaxed);
    // Runs the queued work of the calling thread's current device before waiting on `busy`.
    WorkQueue::instance().completeDevice(currentDevice(), true);
    // Waits for any grid or copy still running on another thread.
    std::unique_lock<std::shared_mutex> busy(DeviceState::instance().busy);
    // The exclusive lock is held until after finishCall. The result is the sticky error any trap
    // left, so a failure in the work just run surfaces here even though this call did nothing
    // wrong.
    return finishCall(stickyOrSuccess());
}

// Destroys every object of the device and clears a sticky error, as a reset
// of the primary context does.
cudaError_t cudaDeviceReset(void) {
    // There is no beginCall, so a reset goes ahead on a device holding a sticky error, the very
    // case it clears. All queued work runs before `busy` is taken exclusively, so no operation is
    // left to touch the memory freed below.
    completeAllWork();
    auto& state = DeviceState::instance();
    std::unique_lock<std::shared_mutex> busy(state.busy);
    std::lock_guard<std::mutex> lock(state.registry);
    // Iterates over a copy because releaseTexture erases from liveTextures. Textures go back to
    // the free list rather than being deleted, and surfaces likewise.
    for (TextureObject* texture : std::vector<TextureObject*>(state.liveTextures.begin(), state.liveTextures.end()))
        state.releaseTexture(texture);
    for (SurfaceObject* surface : std::vector<SurfaceObject*>(state.liveSurfaces.begin(), state.liveSurfaces.end()))
        state.releaseSurface(surface);
    // An allocation that does not own its storage is only dropped from the map, and its memory is
    // left to whoever supplied it.
    for (auto& [base, allocation] : state.allocations)
        if (allocation.ownsStorage) orvix::os::alignedFree(reinterpret_cast<void*>(base));
    state.allocations.clear();
    for (cudaArray* array : state.arrays) {
        orvix::os::alignedFree(array->data);
        delete array;
    }
    state.arrays.clear();
    // Each stream leaves the work queue before it is deleted, so the queue keeps no pointer to it.
    for (CUstream_st* stream : state.streams) {
        WorkQueue::instance().removeStream(stream);
        delete stream;
    }
    state.streams.clear();
    for (CUevent_st* event : state.events) delete event;
    state.events.clear();
    // Accounting restarts from zero to match the now-empty allocation map.
    state.deviceBytes = 0;
    // Clearing sticky lets later beginCall checks and waits succeed again.
    state.sticky.store(0, std::memory_order_release);
    // The return value is discarded; the call only drops the calling thread's last error.
    cudaGetLastError();
    return cudaSuccess;
}

cudaError_t cudaMemGetInfo(size_t* freeBytes, size_t* totalBytes) {
    if (cudaError_t e = beginCall("cudaMemGetInfo")) return e;
    if (freeBytes == nullptr || totalBytes == nullptr) return failCall(cudaErrorInvalidValue);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    // A memoryLimit below the device size shrinks what counts as free, while the total still
    // reports the full size. For example, a 1 GiB limit with 1.5 GiB in use gives free 0 rather
    // than a wrapped value, and total stays 8 GiB.
    const size_t usable = std::min(state.memoryLimit, kTotalGlobalMemory);
    *freeBytes = usable > state.deviceBytes ? usable - state.deviceBytes : 0;
    *totalBytes = kTotalGlobalMemory;
    return cudaSuccess;
}

cudaError_t cudaRuntimeGetVersion(int* runtimeVersion) {
    // There is no beginCall, so the version is answered with a fixed value even on a device
    // holding a sticky error.
    if (runtimeVersion == nullptr) return failCall(cudaErrorInvalidValue);
    *runtimeVersion = 13000;
    return cudaSuccess;
}

cudaError_t cudaDriverGetVersion(int* driverVersion) {
    // Like the runtime version, this is answered without beginCall and with a fixed value.
    if (driverVersion == nullptr) return failCall(cudaErrorInvalidValue);
    *driverVersion = 13000;
    return cudaSuccess;
}

}  // extern "C"
