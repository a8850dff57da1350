/*
 * Splits work across the host's threads through its multi-thread suite, and drives ImageProcessor
 * renders. Processor::multiThread hands runJob and a Job on its own stack to the host, and each
 * worker calls back into the processor's multiThreadFunction. The first exception a worker throws
 * is kept in the Job and rethrown on the calling thread after the host returns.
 * ImageProcessor::process clips the render window to the destination bounds and stores it in
 * clippedWindow_, then either calls one GPU hook or runs multiThread, where each thread renders
 * one horizontal band of that window.
 */
#include "ofxsMultiThread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace OFX {
namespace MultiThread {
namespace {

struct Job {
  Processor* processor;
  std::mutex mutex;
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
};

// Runs on host threads: nothing may escape into the host's thread pool.
void runJob(unsigned int threadIndex, unsigned int threadMax, void* arg) {
  Job* job = static_cast<Job*>(arg);
  try {
    job->processor->multiThreadFunction(threadIndex, threadMax);
  } catch (...) {
    // Set before taking the lock, so a failure is still reported if locking or storing the
    // exception throws; multiThread then raises a generic runtime_error instead.
    job->failed.store(true);
    try {
      std::lock_guard<std::mutex> lock(job->mutex);
      if (!job->failure) job->failure = std::current_exception();
    } catch (...) {
      // Keeping the first failure is a courtesy; escaping into the host's pool is not allowed.
    }
  }
}

}  // namespace

void Processor::multiThread(unsigned int nThreads) {
  const OfxMultiThreadSuiteV1* suite = suites().multiThread;
  if (nThreads == 0) nThreads = getNumCPUs();
  if (suite == nullptr || nThreads <= 1 || isSpawnedThread()) {
    multiThreadFunction(0, 1);
    return;
  }
  // The job lives in this frame, and its address is what every worker receives, so it must outlive
  // the host's multiThread call.
  Job job;
  job.processor = this;
  const OfxStatus status = suite->multiThread(&runJob, nThreads, &job);
  if (status != kOfxStatOK) {
    // The host could not spawn: do the work here rather than not at all.
    multiThreadFunction(0, 1);
    return;
  }
  // Only the first stored exception is rethrown; exceptions from later failing threads are
  // dropped.
  if (job.failure) std::rethrow_exception(job.failure);
  if (job.failed.load()) throw std::runtime_error("a worker thread failed");
}

unsigned int getNumCPUs() {
  const OfxMultiThreadSuiteV1* suite = suites().multiThread;
  unsigned int count = 0;
  if (suite != nullptr && suite->multiThreadNumCPUs(&count) == kOfxStatOK && count > 0) return count;
  // hardware_concurrency may report 0, so the result is never below 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned int getThreadIndex() {
  const OfxMultiThreadSuiteV1* suite = suites().multiThread;
  unsigned int index = 0;
  if (suite != nullptr && suite->multiThreadIndex(&index) == kOfxStatOK) return index;
  return 0;
}

bool isSpawnedThread() {
  const OfxMultiThreadSuiteV1* suite = suites().multiThread;
  return suite != nullptr && suite->multiThreadIsSpawnedThread() != 0;
}

}  // namespace MultiThread

void ImageProcessor::setGPURenderArgs(const GPURenderArgs& args) {
  _isEnabledOpenCLRender = args.isEnabledOpenCLRender;
  _isEnabledCudaRender = args.isEnabledCudaRender;
  _isEnabledMetalRender = args.isEnabledMetalRender;
  // A queue or stream pointer is kept only for an enabled API, so a disabled one always reads as
  // null.
  _pOpenCLCmdQ = args.isEnabledOpenCLRender ? args.pOpenCLCmdQ : nullptr;
  _pCudaStream = args.isEnabledCudaRender ? args.pCudaStream : nullptr;
  _pMetalCmdQ = args.isEnabledMetalRender ? args.pMetalCmdQ : nullptr;
}

void ImageProcessor::process() {
  OfxRectI window = _renderWindow;
  if (_dstImg != nullptr) {
    const OfxRectI bounds = _dstImg->getBounds();
    window.x1 = std::max(window.x1, bounds.x1);
    window.y1 = std::max(window.y1, bounds.y1);
    window.x2 = std::min(window.x2, bounds.x2);
    window.y2 = std::min(window.y2, bounds.y2);
  }
  // A window left empty by clipping, for example one wholly left of the image, renders nothing and
  // calls no hook.
  if (window.x2 <= window.x1 || window.y2 <= window.y1) return;
  clippedWindow_ = window;

  if (_isEnabledOpenCLRender) {
    processImagesOpenCL();
  } else if (_isEnabledCudaRender) {
    processImagesCUDA();
  } else if (_isEnabledMetalRender) {
    processImagesMetal();
  } else {
    const unsigned int rows = static_cast<unsigned int>(window.y2 - window.y1);
    // Never asks for more threads than rows: a 3-row window on 8 CPUs runs 3 threads.
    multiThread(std::min(rows, MultiThread::getNumCPUs()));
  }
}

void ImageProcessor::multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) {
  if (threadMax == 0) threadMax = 1;
  const int height = clippedWindow_.y2 - clippedWindow_.y1;
  // Ceiling division gives equal bands: height 10 over 4 threads gives chunk 3 and bands at
  // offsets [0,3), [3,6), [6,9), [9,10).
  const int chunk = (height + static_cast<int>(threadMax) - 1) / static_cast<int>(threadMax);
  OfxRectI slice = clippedWindow_;
  slice.y1 = clippedWindow_.y1 + static_cast<int>(threadIndex) * chunk;
  slice.y2 = std::min(slice.y1 + chunk, clippedWindow_.y2);
  // Trailing threads can get nothing: height 5 over 4 threads gives chunk 2, and thread 3 starts
  // at offset 6, past the end, so it returns.
  if (slice.y1 >= slice.y2) return;
  multiThreadProcessImages(slice);
}

}  // namespace OFX
