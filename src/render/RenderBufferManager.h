#pragma once
// The GPU working set of one pipeline run at one output size: two float4 arrays A and B, each
// with a texture and a surface, used ping-pong between the passes (pass n reads what pass n-1
// wrote), the matte-injection cache and final processing's arrays. The passes read and write only
// the arrays, so a set holds two frames (three with a matte cache, up to two more once final
// processing ran at its size). The instance's buffer pool keeps one manager per frame size, so a
// host that alternates proxy and full frames finds every array of both ready.
//
// Ping-pong rule: pass 0 has no input texture; an odd pass reads A, an even pass above 0 reads
// B; an even pass writes A, an odd pass writes B. The result of n passes is in A when n is odd,
// in B when n is even.

#include <cstddef>
#include <cstdint>

#include "orvix_cuda.h"
#include "render/FinalProcessing.h"

class RenderBufferManager {
public:
    RenderBufferManager();
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // Makes the ping-pong set for width x height, or keeps it when the size is the same
    // (whatever the pass count). False after undoing partial work when an allocation fails.
    bool initialize(int width, int height, const void* dstImgBuffer, int passCount);

    cudaTextureObject_t getInputTexture(int pass) const;
    cudaSurfaceObject_t getOutputSurface(int pass) const;

    // Copies the last pass's array into `dst` (host or device memory, rows `dstPitch` apart).
    bool copyFinalResult(cudaStream_t stream, int passCount, void* dst, int width, int height, int dstPitch);

    // Final processing in place on `destination`, in this set's own final-processing arrays.
    bool applyFinalProcessing(cudaStream_t stream, const SystemParameters& system, const FinalBlendSource* source,
                              void* destination, int width, int height, int destinationPitch,
                              const AudioMonitorParams* monitor);
    // Frame-sized arrays final processing keeps in this set (0 to 2).
    int finalProcessingFrames() const;
    cudaTextureObject_t applyMatteInjection(cudaStream_t stream, cudaTextureObject_t sourceTexture,
                                            cudaTextureObject_t matteTexture, int mode);

    // The device buffer the main kernel's blur passes build their tap table in
    // (kBlurTapTableBytes), allocated on first use and kept until release(). Null when it
    // cannot be allocated: the passes then compute their taps per pixel, with the same result.
    void* blurTapTable();

    void releaseMatteCache();
    void releaseBuffers();
    void release();

    bool isInitialized() const { return initialized; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getPassCount() const { return passCount; }
    const MatteInjectionCache& matteCache() const { return matte; }

private:
    void reset();
    bool allocatePingPongBuffers();
    void releasePingPongBuffers();

    int32_t width = 0;
    int32_t height = 0;
    int32_t passCount = 0;
    bool initialized = false;
    cudaTextureObject_t textureA = 0;
    cudaTextureObject_t textureB = 0;
    cudaSurfaceObject_t surfaceA = 0;
    cudaSurfaceObject_t surfaceB = 0;
    cudaArray_t arrayA = nullptr;
    cudaArray_t arrayB = nullptr;
    MatteInjectionCache matte;
    FinalProcessingScratch finalScratch;
    void* tapTable = nullptr;
};
