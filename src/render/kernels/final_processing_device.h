// Per-pixel functions of the final-processing and matte-injection kernels. Plain __device__
// functions so that tests can call them directly on the CPU stand-in.
#pragma once

#include "orvix_cuda.h"
#include "render/kernels/AudioMonitorParams.h"
#include "render/kernels/audio_monitor_device.h"

// Rec. 709 luma of a matte pixel as an alpha: clamped to [0, 1]; 0 where the luma is infinite
// or not a number (a broken matte must not poison the composite).
__device__ __forceinline__ float matteLumaAlpha(float4 matte) {
    const float luma = __fadd_rn(__fadd_rn(__fmul_rn(0.2126f, matte.x), __fmul_rn(0.7152f, matte.y)),
                                 __fmul_rn(0.0722f, matte.z));
    if (!(__fsub_rn(luma, luma) == 0.0f)) return 0.0f;   // infinite or NaN
    return fminf(fmaxf(luma, 0.0f), 1.0f);
}

// Mode 1: alpha from the matte's luma; any other mode: opaque.
__device__ __forceinline__ float4 matteInjectPixel(float4 source, float4 matte, int mode) {
    const float alpha = mode == 1 ? matteLumaAlpha(matte) : 1.0f;
    return make_float4(source.x, source.y, source.z, alpha);
}

__device__ __forceinline__ float blendChannel(float processed, float source, float amount) {
    return __fadd_rn(__fmul_rn(processed, amount), __fmul_rn(source, __fsub_rn(1.0f, amount)));
}

// One output pixel of final processing: visualiser, premultiplication, global blend toward the
// source (when `hasSource`), opaque alpha under a shown visualiser, then the progress panel of
// a running analysis (shown or not). x and y are surface coordinates of a width x height image.
__device__ __forceinline__ float4 finalProcessPixel(float4 pixel, bool hasSource, float4 source, int premultiply,
                                                    float globalBlend, int x, int y, int width, int height,
                                                    const AudioMonitorParams& monitor) {
    const bool shown = monitor.shown != 0;
    if (shown) pixel = drawAudioMonitorBackdrop(pixel, x, y, width, height, monitor);
    if (premultiply != 0) {
        pixel.x = __fmul_rn(pixel.x, pixel.w);
        pixel.y = __fmul_rn(pixel.y, pixel.w);
        pixel.z = __fmul_rn(pixel.z, pixel.w);
    }
    if (hasSource && globalBlend < 1.0f) {
        pixel.x = blendChannel(pixel.x, source.x, globalBlend);
        pixel.y = blendChannel(pixel.y, source.y, globalBlend);
        pixel.z = blendChannel(pixel.z, source.z, globalBlend);
        pixel.w = blendChannel(pixel.w, source.w, globalBlend);
    }
    if (shown) pixel.w = 1.0f;
    if (monitor.analysisRunning != 0) pixel = drawAudioMonitorOverlay(pixel, x, y, width, height, monitor);
    return pixel;
}
