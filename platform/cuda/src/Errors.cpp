// The runtime's error model: a per-thread last error, sticky errors left by a
// trapping kernel, error names and texts, and injected failures.
#include <cstdio>

#include "DeviceState.h"
#include "orvix_cuda_standin_controls.h"
#include "standin/standin_runtime_api.h"

namespace cudaStandin::detail {
namespace {

// Each thread keeps its own last error. Only finishCall sets it, and only to a failure. Only
// cudaGetLastError clears it, so an error on one thread never shows up in another thread's
// cudaGetLastError.
thread_local cudaError_t lastError = cudaSuccess;

struct ErrorText {
    cudaError_t code;
    const char* name;
    const char* text;
};

// Codes missing from this table get "unrecognized error code" from both cudaGetErrorString and
// cudaGetErrorName.
constexpr ErrorText kErrorTexts[] = {
    {cudaSuccess, "cudaSuccess", "no error"},
    {cudaErrorInvalidValue, "cudaErrorInvalidValue", "invalid argument"},
    {cudaErrorMemoryAllocation, "cudaErrorMemoryAllocation", "out of memory"},
    {cudaErrorInitializationError, "cudaErrorInitializationError", "initialization error"},
    {cudaErrorCudartUnloading, "cudaErrorCudartUnloading", "driver shutting down"},
    {cudaErrorInvalidConfiguration, "cudaErrorInvalidConfiguration", "invalid configuration argument"},
    {cudaErrorInvalidPitchValue, "cudaErrorInvalidPitchValue", "invalid pitch argument"},
    {cudaErrorInvalidSymbol, "cudaErrorInvalidSymbol", "invalid device symbol"},
    {cudaErrorInvalidHostPointer, "cudaErrorInvalidHostPointer", "invalid host pointer"},
    {cudaErrorInvalidDevicePointer, "cudaErrorInvalidDevicePointer", "invalid device pointer"},
    {cudaErrorInvalidTexture, "cudaErrorInvalidTexture", "invalid texture reference"},
    {cudaErrorInvalidTextureBinding, "cudaErrorInvalidTextureBinding", "texture is not bound to a pointer"},
    {cudaErrorInvalidChannelDescriptor, "cudaErrorInvalidChannelDescriptor", "invalid channel descriptor"},
    {cudaErrorInvalidMemcpyDirection, "cudaErrorInvalidMemcpyDirection", "invalid copy direction for memcpy"},
    {cudaErrorInvalidFilterSetting, "cudaErrorInvalidFilterSetting",
     "linear filtering not supported for non-float type"},
    {cudaErrorInvalidNormSetting, "cudaErrorInvalidNormSetting",
     "read as normalized float not supported for 32-bit non float type"},
    {cudaErrorNotYetImplemented, "cudaErrorNotYetImplemented", "feature not yet implemented"},
    {cudaErrorInsufficientDriver, "cudaErrorInsufficientDriver",
     "CUDA driver version is insufficient for CUDA runtime version"},
    {cudaErrorInvalidSurface, "cudaErrorInvalidSurface", "invalid surface reference"},
    {cudaErrorMissingConfiguration, "cudaErrorMissingConfiguration", "__global__ function call is not configured"},
    {cudaErrorPriorLaunchFailure, "cudaErrorPriorLaunchFailure", "unspecified launch failure in prior launch"},
    {cudaErrorInvalidDeviceFunction, "cudaErrorInvalidDeviceFunction", "invalid device function"},
    {cudaErrorNoDevice, "cudaErrorNoDevice", "no CUDA-capable device is detected"},
    {cudaErrorInvalidDevice, "cudaErrorInvalidDevice", "invalid device ordinal"},
    {cudaErrorStartupFailure, "cudaErrorStartupFailure", "startup failure in cuda runtime"},
    {cudaErrorInvalidKernelImage, "cudaErrorInvalidKernelImage", "device kernel image is invalid"},
    {cudaErrorNoKernelImageForDevice, "cudaErrorNoKernelImageForDevice",
     "no kernel image is available for execution on the device"},
    {cudaErrorInvalidResourceHandle, "cudaErrorInvalidResourceHandle", "invalid resource handle"},
    {cudaErrorIllegalState, "cudaErrorIllegalState", "the operation cannot be performed in the present state"},
    {cudaErrorNotReady, "cudaErrorNotReady", "device not ready"},
    {cudaErrorIllegalAddress, "cudaErrorIllegalAddress", "an illegal memory access was encountered"},
    {cudaErrorLaunchOutOfResources, "cudaErrorLaunchOutOfResources", "too many resources requested for launch"},
    {cudaErrorLaunchTimeout, "cudaErrorLaunchTimeout", "the launch timed out and was terminated"},
    {cudaErrorHostMemoryAlreadyRegistered, "cudaErrorHostMemoryAlreadyRegistered",
     "part or all of the requested memory range is already mapped"},
    {cudaErrorHostMemoryNotRegistered, "cudaErrorHostMemoryNotRegistered",
     "pointer does not correspond to a registered memory region"},
    {cudaErrorMisalignedAddress, "cudaErrorMisalignedAddress", "misaligned address"},
    {cudaErrorLaunchFailure, "cudaErrorLaunchFailure", "unspecified launch failure"},
    {cudaErrorNotPermitted, "cudaErrorNotPermitted", "operation not permitted"},
    {cudaErrorNotSupported, "cudaErrorNotSupported", "operation not supported"},
    {cudaErrorUnknown, "cudaErrorUnknown", "unknown error"},
};

// A linear scan that returns the first entry with a matching code, or nullptr when none matches.
const ErrorText* findError(cudaError_t error) {
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == error) return &entry;
    return nullptr;
}

// Called only with the rules of the named call. Rules are kept in the order injectFailure added
// them. Example: a rule with passBefore 2 and failuresLeft 1 lets calls one and two through, fails
// call three, and is spent from call four on.
cudaError_t injectedFailure(DeviceState& state, const char* name) {
    std::lock_guard<std::mutex> lock(state.injectionMutex);
    auto it = state.injections.find(name);
    if (it == state.injections.end()) return cudaSuccess;
    // Every rule counts every call; the first one due decides the result.
    cudaError_t result = cudaSuccess;
    for (InjectionRule& rule : it->second) {
        // A negative failuresLeft marks an unlimited rule. It never equals 0 and is never
        // decremented, so it stays due on every call.
        if (rule.failuresLeft == 0) continue;
        // The countdown runs even when an earlier rule has already picked the result, so each rule
        // counts calls on its own.
        if (rule.passBefore > 0) {
            --rule.passBefore;
            continue;
        }
        // Only the first due rule uses up one of its failures. Later due rules lose nothing and
        // stay due for the next call.
        if (result == cudaSuccess) {
            result = rule.error;
            if (rule.failuresLeft > 0) --rule.failuresLeft;
        }
    }
    return result;
}

}  // namespace

// A sticky error wins over everything: it is returned and recorded as the last error, and
// injection rules are neither checked nor advanced. The atomic flag lets calls skip the injection
// mutex when no rule exists. cudaSuccess means the caller may go on.
cudaError_t beginCall(const char* name) {
    auto& state = DeviceState::instance();
    const int sticky = state.sticky.load(std::memory_order_acquire);
    if (sticky != 0) return finishCall(static_cast<cudaError_t>(sticky));
    if (state.anyInjection.load(std::memory_order_acquire)) {
        const cudaError_t injected = injectedFailure(state, name);
        if (injected != cudaSuccess) return finishCall(injected);
    }
    return cudaSuccess;
}

// Unlike beginCall, a sticky error does not stop a release. It is handed back through `sticky`,
// and cudaSuccess is returned so the caller still frees its resource. Injection rules are not
// consulted while a sticky error is set.
cudaError_t beginRelease(const char* name, cudaError_t& sticky) {
    auto& state = DeviceState::instance();
    sticky = static_cast<cudaError_t>(state.sticky.load(std::memory_order_acquire));
    if (sticky != cudaSuccess) return cudaSuccess;
    if (state.anyInjection.load(std::memory_order_acquire)) {
        const cudaError_t injected = injectedFailure(state, name);
        if (injected != cudaSuccess) return finishCall(injected);
    }
    return cudaSuccess;
}

// A success leaves any earlier failure recorded, so a later cudaGetLastError still reports it.
cudaError_t finishCall(cudaError_t result) {
    if (result != cudaSuccess) lastError = result;
    return result;
}

}  // namespace cudaStandin::detail

using cudaStandin::detail::DeviceState;

extern "C" {

// The returned strings are string literals, so the caller must not free them.
const char* cudaGetErrorString(cudaError_t error) {
    const auto* entry = cudaStandin::detail::findError(error);
    return entry != nullptr ? entry->text : "unrecognized error code";
}

const char* cudaGetErrorName(cudaError_t error) {
    const auto* entry = cudaStandin::detail::findError(error);
    return entry != nullptr ? entry->name : "unrecognized error code";
}

// A sticky error is reported by every call and never reset.
cudaError_t cudaGetLastError(void) {
    // While a sticky error is set it is returned, and the per-thread error is neither read nor
    // cleared.
    const int sticky = DeviceState::instance().sticky.load(std::memory_order_acquire);
    if (sticky != 0) return static_cast<cudaError_t>(sticky);
    // Read, then reset: a second call right after returns cudaSuccess unless another failure came
    // in between.
    const cudaError_t error = cudaStandin::detail::lastError;
    cudaStandin::detail::lastError = cudaSuccess;
    return error;
}

// The same lookup as cudaGetLastError, without resetting the per-thread error.
cudaError_t cudaPeekAtLastError(void) {
    const int sticky = DeviceState::instance().sticky.load(std::memory_order_acquire);
    if (sticky != 0) return static_cast<cudaError_t>(sticky);
    return cudaStandin::detail::lastError;
}

// The exchange succeeds only while no sticky error is set. So the first trap's code is kept, later
// traps with other codes are ignored, and only the first one prints. x and y only appear in the
// message.
void cudaStandinTrap(cudaError_t error, const char* what, int x, int y) {
    int expected = 0;
    if (DeviceState::instance().sticky.compare_exchange_strong(expected, static_cast<int>(error))) {
        // Loud on purpose: on a GPU this kills the context.
        std::fprintf(stderr, "[cuda stand-in] kernel trap: %s (x=%d, y=%d): %s\n", what, x, y,
                     cudaGetErrorString(error));
    }
}

}  // extern "C"

namespace cudaStandin {

// Calls with a null name, a success code, or zero times are ignored. A negative afterNCalls counts
// as 0, and a negative times means unlimited. Example: ("cudaMalloc", cudaErrorMemoryAllocation,
// 1, 2) lets the first cudaMalloc pass, fails the next two, then passes again.
void injectFailure(const char* callName, cudaError_t error, int afterNCalls, int times) {
    if (callName == nullptr || error == cudaSuccess || times == 0) return;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.injectionMutex);
    state.injections[callName].push_back(
        detail::InjectionRule{error, afterNCalls < 0 ? 0 : afterNCalls, times < 0 ? -1 : times});
    // The flag is set while still holding the mutex, after the rule is in place, so beginCall
    // cannot see the flag before the rule exists.
    state.anyInjection.store(true, std::memory_order_release);
}

// Clearing the flag sends beginCall and beginRelease back to the lock-free path.
void clearInjectedFailures() {
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.injectionMutex);
    state.injections.clear();
    state.anyInjection.store(false, std::memory_order_release);
}

// Returns the raw stored code. A value of 0 comes back as cudaSuccess.
cudaError_t stickyError() {
    return static_cast<cudaError_t>(DeviceState::instance().sticky.load(std::memory_order_acquire));
}

// Later calls no longer short-circuit. Per-thread last errors are left untouched.
void clearStickyError() { DeviceState::instance().sticky.store(0, std::memory_order_release); }

}  // namespace cudaStandin
