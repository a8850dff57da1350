// One whole frame of the shipped transition at 1920 x 1080 (p = 0.5, default parameters) as a
// host renders it: the render action through the test host, the plug-in's frame set-up, the
// four passes on the CPU stand-in, the copies between host and device, final processing.
// Reports the time per frame, the bytes moved between host and device per frame and the heap
// allocations per steady-state frame made by the plug-in and by the runtime stand-in beside it.
// The host either reuses a ring of three output buffers (as hosts with a frame cache do) or hands
// a new output buffer every frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "AllocationCounter.h"
#include "host/TestHost.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"

namespace {

using orvix::testhost::HostConfig;
using orvix::testhost::HostImage;
using orvix::testhost::RenderRequest;
using orvix::testhost::RGBA;
using orvix::testhost::TestHost;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

HostImage clip(float phase, int padding) {
    HostImage image(kWidth, kHeight, padding);
    image.fill([&](int x, int y) {
        const float fx = static_cast<float>(x) / kWidth;
        const float fy = static_cast<float>(y) / kHeight;
        return RGBA {0.5f + 0.4f * std::sin(6.0f * fx + phase), 0.5f + 0.4f * std::cos(5.0f * fy - phase), fx * fy, 1.0f};
    });
    return image;
}

// Arguments: device 0 = images in host memory (rows padded as some hosts do), 1 = images in
// device memory with a host stream; ring = output buffers the host rotates (0: a new one each
// frame).
void BM_HostRenderFrame(benchmark::State& state) {
    const bool device = state.range(0) != 0;
    const int ring = static_cast<int>(state.range(1));
    static const bool logFolderSet = [] {
        setenv("ORVIX_PUBLIC_DIR", "/tmp/", 0);
        return true;
    }();
    (void)logFolderSet;
    TestHost host(HostConfig::resolve());
    std::string error;
    if (!host.loadBinary(ORVIX_VEIL_BUNDLE, &error) || host.describeAll() != kOfxStatOK) {
        state.SkipWithError(("cannot load the plug-in: " + error).c_str());
        return;
    }
    auto instance = host.createInstance(kOfxImageEffectContextTransition);
    if (!instance) {
        state.SkipWithError("cannot create an instance");
        return;
    }
    instance->setInputImage("SourceFrom", clip(0.0f, device ? 0 : 256));
    instance->setInputImage("SourceTo", clip(2.0f, device ? 0 : 256));
    instance->setOutputRowPadding(device ? 0 : 256);
    instance->setValue("Transition", 0.5);

    cudaStream_t stream = nullptr;
    if (device) cudaStreamCreate(&stream);
    RenderRequest request;
    request.time = 12;
    request.cuda = device;
    request.cudaStream = stream;
    request.outputBufferRing = ring;
    // The first frames allocate what later frames reuse (one round of the ring).
    for (int warm = 0; warm < (ring > 0 ? ring : 1); ++warm) {
        if (instance->render(request) != kOfxStatOK) {
            state.SkipWithError("the first frame failed");
            return;
        }
    }

    const std::string bundle = ORVIX_VEIL_BUNDLE;
    allocationCounter::start(bundle.substr(bundle.find_last_of('/') + 1).c_str());
    cudaStandin::resetCounters();
    std::int64_t frames = 0;
    for (auto _ : state) {
        if (instance->render(request) != kOfxStatOK) {
            state.SkipWithError("a frame failed");
            break;
        }
        ++frames;
    }
    const allocationCounter::Counts allocations = allocationCounter::stop();
    if (frames > 0) {
        const double perFrame = 1.0 / static_cast<double>(frames);
        state.counters["H2D_MB_per_frame"] = static_cast<double>(cudaStandin::bytesCopiedHostToDevice()) * perFrame / 1048576.0;
        state.counters["D2H_MB_per_frame"] = static_cast<double>(cudaStandin::bytesCopiedDeviceToHost()) * perFrame / 1048576.0;
        state.counters["D2D_MB_per_frame"] = static_cast<double>(cudaStandin::bytesCopiedDeviceToDevice()) * perFrame / 1048576.0;
        state.counters["stand_in_threads"] = cudaStandin::threadCount();
        if (allocationCounter::available()) {
            state.counters["plugin_allocs_per_frame"] = static_cast<double>(allocations.plugin) * perFrame;
            state.counters["standin_allocs_per_frame"] = static_cast<double>(allocations.standin) * perFrame;
        }
    }
    instance.reset();
    if (stream != nullptr) cudaStreamDestroy(stream);
}

BENCHMARK(BM_HostRenderFrame)->ArgsProduct({{0, 1}, {3, 0}})->ArgNames({"device", "ring"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
