/* A CUDA runtime some other part of the host's process brought in (many video hosts link one).
   It exports the runtime's names and answers every call as a machine without a suitable driver
   would, counting the calls: a plug-in that carries its own runtime never reaches it. */
#include <stdatomic.h>

#define FAKE_API __attribute__((visibility("default")))

static atomic_int calls;

FAKE_API int fakeCudaRuntimeCalls(void) { return atomic_load(&calls); }

enum { kErrorInsufficientDriver = 35 };

static int refuse(void) {
  atomic_fetch_add(&calls, 1);
  return kErrorInsufficientDriver;
}

/* The arguments are never read: each call is counted and refused. */
#define FAKE_CALL(name) \
  FAKE_API int name() { return refuse(); }

FAKE_API const char* cudaGetErrorString() {
  refuse();
  return "CUDA driver version is insufficient for CUDA runtime version";
}
FAKE_API const char* cudaGetErrorName() {
  refuse();
  return "cudaErrorInsufficientDriver";
}
struct FakeChannelFormat {
  int x, y, z, w, f;
};
FAKE_API struct FakeChannelFormat cudaCreateChannelDesc() {
  struct FakeChannelFormat none = {0, 0, 0, 0, 0};
  refuse();
  return none;
}

FAKE_CALL(cudaGetLastError)
FAKE_CALL(cudaPeekAtLastError)
FAKE_CALL(cudaGetDeviceCount)
FAKE_CALL(cudaGetDevice)
FAKE_CALL(cudaSetDevice)
FAKE_CALL(cudaGetDeviceProperties)
FAKE_CALL(cudaDeviceGetAttribute)
FAKE_CALL(cudaDeviceSynchronize)
FAKE_CALL(cudaDeviceReset)
FAKE_CALL(cudaMemGetInfo)
FAKE_CALL(cudaRuntimeGetVersion)
FAKE_CALL(cudaDriverGetVersion)
FAKE_CALL(cudaMalloc)
FAKE_CALL(cudaMallocPitch)
FAKE_CALL(cudaFree)
FAKE_CALL(cudaMemset)
FAKE_CALL(cudaMemsetAsync)
FAKE_CALL(cudaMemset2D)
FAKE_CALL(cudaMemset2DAsync)
FAKE_CALL(cudaMemcpy)
FAKE_CALL(cudaMemcpyAsync)
FAKE_CALL(cudaMemcpy2D)
FAKE_CALL(cudaMemcpy2DAsync)
FAKE_CALL(cudaMemcpy2DToArray)
FAKE_CALL(cudaMemcpy2DToArrayAsync)
FAKE_CALL(cudaMemcpy2DFromArray)
FAKE_CALL(cudaMemcpy2DFromArrayAsync)
FAKE_CALL(cudaMallocHost)
FAKE_CALL(cudaHostAlloc)
FAKE_CALL(cudaFreeHost)
FAKE_CALL(cudaHostRegister)
FAKE_CALL(cudaHostUnregister)
FAKE_CALL(cudaHostGetDevicePointer)
FAKE_CALL(cudaPointerGetAttributes)
FAKE_CALL(cudaMallocArray)
FAKE_CALL(cudaFreeArray)
FAKE_CALL(cudaArrayGetInfo)
FAKE_CALL(cudaCreateTextureObject)
FAKE_CALL(cudaDestroyTextureObject)
FAKE_CALL(cudaGetTextureObjectResourceDesc)
FAKE_CALL(cudaGetTextureObjectTextureDesc)
FAKE_CALL(cudaCreateSurfaceObject)
FAKE_CALL(cudaDestroySurfaceObject)
FAKE_CALL(cudaGetSurfaceObjectResourceDesc)
FAKE_CALL(cudaStreamCreate)
FAKE_CALL(cudaStreamCreateWithFlags)
FAKE_CALL(cudaStreamDestroy)
FAKE_CALL(cudaStreamSynchronize)
FAKE_CALL(cudaStreamQuery)
FAKE_CALL(cudaStreamWaitEvent)
FAKE_CALL(cudaEventCreate)
FAKE_CALL(cudaEventCreateWithFlags)
FAKE_CALL(cudaEventRecord)
FAKE_CALL(cudaEventQuery)
FAKE_CALL(cudaEventSynchronize)
FAKE_CALL(cudaEventElapsedTime)
FAKE_CALL(cudaEventDestroy)
