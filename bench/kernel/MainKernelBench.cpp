// Time per pass of the main transition kernel at 1920x1080, p = 0.5, default parameters, on the
// CPU stand-in: with every core, then with 1, 2, 4 and 8 threads to show how it scales; where the
// machine has hardware counters, also the instructions per pixel (all threads together).
//
//   kernel_bench                                   all runs
//   kernel_bench --benchmark_filter='threads:0'    all cores only
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "InstructionCounter.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"
#include "render/kernels/KernelIsa.h"
#include "render/kernels/KernelLaunch.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frame {
    cudaArray_t array = nullptr;
    cudaTextureObject_t texture = 0;
    cudaSurfaceObject_t surface = 0;

    explicit Frame(float phase) {
        const cudaChannelFormatDesc format = cudaCreateChannelDesc<float4>();
        if (cudaMallocArray(&array, &format, kWidth, kHeight, cudaArraySurfaceLoadStore) != cudaSuccess) std::abort();
        cudaResourceDesc resource{};
        resource.resType = cudaResourceTypeArray;
        resource.res.array.array = array;
        cudaTextureDesc sampling{};
        sampling.addressMode[0] = cudaAddressModeClamp;
        sampling.addressMode[1] = cudaAddressModeClamp;
        sampling.filterMode = cudaFilterModeLinear;
        sampling.readMode = cudaReadModeElementType;
        sampling.normalizedCoords = 1;
        if (cudaCreateTextureObject(&texture, &resource, &sampling, nullptr) != cudaSuccess) std::abort();
        if (cudaCreateSurfaceObject(&surface, &resource) != cudaSuccess) std::abort();
        std::vector<float4> pixels(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float fx = static_cast<float>(x) / kWidth;
                const float fy = static_cast<float>(y) / kHeight;
                pixels[static_cast<size_t>(y) * kWidth + x] =
                    make_float4(0.5f + 0.4f * std::sin(20.0f * fx + phase), fy, fx * fy, 1.0f);
            }
        }
        if (cudaMemcpy2DToArray(array, 0, 0, pixels.data(), kWidth * sizeof(float4), kWidth * sizeof(float4),
                                kHeight, cudaMemcpyHostToDevice) != cudaSuccess) {
            std::abort();
        }
    }
    ~Frame() {
        cudaDestroySurfaceObject(surface);
        cudaDestroyTextureObject(texture);
        cudaFreeArray(array);
    }
};

// Frames and records shared by every run: allocating 4 HD frames per run would dwarf pass 3.
struct Scene {
    Frame from{0.0f}, to{2.0f}, a{0.0f}, b{0.0f};
    SystemParameters system = makeSystemParameters(kWidth, kHeight);
    PipelineParameters pipeline = makePipelineParameters("ZELK Orvix Veil");
    SourceConnections sources{};
    AnimatedParameters animated{};
    BundledResources bundled{};
    DeviceBuffers buffers{};
    DeviceBuffers buffersWithTapTable{};  // as the plug-in binds them
    void* tapTable = nullptr;

    Scene() {
        if (cudaMalloc(&tapTable, kBlurTapTableBytes) == cudaSuccess) {
            addDeviceBuffer(buffersWithTapTable, reinterpret_cast<std::uintptr_t>(tapTable), 1, kBlurTapTableBytes,
                            kBlurTapTableBufferName);
        }
        system.time = 12.0f;
        system.frameRate = 24.0f;
        system.transitionProgress = 0.5f;
        system.isTransition = 1;
        system.totalKernelExecutions = 4;
        system.totalPasses = 4;
        addSourceConnection(sources, from.texture, true, "SourceFrom");
        addSourceConnection(sources, to.texture, true, "SourceTo");
        for (float v : {500.0f, 0.5f, 5.0f, 5.0f, 0.25f, 3.0f, 1.0f, 0.0f, 0.0f, 2.0f}) appendFloat(animated, v);
        appendInt(animated, 3);
    }

    // The ping-pong of a four-pass run: 0 writes A, 1 reads A writes B, 2 reads B writes A, 3 reads A writes B.
    // `tabulated`: the blur passes read their taps from a table (as in the plug-in) rather than
    // computing them per pixel.
    bool runPass(int pass, bool tabulated = true) {
        system.currentKernelExecution = pass;
        system.currentPass = pass;
        const unsigned long long input = pass == 0 ? 0 : (pass % 2 == 1 ? a.texture : b.texture);
        const unsigned long long output = pass % 2 == 0 ? a.surface : b.surface;
        return call_orvix_main_kernel_Pass(nullptr, &system, &pipeline, &sources, &animated, &bundled,
                                           tabulated ? &buffersWithTapTable : &buffers, "orvix_main.cu",
                                           input, output) == 0 &&
               cudaStreamSynchronize(nullptr) == cudaSuccess;
    }
};

Scene& scene() {
    static Scene* shared = [] {
        auto* s = new Scene();
        for (int pass = 0; pass < 4; ++pass) s->runPass(pass);  // every input holds real data
        return s;
    }();
    return *shared;
}

// range(0): the pass; range(1): pool threads (0 = the stand-in's default, all cores);
// range(2): 1 when the blur passes read a tap table, 0 when each pixel computes its taps.
void BM_MainKernelPass(benchmark::State& state) {
    const int pass = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const bool tabulated = state.range(2) != 0;
    Scene& s = scene();
    const int defaultThreads = cudaStandin::threadCount();
    if (threads > 0) cudaStandin::setThreadCount(threads);
    InstructionCounter instructions;
    std::uint64_t counted = 0;
    for (auto _ : state) {
        instructions.start();
        const bool ran = s.runPass(pass, tabulated);
        counted += instructions.stop();
        if (!ran) {
            state.SkipWithError("pass failed");
            break;
        }
    }
    cudaStandin::setThreadCount(defaultThreads);
    if (instructions.available()) {
        state.counters["instructions/pixel"] = benchmark::Counter(
            static_cast<double>(counted) / (static_cast<double>(kWidth) * kHeight * static_cast<double>(state.iterations())));
    }
    state.SetLabel(kernelIsaName(activeKernelIsa()));
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MainKernelFrame(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    Scene& s = scene();
    const int defaultThreads = cudaStandin::threadCount();
    if (threads > 0) cudaStandin::setThreadCount(threads);
    for (auto _ : state) {
        for (int pass = 0; pass < 4; ++pass) {
            if (!s.runPass(pass)) {
                state.SkipWithError("pass failed");
                break;
            }
        }
    }
    cudaStandin::setThreadCount(defaultThreads);
}

void passArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"pass", "threads", "taps"});
    for (int threads : {0, 1, 2, 4, 8}) {
        for (int pass = 0; pass < 4; ++pass) {
            b->Args({pass, threads, 1});
            if (pass == 1 || pass == 2) b->Args({pass, threads, 0});
        }
    }
}

BENCHMARK(BM_MainKernelPass)->Apply(passArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainKernelFrame)->ArgName("threads")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
