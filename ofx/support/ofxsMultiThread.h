#pragma once
// Running work on the host's threads, and the image processor base that
// splits a render window across them or hands it to a GPU path.

#include "ofxsCore.h"
#include "ofxsImageEffect.h"

namespace OFX {
namespace MultiThread {

// Runs multiThreadFunction on up to nThreads host threads. Without the host's
// multi-thread suite, or when called from a spawned thread (where the host
// refuses recursion), it runs once on the calling thread as thread 0 of 1.
class Processor {
 public:
  virtual ~Processor() = default;
  virtual void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) = 0;
  // 0 asks for one thread per CPU. Exceptions thrown by a worker are
  // rethrown here once every thread has finished.
  void multiThread(unsigned int nThreads = 0);
};

unsigned int getNumCPUs();
unsigned int getThreadIndex();
bool isSpawnedThread();

}  // namespace MultiThread

class ImageProcessor : public MultiThread::Processor {
 public:
  explicit ImageProcessor(ImageEffect& effect) : _effect(effect) {}

  void setDstImg(Image* image) { _dstImg = image; }
  void setRenderWindow(const OfxRectI& window) { _renderWindow = window; }
  // Copies the GPU switches and only the enabled API's queue or stream.
  void setGPURenderArgs(const GPURenderArgs& args);

  // OpenCL, then CUDA, then Metal when enabled, else the CPU path on the
  // host's threads. Does nothing for an empty window or one outside the
  // destination bounds.
  void process();

  virtual void processImagesOpenCL() {}
  virtual void processImagesCUDA() {}
  virtual void processImagesMetal() {}
  virtual void multiThreadProcessImages(OfxRectI window) = 0;

 protected:
  ImageEffect& _effect;
  Image* _dstImg = nullptr;
  OfxRectI _renderWindow{0, 0, 0, 0};
  bool _isEnabledOpenCLRender = false;
  bool _isEnabledCudaRender = false;
  bool _isEnabledMetalRender = false;
  void* _pOpenCLCmdQ = nullptr;
  void* _pCudaStream = nullptr;
  void* _pMetalCmdQ = nullptr;

 private:
  void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) override;
  OfxRectI clippedWindow_{0, 0, 0, 0};
};

}  // namespace OFX
