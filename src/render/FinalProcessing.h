#pragma once
// The two GPU stages around the effect's passes: matte injection (before the first pass reads
// the first input) and final processing (visualiser, premultiplication, global blend, in place on
// the host's output image once per frame).

#include <cstdint>

#include "orvix_cuda.h"
#include "render/Textures.h"
#include "render/kernels/AudioMonitorParams.h"
#include "render/kernels/KernelArguments.h"

// The matte-injection result kept between frames: a float4 array with a surface to write it and
// a texture to read it, rebuilt only when the source size changes.
struct MatteInjectionCache {
    cudaArray_t array = nullptr;
    cudaSurfaceObject_t surface = 0;
    cudaTextureObject_t texture = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The image the output is blended back toward, with its own layout. (offsetX, offsetY) is the
// source's origin relative to the output's: output pixel (x, y) meets source pixel
// (x - offsetX, y - offsetY). Only the overlap of the two is blended.
struct FinalBlendSource {
    const void* data = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

// A frame-sized float4 array with a surface over it.
struct ScratchSurface {
    UniqueArray array;
    UniqueSurface surface;   // destroyed before the array it views
    int32_t width = 0;
    int32_t height = 0;
};

// Final processing's working arrays, kept from frame to frame by their owner (the render-buffer
// set of one frame size): allocating and freeing frame-sized arrays every frame costs time, and
// cudaFree may wait for the whole device. The output's copy is made on the first frame that needs
// final processing, the blend source's on the first that blends; both are remade only for another
// frame size, and both stay until release().
struct FinalProcessingScratch {
    ScratchSurface output;
    ScratchSurface source;
    void release();
};

// Applies final processing in place on `outputBuffer` (host or device memory, `outputRowBytes`
// apart). `system` carries width, height, globalBlend and premultiply; `source` may be null and
// is only read when globalBlend < 1; `monitor` may be null (a zeroed record is used). A frame
// that needs none of the three steps is left untouched without any GPU work. The arrays come
// from `scratch`, or are made for this call alone when it is null. False on failure, after
// logging; the output then holds the pipeline's result unless the copy back failed.
bool applyFinalProcessing(cudaStream_t stream, const SystemParameters& system, const FinalBlendSource* source,
                          void* outputBuffer, int width, int height, int outputRowBytes,
                          const AudioMonitorParams* monitor, FinalProcessingScratch* scratch = nullptr);

// Builds (or reuses, at the same size) `cache` and writes into it the source texture's colour
// with the alpha of `mode` (1: the matte's luma; 2: opaque). Returns the cache's texture, or 0
// on failure (logged).
cudaTextureObject_t applyMatteInjection(cudaStream_t stream, cudaTextureObject_t sourceTexture,
                                        cudaTextureObject_t matteTexture, int mode, MatteInjectionCache& cache);

// Releases the cache's texture, surface and array and zeroes it.
void releaseMatteInjectionCache(MatteInjectionCache& cache);
