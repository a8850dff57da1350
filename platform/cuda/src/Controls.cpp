// The test controls of the stand-in device.
#include "DeviceState.h"
#include "ThreadPool.h"
#include "orvix_cuda_standin_controls.h"

namespace cudaStandin {

using detail::DeviceState;

void setDeviceMemoryLimit(size_t bytes) {
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    // Set under the registry lock, the same lock cudaMallocArray holds while checking the limit. A
    // limit below the bytes already in use only makes later allocations fail.
    state.memoryLimit = bytes;
}

size_t deviceMemoryLimit() {
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    return state.memoryLimit;
}

uint64_t bytesCopiedHostToDevice() { return DeviceState::instance().hostToDevice.load(); }
uint64_t bytesCopiedDeviceToHost() { return DeviceState::instance().deviceToHost.load(); }
uint64_t bytesCopiedDeviceToDevice() { return DeviceState::instance().deviceToDevice.load(); }

// Each counter is zeroed by a separate store; the memory limit, the bytes in use and the pending
// work are left as they are.
void resetCounters() {
    auto& state = DeviceState::instance();
    state.hostToDevice.store(0);
    state.deviceToHost.store(0);
    state.deviceToDevice.store(0);
    state.deviceAllocationsMade.store(0);
    state.deviceSynchronizations.store(0);
}

uint64_t deviceAllocations() { return DeviceState::instance().deviceAllocationsMade.load(); }
uint64_t deviceSynchronizations() { return DeviceState::instance().deviceSynchronizations.load(); }
// Read from the work queue, not from the device state.
uint64_t pendingOperations() { return detail::WorkQueue::instance().pending(); }

uint64_t streamOperationCount(cudaStream_t stream) {
    auto& state = DeviceState::instance();
    // The legacy default stream has no registry entry, so its count is kept in a separate counter.
    if (detail::isDefaultStream(stream)) return state.defaultStreamOperations.load();
    std::lock_guard<std::mutex> lock(state.registry);
    // A stream not in the registry, such as one already destroyed, gives 0 and is never
    // dereferenced.
    return state.streams.count(stream) != 0 ? stream->operations.load() : 0;
}

size_t deviceBytesInUse() {
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    return state.deviceBytes;
}

size_t liveAllocations() {
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    return state.liveObjectCount();
}

void setThreadCount(int threads) { detail::ThreadPool::instance().setThreadCount(threads); }
int threadCount() { return detail::ThreadPool::instance().threadCount(); }

void setLegacyPointerAttributes(bool refuseUnregisteredHostMemory) {
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    state.legacyPointerAttributes = refuseUnregisteredHostMemory;
}

void setStrictMode(bool on) {
    // Turning strict mode off first runs everything still pending, so no work issued under strict
    // mode is left waiting once work starts running as it is issued.
    if (!on) detail::WorkQueue::instance().completeAll();
    detail::WorkQueue::instance().setStrict(on);
}
bool strictMode() { return detail::WorkQueue::instance().strict(); }

void setComputeCapability(int device, int capability) {
    // A device index outside 0..kDeviceCount-1 is ignored without an error.
    if (device < 0 || device >= detail::kDeviceCount) return;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    state.computeCapability[device] = capability;
}

void setKernelImages(const std::vector<int>& machineCode, const std::vector<int>& ptx) {
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    state.machineCodeImages = machineCode;
    state.ptxImages = ptx;
}

void resetDevices() {
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    // Every device goes back to capability 86, and the image lists go back to those the build's
    // kernels carry.
    for (int& capability : state.computeCapability) capability = 86;
    state.useBuiltKernelImages();
}

void setStreamCompletesLate(cudaStream_t stream, bool late) { detail::WorkQueue::instance().setLate(stream, late); }

void renderStarted() {
    // The thread is marked before the shared count rises, and renderFinished undoes the two steps
    // in reverse order, so on this thread the mark spans the whole time the render is counted.
    detail::enterRender();
    DeviceState::instance().rendersRunning.fetch_add(1, std::memory_order_acq_rel);
}
void renderFinished() {
    DeviceState::instance().rendersRunning.fetch_sub(1, std::memory_order_acq_rel);
    detail::leaveRender();
}
uint64_t legacyStreamCallsDuringRender() { return DeviceState::instance().legacyStreamCallsInRender.load(); }

}  // namespace cudaStandin
