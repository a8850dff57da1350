// Final processing and matte injection: two small kernels around the effect's passes.
#include "render/kernels/final_processing.h"

#include "orvix_cuda.h"
#include "render/kernels/final_processing_device.h"

__global__ void applyFinalProcessingKernel(cudaSurfaceObject_t outputSurface, cudaSurfaceObject_t sourceSurface,
                                           SystemParameters system, AudioMonitorParams monitor,
                                           FinalBlendWindow sourceWindow) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x >= system.width || y >= system.height) return;

    float4 pixel;
    surf2Dread(&pixel, outputSurface, x * 16, y);
    const int sx = x - sourceWindow.offsetX;
    const int sy = y - sourceWindow.offsetY;
    const bool hasSource = sourceSurface != 0 && sx >= 0 && sy >= 0 && sx < sourceWindow.width &&
                           sy < sourceWindow.height;
    float4 source = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (hasSource && system.globalBlend < 1.0f) surf2Dread(&source, sourceSurface, sx * 16, sy);
    pixel = finalProcessPixel(pixel, hasSource, source, system.premultiply, system.globalBlend, x, y,
                              system.width, system.height, monitor);
    surf2Dwrite(pixel, outputSurface, x * 16, y);
}

__global__ void zelk_matteInjectKernel(cudaTextureObject_t sourceTexture, cudaTextureObject_t matteTexture,
                                       cudaSurfaceObject_t destinationSurface, int mode, int width, int height) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x >= width || y >= height) return;
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    const float4 source = tex2D<float4>(sourceTexture, u, v);
    const float4 matte = mode == 1 ? tex2D<float4>(matteTexture, u, v) : make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    surf2Dwrite(matteInjectPixel(source, matte, mode), destinationSurface, x * 16, y);
}

namespace {
dim3 pixelGrid(int width, int height) {
    return dim3(static_cast<unsigned>((width + 15) / 16), static_cast<unsigned>((height + 15) / 16), 1);
}
}  // namespace

int launchFinalProcessingKernel(void* stream, uint64_t outputSurface, uint64_t sourceSurface,
                                const SystemParameters& system, const AudioMonitorParams& monitor,
                                const FinalBlendWindow& sourceWindow) {
    if (system.width < 1 || system.height < 1) return static_cast<int>(cudaErrorInvalidValue);
    const dim3 grid = pixelGrid(system.width, system.height);
    const dim3 block(16, 16, 1);
    cudaStream_t cudaStream = static_cast<cudaStream_t>(stream);
    const cudaSurfaceObject_t out = outputSurface;
    const cudaSurfaceObject_t src = sourceSurface;
#ifdef __CUDACC__
    applyFinalProcessingKernel<<<grid, block, 0, cudaStream>>>(out, src, system, monitor, sourceWindow);
#else
    cudaStandinLaunch<applyFinalProcessingKernel>(grid, block, 0, cudaStream, out, src, system, monitor,
                                                  sourceWindow);
#endif
    return static_cast<int>(cudaGetLastError());
}

int launchMatteInjectKernel(void* stream, uint64_t sourceTexture, uint64_t matteTexture,
                            uint64_t destinationSurface, int mode, int width, int height) {
    if (width < 1 || height < 1) return static_cast<int>(cudaErrorInvalidValue);
    const dim3 grid = pixelGrid(width, height);
    const dim3 block(16, 16, 1);
    cudaStream_t cudaStream = static_cast<cudaStream_t>(stream);
    const cudaTextureObject_t src = sourceTexture;
    const cudaTextureObject_t matte = matteTexture;
    const cudaSurfaceObject_t dst = destinationSurface;
#ifdef __CUDACC__
    zelk_matteInjectKernel<<<grid, block, 0, cudaStream>>>(src, matte, dst, mode, width, height);
#else
    cudaStandinLaunch<zelk_matteInjectKernel>(grid, block, 0, cudaStream, src, matte, dst, mode, width, height);
#endif
    return static_cast<int>(cudaGetLastError());
}
