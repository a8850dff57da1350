// What a texture or surface object handle points at in the CPU stand-in. The
// runtime library fills these views; the device functions (tex2D, surf2Dwrite)
// read them inline, so a fetch costs no call into the library.
#pragma once

#include <cstdint>

#include "standin_export.h"
#include "standin_runtime_types.h"

// What a fetch reads first, in one load: whether the texture still exists and,
// if so, whether the common configuration's straight-line sampler applies, so a
// fetch pays for neither a second check nor the general path's branches.
// Which device a texture belongs to is checked once per launch, never per fetch.
enum cudaStandinTextureState : int {
    cudaStandinTextureDead = 0,
    cudaStandinTextureGeneral = 1,
    cudaStandinTextureLinearClampFloat4 = 2,  // four channels, linear filter, clamp in x and y
};

// The sampling state of one texture object. A handle is the address of its view;
// views are pooled and never freed, so a stale handle reads a dead state rather
// than freed memory.
struct cudaStandinTextureView {
    const unsigned char* base;  // first texel of row 0
    size_t pitch;               // bytes from one row to the next
    int width;                  // texels
    int height;                 // rows
    int channels;               // 1, 2 or 4 channels of 32-bit float
    int addressMode[2];         // cudaTextureAddressMode in x and y
    int filterMode;             // cudaTextureFilterMode
    int normalizedCoords;       // non-zero: coordinates in [0, 1)
    float borderColor[4];
    float coordinateScale[2];   // width and height when normalised, else 1: x 1 is exact, so one formula serves both
    int state;                  // cudaStandinTextureState; dead once destroyed or its memory is freed
};

// The memory behind one surface object (a CUDA array with surface load/store).
struct cudaStandinSurfaceView {
    unsigned char* base;
    size_t pitch;
    int width;        // elements
    int height;       // rows
    int elementSize;  // bytes per element
    int alive;
};

extern "C" {
// Reports a fault inside a running kernel (an out-of-range surface access, a
// fetch from a dead texture): the error becomes sticky, as a trap is on a GPU,
// and the rest of the grid is abandoned.
ORVIX_CUDA_STANDIN_API void cudaStandinTrap(cudaError_t error, const char* what, int x, int y);
}
