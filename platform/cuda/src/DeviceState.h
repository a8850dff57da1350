// The stand-in's one device: every live object, the memory accounting, the
// error model and the test controls' settings. Private to the library.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "WorkQueue.h"
#include "standin/standin_objects.h"
#include "standin/standin_runtime_types.h"

// Opaque to users; defined here.
struct cudaArray {
    cudaChannelFormatDesc desc{};
    size_t width = 0;        // elements
    size_t height = 0;       // rows as created (0 for a one-dimensional array)
    size_t rows = 0;         // rows stored (at least 1)
    size_t elementSize = 0;  // bytes
    size_t pitch = 0;        // bytes per stored row
    unsigned int flags = 0;
    unsigned char* data = nullptr;
    size_t bytes = 0;
    int device = 0;
};

struct CUstream_st {
    unsigned int flags = 0;
    int device = 0;
    std::atomic<uint64_t> operations{0};
    std::shared_ptr<cudaStandin::detail::Operation> tail;  // under the work queue's mutex
    bool late = false;  // under the work queue's mutex: see setStreamCompletesLate
};

struct CUevent_st {
    unsigned int flags = 0;
    int device = 0;
    bool recorded = false;
    std::shared_ptr<cudaStandin::detail::Operation> marker;  // the last record
    // The last record's time, written when its marker runs and read once it is done.
    // Each record has its own, shared with the work that writes it: a record still
    // pending when the event is recorded again or destroyed writes only its own.
    std::shared_ptr<std::chrono::steady_clock::time_point> when;
};

namespace cudaStandin::detail {

enum class MemoryKind { Device, PinnedHost, RegisteredHost };

struct Allocation {
    size_t size = 0;
    MemoryKind kind = MemoryKind::Device;
    bool ownsStorage = true;
    int device = 0;  // current when it was made
};

// The view is the first member, so a handle (the view's address) is also the
// object's address.
struct TextureObject {
    cudaStandinTextureView view{};
    cudaResourceDesc resource{};
    cudaTextureDesc texture{};
    const void* owner = nullptr;  // allocation base or array the view reads
    int device = 0;
};

struct SurfaceObject {
    cudaStandinSurfaceView view{};
    cudaResourceDesc resource{};
    const void* owner = nullptr;
    int device = 0;
};

struct InjectionRule {
    cudaError_t error = cudaSuccess;
    int passBefore = 0;  // calls still let through
    int failuresLeft = 1;  // negative: fail for ever
};

struct DeviceProperties;

class DeviceState {
public:
    static DeviceState& instance();
    // Deletes the device's state when nothing lives on it; the next call makes it
    // afresh. Nothing else may call the runtime meanwhile (the plug-in's unload).
    static void dropIfIdle();

    // Memory is freed only under `busy` held exclusively; kernels and copies
    // hold it shared while they touch device memory. So a free waits for the
    // work in flight, as cudaFree synchronises on a GPU.
    std::shared_mutex busy;
    // Guards every registry below.
    std::mutex registry;

    std::map<uintptr_t, Allocation> allocations;  // by base address
    std::unordered_set<cudaArray*> arrays;
    std::deque<TextureObject> texturePool;
    std::vector<TextureObject*> freeTextures;
    std::unordered_set<TextureObject*> liveTextures;
    std::deque<SurfaceObject> surfacePool;
    std::vector<SurfaceObject*> freeSurfaces;
    std::unordered_set<SurfaceObject*> liveSurfaces;
    std::unordered_set<CUstream_st*> streams;
    std::unordered_set<CUevent_st*> events;
    size_t deviceBytes = 0;
    size_t memoryLimit = 0;
    bool legacyPointerAttributes = false;
    // The generation of each device and the images the kernels carry: machine
    // code runs on its own major generation at the same or a later minor one,
    // PTX on its generation and every later one.
    int computeCapability[kDeviceCount] = {86, 86};
    std::vector<int> machineCodeImages;
    std::vector<int> ptxImages;
    // Back to the images the CUDA flavour's kernels carry.
    void useBuiltKernelImages();

    // Renders the test host has running, and the work issued on the legacy
    // default stream while any was.
    std::atomic<int> rendersRunning{0};
    std::atomic<uint64_t> legacyStreamCallsInRender{0};

    std::atomic<int> sticky{0};
    std::atomic<uint64_t> hostToDevice{0};
    std::atomic<uint64_t> deviceToHost{0};
    std::atomic<uint64_t> deviceToDevice{0};
    std::atomic<uint64_t> defaultStreamOperations{0};
    // Since the last resetCounters: device allocations made (memory and arrays) and
    // device-wide synchronisations.
    std::atomic<uint64_t> deviceAllocationsMade{0};
    std::atomic<uint64_t> deviceSynchronizations{0};

    std::atomic<bool> anyInjection{false};
    std::mutex injectionMutex;
    std::unordered_map<std::string, std::vector<InjectionRule>> injections;

    // Lookups, registry held by the caller.
    const std::pair<const uintptr_t, Allocation>* findAllocation(const void* p) const;
    // True when [p, p + bytes) lies inside one allocation the device can address.
    bool deviceRange(const void* p, size_t bytes) const;
    bool isDeviceMemory(const void* p) const;
    TextureObject* liveTexture(cudaTextureObject_t handle);
    SurfaceObject* liveSurface(cudaSurfaceObject_t handle);
    // Kills the texture and surface views that read the memory at `owner`.
    void retireViewsOf(const void* owner);
    void releaseTexture(TextureObject* texture);
    void releaseSurface(SurfaceObject* surface);
    size_t liveObjectCount() const;

private:
    DeviceState();
};

// Starts a runtime call: the sticky error, then any injected failure.
cudaError_t beginCall(const char* name);
// Ends a runtime call: a failure becomes the thread's last error.
cudaError_t finishCall(cudaError_t result);
// Calls that release an object still release it on a trapped device (so a test
// device does not leak on top of the trap) but report the sticky error: the
// sticky error comes back in `sticky`, an injected failure as the result.
cudaError_t beginRelease(const char* name, cudaError_t& sticky);
inline cudaError_t finishRelease(cudaError_t result, cudaError_t sticky) {
    return finishCall(sticky != cudaSuccess ? sticky : result);
}
// The sticky error a trap left, or success: what a wait reports.
inline cudaError_t stickyOrSuccess() {
    return static_cast<cudaError_t>(DeviceState::instance().sticky.load(std::memory_order_acquire));
}
// Both at once for calls that fail before doing anything.
inline cudaError_t failCall(cudaError_t error) { return finishCall(error); }

// The device the calling thread has current (cudaSetDevice), 0 until it sets one.
int currentDevice();
void setCurrentDevice(int device);
// The calling thread's render actions, as the host marks them.
void enterRender();
void leaveRender();
// True when the kernels carry code for `device`'s generation; registry held.
bool hasKernelImage(const DeviceState& state, int device);

// True for the handles that name the legacy default stream.
inline bool isDefaultStream(cudaStream_t stream) {
    return stream == nullptr || stream == cudaStreamLegacy || stream == cudaStreamPerThread;
}
// Validates a stream handle for work from the current device and counts one
// operation on it.
cudaError_t useStream(cudaStream_t stream);
// The device a stream's work runs on: its own, or the current one for the
// default stream.
int deviceOfStream(cudaStream_t stream);
// Issues work on a stream validated by useStream.
OperationPtr issueOn(cudaStream_t stream, std::function<void()> work);
// Runs every operation issued so far: frees and destroys wait for the work in
// flight, as they do on a GPU.
void completeAllWork();

// Limits of the stand-in device.
constexpr size_t kTotalGlobalMemory = size_t(8) << 30;
constexpr size_t kTextureAlignment = 512;
constexpr size_t kTexturePitchAlignment = 32;
constexpr size_t kAllocationAlignment = 512;
constexpr size_t kPitchedRowAlignment = 512;  // what cudaMallocPitch rounds a row up to
constexpr int kMaxThreadsPerBlock = 1024;
constexpr int kMaxTexture2DWidth = 131072;
constexpr int kMaxTexture2DHeight = 65536;
constexpr int kMaxTexture2DLinearWidth = 131072;
constexpr int kMaxTexture2DLinearHeight = 65000;
constexpr int kMaxTexture2DLinearPitch = 2097120;

}  // namespace cudaStandin::detail
