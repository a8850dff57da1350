#include "render/CopyTiming.h"

#include <atomic>
#include <type_traits>

#include "core/Logger.h"

namespace {

// Plain data only: a thread-local object with a destructor would keep the plug-in's module mapped
// after the host unloads it, for as long as a thread that once rendered lives on.
static_assert(std::is_trivially_destructible<CopyTimingRecord>::value, "no thread-exit destructor may be registered");
thread_local CopyTimingRecord threadTiming;
thread_local bool threadTimingPending = false;
std::atomic<unsigned long long> loggedFrames {0};

}  // namespace

float CopyTiming::time(cudaStream_t stream, const std::function<cudaError_t()>& copy, const char* label,
                       cudaError_t* copyResult) {
    cudaEvent_t start = nullptr;
    cudaEvent_t stop = nullptr;
    const bool startMade = cudaEventCreate(&start) == cudaSuccess;
    const bool stopMade = startMade && cudaEventCreate(&stop) == cudaSuccess;
    if (!startMade || !stopMade) {
        cudaGetLastError();
        if (startMade) cudaEventDestroy(start);
        // Untimed, but still finished before the caller goes on: the destination may be pinned
        // host memory that is read (or unpinned) as soon as this returns.
        cudaError_t untimed = copy();
        if (untimed == cudaSuccess) untimed = cudaStreamSynchronize(stream);
        cudaGetLastError();
        if (copyResult != nullptr) *copyResult = untimed;
        return 0.0f;
    }

    cudaEventRecord(start, stream);
    cudaError_t result = copy();
    cudaEventRecord(stop, stream);
    // An asynchronous copy may only fail while it runs: that failure is the copy's too.
    const cudaError_t finished = cudaStreamSynchronize(stream);
    if (result == cudaSuccess) result = finished;
    float elapsed = 0.0f;
    if (cudaEventElapsedTime(&elapsed, start, stop) != cudaSuccess) elapsed = 0.0f;
    cudaEventDestroy(start);
    cudaEventDestroy(stop);
    if (copyResult != nullptr) *copyResult = result;
    // The result goes back to the caller; nothing may stay behind for an unrelated later check.
    cudaGetLastError();
    if (result != cudaSuccess) {
        Logger::getInstance().log(LOG_DEBUG, "CopyTiming[%s]: copy failed — %s", label, cudaGetErrorString(result));
        return 0.0f;
    }
    return elapsed;
}

CopyTimingRecord& CopyTiming::threadRecord() { return threadTiming; }

void CopyTiming::recordDeviceToHost(float milliseconds, bool pinned) {
    threadTiming.deviceToHostMs += milliseconds;
    threadTiming.pinned = pinned;
    threadTimingPending = true;
    while (threadTimingPending) {
        const unsigned long long frame = ++loggedFrames;
        Logger::getInstance().log(LOG_INFO, "[CopyTiming] frame=%llu  H2D=%.2fms  D2H=%.2fms  total=%.2fms  pinned=%s",
                                  frame, static_cast<double>(threadTiming.hostToDeviceMs),
                                  static_cast<double>(threadTiming.deviceToHostMs),
                                  static_cast<double>(threadTiming.hostToDeviceMs + threadTiming.deviceToHostMs),
                                  threadTiming.pinned ? "yes" : "no");
        threadTiming = CopyTimingRecord {};
        threadTimingPending = false;
    }
}
