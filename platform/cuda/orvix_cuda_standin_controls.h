// Test controls of the CPU stand-in device: a memory limit, failure injection,
// copy counters and leak checks. All calls are thread-safe. Only the stand-in
// flavour has them; tests that use them are built in that flavour only.
#pragma once

#include <cstddef>
#include <cstdint>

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
ORVIX_CUDA_STANDIN_API void resetCounters();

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
// grid on the caller alone). Defaults to the machine's hardware threads, or to
// the environment variable ORVIX_CUDA_STANDIN_THREADS when it is set.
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

}  // namespace cudaStandin
