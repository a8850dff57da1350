// Kernel launches: the checks of the real runtime (an image for the device's
// generation, the configuration, a stream of the current device), then the grid
// on the pool when its stream gets there.
#include <cstdint>
#include <cstring>
#include <memory>

#include "DeviceState.h"
#include "ThreadPool.h"

using namespace cudaStandin::detail;

namespace {

constexpr size_t kMaxSharedMemoryPerBlock = 48 * 1024;

bool validBlock(dim3 block) {
    if (block.x == 0 || block.y == 0 || block.z == 0) return false;
    if (block.x > 1024 || block.y > 1024 || block.z > 64) return false;
    return static_cast<unsigned long long>(block.x) * block.y * block.z <= static_cast<unsigned long long>(kMaxThreadsPerBlock);
}

bool validGrid(dim3 grid) {
    if (grid.x == 0 || grid.y == 0 || grid.z == 0) return false;
    return grid.x <= 2147483647u && grid.y <= 65535u && grid.z <= 65535u;
}

// Whether an argument holds, by value, the handle of a live texture of a device other than
// `device`. A handle is the address of its object's view, the object's first member; the words
// of each argument are compared with the live objects (the registry lock is held).
bool readsTextureOfAnotherDevice(const DeviceState& state, const cudaStandinArgumentBytes* arguments, size_t count,
                                 int device) {
    if (arguments == nullptr || state.liveTextures.empty()) return false;
    for (size_t a = 0; a < count; ++a) {
        const auto* bytes = static_cast<const unsigned char*>(arguments[a].data);
        if (bytes == nullptr) continue;
        for (size_t offset = 0; offset + sizeof(uintptr_t) <= arguments[a].size; offset += sizeof(uintptr_t)) {
            uintptr_t word = 0;
            std::memcpy(&word, bytes + offset, sizeof word);
            if (word == 0) continue;
            const auto found = state.liveTextures.find(reinterpret_cast<TextureObject*>(word));
            if (found != state.liveTextures.end() && (*found)->device != device) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" cudaError_t cudaStandinRunGrid(dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream,
                                          cudaStandinBlockRunner runBlocks, void* context,
                                          cudaStandinLaunchRelease release, const cudaStandinArgumentBytes* arguments,
                                          size_t argumentCount) {
    std::shared_ptr<void> owned(context, release != nullptr ? release : [](void*) {});
    if (cudaError_t e = beginCall("cudaLaunchKernel")) return e;
    if (runBlocks == nullptr) return failCall(cudaErrorInvalidDeviceFunction);
    auto& state = DeviceState::instance();
    const int device = currentDevice();
    bool foreignTexture = false;
    {
        std::lock_guard<std::mutex> lock(state.registry);
        if (!hasKernelImage(state, device)) return failCall(cudaErrorNoKernelImageForDevice);
        foreignTexture = readsTextureOfAnotherDevice(state, arguments, argumentCount, device);
    }
    if (!validBlock(block) || !validGrid(grid)) return failCall(cudaErrorInvalidConfiguration);
    if (sharedMem > kMaxSharedMemoryPerBlock) return failCall(cudaErrorInvalidValue);
    if (cudaError_t e = useStream(stream)) return failCall(e);
    // A kernel runs on the current device: a stream of another one is refused.
    if (deviceOfStream(stream) != device) return failCall(cudaErrorInvalidResourceHandle);
    const unsigned long long blocks = static_cast<unsigned long long>(grid.x) * grid.y * grid.z;
    issueOn(stream, [blocks, runBlocks, owned, foreignTexture] {
        if (foreignTexture) {
            // The handle means nothing in this device's context: the grid's first fetch faults.
            cudaStandinTrap(cudaErrorIllegalAddress, "tex2D on a texture object of another device", 0, 0);
            return;
        }
        std::shared_lock<std::shared_mutex> busy(DeviceState::instance().busy);
        ThreadPool::instance().run(blocks, runBlocks, owned.get());
    });
    // A trap inside the grid surfaces as the sticky error of the calls that follow.
    return cudaSuccess;
}
