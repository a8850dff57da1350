// Time of one final-processing pass at 1920x1080 on the CPU stand-in: the all-zero visualiser
// record (what every frame of an effect without audio pays), the visualiser shown with six stems
// and eight routes, and the progress panel alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "orvix_cuda.h"
#include "render/kernels/final_processing.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Six stems with levels 0.15 to 0.90 and kinds 0 to 5, and 24 channel values cycling 0.0 to 0.9.
// Eight routes fill the first eight of 16 slots (sources 0, 3, …, 21; stems k % 6); the other
// eight are marked -1.
AudioMonitorParams shownRecord() {
    AudioMonitorParams m {};
    m.shown = 1;
    m.stemCount = 6;
    for (int i = 0; i < 6; ++i) {
        m.stemLevels[i] = 0.15f * static_cast<float>(i + 1);
        m.stemKinds[i] = i;
        std::strcpy(m.stemLabels[i], "STEM");
    }
    m.channelValueCount = 24;
    for (int s = 0; s < 24; ++s) m.channelValues[s] = static_cast<float>(s % 10) / 10.0f;
    m.selectedSource = 1;
    std::strcpy(m.selectedStemName, "DRUMS");
    m.slotCount = 8;
    m.routeCount = 8;
    for (int k = 0; k < 16; ++k) {
        m.routeSources[k] = k < 8 ? k * 3 : -1;
        m.routeStems[k] = k < 8 ? k % 6 : -1;
        m.routeValues[k] = 0.6f;
    }
    return m;
}

// Allocates one 1920x1080 float4 surface and runs the pass on it once per iteration, waiting on
// the default stream each time so the time includes completion. Any failed launch aborts. Items
// are pixels, so the reported rate is pixels per second.
void finalPass(benchmark::State& state, const AudioMonitorParams& monitor) {
    cudaArray_t array = nullptr;
    const cudaChannelFormatDesc format = cudaCreateChannelDesc<float4>();
    if (cudaMallocArray(&array, &format, kWidth, kHeight, cudaArraySurfaceLoadStore) != cudaSuccess) std::abort();
    cudaResourceDesc resource {};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    cudaSurfaceObject_t surface = 0;
    if (cudaCreateSurfaceObject(&surface, &resource) != cudaSuccess) std::abort();
    SystemParameters system {};
    system.width = kWidth;
    system.height = kHeight;
    system.globalBlend = 1.0f;
    const FinalBlendWindow window {0, 0, 0, 0};
    for (auto _ : state) {
        if (launchFinalProcessingKernel(nullptr, surface, 0, system, monitor, window) != 0) std::abort();
        cudaStreamSynchronize(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    cudaDestroySurfaceObject(surface);
    cudaFreeArray(array);
}

// Value-initialised record: every field zero, the visualiser hidden.
void BM_FinalPassNoVisualiser(benchmark::State& state) { finalPass(state, AudioMonitorParams {}); }
void BM_FinalPassVisualiserShown(benchmark::State& state) { finalPass(state, shownRecord()); }
// Only the progress fields are set: analysis running, step 3 of 10.
void BM_FinalPassProgressPanel(benchmark::State& state) {
    AudioMonitorParams m {};
    m.analysisRunning = 1;
    m.progressCurrent = 3;
    m.progressTotal = 10;
    finalPass(state, m);
}

// Wall time, so work done off the benchmark's own thread is counted too.
BENCHMARK(BM_FinalPassNoVisualiser)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalPassVisualiserShown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinalPassProgressPanel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
