// Kernel launch on the CPU stand-in. A launch site reads
//
//   #ifdef __CUDACC__
//     kernel<<<grid, block, 0, stream>>>(args...);
//   #else
//     cudaStandinLaunch<kernel>(grid, block, 0, stream, args...);
//   #endif
//
// (cudaStandinLaunch(kernel, grid, block, 0, stream, args...) takes the kernel
// as a pointer instead, at the cost of a call and an argument copy per thread.)
//
// The grid runs on the stand-in's process-wide thread pool when its stream gets
// there: blocks are spread over the workers (the thread that completes the
// stream helps), and the threads of one block run as an inner loop with their
// thread_local indices set. The launch record is the stand-in's from the call on,
// as the runtime copies a kernel's arguments at launch.
// Errors follow the real runtime: a bad configuration fails the launch and sets
// the thread's last error; a trap inside the kernel is sticky.
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

#include "standin_device.h"
#include "standin_export.h"
#include "standin_runtime_types.h"
#include "standin_vector_types.h"

extern "C" {
// The bytes of one kernel argument as the launch copied it.
typedef struct cudaStandinArgumentBytes {
    const void* data;
    size_t size;
} cudaStandinArgumentBytes;

// Issues `runBlocks(context, first, end)` over the linear block indices of the
// grid on `stream` after validating the configuration and the stream; the
// launch owns `context` and hands it to `release` once the grid ran (or at
// once when the launch fails). The arguments' texture handles, found by value in
// `arguments`, are checked against the launch's device here, once: a grid given
// a texture of another device traps when it runs, as its fetches fault on a GPU,
// and the fetches themselves stay free of the check.
typedef void (*cudaStandinBlockRunner)(void* context, unsigned long long firstBlock, unsigned long long endBlock);
typedef void (*cudaStandinLaunchRelease)(void* context);
ORVIX_CUDA_STANDIN_API cudaError_t cudaStandinRunGrid(dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream,
                                                      cudaStandinBlockRunner runBlocks, void* context,
                                                      cudaStandinLaunchRelease release,
                                                      const cudaStandinArgumentBytes* arguments, size_t argumentCount);
}

// Launch templates are instantiated in every kernel source, including the ones
// built for a wider instruction set (see standin_device.h): the ISA namespace
// keeps the two builds' grid loops from being merged by the linker.
namespace cudaStandin::detail {
inline namespace ORVIX_STANDIN_ISA {

template <class Body>
struct GridLaunch {
    dim3 grid;
    dim3 block;
    Body body;

    static void runBlocks(void* context, unsigned long long firstBlock, unsigned long long endBlock) {
        const auto& launch = *static_cast<const GridLaunch*>(context);
        gridDim = launch.grid;
        blockDim = launch.block;
        const unsigned long long blocksPerSlice = static_cast<unsigned long long>(launch.grid.x) * launch.grid.y;
        for (unsigned long long b = firstBlock; b < endBlock; ++b) {
            blockIdx = uint3{static_cast<unsigned int>(b % launch.grid.x),
                             static_cast<unsigned int>((b / launch.grid.x) % launch.grid.y),
                             static_cast<unsigned int>(b / blocksPerSlice)};
            for (unsigned int tz = 0; tz < launch.block.z; ++tz)
                for (unsigned int ty = 0; ty < launch.block.y; ++ty)
                    for (unsigned int tx = 0; tx < launch.block.x; ++tx) {
                        threadIdx = uint3{tx, ty, tz};
                        launch.body();
                    }
        }
    }
};

// The arguments are converted to the kernel's parameter types once, at launch,
// as the real runtime copies them; every thread then gets its own copy.
template <class... Params>
cudaError_t launchConverted(void (*kernel)(Params...), dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream,
                            Params... params) {
    auto body = [kernel, params...]() { kernel(params...); };
    using Launch = GridLaunch<decltype(body)>;
    auto* launch = new Launch{grid, block, body};
    const cudaStandinArgumentBytes arguments[] = {{&params, sizeof(Params)}..., {nullptr, 0}};
    return cudaStandinRunGrid(grid, block, sharedMem, stream, &Launch::runBlocks, launch,
                              [](void* context) { delete static_cast<Launch*>(context); }, arguments,
                              sizeof...(Params));
}

// The parameters of a kernel known at compile time, converted once at launch.
// The kernel (always inlined, see __global__) runs inside the block's thread
// loop and reads this one record: nothing is copied per thread, and what does
// not depend on the thread index can be hoisted out of the loop.
template <auto Kernel, class... Params>
struct StaticKernelLaunch {
    dim3 grid;
    dim3 block;
    std::tuple<Params...> params;

    template <size_t... I>
    void runBlock(uint3 blockIndex, std::index_sequence<I...>) const {
        blockIdx = blockIndex;
        for (unsigned int tz = 0; tz < block.z; ++tz)
            for (unsigned int ty = 0; ty < block.y; ++ty)
                for (unsigned int tx = 0; tx < block.x; ++tx) {
                    threadIdx = uint3{tx, ty, tz};
                    Kernel(std::get<I>(params)...);
                }
    }

    static void runBlocks(void* context, unsigned long long firstBlock, unsigned long long endBlock) {
        const auto& launch = *static_cast<const StaticKernelLaunch*>(context);
        gridDim = launch.grid;
        blockDim = launch.block;
        const unsigned long long blocksPerSlice = static_cast<unsigned long long>(launch.grid.x) * launch.grid.y;
        for (unsigned long long b = firstBlock; b < endBlock; ++b) {
            launch.runBlock(uint3{static_cast<unsigned int>(b % launch.grid.x),
                                  static_cast<unsigned int>((b / launch.grid.x) % launch.grid.y),
                                  static_cast<unsigned int>(b / blocksPerSlice)},
                            std::index_sequence_for<Params...>{});
        }
    }
};

template <class Function>
struct KernelParameters;
template <class... Params>
struct KernelParameters<void (*)(Params...)> {
    template <auto Kernel, class... Args>
    static cudaError_t launch(dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream, Args&&... args) {
        using Launch = StaticKernelLaunch<Kernel, Params...>;
        auto* launch = new Launch{grid, block, std::tuple<Params...>(static_cast<Args&&>(args)...)};
        // The record's own copies are the ones checked (one spare entry: a kernel may take none).
        return std::apply(
            [&](const Params&... each) {
                const cudaStandinArgumentBytes arguments[] = {{&each, sizeof(Params)}..., {nullptr, 0}};
                return cudaStandinRunGrid(grid, block, sharedMem, stream, &Launch::runBlocks, launch,
                                          [](void* context) { delete static_cast<Launch*>(context); }, arguments,
                                          sizeof...(Params));
            },
            launch->params);
    }
};

}  // namespace ORVIX_STANDIN_ISA
}  // namespace cudaStandin::detail

template <class... Params, class... Args>
cudaError_t cudaStandinLaunch(void (*kernel)(Params...), dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream,
                              Args&&... args) {
    static_assert(sizeof...(Params) == sizeof...(Args), "a kernel launch must pass one argument per kernel parameter");
    return cudaStandin::detail::launchConverted<Params...>(kernel, grid, block, sharedMem, stream,
                                                           static_cast<Args&&>(args)...);
}

// The same launch for a kernel named at compile time, the form production launch
// sites use: cudaStandinLaunch<kernel>(grid, block, 0, stream, args...).
template <auto Kernel, class... Args>
cudaError_t cudaStandinLaunch(dim3 grid, dim3 block, size_t sharedMem, cudaStream_t stream, Args&&... args) {
    using Parameters = cudaStandin::detail::KernelParameters<decltype(Kernel)>;
    return Parameters::template launch<Kernel>(grid, block, sharedMem, stream, static_cast<Args&&>(args)...);
}
