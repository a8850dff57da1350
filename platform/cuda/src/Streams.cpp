// Streams and events over the device's work queues. A query of a stream or an
// event with work still pending reports "not ready" and lets the work finish,
// so the next query finds it done, as a GPU would a moment later; an event
// takes the time at which its record is reached.
#include <chrono>
#include <memory>
#include <utility>

#include "DeviceState.h"
#include "standin/standin_runtime_api.h"

using namespace cudaStandin::detail;

namespace {

cudaError_t createStream(cudaStream_t* stream, unsigned int flags) {
    if (stream == nullptr || (flags & ~static_cast<unsigned int>(cudaStreamNonBlocking)) != 0)
        return cudaErrorInvalidValue;
    auto* made = new CUstream_st();
    made->flags = flags;
    made->device = currentDevice();
    WorkQueue::instance().addStream(made);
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
    made->device = currentDevice();
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    state.events.insert(made);
    *event = made;
    return cudaSuccess;
}

bool liveEvent(DeviceState& state, cudaEvent_t event) { return event != nullptr && state.events.count(event) != 0; }

// The event's last record, when the event is live.
cudaError_t markerOf(cudaEvent_t event, OperationPtr& marker) {
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    if (!liveEvent(state, event)) return cudaErrorInvalidResourceHandle;
    marker = event->marker;
    return cudaSuccess;
}

// Not ready while the operation is pending; the query lets it finish.
cudaError_t query(const OperationPtr& operation) {
    if (!operation || operation->done.load(std::memory_order_acquire)) return cudaSuccess;
    WorkQueue::instance().complete(operation);
    return cudaErrorNotReady;
}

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
    {
        std::lock_guard<std::mutex> lock(state.registry);
        if (state.streams.erase(stream) == 0) return finishRelease(cudaErrorInvalidResourceHandle, sticky);
    }
    // Work still in the stream completes; then the stream goes.
    WorkQueue::instance().completeStream(stream->device, stream);
    WorkQueue::instance().removeStream(stream);
    delete stream;
    return finishRelease(cudaSuccess, sticky);
}

cudaError_t cudaStreamSynchronize(cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaStreamSynchronize")) return e;
    if (cudaError_t e = checkStream(stream)) return failCall(e);
    WorkQueue::instance().completeStream(deviceOfStream(stream), stream);
    // A trap in the work just finished is this call's error too.
    return finishCall(stickyOrSuccess());
}

cudaError_t cudaStreamQuery(cudaStream_t stream) {
    if (cudaError_t e = beginCall("cudaStreamQuery")) return e;
    if (cudaError_t e = checkStream(stream)) return failCall(e);
    return finishCall(query(WorkQueue::instance().tail(deviceOfStream(stream), stream)));
}

cudaError_t cudaStreamWaitEvent(cudaStream_t stream, cudaEvent_t event, unsigned int flags) {
    if (cudaError_t e = beginCall("cudaStreamWaitEvent")) return e;
    if (flags != 0) return failCall(cudaErrorInvalidValue);
    if (cudaError_t e = checkStream(stream)) return failCall(e);
    OperationPtr marker;
    if (cudaError_t e = markerOf(event, marker)) return failCall(e);
    if (cudaError_t e = useStream(stream)) return failCall(e);
    WorkQueue::instance().issue(deviceOfStream(stream), stream, nullptr, marker);
    return cudaSuccess;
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
    if (cudaError_t e = checkStream(stream)) return failCall(e);
    auto& state = DeviceState::instance();
    {
        std::lock_guard<std::mutex> lock(state.registry);
        if (!liveEvent(state, event)) return failCall(cudaErrorInvalidResourceHandle);
        // An event records only on a stream of its own device.
        if (event->device != deviceOfStream(stream)) return failCall(cudaErrorInvalidResourceHandle);
    }
    if (cudaError_t e = useStream(stream)) return failCall(e);
    auto when = std::make_shared<std::chrono::steady_clock::time_point>();
    const OperationPtr marker = issueOn(stream, [when] { *when = std::chrono::steady_clock::now(); });
    std::lock_guard<std::mutex> lock(state.registry);
    if (!liveEvent(state, event)) return cudaSuccess;
    event->recorded = true;
    event->marker = marker;
    event->when = std::move(when);
    return cudaSuccess;
}

cudaError_t cudaEventQuery(cudaEvent_t event) {
    if (cudaError_t e = beginCall("cudaEventQuery")) return e;
    OperationPtr marker;
    if (cudaError_t e = markerOf(event, marker)) return failCall(e);
    return finishCall(query(marker));
}

cudaError_t cudaEventSynchronize(cudaEvent_t event) {
    if (cudaError_t e = beginCall("cudaEventSynchronize")) return e;
    OperationPtr marker;
    if (cudaError_t e = markerOf(event, marker)) return failCall(e);
    WorkQueue::instance().complete(marker);
    return finishCall(stickyOrSuccess());
}

cudaError_t cudaEventElapsedTime(float* ms, cudaEvent_t start, cudaEvent_t end) {
    if (cudaError_t e = beginCall("cudaEventElapsedTime")) return e;
    if (ms == nullptr) return failCall(cudaErrorInvalidValue);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    if (!liveEvent(state, start) || !liveEvent(state, end)) return failCall(cudaErrorInvalidResourceHandle);
    if (((start->flags | end->flags) & cudaEventDisableTiming) != 0) return failCall(cudaErrorInvalidResourceHandle);
    if (!start->recorded || !end->recorded) return failCall(cudaErrorInvalidResourceHandle);
    if (!start->marker->done.load(std::memory_order_acquire) || !end->marker->done.load(std::memory_order_acquire))
        return failCall(cudaErrorNotReady);
    *ms = std::chrono::duration<float, std::milli>(*end->when - *start->when).count();
    return cudaSuccess;
}

cudaError_t cudaEventDestroy(cudaEvent_t event) {
    cudaError_t sticky;
    if (cudaError_t e = beginRelease("cudaEventDestroy", sticky)) return e;
    auto& state = DeviceState::instance();
    {
        std::lock_guard<std::mutex> lock(state.registry);
        if (event == nullptr || state.events.erase(event) == 0)
            return finishRelease(cudaErrorInvalidResourceHandle, sticky);
    }
    // Records still pending write only their own time, which they keep alive: as on a GPU,
    // the event goes at once and the work finishes in its own time.
    delete event;
    return finishRelease(cudaSuccess, sticky);
}

}  // extern "C"
