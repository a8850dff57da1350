// Test controls of the CPU stand-in device: a memory limit, failure injection,
// copy counters and leak checks. All calls are thread-safe. Only the stand-in
// flavour has them; tests that use them are built in that flavour only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/standin_export.h"
#include "standin/standin_runtime_types.h"

namespace cudaStandin {

// Device allocations (cudaMalloc, cudaMallocPitch, cudaMallocArray) that would
// take the bytes in use beyond the limit fail with cudaErrorMemoryAllocation.
// The default is the device's total memory.
ORVIX_CUDA_STANDIN_API void setDeviceMemoryLimit(size_t bytes);
ORVIX_CUDA_STANDIN_API size_t deviceMemoryLimit();

// Makes the runtime call `callName` ("cudaMalloc", "cudaMemcpy2DToArrayAsync",
// ...; kernel launches are "cudaLaunchKernel") fail with `error` on `times`
// consecutive calls, after letting `afterNCalls` calls through. A negative
// `times` fails every call from then on. A failed call has no other effect.
ORVIX_CUDA_STANDIN_API void injectFailure(const char* callName, cudaError_t error, int afterNCalls = 0,
                                          int times = 1);
ORVIX_CUDA_STANDIN_API void clearInjectedFailures();

// Bytes moved by the copy calls since the last reset.
ORVIX_CUDA_STANDIN_API uint64_t bytesCopiedHostToDevice();
ORVIX_CUDA_STANDIN_API uint64_t bytesCopiedDeviceToHost();
ORVIX_CUDA_STANDIN_API uint64_t bytesCopiedDeviceToDevice();
// Device allocations made (cudaMalloc, cudaMallocPitch, cudaMallocArray) and
// device-wide synchronisations (cudaDeviceSynchronize) since the last reset:
// a steady sequence of frames should make neither.
ORVIX_CUDA_STANDIN_API uint64_t deviceAllocations();
ORVIX_CUDA_STANDIN_API uint64_t deviceSynchronizations();
ORVIX_CUDA_STANDIN_API void resetCounters();

// Operations (copies, memsets, launches, event records, waits) issued and not
// yet run, on every stream not marked late (see setStreamCompletesLate). In
// strict mode work runs only once something waits for it: what a caller left
// here when it returned was still in flight, as on a GPU.
ORVIX_CUDA_STANDIN_API uint64_t pendingOperations();

// Operations (copies, memsets, launches, event records) issued on a stream since
// it was created; 0 is the legacy default stream. Lets tests check which
// stream work went to.
ORVIX_CUDA_STANDIN_API uint64_t streamOperationCount(cudaStream_t stream);

// Leak checks: device bytes held by live allocations and arrays, and the number
// of live objects of every kind (device allocations, pinned host allocations,
// host registrations, arrays, texture objects, surface objects, streams, events).
ORVIX_CUDA_STANDIN_API size_t deviceBytesInUse();
ORVIX_CUDA_STANDIN_API size_t liveAllocations();

// Threads that run a kernel grid, the launching thread included (so 1 runs every
// grid on the caller alone). Defaults to the processors the process may use (its
// affinity), or to the environment variable ORVIX_CUDA_STANDIN_THREADS when it is
// set; setThreadCount(0) returns to the default.
ORVIX_CUDA_STANDIN_API void setThreadCount(int threads);
ORVIX_CUDA_STANDIN_API int threadCount();

// The sticky error a trap left (cudaSuccess when none). A GPU context that
// trapped stays unusable; tests clear it to go on with a healthy device.
ORVIX_CUDA_STANDIN_API cudaError_t stickyError();
ORVIX_CUDA_STANDIN_API void clearStickyError();

// Runtimes before CUDA 11 refused cudaPointerGetAttributes on plain host memory
// (cudaErrorInvalidValue); later ones answer cudaMemoryTypeUnregistered. Default:
// the later behaviour.
ORVIX_CUDA_STANDIN_API void setLegacyPointerAttributes(bool refuseUnregisteredHostMemory);

// Strict mode (the default; ORVIX_CUDA_STANDIN_STRICT=0 in the environment turns
// it off): work issued on a stream runs only when something waits for it (a
// synchronisation, a query, an event, a blocking copy, a free), so a missing
// wait reads memory not yet written, as on a GPU. Streams keep the runtime's
// order either way: each stream in order, the legacy default stream ordered
// with the blocking streams of its device, non-blocking streams with nothing.
// Off, work runs as it is issued.
ORVIX_CUDA_STANDIN_API void setStrictMode(bool on);
ORVIX_CUDA_STANDIN_API bool strictMode();

// The stand-in has two devices; memory, arrays, streams and events belong to the
// device current on the calling thread when they were made. The compute
// capability of a device (major * 10 + minor, 86 by default), and the images the
// kernels carry: machine code for a generation runs on that major generation at
// the same or a later minor one, PTX on its generation and later ones. A launch
// on a device with neither fails with cudaErrorNoKernelImageForDevice.
ORVIX_CUDA_STANDIN_API void setComputeCapability(int device, int capability);
ORVIX_CUDA_STANDIN_API void setKernelImages(const std::vector<int>& machineCode, const std::vector<int>& ptx);
ORVIX_CUDA_STANDIN_API void resetDevices();  // both devices 8.6, the images the build's kernels carry

// Work on a stream marked late is left pending by frees and destroys (which
// otherwise complete all work in flight first): only what waits for that stream
// (a synchronisation of it, an event recorded on it, the device's
// synchronisation) makes it land. A test host's own stream is marked so, to
// show a missing wait as a wrong frame rather than have an unrelated free hide
// it. Whoever marks a stream syncs it before freeing memory its work writes.
// A default-stream handle (0, cudaStreamLegacy) marks the legacy default stream
// of every device: a host that writes on it shows a plug-in that does not order
// its own stream after it.
ORVIX_CUDA_STANDIN_API void setStreamCompletesLate(cudaStream_t stream, bool late);

// A host marks its render actions on the thread that runs them. In strict mode,
// work issued on the legacy default stream while any render runs is counted
// here, and on the render's own thread it fails with cudaErrorNotPermitted: a
// plug-in must keep a frame's work on the frame's stream.
ORVIX_CUDA_STANDIN_API void renderStarted();
ORVIX_CUDA_STANDIN_API void renderFinished();
ORVIX_CUDA_STANDIN_API uint64_t legacyStreamCallsDuringRender();

}  // namespace cudaStandin
