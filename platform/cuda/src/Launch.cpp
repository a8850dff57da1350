// Kernel launches: the checks of the real runtime (an image for the device's
// generation, the configuration, a stream of the current device), then the grid
// on the pool when its stream gets there.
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

}  // namespace

extern "C" cudaError_t cudaStandinRunGrid(dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream,
                                          cudaStandinBlockRunner runBlocks, void* context,
                                          cudaStandinLaunchRelease release) {
    std::shared_ptr<void> owned(context, release != nullptr ? release : [](void*) {});
    if (cudaError_t e = beginCall("cudaLaunchKernel")) return e;
    if (runBlocks == nullptr) return failCall(cudaErrorInvalidDeviceFunction);
    auto& state = DeviceState::instance();
    const int device = currentDevice();
    {
        std::lock_guard<std::mutex> lock(state.registry);
        if (!hasKernelImage(state, device)) return failCall(cudaErrorNoKernelImageForDevice);
    }
    if (!validBlock(block) || !validGrid(grid)) return failCall(cudaErrorInvalidConfiguration);
    if (sharedMem > kMaxSharedMemoryPerBlock) return failCall(cudaErrorInvalidValue);
    if (cudaError_t e = useStream(stream)) return failCall(e);
    // A kernel runs on the current device: a stream of another one is refused.
    if (deviceOfStream(stream) != device) return failCall(cudaErrorInvalidResourceHandle);
    const unsigned long long blocks = static_cast<unsigned long long>(grid.x) * grid.y * grid.z;
    issueOn(stream, [blocks, runBlocks, owned] {
        std::shared_lock<std::shared_mutex> busy(DeviceState::instance().busy);
        ThreadPool::instance().run(blocks, runBlocks, owned.get());
    });
    // A trap inside the grid surfaces as the sticky error of the calls that follow.
    return cudaSuccess;
}
