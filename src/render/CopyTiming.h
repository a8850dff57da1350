#pragma once
// Timing of the copies between the GPU and host memory, for the support log.
//
// Each render thread keeps its own record of the current frame; after the frame's timed
// device-to-host copy the record is written to the log as one line and zeroed.

#include <memory>
#include <type_traits>

#include "orvix_cuda.h"

// A callable borrowed for the length of one call (a std::function may allocate for a lambda that
// captures a few references, and the copy runs every frame).
class CopyCall {
public:
    template <class F, class = std::enable_if_t<!std::is_same<std::decay_t<F>, CopyCall>::value>>
    CopyCall(F&& copy)
        : target(const_cast<void*>(static_cast<const void*>(std::addressof(copy)))),
          invoke([](void* callable) -> cudaError_t { return (*static_cast<std::remove_reference_t<F>*>(callable))(); }) {}
    cudaError_t operator()() const { return invoke(target); }

private:
    void* target;
    cudaError_t (*invoke)(void*);
};

struct CopyTimingRecord {
    float hostToDeviceMs = 0.0f;   // no copy of this system adds to it yet; reads 0
    float deviceToHostMs = 0.0f;
    bool pinned = false;           // the destination of the last device-to-host copy was pinned
};

class CopyTiming {
public:
    // Runs `copy` between two events recorded on `stream` and returns the elapsed milliseconds
    // (0 when the events cannot be made or the copy fails). `copyResult`, when given, receives
    // the copy's own result, so that a caller never judges the copy by an unrelated stale error.
    static float time(cudaStream_t stream, CopyCall copy, const char* label,
                      cudaError_t* copyResult = nullptr);

    // The calling thread's record.
    static CopyTimingRecord& threadRecord();

    // Adds a timed device-to-host copy to the thread's record and writes the frame line.
    static void recordDeviceToHost(float milliseconds, bool pinned);
};
