// Images in "device" memory through the CUDA runtime API (the CPU stand-in in
// this build). Without the CUDA library the host offers host memory only.
#include <cstring>

#include "host/HostCore.h"

#ifdef ORVIX_TEST_HOST_CUDA
#include "orvix_cuda.h"
#endif

namespace orvix::testhost {

#ifdef ORVIX_TEST_HOST_CUDA

bool deviceAvailable() { return true; }

void* deviceAlloc(std::size_t bytes) {
  void* device = nullptr;
  if (cudaMalloc(&device, bytes) != cudaSuccess) return nullptr;
  return device;
}

void* deviceCopyOf(const HostImage& image) {
  void* device = deviceAlloc(image.byteSize());
  if (!device) return nullptr;
  if (cudaMemcpy(device, image.data(), image.byteSize(), cudaMemcpyHostToDevice) != cudaSuccess) {
    cudaFree(device);
    return nullptr;
  }
  return device;
}

bool deviceCopyBack(void* device, HostImage& image) {
  return device && cudaMemcpy(image.data(), device, image.byteSize(), cudaMemcpyDeviceToHost) == cudaSuccess;
}

bool deviceCopyIn(void* device, const HostImage& image) {
  return device && cudaMemcpy(device, image.data(), image.byteSize(), cudaMemcpyHostToDevice) == cudaSuccess;
}

void deviceFree(void* device) {
  if (device) cudaFree(device);
}

#else

bool deviceAvailable() { return false; }
void* deviceAlloc(std::size_t) { return nullptr; }
void* deviceCopyOf(const HostImage&) { return nullptr; }
bool deviceCopyBack(void*, HostImage&) { return false; }
bool deviceCopyIn(void*, const HostImage&) { return false; }
void deviceFree(void*) {}

#endif

}  // namespace orvix::testhost
