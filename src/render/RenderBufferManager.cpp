/*
 * Manages two ping-pong float4 CUDA arrays, A and B, each with a texture for reading and a surface
 * for writing. initialize allocates them for a frame size and keeps them while the size stays the
 * same. Passes alternate between them through getInputTexture and getOutputSurface.
 * copyFinalResult then moves the last pass's array into the target, choosing the copy kind by
 * where the target lives. The manager also holds a matte-injection cache, final-processing scratch
 * and a lazily allocated blur tap table, and release frees all of them.
 */
#include "render/RenderBufferManager.h"
#include "render/kernels/KernelLaunch.h"

#include <atomic>
#include <chrono>

#include "core/Logger.h"
#include "render/CopyTiming.h"
#include "render/PinnedCache.h"
#include "render/Textures.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

double toMB(uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// Process-wide counters for the once-a-second metrics line; they only feed the log.
struct InitMetrics {
    std::atomic<int> inits {0};
    std::atomic<int> failures {0};
    std::atomic<int> bufferChanges {0};
    // Destination pointer of the previous allocating initialize; exchange compares against it so
    // each switch of destination counts once.
    std::atomic<const void*> lastBuffer {nullptr};
    // Wall-clock second of the previous allocating initialize; 0 means none yet, so the first call
    // never prints a metrics line.
    std::atomic<long long> lastSecond {0};
};
InitMetrics metrics;

// Set by the first final copy, so the chosen copy kind is logged at INFO once per process.
std::atomic<bool> copyKindLogged {false};

long long wallClockSecond() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// True on failure, after clearing CUDA's last error and logging `format`, whose single %s receives
// the error string; false on success, so callers chain it inside if-conditions.
bool logFailure(cudaError_t status, const char* format) {
    if (status == cudaSuccess) return false;
    cudaGetLastError();
    logger().log(LOG_ERROR, format, cudaGetErrorString(status));
    return true;
}

}  // namespace

// reset only assigns fields and frees nothing, so it belongs where nothing is allocated yet.
RenderBufferManager::RenderBufferManager() { reset(); }

RenderBufferManager::~RenderBufferManager() { release(); }

void RenderBufferManager::reset() {
    width = height = passCount = 0;
    initialized = false;
    textureA = textureB = 0;
    surfaceA = surfaceB = 0;
    arrayA = arrayB = nullptr;
    matte = MatteInjectionCache {};
}

// Pass count does not affect allocation, so same-size calls only update it. Example: 1920x1080
// with 3 passes, then 5 passes, keeps the arrays; 1920x1080 then 1280x720 releases and
// reallocates.
bool RenderBufferManager::initialize(int newWidth, int newHeight, const void* dstImgBuffer, int newPassCount) {
    if (initialized && width == newWidth && height == newHeight) {
        if (passCount == newPassCount) {
            logger().log(LOG_DEBUG, "RenderBufferManager: Reusing existing buffers (%dx%d)", width, height);
        } else {
            logger().log(LOG_DEBUG, "RenderBufferManager: Pass count changed (%d→%d) but reusing buffers (same size)",
                         passCount, newPassCount);
            passCount = newPassCount;
        }
        return true;
    }
    if (initialized) {
        logger().log(LOG_DEBUG, "RenderBufferManager: Dimensions changed (%dx%d→%dx%d) - reallocating", width, height,
                     newWidth, newHeight);
        releaseBuffers();
    }

    // Only calls that reach allocation are counted. When the second changes, the previous counts
    // are logged and zeroed through exchange.
    ++metrics.inits;
    if (metrics.lastBuffer.exchange(dstImgBuffer) != dstImgBuffer) ++metrics.bufferChanges;
    const long long second = wallClockSecond();
    const long long previous = metrics.lastSecond.exchange(second);
    if (previous != second && previous != 0) {
        logger().log(LOG_DEBUG, "📊 RenderBufferManager CUDA metrics (last second): %d inits, %d failures, %d dstImgBuffer changes",
                     metrics.inits.exchange(0), metrics.failures.exchange(0), metrics.bufferChanges.exchange(0));
    }

    // A zero or negative size fails with nothing allocated and `initialized` false.
    if (newWidth < 1 || newHeight < 1) {
        logger().log(LOG_ERROR, "Failed to initialize CUDA buffers");
        ++metrics.failures;
        return false;
    }
    width = newWidth;
    height = newHeight;
    // Computed in 64 bits, so width*height*bytes cannot overflow int; used only for the log.
    const uint64_t bufferBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kBytesPerPixel;
    logger().log(LOG_INFO, "RenderBufferManager: Allocating CUDA ping-pong buffers (%dx%d, %.2f MB each)", width, height,
                 toMB(bufferBytes));
    // Set before allocation because allocatePingPongBuffers logs it; on failure all three sizes
    // are zeroed so the manager reads as empty.
    passCount = newPassCount;
    if (!allocatePingPongBuffers()) {
        logger().log(LOG_ERROR, "Failed to initialize CUDA buffers");
        ++metrics.failures;
        width = height = passCount = 0;
        return false;
    }
    initialized = true;
    logger().log(LOG_INFO, "RenderBufferManager: CUDA buffers initialized successfully");
    return true;
}

bool RenderBufferManager::allocatePingPongBuffers() {
    // Scope guard: any early return before `keep` is set destroys whatever was already created.
    // releasePingPongBuffers skips zero or null handles, so if texture B fails, only arrays A and
    // B and texture A are freed.
    struct Partial {
        RenderBufferManager& owner;
        bool keep = false;
        ~Partial() {
            if (!keep) owner.releasePingPongBuffers();
        }
    } partial {*this};

    if (logFailure(allocateFloat4Array(&arrayA, width, height, true), "Failed to allocate CUDA array A: %s")) return false;
    if (logFailure(allocateFloat4Array(&arrayB, width, height, true), "Failed to allocate CUDA array B: %s")) return false;
    // Textures and surfaces are created on the arrays, so both arrays must exist first.
    if (logFailure(createArrayTexture(arrayA, &textureA), "Failed to create texture object A: %s")) return false;
    if (logFailure(createArrayTexture(arrayB, &textureB), "Failed to create texture object B: %s")) return false;
    if (logFailure(createArraySurface(arrayA, &surfaceA), "Failed to create surface object A: %s")) return false;
    if (logFailure(createArraySurface(arrayB, &surfaceB), "Failed to create surface object B: %s")) return false;

    logger().log(LOG_INFO, "RenderBufferManager CUDA: Initialized %dx%d ping-pong buffers (totalPasses=%d)", width,
                 height, passCount);
    partial.keep = true;
    return true;
}

void RenderBufferManager::releasePingPongBuffers() {
    // Host buffers pinned for this manager's copies are released by the frame that pinned them
    // (PinnedCache::FrameScope), never here: another render may be copying from them right now.
    if (textureA != 0) cudaDestroyTextureObject(textureA);
    if (textureB != 0) cudaDestroyTextureObject(textureB);
    if (surfaceA != 0) cudaDestroySurfaceObject(surfaceA);
    if (surfaceB != 0) cudaDestroySurfaceObject(surfaceB);
    if (arrayA != nullptr) cudaFreeArray(arrayA);
    if (arrayB != nullptr) cudaFreeArray(arrayB);
    // Zeroed handles let a later call, or the destructor after a failed allocation, skip objects
    // already destroyed.
    textureA = textureB = 0;
    surfaceA = surfaceB = 0;
    arrayA = arrayB = nullptr;
    // Clears any error left by the destroy calls, so a later unrelated CUDA call does not report
    // it.
    cudaGetLastError();
    logger().log(LOG_DEBUG, "RenderBufferManager CUDA: Cleaned up");
}

// Pass 0 has no earlier pass and gets 0. Odd passes read A and even passes read B, matching
// getOutputSurface: pass 0 writes A, pass 1 reads A and writes B, pass 2 reads B and writes A.
cudaTextureObject_t RenderBufferManager::getInputTexture(int pass) const {
    if (!initialized) {
        logger().log(LOG_ERROR, "RenderBufferManager not initialized");
        return 0;
    }
    if (pass <= 0) return 0;
    return (pass % 2 == 1) ? textureA : textureB;
}

cudaSurfaceObject_t RenderBufferManager::getOutputSurface(int pass) const {
    if (!initialized) {
        logger().log(LOG_ERROR, "RenderBufferManager not initialized");
        return 0;
    }
    return (pass % 2 == 0) ? surfaceA : surfaceB;
}

bool RenderBufferManager::copyFinalResult(cudaStream_t stream, int finalPassCount, void* dst, int copyWidth,
                                          int copyHeight, int dstPitch) {
    if (!initialized) {
        logger().log(LOG_ERROR, "RenderBufferManager not initialized for final copy");
        return false;
    }
    // The buffers are copied whole, so the target must match their size and each pitched row must
    // hold a full row of pixels.
    if (dst == nullptr || finalPassCount < 1 || copyWidth != width || copyHeight != height ||
        dstPitch < copyWidth * kBytesPerPixel) {
        logger().log(LOG_ERROR, "Final copy refused: %p, %d passes, %dx%d (buffers %dx%d), pitch %d", dst,
                     finalPassCount, copyWidth, copyHeight, width, height, dstPitch);
        return false;
    }
    // The last pass is finalPassCount-1, and even passes write A. Example: 3 passes end on pass 2
    // (A); 2 passes end on pass 1 (B).
    const bool fromA = (finalPassCount - 1) % 2 == 0;
    cudaArray_t source = fromA ? arrayA : arrayB;
    logger().log(LOG_DEBUG, "Copying final result from cudaArray%s to output buffer (pitch=%d bytes)", fromA ? "A" : "B",
                 dstPitch);

    cudaMemcpyKind kind = cudaMemcpyDeviceToDevice;
    // A failed pointer query fails the copy instead of guessing a direction.
    if (!chooseCopyKind(dst, true, kind)) return false;
    if (!copyKindLogged.exchange(true)) {
        logger().log(LOG_INFO, "Final copy: copyKind=%d to %p", static_cast<int>(kind), dst);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(copyWidth) * kBytesPerPixel;
    cudaError_t status = cudaSuccess;
    // Host target: registerBuffer pins it for the rest of the current frame scope, or returns
    // false without a scope or over budget. The copy then runs from pageable memory, and its time
    // is recorded together with whether it was pinned.
    if (kind == cudaMemcpyDeviceToHost) {
        // Pins the full pitched extent, height times pitch, not just width times bytes per pixel.
        const bool pinned = PinnedCache::getInstance().registerBuffer(
            dst, static_cast<std::size_t>(copyHeight) * static_cast<std::size_t>(dstPitch));
        const float milliseconds = CopyTiming::time(
            stream,
            [&]() {
                return cudaMemcpy2DFromArrayAsync(dst, static_cast<std::size_t>(dstPitch), source, 0, 0, rowBytes,
                                                  static_cast<std::size_t>(copyHeight), kind, stream);
            },
            "D2H", &status);
        CopyTiming::recordDeviceToHost(milliseconds, pinned);
    } else {
        status = cudaMemcpy2DFromArrayAsync(dst, static_cast<std::size_t>(dstPitch), source, 0, 0, rowBytes,
                                            static_cast<std::size_t>(copyHeight), kind, stream);
        // Waits for the copy, so a true return means the target holds the final pass.
        if (status == cudaSuccess) status = cudaStreamSynchronize(stream);
    }
    if (status != cudaSuccess) {
        cudaGetLastError();
        logger().log(LOG_ERROR, "cudaMemcpy2DFromArray failed: %s (copyKind=%d)", cudaGetErrorString(status),
                     static_cast<int>(kind));
        return false;
    }
    return true;
}

bool RenderBufferManager::applyFinalProcessing(cudaStream_t stream, const SystemParameters& system,
                                               const FinalBlendSource* source, void* destination, int finalWidth,
                                               int finalHeight, int destinationPitch, const AudioMonitorParams* monitor) {
    // Without ping-pong buffers, final processing is allowed only when a shown audio monitor is
    // passed; the scratch handed on is reused across frames.
    if (!initialized && (monitor == nullptr || monitor->shown == 0)) {
        logger().log(LOG_ERROR, "RenderBufferManager not initialized for final processing");
        return false;
    }
    return ::applyFinalProcessing(stream, system, source, destination, finalWidth, finalHeight, destinationPitch,
                                  monitor, &finalScratch);
}

int RenderBufferManager::finalProcessingFrames() const {
    // Number of scratch arrays final processing currently holds, from 0 to 2.
    return (finalScratch.output.array ? 1 : 0) + (finalScratch.source.array ? 1 : 0);
}

cudaTextureObject_t RenderBufferManager::applyMatteInjection(cudaStream_t stream, cudaTextureObject_t sourceTexture,
                                                             cudaTextureObject_t matteTexture, int mode) {
    // The matte cache is passed by reference, so its array persists between frames.
    return ::applyMatteInjection(stream, sourceTexture, matteTexture, mode, matte);
}

void RenderBufferManager::releaseMatteCache() {
    // Nothing to free when the cache holds no texture, surface or array.
    if (matte.texture == 0 && matte.surface == 0 && matte.array == nullptr) return;
    releaseMatteInjectionCache(matte);
}

// Frees only the ping-pong buffers; passCount, matte cache, scratch and tap table stay untouched.
void RenderBufferManager::releaseBuffers() {
    if (!initialized) return;
    releasePingPongBuffers();
    width = height = 0;
    initialized = false;
    logger().log(LOG_DEBUG, "RenderBufferManager: CUDA buffers cleaned up");
}

// Allocated once and then returned as is. After a failure the pointer stays null, so the next call
// tries again.
void* RenderBufferManager::blurTapTable() {
    if (tapTable != nullptr) return tapTable;
    void* pointer = nullptr;
    const cudaError_t status = cudaMalloc(&pointer, static_cast<std::size_t>(kBlurTapTableBytes));
    if (status != cudaSuccess) {
        // Not an error of the frame: the passes fall back to per-pixel taps.
        cudaGetLastError();
        logger().log(LOG_DEBUG, "No blur tap table (%s); taps are computed per pixel", cudaGetErrorString(status));
        return nullptr;
    }
    tapTable = pointer;
    return tapTable;
}

// The destructor calls this; matte cache and scratch go first, then the ping-pong buffers, then
// the tap table.
void RenderBufferManager::release() {
    releaseMatteCache();
    finalScratch.release();
    releaseBuffers();
    if (tapTable != nullptr) {
        // cudaFree waits for the device, so no pass still reads the table.
        cudaFree(tapTable);
        // Nulling the pointer keeps a later release from freeing the table twice.
        tapTable = nullptr;
    }
}
