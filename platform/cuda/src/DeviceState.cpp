/*
 * Holds the process-wide device state as a lazily made object behind an atomic pointer, which
 * dropIfIdle may delete when nothing lives on it, so the next instance call builds it afresh. The
 * lookups map raw pointers and handles back to registered allocations, textures and surfaces, with
 * the registry mutex held by the caller. The current device and the render depth are kept per
 * thread, and useStream combines them with the work queue's strict mode to refuse legacy-stream
 * work inside a render. The kernel-image lists parsed from the build decide, through
 * hasKernelImage, whether a device's generation can run the kernels.
 */
#include "DeviceState.h"

#include <cstdio>
#include <cstdlib>

namespace cudaStandin::detail {

namespace {
std::atomic<DeviceState*> currentState{nullptr};
std::mutex stateCreation;
}  // namespace

DeviceState& DeviceState::instance() {
    // Never destroyed at exit: the plug-in and the test host may still call the
    // runtime from their own static destructors. Only dropIfIdle ends it.
    if (DeviceState* state = currentState.load(std::memory_order_acquire)) return *state;
    std::lock_guard<std::mutex> lock(stateCreation);
    // Rechecked under the mutex so that two threads racing here build only one state.
    if (DeviceState* state = currentState.load(std::memory_order_relaxed)) return *state;
    DeviceState* made = new DeviceState();
    currentState.store(made, std::memory_order_release);
    return *made;
}

void DeviceState::dropIfIdle() {
    // Holding stateCreation keeps instance from publishing a new state while this one is examined
    // and deleted.
    std::lock_guard<std::mutex> lock(stateCreation);
    DeviceState* state = currentState.load(std::memory_order_relaxed);
    if (state == nullptr) return;
    {
        // The registry mutex lives inside the state, so this scope releases it before the state is
        // deleted.
        std::lock_guard<std::mutex> registry(state->registry);
        if (state->liveObjectCount() != 0) return;
    }
    // Cleared before the delete so that a later instance call builds a new state instead of
    // returning the freed one.
    currentState.store(nullptr, std::memory_order_release);
    delete state;
}

// memoryLimit starts at the full device size, so cudaMemGetInfo reports no cap until something
// lowers it.
DeviceState::DeviceState() : memoryLimit(kTotalGlobalMemory) { useBuiltKernelImages(); }

// The list comes from the build (ORVIX_CUDA_ARCHITECTURES), the one place that names it.
#ifndef ORVIX_CUDA_KERNEL_IMAGES
#error "ORVIX_CUDA_KERNEL_IMAGES must be defined by the build (platform/cuda/CMakeLists.txt)"
#endif

// The build's architecture list, "75-real,...,120": "-real" is machine code only, "-virtual"
// PTX only, a bare number both.
void DeviceState::useBuiltKernelImages() {
    // Cleared first, so a later call restores exactly the build's list instead of appending to it.
    machineCodeImages.clear();
    ptxImages.clear();
    const std::string list = ORVIX_CUDA_KERNEL_IMAGES;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(start, end - start);
        start = end + 1;
        // atoi reads the leading digits and stops at the dash, so "75-real" gives 75. An empty
        // entry or one without a leading number gives 0 and is skipped. For example,
        // "75-real,80,90-virtual" yields machine code 75 and 80, and PTX 80 and 90.
        const int generation = std::atoi(entry.c_str());
        if (generation <= 0) continue;
        const bool real = entry.find("-real") != std::string::npos;
        const bool virtualOnly = entry.find("-virtual") != std::string::npos;
        if (!virtualOnly) machineCodeImages.push_back(generation);
        if (!real) ptxImages.push_back(generation);
    }
}

const std::pair<const uintptr_t, Allocation>* DeviceState::findAllocation(const void* p) const {
    const auto address = reinterpret_cast<uintptr_t>(p);
    // upper_bound finds the first base above the address; the entry just before it is the only one
    // that can contain the address.
    auto it = allocations.upper_bound(address);
    if (it == allocations.begin()) return nullptr;
    --it;
    const size_t size = it->second.size;
    // A zero-size allocation counts as one byte, so its own base is still found. With base 1000
    // and size 256, address 1255 is inside (offset 255) and 1256 is not.
    if (address - it->first < (size == 0 ? 1 : size)) return &*it;
    return nullptr;
}

bool DeviceState::deviceRange(const void* p, size_t bytes) const {
    const auto* found = findAllocation(p);
    if (found == nullptr) return false;
    const size_t offset = reinterpret_cast<uintptr_t>(p) - found->first;
    // Testing bytes against size first keeps size - bytes from wrapping, and comparing the offset
    // to that difference avoids overflow in offset + bytes. For example, size 256 and offset 200
    // admit at most 56 bytes.
    return bytes <= found->second.size && offset <= found->second.size - bytes;
}

bool DeviceState::isDeviceMemory(const void* p) const {
    const auto* found = findAllocation(p);
    // Pinned and registered host memory is still found by the lookup but answers false here.
    return found != nullptr && found->second.kind == MemoryKind::Device;
}

TextureObject* DeviceState::liveTexture(cudaTextureObject_t handle) {
    auto* texture = reinterpret_cast<TextureObject*>(static_cast<uintptr_t>(handle));
    // A handle is the object's address and counts only while it is in liveTextures, so a released
    // or unknown handle gives nullptr.
    return liveTextures.count(texture) != 0 ? texture : nullptr;
}

SurfaceObject* DeviceState::liveSurface(cudaSurfaceObject_t handle) {
    auto* surface = reinterpret_cast<SurfaceObject*>(static_cast<uintptr_t>(handle));
    return liveSurfaces.count(surface) != 0 ? surface : nullptr;
}

void DeviceState::retireViewsOf(const void* owner) {
    // Views are marked dead in place, not released, and their objects stay live until destroyed.
    // The release stores publish the change to threads reading the views.
    for (TextureObject* texture : liveTextures)
        if (texture->owner == owner) __atomic_store_n(&texture->view.state, cudaStandinTextureDead, __ATOMIC_RELEASE);
    for (SurfaceObject* surface : liveSurfaces)
        if (surface->owner == owner) __atomic_store_n(&surface->view.alive, 0, __ATOMIC_RELEASE);
}

void DeviceState::releaseTexture(TextureObject* texture) {
    __atomic_store_n(&texture->view.state, cudaStandinTextureDead, __ATOMIC_RELEASE);
    liveTextures.erase(texture);
    // The object is kept for reuse rather than deleted. It lives in texturePool, whose deque keeps
    // elements at fixed addresses.
    freeTextures.push_back(texture);
}

void DeviceState::releaseSurface(SurfaceObject* surface) {
    __atomic_store_n(&surface->view.alive, 0, __ATOMIC_RELEASE);
    liveSurfaces.erase(surface);
    freeSurfaces.push_back(surface);
}

size_t DeviceState::liveObjectCount() const {
    // This is the count dropIfIdle checks; objects on the free lists and deviceBytes are not
    // included.
    return allocations.size() + arrays.size() + liveTextures.size() + liveSurfaces.size() + streams.size() +
           events.size();
}

namespace {
// Kept per thread, so cudaSetDevice on one thread leaves the others on their own device.
thread_local int threadDevice = 0;
thread_local int threadRenders = 0;  // render actions running on this thread
}  // namespace

void enterRender() { ++threadRenders; }
void leaveRender() { --threadRenders; }

int currentDevice() { return threadDevice; }
void setCurrentDevice(int device) { threadDevice = device; }

bool hasKernelImage(const DeviceState& state, int device) {
    const int capability = state.computeCapability[device];
    // Machine code needs the same major (image / 10) and a minor no higher than the device's.
    // Capability 86 accepts image 80 but not 89, and 120 gives major 12.
    for (int image : state.machineCodeImages)
        if (image / 10 == capability / 10 && image % 10 <= capability % 10) return true;
    for (int image : state.ptxImages)
        if (image <= capability) return true;
    return false;
}

cudaError_t useStream(cudaStream_t stream) {
    auto& state = DeviceState::instance();
    if (isDefaultStream(stream)) {
        state.defaultStreamOperations.fetch_add(1, std::memory_order_relaxed);
        // Outside strict mode, legacy-stream work is only counted.
        if (!WorkQueue::instance().strict()) return cudaSuccess;
        // Counted for a render running on any thread in the process; only the calling thread's own
        // render makes the call fail below.
        if (state.rendersRunning.load(std::memory_order_acquire) > 0)
            state.legacyStreamCallsInRender.fetch_add(1, std::memory_order_relaxed);
        // A frame's work belongs on the frame's stream: on the render's own thread, work on the
        // legacy stream fails, so no test can pass over it.
        if (threadRenders > 0) {
            std::fprintf(stderr, "[cuda stand-in] work on the legacy default stream during a render\n");
            return cudaErrorNotPermitted;
        }
        return cudaSuccess;
    }
    std::lock_guard<std::mutex> lock(state.registry);
    // Membership is checked under the registry, so an unknown or destroyed handle is rejected
    // before it is dereferenced.
    if (state.streams.count(stream) == 0) return cudaErrorInvalidResourceHandle;
    stream->operations.fetch_add(1, std::memory_order_relaxed);
    return cudaSuccess;
}

// Dereferences a non-default stream, so the stream must already have passed useStream.
int deviceOfStream(cudaStream_t stream) { return isDefaultStream(stream) ? currentDevice() : stream->device; }

OperationPtr issueOn(cudaStream_t stream, std::function<void()> work) {
    return WorkQueue::instance().issue(deviceOfStream(stream), stream, std::move(work));
}

void completeAllWork() { WorkQueue::instance().completeAll(); }

}  // namespace cudaStandin::detail
