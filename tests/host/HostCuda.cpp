// Images in "device" memory through the CUDA runtime API (the CPU stand-in in
// this build). Without the CUDA library the host offers host memory only.
//
// The host's own copies never use the legacy default stream: a plug-in's work
// on it during a render is what the host flags, so the host keeps off it too.
// Copies go on the render's stream when the host hands one over and lets its
// writes complete late (they land only in that stream's order, as a real host's
// uploads do), else on a private stream the host waits for.
#include <cstring>
#include <map>
#include <mutex>

#include "host/HostCore.h"

#ifdef ORVIX_TEST_HOST_CUDA
#include "orvix_cuda.h"
#ifndef ORVIX_CUDA_RUNTIME
#include "orvix_cuda_standin_controls.h"
#endif
#endif

namespace orvix::testhost {

#ifdef ORVIX_TEST_HOST_CUDA

namespace {

// Set between renderStarted and renderFinished on the thread that renders.
thread_local bool renderingOnThisThread = false;

// The host's own upload on the legacy default stream, left to complete late. The stand-in
// flags work on that stream during a render as the plug-in's: the host steps out of the
// render's mark for its own.
template <class Copy>
bool copyOnLegacyStream(Copy copy) {
#ifndef ORVIX_CUDA_RUNTIME
  const bool rendering = renderingOnThisThread;
  if (rendering) cudaStandin::renderFinished();
  cudaStandin::setStreamCompletesLate(cudaStreamLegacy, true);
#endif
  const bool copied = copy(cudaStreamLegacy) == cudaSuccess;
#ifndef ORVIX_CUDA_RUNTIME
  if (rendering) cudaStandin::renderStarted();
#endif
  return copied;
}

// Runs one upload or download: on `stream` left pending when `late`, else on a
// stream of its own that it waits for.
template <class Copy>
bool copyOnStream(void* stream, bool late, Copy copy) {
  if (late && stream == static_cast<void*>(cudaStreamLegacy)) return copyOnLegacyStream(copy);
  if (late && stream != nullptr) return copy(static_cast<cudaStream_t>(stream)) == cudaSuccess;
  cudaStream_t own = nullptr;
  if (cudaStreamCreateWithFlags(&own, cudaStreamNonBlocking) != cudaSuccess) return false;
  const bool copied = copy(own) == cudaSuccess && cudaStreamSynchronize(own) == cudaSuccess;
  cudaStreamDestroy(own);
  return copied;
}

// Makes `device` current for the scope (nothing for -1) and restores the thread's own.
class OnDevice {
 public:
  explicit OnDevice(int device) {
    if (device < 0 || cudaGetDevice(&previous_) != cudaSuccess || previous_ == device) return;
    switched_ = cudaSetDevice(device) == cudaSuccess;
  }
  ~OnDevice() {
    if (switched_) cudaSetDevice(previous_);
  }
  OnDevice(const OnDevice&) = delete;
  OnDevice& operator=(const OnDevice&) = delete;

 private:
  int previous_ = 0;
  bool switched_ = false;
};

// The allocation and device of every image the host handed out, so that it frees each from its
// own device without a pointer query (tests make those fail on purpose).
struct Owner {
  void* base = nullptr;
  int device = 0;
};
std::mutex ownersMutex;
std::map<void*, Owner> owners;

// `bytes` of device memory handed out `offset` bytes into their allocation.
void* deviceAllocAt(std::size_t bytes, std::size_t offset, int onDevice) {
  OnDevice scope(onDevice);
  void* base = nullptr;
  if (cudaMalloc(&base, bytes + offset) != cudaSuccess) return nullptr;
  int current = 0;
  cudaGetDevice(&current);
  void* handed = static_cast<unsigned char*>(base) + offset;
  std::lock_guard<std::mutex> lock(ownersMutex);
  owners[handed] = Owner{base, current};
  return handed;
}

}  // namespace

bool deviceAvailable() { return true; }

void* deviceAlloc(std::size_t bytes, int onDevice) { return deviceAllocAt(bytes, 0, onDevice); }

void* deviceCopyOf(const HostImage& image, void* stream, bool late, int onDevice, std::size_t offset) {
  void* device = deviceAllocAt(image.byteSize(), offset, onDevice);
  if (!device) return nullptr;
  if (!deviceCopyIn(device, image, stream, late)) {
    deviceFree(device);
    return nullptr;
  }
  return device;
}

bool deviceCopyBack(void* device, HostImage& image, void* stream) {
  if (!device) return false;
  // The frame is complete in the order of the stream the host handed over.
  if (stream != nullptr && cudaStreamSynchronize(static_cast<cudaStream_t>(stream)) != cudaSuccess) return false;
  return copyOnStream(nullptr, false, [&](cudaStream_t s) {
    return cudaMemcpyAsync(image.data(), device, image.byteSize(), cudaMemcpyDeviceToHost, s);
  });
}

bool deviceCopyIn(void* device, const HostImage& image, void* stream, bool late) {
  return device && copyOnStream(stream, late, [&](cudaStream_t s) {
           return cudaMemcpyAsync(device, image.data(), image.byteSize(), cudaMemcpyHostToDevice, s);
         });
}

void deviceFree(void* device, void* pendingStream) {
  if (!device) return;
  if (pendingStream) cudaStreamSynchronize(static_cast<cudaStream_t>(pendingStream));
  Owner owner{device, -1};
  {
    std::lock_guard<std::mutex> lock(ownersMutex);
    auto found = owners.find(device);
    if (found != owners.end()) {
      owner = found->second;
      owners.erase(found);
    }
  }
  OnDevice scope(owner.device);
  cudaFree(owner.base);
}

void* legacyStream() { return static_cast<void*>(cudaStreamLegacy); }

void settleLegacyStream() {
  cudaStreamSynchronize(cudaStreamLegacy);
#ifndef ORVIX_CUDA_RUNTIME
  cudaStandin::setStreamCompletesLate(cudaStreamLegacy, false);
#endif
}

void* hostStreamCreate() {
  cudaStream_t stream = nullptr;
  if (cudaStreamCreateWithFlags(&stream, cudaStreamNonBlocking) != cudaSuccess) return nullptr;
#ifndef ORVIX_CUDA_RUNTIME
  cudaStandin::setStreamCompletesLate(stream, true);
#endif
  return stream;
}

void hostStreamDestroy(void* stream) {
  if (stream) cudaStreamDestroy(static_cast<cudaStream_t>(stream));
}

#ifndef ORVIX_CUDA_RUNTIME
void renderStarted() {
  renderingOnThisThread = true;
  cudaStandin::renderStarted();
}
void renderFinished() {
  cudaStandin::renderFinished();
  renderingOnThisThread = false;
}
std::uint64_t legacyStreamCallsDuringRender() { return cudaStandin::legacyStreamCallsDuringRender(); }
std::uint64_t pendingDeviceWork() { return cudaStandin::pendingOperations(); }
#else
void renderStarted() {}
void renderFinished() {}
std::uint64_t legacyStreamCallsDuringRender() { return 0; }
std::uint64_t pendingDeviceWork() { return 0; }
#endif

#else

bool deviceAvailable() { return false; }
void* deviceAlloc(std::size_t, int) { return nullptr; }
void* deviceCopyOf(const HostImage&, void*, bool, int, std::size_t) { return nullptr; }
bool deviceCopyBack(void*, HostImage&, void*) { return false; }
bool deviceCopyIn(void*, const HostImage&, void*, bool) { return false; }
void deviceFree(void*, void*) {}
void* legacyStream() { return nullptr; }
void settleLegacyStream() {}
void* hostStreamCreate() { return nullptr; }
void hostStreamDestroy(void*) {}
void renderStarted() {}
void renderFinished() {}
std::uint64_t legacyStreamCallsDuringRender() { return 0; }
std::uint64_t pendingDeviceWork() { return 0; }

#endif

}  // namespace orvix::testhost
