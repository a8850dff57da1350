// Where a frame runs: the device of the host's images, and the stream every copy, clear and pass
// of the frame goes on, ordered after what the host still has queued for its images.
#include <stdexcept>

#include "core/Logger.h"
#include "render/DeviceScope.h"
#include "render/GenericEffect.h"
#include "render/PinnedCache.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

}  // namespace

bool GenericEffect::ensureOwnStream(bool afterLegacyStream) {
    cudaStream_t& stream = afterLegacyStream ? legacyOrderedStream : ownStream;
    if (stream != nullptr) return true;
    const unsigned int flags = afterLegacyStream ? cudaStreamDefault : cudaStreamNonBlocking;
    cudaStream_t created = nullptr;
    const cudaError_t status = cudaStreamCreateWithFlags(&created, flags);
    if (status != cudaSuccess) {
        cudaGetLastError();
        logger().log(LOG_ERROR, "cudaStreamCreateWithFlags failed (%s)", cudaGetErrorString(status));
        return false;
    }
    stream = created;
    if (!afterLegacyStream) ownStreamCreated = true;
    logger().log(LOG_INFO, afterLegacyStream
                               ? "Created plugin-owned CUDA stream %p (blocking: ordered after the host's default-stream work)"
                               : "Created plugin-owned CUDA stream %p (non-blocking, avoids default stream deadlock)",
                 static_cast<void*>(created));
    return true;
}

void GenericEffect::selectFrameStream(const OFX::RenderArguments& args, FrameContext& frame) {
    const cudaStream_t host = args.isEnabledCudaRender ? static_cast<cudaStream_t>(args.pCudaStream) : nullptr;
    frame.stream = host;
    frame.hostStream = nullptr;
    const bool noGpuEnabled = !args.isEnabledCudaRender && !args.isEnabledOpenCLRender && !args.isEnabledMetalRender;
    const bool hasCudaKernels = definitionHasKernelsFor(definition, "cuda");
    frame.cudaForced = hasCudaKernels && (hostCapabilities.cudaFallback || noGpuEnabled);
    // A frame never issues work on the legacy default stream, which would serialise it with every
    // blocking stream of the host: without a stream from the host it runs on one of the
    // instance's own.
    const bool ownWanted = frame.cudaForced || (hasCudaKernels && host == nullptr);
    if (!ownWanted) return;
    // A host that enables CUDA but names no stream may still have the upload of an input or a
    // write of the output queued on the legacy default stream: OpenFX does not promise its images
    // complete. A blocking stream is ordered after that work by the runtime itself. Every other
    // frame runs on a non-blocking stream, which waits for nothing of the host's but what it
    // names.
    const bool afterLegacyStream = args.isEnabledCudaRender && host == nullptr;
    // The legacy default stream is no fallback: the frame fails, and the next one tries again.
    if (!ensureOwnStream(afterLegacyStream)) throw std::runtime_error("The plug-in's CUDA stream could not be made");
    frame.stream = afterLegacyStream ? legacyOrderedStream : ownStream;
    frame.hostStream = host;
    frame.orderAfterHost();
}

void GenericEffect::FrameContext::orderAfterHost() {
    if (hostStream == nullptr || hostStream == stream) return;
    cudaError_t status = cudaSuccess;
    if (hostReady == nullptr) status = cudaEventCreateWithFlags(&hostReady, cudaEventDisableTiming);
    if (status == cudaSuccess) status = cudaEventRecord(hostReady, hostStream);
    if (status == cudaSuccess) status = cudaStreamWaitEvent(stream, hostReady, 0);
    if (status != cudaSuccess) {
        cudaGetLastError();
        logger().log(LOG_ERROR, "Ordering the plug-in's stream after the host's stream failed: %s",
                     cudaGetErrorString(status));
        throw std::runtime_error("Ordering after the host's stream failed");
    }
}

void GenericEffect::FrameContext::finishQueuedWork() {
    if (stream == nullptr) return;
    const cudaError_t status = cudaStreamSynchronize(stream);
    if (status != cudaSuccess) {
        // The frame already failed; what the wait reports adds nothing to its outcome.
        cudaGetLastError();
        logger().log(LOG_DEBUG, "Waiting for a failed frame's GPU work: %s", cudaGetErrorString(status));
    }
}

int GenericEffect::fetchOutputDevice(const OFX::RenderArguments& args, FrameContext& frame) {
    OFX::Clip* outputClip = findClip("output");
    OFX::Image* output = outputClip != nullptr ? frame.fetchImage(*outputClip, args.time) : nullptr;
    if (output == nullptr) throw std::runtime_error("Failed to fetch output image");
    frame.outputImage = output;
    const MemoryLocation location = locateMemory(output->getPixelData());
    if (!location.known) throw std::runtime_error("The output's memory could not be located");
    if (location.device && location.deviceOrdinal >= 0) return location.deviceOrdinal;
    int current = 0;
    if (cudaGetDevice(&current) != cudaSuccess) {
        cudaGetLastError();
        throw std::runtime_error("No current CUDA device");
    }
    return current;
}

void GenericEffect::releaseDeviceResources() {
    DeviceScope onTheirDevice(gpuDevice);
    cleanupTextures();
    releaseGpuResources();
    flushBufferPool(nullptr);
    invalidateAccumulation();
}
