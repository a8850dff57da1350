// Streams and events. Work runs at the moment it is issued, so a stream is
// always idle by the time anyone asks; events take the time of their record,
// which therefore comes after all work issued before it.
#include <chrono>

#include "DeviceState.h"
#include "standin/standin_runtime_api.h"

using namespace cudaStandin::detail;

namespace {

cudaError_t createStream(cudaStream_t* stream, unsigned int flags) {
    if (stream == nullptr || (flags & ~static_cast<unsigned int>(cudaStreamNonBlocking)) != 0)
        return cudaErrorInvalidValue;
    auto* made = new CUstream_st();
    made->flags = flags;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    state.streams.insert(made);
    *stream = made;
    return cudaSuccess;
}

// The stream handle is known (or the default stream).
cudaError_t checkStream(cudaStream_t stream) {
    if (isDefaultStream(stream)) return cudaSuccess;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    return state.streams.count(stream) != 0 ? cudaSuccess : cudaErrorInvalidResourceHandle;
}

cudaError_t createEvent(cudaEvent_t* event, unsigned int flags) {
    constexpr unsigned int known = cudaEventBlockingSync | cudaEventDisableTiming | 0x04 /* interprocess */;
    if (event == nullptr || (flags & ~known) != 0) return cudaErrorInvalidValue;
    auto* made = new CUevent_st();
    made->flags = flags;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    state.events.insert(made);
    *event = made;
    return cudaSuccess;
}

bool liveEvent(DeviceState& state, cudaEvent_t event) { return event != nullptr && state.events.count(event) != 0; }

}  // namespace

extern "C" {

cudaError_t cudaStreamCreate(cudaStream_t* stream) {
    if (cudaError_t e = beginCall("cudaStreamCreate")) return e;
    return finishCall(createStream(stream, cudaStreamDefault));
}

cudaError_t cudaStreamCreateWithFlags(cudaStream_t* stream, unsigned int flags) {
    if (cudaError_t e = beginCall("cudaStreamCreateWithFlags")) return e;
    return finishCall(createStream(stream, flags));
}

cudaError_t cudaStreamDestroy(cudaStream_t stream) {
    cudaError_t sticky;
    if (cudaError_t e = beginRelease("cudaStreamDestroy", sticky)) return e;
    if (isDefaultStream(stream)) return finishRelease(cudaErrorInvalidResourceHandle, sticky);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    if (state.streams.erase(stream) == 0) return finishRelease(cudaErrorInvalidResourceHandle, sticky);
    delete stream;
    return finishRelease(cudaSuccess, sticky);
}

cudaError_t cudaStreamSynchronize(cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaStreamSynchronize")) return e;
    return finishCall(checkStream(stream));
}

cudaError_t cudaStreamQuery(cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaStreamQuery")) return e;
    return finishCall(checkStream(stream));
}

cudaError_t cudaStreamWaitEvent(cudaStream_t stream, cudaEvent_t event, unsigned int flags) {
    if (cudaError_t e = beginCall("cudaStreamWaitEvent")) return e;
    if (flags != 0) return failCall(cudaErrorInvalidValue);
    if (cudaError_t e = checkStream(stream)) return failCall(e);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    return liveEvent(state, event) ? cudaSuccess : failCall(cudaErrorInvalidResourceHandle);
}

cudaError_t cudaEventCreate(cudaEvent_t* event) {
    if (cudaError_t e = beginCall("cudaEventCreate")) return e;
    return finishCall(createEvent(event, cudaEventDefault));
}

cudaError_t cudaEventCreateWithFlags(cudaEvent_t* event, unsigned int flags) {
    if (cudaError_t e = beginCall("cudaEventCreateWithFlags")) return e;
    return finishCall(createEvent(event, flags));
}

cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaEventRecord")) return e;
    if (cudaError_t e = useStream(stream)) return failCall(e);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    if (!liveEvent(state, event)) return failCall(cudaErrorInvalidResourceHandle);
    event->recorded = true;
    event->when = std::chrono::steady_clock::now();
    return cudaSuccess;
}

cudaError_t cudaEventQuery(cudaEvent_t event) {
    if (cudaError_t e = beginCall("cudaEventQuery")) return e;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    return liveEvent(state, event) ? cudaSuccess : failCall(cudaErrorInvalidResourceHandle);
}

cudaError_t cudaEventSynchronize(cudaEvent_t event) {
    if (cudaError_t e = beginCall("cudaEventSynchronize")) return e;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    return liveEvent(state, event) ? cudaSuccess : failCall(cudaErrorInvalidResourceHandle);
}

cudaError_t cudaEventElapsedTime(float* ms, cudaEvent_t start, cudaEvent_t end) {
    if (cudaError_t e = beginCall("cudaEventElapsedTime")) return e;
    if (ms == nullptr) return failCall(cudaErrorInvalidValue);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    if (!liveEvent(state, start) || !liveEvent(state, end)) return failCall(cudaErrorInvalidResourceHandle);
    if (((start->flags | end->flags) & cudaEventDisableTiming) != 0) return failCall(cudaErrorInvalidResourceHandle);
    if (!start->recorded || !end->recorded) return failCall(cudaErrorInvalidResourceHandle);
    *ms = std::chrono::duration<float, std::milli>(end->when - start->when).count();
    return cudaSuccess;
}

cudaError_t cudaEventDestroy(cudaEvent_t event) {
    cudaError_t sticky;
    if (cudaError_t e = beginRelease("cudaEventDestroy", sticky)) return e;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    if (event == nullptr || state.events.erase(event) == 0)
        return finishRelease(cudaErrorInvalidResourceHandle, sticky);
    delete event;
    return finishRelease(cudaSuccess, sticky);
}

}  // extern "C"
