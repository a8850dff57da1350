// The kernels' sampler as the x86-64-v3 build of the kernels compiles it (hardware floor, AVX2):
// the same bits as the general path, as in the baseline build's test. A program of its own, so
// that nothing compiled here for AVX2 can end up in code that runs on a CPU without it.
#include "cuda_standin/KernelsConfigurationSampling.h"

namespace {

bool cpuRunsX86_64_V3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
}

using TextureSamplingX86_64V3Test = StandinTest;

TEST_F(TextureSamplingX86_64V3Test, TheKernelsConfigurationSamplesBitForBitLikeEveryOther) {
    if (!cpuRunsX86_64_V3()) GTEST_SKIP() << "this CPU has no x86-64-v3";
    expectKernelsConfigurationSamplesLikeTheGeneralPath();
}

}  // namespace
