/*
 * These are the GPU stages around the effect's passes, and each ends by synchronising its stream,
 * so its result is complete when it returns. Matte injection reads the source texture's size,
 * keeps a same-sized float4 array with a surface and a texture in the caller's cache, and has a
 * kernel write the source colour with the chosen alpha into it. Final processing copies the output
 * image into a scratch array. When blending, it also copies the overlap of the blend source into a
 * second array, then runs one kernel on the output array and copies the result back in place.
 * Every CUDA failure is logged and the error state cleared, so the caller sees only false or 0.
 */
#include "render/FinalProcessing.h"

#include <algorithm>

#include "core/Logger.h"
#include "render/PinnedCache.h"
#include "render/Textures.h"
#include "render/kernels/final_processing.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// Logs a failed step with the CUDA error text and clears the error state, so that it cannot
// surface later as the failure of an unrelated call.
bool failed(cudaError_t status, const char* format) {
    if (status == cudaSuccess) return false;
    cudaGetLastError();
    logger().log(LOG_ERROR, format, cudaGetErrorString(status));
    return true;
}

// This works like failed, except that the format takes the copy kind, as an int, after the error
// text.
bool copyFailed(cudaError_t status, const char* format, cudaMemcpyKind kind) {
    if (status == cudaSuccess) return false;
    cudaGetLastError();
    logger().log(LOG_ERROR, format, cudaGetErrorString(status), static_cast<int>(kind));
    return true;
}

// Makes `image` a width x height array with its surface, keeping what it holds at that size.
// A failure (logged with `arrayFailure` or `surfaceFailure`) leaves it empty.
bool prepareSurface(ScratchSurface& image, int width, int height, const char* arrayFailure, const char* surfaceFailure) {
    // An image is reused only when both the array and the surface exist at this size. Otherwise
    // both are dropped, the surface before the array it views, and made again.
    if (image.array && image.surface && image.width == width && image.height == height) return true;
    image.surface.reset();
    image.array.reset();
    image.width = image.height = 0;
    // After either failure nothing is left behind: the array made before a surface failure is
    // freed and the size stays 0x0, so the next call tries again.
    if (failed(allocateFloat4Array(image.array.out(), width, height, true), arrayFailure)) return false;
    if (failed(createArraySurface(image.array.get(), image.surface.out()), surfaceFailure)) {
        image.array.reset();
        return false;
    }
    image.width = width;
    image.height = height;
    return true;
}

struct Overlap {
    int x0 = 0, y0 = 0, width = 0, height = 0;
};

// The overlap is in output coordinates. For an 1920x1080 output and a 1000x500 source at (-100,
// 700): x0 = 0, y0 = 700, x1 = 900, y1 = 1080, giving 900x380. Disjoint images give a width or
// height of 0.
Overlap overlapOf(const FinalBlendSource& source, int width, int height) {
    Overlap overlap;
    overlap.x0 = std::max(0, source.offsetX);
    overlap.y0 = std::max(0, source.offsetY);
    const int x1 = std::min(width, source.offsetX + source.width);
    const int y1 = std::min(height, source.offsetY + source.height);
    overlap.width = std::max(0, x1 - overlap.x0);
    overlap.height = std::max(0, y1 - overlap.y0);
    return overlap;
}

}  // namespace

bool applyFinalProcessing(cudaStream_t stream, const SystemParameters& system, const FinalBlendSource* source,
                          void* outputBuffer, int width, int height, int outputRowBytes,
                          const AudioMonitorParams* monitor, FinalProcessingScratch* scratch) {
    // Rows must be at least width pixels apart; a smaller row stride would make the copies overlap
    // rows.
    if (outputBuffer == nullptr || width < 1 || height < 1 || outputRowBytes < width * kBytesPerPixel) {
        logger().log(LOG_ERROR, "Final processing: invalid output (%p, %dx%d, row bytes %d)", outputBuffer, width,
                     height, outputRowBytes);
        return false;
    }
    // The visualiser, or the progress panel of a running analysis (drawn even when it is hidden).
    const bool shown = monitor != nullptr && (monitor->shown != 0 || monitor->analysisRunning != 0);
    const bool blendWanted = source != nullptr && source->data != nullptr && system.globalBlend < 1.0f;
    Overlap overlap;
    if (blendWanted) overlap = overlapOf(*source, width, height);
    // A blend also needs a non-empty overlap and a source whose rows hold its width. Without
    // these, globalBlend < 1 blends nothing.
    const bool blend = blendWanted && overlap.width > 0 && overlap.height > 0 &&
                       source->rowBytes >= source->width * kBytesPerPixel;
    // Returning true here leaves the output as the pipeline wrote it.
    if (!shown && system.premultiply == 0 && !blend) {
        logger().log(LOG_DEBUG, "Final processing: nothing to apply (no visualiser, no premultiply, blend 1)");
        return true;
    }

    cudaMemcpyKind uploadKind = cudaMemcpyDeviceToDevice;
    // chooseCopyKind sets how the output is reached. A HostToDevice result marks host memory,
    // which is then copied up and back down.
    if (!chooseCopyKind(outputBuffer, false, uploadKind)) return false;
    const bool hostOutput = uploadKind == cudaMemcpyHostToDevice;
    const cudaStream_t work = stream;
    if (hostOutput) {
        PinnedCache::getInstance().registerBuffer(outputBuffer,
                                                  static_cast<std::size_t>(height) * static_cast<std::size_t>(outputRowBytes));
    }

    FinalProcessingScratch callScratch;
    // Without a caller's scratch, the arrays belong to callScratch and exist for this call only.
    FinalProcessingScratch& arrays = scratch != nullptr ? *scratch : callScratch;
    ScratchSurface& output = arrays.output;
    if (!prepareSurface(output, width, height, "Failed to allocate output array for final processing: %s",
                        "Failed to create output surface: %s"))
        return false;
    // Only width pixels of each row are copied. Bytes past them in a wider row are neither read
    // nor written back. The copy is queued on `work`, so the kernel on the same stream runs after
    // it.
    if (copyFailed(cudaMemcpy2DToArrayAsync(output.array.get(), 0, 0, outputBuffer,
                                            static_cast<std::size_t>(outputRowBytes),
                                            static_cast<std::size_t>(width) * kBytesPerPixel,
                                            static_cast<std::size_t>(height), uploadKind, work),
                   "Failed to copy output buffer to array: %s (copyKind=%d)", uploadKind))
        return false;

    cudaSurfaceObject_t sourceSurface = 0;
    FinalBlendWindow window {0, 0, 0, 0};
    if (blend) {
        cudaMemcpyKind sourceKind = cudaMemcpyDeviceToDevice;
        if (!chooseCopyKind(source->data, false, sourceKind)) return false;
        if (sourceKind == cudaMemcpyHostToDevice) {
            PinnedCache::getInstance().registerBuffer(
                const_cast<void*>(source->data),
                static_cast<std::size_t>(source->height) * static_cast<std::size_t>(source->rowBytes));
        }
        // This points at the source pixel under the overlap's top-left corner. In the example
        // above that is source row 700 - 700 = 0 and column 0 - (-100) = 100.
        const char* first = static_cast<const char*>(source->data) +
                            static_cast<std::ptrdiff_t>(overlap.y0 - source->offsetY) * source->rowBytes +
                            static_cast<std::ptrdiff_t>(overlap.x0 - source->offsetX) * kBytesPerPixel;
        // Frame-sized, whatever the overlap, so that it is kept across frames: the overlap goes
        // to its corner and the kernel reads it through the window.
        ScratchSurface& blendSource = arrays.source;
        if (!prepareSurface(blendSource, width, height, "Failed to allocate source array for final processing: %s",
                            "Failed to create source surface: %s"))
            return false;
        // Only the overlap's width x height is copied, to the array's corner at (0, 0); the window
        // tells the kernel where that block lies in the output.
        if (copyFailed(cudaMemcpy2DToArrayAsync(blendSource.array.get(), 0, 0, first,
                                                static_cast<std::size_t>(source->rowBytes),
                                                static_cast<std::size_t>(overlap.width) * kBytesPerPixel,
                                                static_cast<std::size_t>(overlap.height), sourceKind, work),
                       "Failed to copy source buffer to array: %s (copyKind=%d)", sourceKind))
            return false;
        sourceSurface = blendSource.surface.get();
        window = FinalBlendWindow {overlap.x0, overlap.y0, overlap.width, overlap.height};
    }

    // A null monitor becomes a zeroed record, so the kernel always receives a full block.
    AudioMonitorParams monitorBlock {};
    if (monitor != nullptr) monitorBlock = *monitor;
    // The kernel works on a copy of `system` whose size is this call's, whatever the caller's copy
    // held.
    SystemParameters block = system;
    block.width = width;
    block.height = height;

    const int launched =
        launchFinalProcessingKernel(work, output.surface.get(), sourceSurface, block, monitorBlock, window);
    // The launcher's int is read as a CUDA error. Synchronising afterwards also catches failures
    // that occur while the kernel runs.
    if (failed(static_cast<cudaError_t>(launched), "Failed to launch final processing kernel: %s")) return false;
    if (failed(cudaStreamSynchronize(work), "Final processing kernel failed: %s")) return false;

    // The result goes back the way it came: down to host memory for host output, otherwise device
    // to device.
    const cudaMemcpyKind downloadKind = hostOutput ? cudaMemcpyDeviceToHost : cudaMemcpyDeviceToDevice;
    cudaError_t status = cudaMemcpy2DFromArrayAsync(outputBuffer, static_cast<std::size_t>(outputRowBytes),
                                                    output.array.get(), 0, 0,
                                                    static_cast<std::size_t>(width) * kBytesPerPixel,
                                                    static_cast<std::size_t>(height), downloadKind, work);
    // The copy is finished before returning, because the caller may read or hand on the output
    // buffer as soon as this returns.
    if (status == cudaSuccess) status = cudaStreamSynchronize(work);
    if (copyFailed(status, "Failed to copy result back to output buffer: %s (copyKind=%d)", downloadKind)) return false;

    logger().log(LOG_DEBUG, "Final processing completed successfully");
    return true;
}

// Zeroing the sizes makes the next prepareSurface allocate again instead of trusting empty
// handles.
void FinalProcessingScratch::release() {
    for (ScratchSurface* image : {&output, &source}) {
        image->surface.reset();
        image->array.reset();
        image->width = image->height = 0;
    }
}

// The views are destroyed before the array, and resetting the cache to zeros makes the next
// applyMatteInjection rebuild it.
void releaseMatteInjectionCache(MatteInjectionCache& cache) {
    if (cache.texture != 0) cudaDestroyTextureObject(cache.texture);
    if (cache.surface != 0) cudaDestroySurfaceObject(cache.surface);
    if (cache.array != nullptr) cudaFreeArray(cache.array);
    cache = MatteInjectionCache {};
}

namespace {

// The size comes from the texture's resource: an array is asked through cudaArrayGetInfo, and a
// pitched 2D resource carries it in its description. Any other resource type fails.
bool sourceTextureSize(cudaTextureObject_t texture, int& width, int& height) {
    width = 0;
    height = 0;
    cudaResourceDesc resource {};
    cudaError_t status = cudaGetTextureObjectResourceDesc(&resource, texture);
    if (status != cudaSuccess) {
        cudaGetLastError();
        logger().log(LOG_ERROR, "applyMatteInjection: cudaGetTextureObjectResourceDesc failed: %s",
                     cudaGetErrorString(status));
    } else if (resource.resType == cudaResourceTypeArray) {
        cudaChannelFormatDesc channels {};
        cudaExtent extent {};
        unsigned int flags = 0;
        status = cudaArrayGetInfo(&channels, &extent, &flags, resource.res.array.array);
        if (status != cudaSuccess) {
            cudaGetLastError();
            logger().log(LOG_ERROR, "applyMatteInjection: cudaArrayGetInfo failed: %s", cudaGetErrorString(status));
        } else {
            width = static_cast<int>(extent.width);
            height = static_cast<int>(extent.height);
        }
    } else if (resource.resType == cudaResourceTypePitch2D) {
        width = static_cast<int>(resource.res.pitch2D.width);
        height = static_cast<int>(resource.res.pitch2D.height);
    } else {
        logger().log(LOG_ERROR, "applyMatteInjection: unsupported srcTex resource type %d",
                     static_cast<int>(resource.resType));
    }
    // This one check covers every path: a failed query or a zero size leaves a dimension below 1.
    if (width < 1 || height < 1) {
        logger().log(LOG_ERROR, "applyMatteInjection: failed to read srcTex dimensions");
        return false;
    }
    return true;
}

}  // namespace

cudaTextureObject_t applyMatteInjection(cudaStream_t stream, cudaTextureObject_t sourceTexture,
                                        cudaTextureObject_t matteTexture, int mode, MatteInjectionCache& cache) {
    if (sourceTexture == 0) {
        logger().log(LOG_ERROR, "applyMatteInjection: srcTex is null");
        return 0;
    }
    int width = 0;
    int height = 0;
    if (!sourceTextureSize(sourceTexture, width, height)) return 0;

    // The old cache is released before rebuilding. A failure below therefore leaves it zeroed
    // rather than stale, and the next call tries again.
    if (cache.texture == 0 || cache.width != width || cache.height != height) {
        releaseMatteInjectionCache(cache);
        UniqueArray array;
        UniqueSurface surface;
        UniqueTexture texture;
        if (failed(allocateFloat4Array(array.out(), width, height, true), "applyMatteInjection: cudaMallocArray failed: %s"))
            return 0;
        if (failed(createArraySurface(array.get(), surface.out()), "applyMatteInjection: cudaCreateSurfaceObject failed: %s"))
            return 0;
        if (failed(createArrayTexture(array.get(), texture.out()), "applyMatteInjection: cudaCreateTextureObject failed: %s"))
            return 0;
        // release() hands the array, surface and texture to the cache only once all three were
        // made.
        cache.array = array.release();
        cache.surface = surface.release();
        cache.texture = texture.release();
        cache.width = width;
        cache.height = height;
    }

    const int launched = launchMatteInjectKernel(stream, sourceTexture, matteTexture, cache.surface, mode, width, height);
    if (failed(static_cast<cudaError_t>(launched), "applyMatteInjection: kernel launch failed: %s")) return 0;
    // The wait makes the returned texture hold the injected image before the first pass reads it.
    if (failed(cudaStreamSynchronize(stream), "applyMatteInjection: kernel execution failed: %s")) return 0;
    logger().log(LOG_DEBUG, "Matte injection applied (mode=%d, %dx%d)", mode, width, height);
    // The cache keeps ownership of this texture and reuses it on later frames, so it is freed only
    // through releaseMatteInjectionCache.
    return cache.texture;
}
