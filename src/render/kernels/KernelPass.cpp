// One kernel pass from the host's side: lookup, launch, error checks, synchronisation and the
// log lines support relies on. A failed pass is reported to the caller so that the frame can be
// stopped rather than finished over stale buffers.
#include <chrono>
#include <exception>
#include <string>

#include "orvix_cuda.h"
#include "core/Logger.h"
#include "definition/XMLEffectDefinition.h"
#include "render/kernels/KernelLaunch.h"

namespace {

using Clock = std::chrono::high_resolution_clock;

// Whole microseconds of wall time from start to now, truncated, for the [TIMING] log lines.
long long microsecondsSince(Clock::time_point start) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// Launches through the given launcher, then checks the launch and the device run as two separate
// steps and returns false if either failed; the stream is waited on in every case.
bool launchAndWait(KernelLauncher launcher, void* stream, const SystemParameters& system,
                   const PipelineParameters& pipeline, const SourceConnections& sources,
                   const AnimatedParameters& animated, const BundledResources& bundled,
                   const DeviceBuffers& deviceBuffers, const std::string& kernelFileName,
                   unsigned long long inputTexture, unsigned long long outputSurface) {
    Logger& log = Logger::getInstance();
    log.log(LOG_INFO, "Executing kernel pass: kernel=%s, execution=%d/%d, pass=%d/%d",
            kernelFileName.c_str(), system.currentKernelExecution, system.totalKernelExecutions,
            system.currentPass, system.totalPasses);
    // Timed around the launcher call alone, before the stream is synchronised below.
    const Clock::time_point launchStart = Clock::now();
    const int launchResult = launcher(stream, &system, &pipeline, &sources, &animated, &bundled,
                                      &deviceBuffers, kernelFileName.c_str(), inputTexture,
                                      outputSurface);
    log.log(LOG_INFO, "[TIMING] Kernel launch+exec: %lld μs", microsecondsSince(launchStart));

    bool ok = true;
    // The launcher's own result catches a launch refused before it reached the runtime.
    cudaError_t launchError = cudaGetLastError();
    // A runtime error takes precedence; the launcher's nonzero code is used only when the runtime
    // reports none, and is read as a cudaError_t value.
    if (launchError == cudaSuccess && launchResult != 0) {
        launchError = static_cast<cudaError_t>(launchResult);
    }
    if (launchError != cudaSuccess) {
        log.log(LOG_ERROR, "❌ CUDA kernel LAUNCH error (pass %d): %s", system.currentPass,
                cudaGetErrorString(launchError));
        ok = false;
    }
    // Runs even after a launch error, so the call never returns with work still queued; a null
    // stream waits on the default stream, and errors from earlier asynchronous work on the stream
    // surface here too.
    const cudaError_t executionError = cudaStreamSynchronize(static_cast<cudaStream_t>(stream));
    if (executionError != cudaSuccess) {
        log.log(LOG_ERROR, "❌ CUDA kernel EXECUTION error (pass %d): %s", system.currentPass,
                cudaGetErrorString(executionError));
        ok = false;
    } else if (ok) {
        log.log(LOG_DEBUG, "✅ Kernel pass %d completed successfully", system.currentPass);
    }
    return ok;
}

}  // namespace

// Looks the launcher up by file name and hands over to launchAndWait; any exception from lookup,
// logging or launch is logged and becomes false, so callers see one failure signal and nothing
// propagates.
bool runKernelPass(void* stream, const SystemParameters& system, const PipelineParameters& pipeline,
                   const SourceConnections& sources, const AnimatedParameters& animated,
                   const BundledResources& bundled, const DeviceBuffers& deviceBuffers,
                   const XMLEffectDefinition& definition, const std::string& kernelFileName,
                   unsigned long long inputTexture, unsigned long long outputSurface) {
    try {
        Logger& log = Logger::getInstance();
        log.log(LOG_DEBUG, "Calling CUDA kernel: %s (pass %d/%d, %d sources)",
                kernelFileName.c_str(), system.currentPass, system.totalPasses, sources.count);

        const Clock::time_point lookupStart = Clock::now();
        const KernelLauncher launcher = findKernelFunction(kernelFileName);
        log.log(LOG_INFO, "[TIMING] Kernel lookup: %lld μs", microsecondsSince(lookupStart));
        // An unknown kernel fails the pass before anything is queued on the stream.
        if (launcher == nullptr) {
            log.log(LOG_ERROR, "No multi-pass kernel function found for kernel: %s (effect: %s)",
                    kernelFileName.c_str(), definition.getName().c_str());
            return false;
        }
        return launchAndWait(launcher, stream, system, pipeline, sources, animated, bundled,
                             deviceBuffers, kernelFileName, inputTexture, outputSurface);
    } catch (const std::exception& e) {
        // Both handlers fall through to the shared false below.
        Logger::getInstance().log(LOG_ERROR, "Exception in CUDA kernel pass: %s", e.what());
    } catch (...) {
        Logger::getInstance().log(LOG_ERROR, "Unknown exception in CUDA kernel pass");
    }
    return false;
}
