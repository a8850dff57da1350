// Host-side entry to the final-processing and matte-injection kernels. CUDA-free: the stream
// is an opaque pointer and the results are CUDA error codes as ints (0 = success), so host code
// that only launches needs no CUDA header.
#pragma once

#include <cstdint>

#include "render/kernels/AudioMonitorParams.h"
#include "render/kernels/KernelArguments.h"

// Where the blend source lies over the output: output pixel (x, y) blends with source pixel
// (x - offsetX, y - offsetY) when that is inside width x height; elsewhere the output is kept
// as processed. A source of another size or origin thus blends only where the two overlap.
struct FinalBlendWindow {
    int32_t offsetX;
    int32_t offsetY;
    int32_t width;
    int32_t height;
};

// Launches applyFinalProcessingKernel over system.width x system.height in 16 x 16 blocks on
// `stream`, reading and writing `outputSurface` in place. Returns the launch's error code; the
// caller synchronises the stream before using the result.
int launchFinalProcessingKernel(void* stream, uint64_t outputSurface, uint64_t sourceSurface,
                                const SystemParameters& system, const AudioMonitorParams& monitor,
                                const FinalBlendWindow& sourceWindow);

// Launches zelk_matteInjectKernel over width x height in 16 x 16 blocks on `stream`: the
// source's colour with the alpha of `mode` (1: the matte's Rec. 709 luma, clamped to [0, 1],
// 0 where not finite; any other mode: 1) written to `destinationSurface`.
int launchMatteInjectKernel(void* stream, uint64_t sourceTexture, uint64_t matteTexture,
                            uint64_t destinationSurface, int mode, int width, int height);
