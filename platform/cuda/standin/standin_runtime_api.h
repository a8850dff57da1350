// The CUDA runtime calls the system uses, served by the CPU stand-in. Signatures
// follow the real runtime so the same host code compiles against either.
#pragma once

#include <cstddef>

#include "standin_export.h"
#include "standin_runtime_types.h"
#include "standin_vector_types.h"

// Only declared: cudaCreateTextureObject takes it through a pointer, so calls compile without its
// definition.
struct cudaResourceViewDesc;

extern "C" {

// Errors
ORVIX_CUDA_STANDIN_API const char* cudaGetErrorString(cudaError_t error);
ORVIX_CUDA_STANDIN_API const char* cudaGetErrorName(cudaError_t error);
ORVIX_CUDA_STANDIN_API cudaError_t cudaGetLastError(void);
ORVIX_CUDA_STANDIN_API cudaError_t cudaPeekAtLastError(void);

// Device
ORVIX_CUDA_STANDIN_API cudaError_t cudaGetDeviceCount(int* count);
ORVIX_CUDA_STANDIN_API cudaError_t cudaGetDevice(int* device);
ORVIX_CUDA_STANDIN_API cudaError_t cudaSetDevice(int device);
ORVIX_CUDA_STANDIN_API cudaError_t cudaGetDeviceProperties(struct cudaDeviceProp* prop, int device);
ORVIX_CUDA_STANDIN_API cudaError_t cudaDeviceGetAttribute(int* value, enum cudaDeviceAttr attr, int device);
ORVIX_CUDA_STANDIN_API cudaError_t cudaDeviceSynchronize(void);
ORVIX_CUDA_STANDIN_API cudaError_t cudaDeviceReset(void);
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemGetInfo(size_t* freeBytes, size_t* totalBytes);
ORVIX_CUDA_STANDIN_API cudaError_t cudaRuntimeGetVersion(int* runtimeVersion);
ORVIX_CUDA_STANDIN_API cudaError_t cudaDriverGetVersion(int* driverVersion);

// Device memory
ORVIX_CUDA_STANDIN_API cudaError_t cudaMalloc(void** devPtr, size_t size);
// The row step comes back in *pitch and can exceed widthBytes, so row r starts at the base plus r
// * pitch, never r * widthBytes.
ORVIX_CUDA_STANDIN_API cudaError_t cudaMallocPitch(void** devPtr, size_t* pitch, size_t widthBytes, size_t height);
ORVIX_CUDA_STANDIN_API cudaError_t cudaFree(void* devPtr);
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemset(void* devPtr, int value, size_t count);
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemsetAsync(void* devPtr, int value, size_t count, cudaStream_t stream);
// Sets width bytes in each of height rows, stepping pitch bytes from one row to the next; the
// caller supplies that step.
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemset2D(void* devPtr, size_t pitch, int value, size_t width, size_t height);
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemset2DAsync(void* devPtr, size_t pitch, int value, size_t width,
                                                     size_t height, cudaStream_t stream);

// Copies
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind);
// The Async forms take the stream as their last argument; the other arguments mean what they mean
// in the synchronous forms.
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind,
                                                   cudaStream_t stream);
// Copies height rows of widthBytes each, with dpitch and spitch as each side's row step: a packed
// host image of 640 float4 texels per row has spitch 640 * 16 = 10240.
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch,
                                                size_t widthBytes, size_t height, enum cudaMemcpyKind kind);
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemcpy2DAsync(void* dst, size_t dpitch, const void* src, size_t spitch,
                                                     size_t widthBytes, size_t height, enum cudaMemcpyKind kind,
                                                     cudaStream_t stream);
// wOffsetBytes is a byte offset within a row while hOffset counts rows, so starting at texel
// column 3 of a float4 array takes wOffsetBytes 48.
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffsetBytes, size_t hOffset,
                                                       const void* src, size_t spitch, size_t widthBytes,
                                                       size_t height, enum cudaMemcpyKind kind);
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemcpy2DToArrayAsync(cudaArray_t dst, size_t wOffsetBytes, size_t hOffset,
                                                            const void* src, size_t spitch, size_t widthBytes,
                                                            size_t height, enum cudaMemcpyKind kind,
                                                            cudaStream_t stream);
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemcpy2DFromArray(void* dst, size_t dpitch, cudaArray_const_t src,
                                                         size_t wOffsetBytes, size_t hOffset, size_t widthBytes,
                                                         size_t height, enum cudaMemcpyKind kind);
ORVIX_CUDA_STANDIN_API cudaError_t cudaMemcpy2DFromArrayAsync(void* dst, size_t dpitch, cudaArray_const_t src,
                                                              size_t wOffsetBytes, size_t hOffset, size_t widthBytes,
                                                              size_t height, enum cudaMemcpyKind kind,
                                                              cudaStream_t stream);

// Page-locked host memory and pointer queries
ORVIX_CUDA_STANDIN_API cudaError_t cudaMallocHost(void** ptr, size_t size);
// flags take the cudaHostAlloc* bits from standin_runtime_types.h, combined with |.
ORVIX_CUDA_STANDIN_API cudaError_t cudaHostAlloc(void** pHost, size_t size, unsigned int flags);
ORVIX_CUDA_STANDIN_API cudaError_t cudaFreeHost(void* ptr);
// flags take the cudaHostRegister* bits, combined with |.
ORVIX_CUDA_STANDIN_API cudaError_t cudaHostRegister(void* ptr, size_t size, unsigned int flags);
ORVIX_CUDA_STANDIN_API cudaError_t cudaHostUnregister(void* ptr);
ORVIX_CUDA_STANDIN_API cudaError_t cudaHostGetDevicePointer(void** pDevice, void* pHost, unsigned int flags);
ORVIX_CUDA_STANDIN_API cudaError_t cudaPointerGetAttributes(struct cudaPointerAttributes* attributes, const void* ptr);

// Arrays
ORVIX_CUDA_STANDIN_API struct cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w,
                                                                          enum cudaChannelFormatKind f);
// flags take the cudaArray* bits; standin_objects.h puts a surface object's memory in an array
// with surface load/store, the cudaArraySurfaceLoadStore bit.
ORVIX_CUDA_STANDIN_API cudaError_t cudaMallocArray(cudaArray_t* array, const struct cudaChannelFormatDesc* desc,
                                                   size_t width, size_t height, unsigned int flags);
ORVIX_CUDA_STANDIN_API cudaError_t cudaFreeArray(cudaArray_t array);
ORVIX_CUDA_STANDIN_API cudaError_t cudaArrayGetInfo(struct cudaChannelFormatDesc* desc, struct cudaExtent* extent,
                                                    unsigned int* flags, cudaArray_t array);

// Texture and surface objects
ORVIX_CUDA_STANDIN_API cudaError_t cudaCreateTextureObject(cudaTextureObject_t* texObject,
                                                           const struct cudaResourceDesc* resDesc,
                                                           const struct cudaTextureDesc* texDesc,
                                                           const struct cudaResourceViewDesc* resViewDesc);
// The texture's view is marked dead, not freed, because views are pooled, so a kernel still
// fetching through the old handle traps with an error instead of reading freed memory.
ORVIX_CUDA_STANDIN_API cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject);
ORVIX_CUDA_STANDIN_API cudaError_t cudaGetTextureObjectResourceDesc(struct cudaResourceDesc* resDesc,
                                                                    cudaTextureObject_t texObject);
ORVIX_CUDA_STANDIN_API cudaError_t cudaGetTextureObjectTextureDesc(struct cudaTextureDesc* texDesc,
                                                                   cudaTextureObject_t texObject);
// The object reaches the memory resDesc names; an access outside its width and height is a kernel
// fault reported through cudaStandinTrap.
ORVIX_CUDA_STANDIN_API cudaError_t cudaCreateSurfaceObject(cudaSurfaceObject_t* surfObject,
                                                           const struct cudaResourceDesc* resDesc);
ORVIX_CUDA_STANDIN_API cudaError_t cudaDestroySurfaceObject(cudaSurfaceObject_t surfObject);
ORVIX_CUDA_STANDIN_API cudaError_t cudaGetSurfaceObjectResourceDesc(struct cudaResourceDesc* resDesc,
                                                                    cudaSurfaceObject_t surfObject);

// Streams and events
ORVIX_CUDA_STANDIN_API cudaError_t cudaStreamCreate(cudaStream_t* stream);
// flags is cudaStreamDefault or cudaStreamNonBlocking.
ORVIX_CUDA_STANDIN_API cudaError_t cudaStreamCreateWithFlags(cudaStream_t* stream, unsigned int flags);
ORVIX_CUDA_STANDIN_API cudaError_t cudaStreamDestroy(cudaStream_t stream);
ORVIX_CUDA_STANDIN_API cudaError_t cudaStreamSynchronize(cudaStream_t stream);
ORVIX_CUDA_STANDIN_API cudaError_t cudaStreamQuery(cudaStream_t stream);
ORVIX_CUDA_STANDIN_API cudaError_t cudaStreamWaitEvent(cudaStream_t stream, cudaEvent_t event, unsigned int flags);
ORVIX_CUDA_STANDIN_API cudaError_t cudaEventCreate(cudaEvent_t* event);
// flags combine the cudaEvent* bits: cudaEventBlockingSync | cudaEventDisableTiming is 0x03.
ORVIX_CUDA_STANDIN_API cudaError_t cudaEventCreateWithFlags(cudaEvent_t* event, unsigned int flags);
ORVIX_CUDA_STANDIN_API cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream);
ORVIX_CUDA_STANDIN_API cudaError_t cudaEventQuery(cudaEvent_t event);
ORVIX_CUDA_STANDIN_API cudaError_t cudaEventSynchronize(cudaEvent_t event);
// Both events are recorded with cudaEventRecord before the milliseconds between them are asked
// for.
ORVIX_CUDA_STANDIN_API cudaError_t cudaEventElapsedTime(float* ms, cudaEvent_t start, cudaEvent_t end);
ORVIX_CUDA_STANDIN_API cudaError_t cudaEventDestroy(cudaEvent_t event);

}  // extern "C"

// The C++ conveniences the real runtime's header adds over the C calls.

inline cudaError_t cudaEventCreate(cudaEvent_t* event, unsigned int flags) {
    // Declared outside extern "C" because only C++ linkage allows a second function named
    // cudaEventCreate; cudaEventCreate(&e, cudaEventDisableTiming) makes the same call as
    // cudaEventCreateWithFlags.
    return cudaEventCreateWithFlags(event, flags);
}

// The C cudaMallocHost has no flags parameter, so the flag-taking form goes to cudaHostAlloc.
inline cudaError_t cudaMallocHost(void** ptr, size_t size, unsigned int flags) {
    return cudaHostAlloc(ptr, size, flags);
}

// A float** does not convert to void** implicitly, so cudaMalloc(&p, n) with a float* p picks this
// template; the cast argument then matches the C function exactly, and that non-template is
// preferred, so there is no recursion.
template <class T>
inline cudaError_t cudaMalloc(T** devPtr, size_t size) {
    return cudaMalloc(reinterpret_cast<void**>(devPtr), size);
}

template <class T>
inline cudaError_t cudaMallocPitch(T** devPtr, size_t* pitch, size_t widthBytes, size_t height) {
    return cudaMallocPitch(reinterpret_cast<void**>(devPtr), pitch, widthBytes, height);
}

// flags defaults to 0, cudaHostAllocDefault, so cudaMallocHost(&p, n) for a typed pointer is
// cudaHostAlloc with no flag bits.
template <class T>
inline cudaError_t cudaMallocHost(T** ptr, size_t size, unsigned int flags = 0) {
    return cudaHostAlloc(reinterpret_cast<void**>(ptr), size, flags);
}

template <class T>
inline cudaError_t cudaHostAlloc(T** ptr, size_t size, unsigned int flags) {
    return cudaHostAlloc(reinterpret_cast<void**>(ptr), size, flags);
}

template <class T>
inline cudaError_t cudaHostGetDevicePointer(T** pDevice, void* pHost, unsigned int flags) {
    return cudaHostGetDevicePointer(reinterpret_cast<void**>(pDevice), pHost, flags);
}

// Channel descriptions of the element types; other types have none (kind None).
template <class T>
inline cudaChannelFormatDesc cudaCreateChannelDesc() {
    // Any type without a specialisation below, such as double or float3, gets {0, 0, 0, 0, None}.
    return cudaCreateChannelDesc(0, 0, 0, 0, cudaChannelFormatKindNone);
}
template <>
inline cudaChannelFormatDesc cudaCreateChannelDesc<float>() {
    // float and float1 share one description: a single 32-bit float channel, {32, 0, 0, 0, Float}.
    return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
}
template <>
inline cudaChannelFormatDesc cudaCreateChannelDesc<float1>() {
    return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
}
template <>
inline cudaChannelFormatDesc cudaCreateChannelDesc<float2>() {
    return cudaCreateChannelDesc(32, 32, 0, 0, cudaChannelFormatKindFloat);
}
template <>
inline cudaChannelFormatDesc cudaCreateChannelDesc<float4>() {
    return cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
}
// Four 8-bit unsigned channels, {8, 8, 8, 8, Unsigned}.
template <>
inline cudaChannelFormatDesc cudaCreateChannelDesc<uchar4>() {
    return cudaCreateChannelDesc(8, 8, 8, 8, cudaChannelFormatKindUnsigned);
}
template <>
inline cudaChannelFormatDesc cudaCreateChannelDesc<int>() {
    return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindSigned);
}
template <>
inline cudaChannelFormatDesc cudaCreateChannelDesc<unsigned int>() {
    return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindUnsigned);
}
