#pragma once
// Timing of the copies between the GPU and host memory, for the support log.
//
// Each render thread keeps its own record of the current frame; after the frame's timed
// device-to-host copy the record is written to the log as one line and zeroed.

#include <functional>

#include "orvix_cuda.h"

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
    static float time(cudaStream_t stream, const std::function<cudaError_t()>& copy, const char* label,
                      cudaError_t* copyResult = nullptr);

    // The calling thread's record.
    static CopyTimingRecord& threadRecord();

    // Adds a timed device-to-host copy to the thread's record and writes the frame line.
    static void recordDeviceToHost(float milliseconds, bool pinned);
};
