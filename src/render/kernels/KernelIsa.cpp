/*
 * Decides which compiled kernel build launches use. A CPU probe, cached on first use, reports
 * whether x86-64-v3 can run, and ORVIX_KERNEL_ISA may force the baseline. The choice lives in one
 * process-wide atomic, set to the preferred build on first access and changed afterwards only by
 * setActiveKernelIsa for an available build.
 */
#include "render/kernels/KernelIsa.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/Logger.h"

namespace {

// Builds without the v3 kernels answer false, leaving only the baseline available.
bool cpuRunsX86_64_V3() {
#if defined(ORVIX_KERNEL_HAS_X86_64_V3)
    __builtin_cpu_init();
#if defined(__clang__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    // Also checks that the OS saves the AVX registers.
    return __builtin_cpu_supports("x86-64-v3");
#endif
#else
    return false;
#endif
}

bool baselineForced() {
    const char* forced = std::getenv("ORVIX_KERNEL_ISA");
    if (forced == nullptr || forced[0] == '\0') return false;
    if (std::strcmp(forced, "baseline") == 0) return true;
    // A misspelt value would otherwise leave whoever set it believing the baseline build ran.
    static std::atomic<bool> reported{false};
    // exchange lets exactly one caller log the bad value, even when several threads see it at
    // once.
    if (!reported.exchange(true))
        Logger::getInstance().log(LOG_ERROR, "ORVIX_KERNEL_ISA=\"%.64s\" is not a kernel build name (only \"baseline\" is); ignored",
                                  forced);
    return false;
}

std::atomic<int>& activeIsa() {
    // Initialised on the first call, so the environment and the CPU are consulted then, once.
    static std::atomic<int> isa{static_cast<int>(preferredKernelIsa())};
    return isa;
}

}  // namespace

bool kernelIsaAvailable(KernelIsa isa) {
    // Probed once; later calls reuse the cached answer.
    static const bool v3 = cpuRunsX86_64_V3();
    return isa == KernelIsa::Baseline || (isa == KernelIsa::X86_64_V3 && v3);
}

KernelIsa preferredKernelIsa() {
    if (!baselineForced() && kernelIsaAvailable(KernelIsa::X86_64_V3)) return KernelIsa::X86_64_V3;
    return KernelIsa::Baseline;
}

KernelIsa activeKernelIsa() { return static_cast<KernelIsa>(activeIsa().load(std::memory_order_relaxed)); }

bool setActiveKernelIsa(KernelIsa isa) {
    if (!kernelIsaAvailable(isa)) return false;
    activeIsa().store(static_cast<int>(isa), std::memory_order_relaxed);
    return true;
}

const char* kernelIsaName(KernelIsa isa) {
    return isa == KernelIsa::X86_64_V3 ? "x86-64-v3" : "baseline";
}
