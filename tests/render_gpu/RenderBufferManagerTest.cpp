// The ping-pong render buffers of one pipeline run: pass order, the final copy at the target's
// own pitch, reuse, and clean undoing of every failed allocation step.
#include <gtest/gtest.h>

#include "GpuTestSupport.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"
#include "render/PinnedCache.h"
#include "render/RenderBufferManager.h"

namespace {

// Each pass writes 10 x (what the previous pass wrote) + pass + 1, so the final value spells
// out the whole chain of passes in order: 1, 12, 123, 1234, 12345.
__global__ void probePass(cudaTextureObject_t input, cudaSurfaceObject_t output, int pass, int width, int height) {
    // One thread per pixel in 16x16 blocks.
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    // The grid rounds up, so for width 7 threads 7..15 of each block row do nothing.
    if (x >= width || y >= height) return;
    float previous = 0.0f;
    // A zero texture handle makes `previous` 0, so the chain starts at pass + 1.
    if (input != 0) {
        // This samples the texel centre in normalised coordinates. For x=3 and width 7 that is 3.5
        // / 7 = 0.5, so each thread reads its own pixel.
        previous = tex2D<float4>(input, (static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                 (static_cast<float>(y) + 0.5f) / static_cast<float>(height)).x;
    }
    // For example, pass 2 reading 12 writes 12 x 10 + 3 = 123.
    const float value = previous * 10.0f + static_cast<float>(pass + 1);
    // The surface x offset is in bytes (16 per float4). Green and blue hold the pixel's own
    // coordinates, so a shifted or mirrored copy shows up in the checks.
    surf2Dwrite(make_float4(value, static_cast<float>(x), static_cast<float>(y), 1.0f), output, x * 16, y);
}

// The stream is synchronised after each pass, so the next pass reads a finished array. For a 7x5
// frame the grid is 1x1 block.
void runPasses(RenderBufferManager& manager, int passes, int width, int height) {
    for (int pass = 0; pass < passes; ++pass) {
        const dim3 grid((width + 15) / 16, (height + 15) / 16, 1);
        ASSERT_EQ(cudaStandinLaunch(probePass, grid, dim3(16, 16, 1), 0, nullptr, manager.getInputTexture(pass),
                                    manager.getOutputSurface(pass), pass, width, height),
                  cudaSuccess);
        ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    }
}

// Every test must end with the same live object count it started with.
class RenderBufferManagerTest : public ::testing::Test {
protected:
    void SetUp() override { objectsAtStart = gputest::liveObjects(); }
    void TearDown() override {
        cudaStandin::clearInjectedFailures();
        // Reading the last error clears any error left by an injected failure, so it cannot
        // surface in a later check.
        cudaGetLastError();
        EXPECT_EQ(gputest::liveObjects(), objectsAtStart) << "CUDA objects leaked";
    }
    std::size_t objectsAtStart = 0;
};

// The 48 padding bytes give rows of 7 x 16 + 48 = 160 bytes. The values must land at that pitch
// and leave the padding marker in place.
TEST_F(RenderBufferManagerTest, FinalCopyHoldsTheWholeChainOfPassesAtTheTargetsPitch) {
    const float expected[] = {1.0f, 12.0f, 123.0f, 1234.0f, 12345.0f};
    for (int passes = 1; passes <= 5; ++passes) {
        RenderBufferManager manager;
        const int width = 7, height = 5;    // odd sizes: no pixel may be missed or mirrored
        gputest::HostFrame target(width, height, 48);
        ASSERT_TRUE(manager.initialize(width, height, target.data(), passes));
        runPasses(manager, passes, width, height);
        // The copy runs inside a frame scope, where a large host target may be page-locked for its
        // duration.
        PinnedCache::FrameScope frame;
        ASSERT_TRUE(manager.copyFinalResult(nullptr, passes, target.data(), width, height, target.rowBytes()));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(target.at(x, y).r, expected[passes - 1]) << passes << " passes at " << x << "," << y;
                ASSERT_EQ(target.at(x, y).g, static_cast<float>(x));
                ASSERT_EQ(target.at(x, y).b, static_cast<float>(y));
            }
        }
        EXPECT_TRUE(target.paddingUntouched()) << passes << " passes";
    }
}

// The pitch returned by `cudaMallocPitch` can exceed 5 x 16 bytes. The read-back uses the same
// pitch, so a copy made at the packed width would misplace rows.
TEST_F(RenderBufferManagerTest, FinalCopyIntoDeviceMemoryUsesTheGivenPitch) {
    RenderBufferManager manager;
    const int width = 5, height = 3;
    void* device = nullptr;
    std::size_t pitch = 0;
    ASSERT_EQ(cudaMallocPitch(&device, &pitch, width * 16, height), cudaSuccess);
    ASSERT_TRUE(manager.initialize(width, height, device, 2));
    runPasses(manager, 2, width, height);
    ASSERT_TRUE(manager.copyFinalResult(nullptr, 2, device, width, height, static_cast<int>(pitch)));
    gputest::HostFrame back(width, height);
    ASSERT_EQ(cudaMemcpy2D(back.data(), back.rowBytes(), device, pitch, width * 16, height, cudaMemcpyDeviceToHost),
              cudaSuccess);
    // This is the last pixel after two passes: 1 x 10 + 2 = 12.
    EXPECT_EQ(back.at(4, 2).r, 12.0f);
    cudaFree(device);
}

// A new pass count reuses the same objects. A new width remakes them with the same count but more
// bytes: 2 x 16 x 8 x 16 = 4096 instead of 2048.
TEST_F(RenderBufferManagerTest, KeepsItsBuffersForAnotherPassCountAndRemakesThemForAnotherSize) {
    RenderBufferManager manager;
    ASSERT_TRUE(manager.initialize(8, 8, nullptr, 4));
    const std::size_t held = gputest::liveObjects();
    ASSERT_TRUE(manager.initialize(8, 8, nullptr, 3));
    EXPECT_EQ(gputest::liveObjects(), held);
    EXPECT_EQ(manager.getPassCount(), 3);
    const std::size_t bytes8 = cudaStandin::deviceBytesInUse();
    ASSERT_TRUE(manager.initialize(16, 8, nullptr, 3));
    EXPECT_EQ(gputest::liveObjects(), held);
    EXPECT_GT(cudaStandin::deviceBytesInUse(), bytes8);
}

// The passes read and write the two arrays only: a set is two frames of device memory.
TEST_F(RenderBufferManagerTest, HoldsItsTwoPingPongArraysAndNothingBeside) {
    const std::size_t bytesAtStart = cudaStandin::deviceBytesInUse();
    RenderBufferManager manager;
    ASSERT_TRUE(manager.initialize(24, 10, nullptr, 4));
    // 2 x 24 x 10 x 16 = 7680 bytes for four passes, independent of the pass count.
    EXPECT_EQ(cudaStandin::deviceBytesInUse() - bytesAtStart, 2u * 24 * 10 * 16);
    manager.release();
    EXPECT_EQ(cudaStandin::deviceBytesInUse(), bytesAtStart);
}

// Each step fails the first or second call of one allocation kind. After a failure the manager
// must hold no objects, report uninitialised, hand out a zero surface, and succeed again on the
// next attempt.
TEST_F(RenderBufferManagerTest, EveryFailedAllocationStepUndoesTheEarlierOnes) {
    const struct {
        const char* call;
        int after;
    } steps[] = {{"cudaMallocArray", 0},         {"cudaMallocArray", 1},
                 {"cudaCreateTextureObject", 0}, {"cudaCreateTextureObject", 1},
                 {"cudaCreateSurfaceObject", 0}, {"cudaCreateSurfaceObject", 1}};
    for (const auto& step : steps) {
        RenderBufferManager manager;
        cudaStandin::injectFailure(step.call, cudaErrorMemoryAllocation, step.after, 1);
        EXPECT_FALSE(manager.initialize(8, 8, nullptr, 4)) << step.call << " #" << step.after;
        cudaStandin::clearInjectedFailures();
        EXPECT_EQ(gputest::liveObjects(), objectsAtStart) << step.call << " #" << step.after;
        EXPECT_FALSE(manager.isInitialized());
        EXPECT_EQ(manager.getOutputSurface(0), 0u);
        // The same manager recovers once memory is available again.
        EXPECT_TRUE(manager.initialize(8, 8, nullptr, 4)) << step.call;
        manager.release();
    }
}

// These checks run one refusal at a time: no buffers yet, then a 48-byte pitch below the 64-byte
// row, then a width of 8 beyond the 4-wide buffers.
TEST_F(RenderBufferManagerTest, RefusesACopyThatDoesNotFitTheTarget) {
    RenderBufferManager manager;
    gputest::HostFrame target(4, 4);
    EXPECT_FALSE(manager.copyFinalResult(nullptr, 1, target.data(), 4, 4, target.rowBytes())) << "not initialised";
    ASSERT_TRUE(manager.initialize(4, 4, target.data(), 1));
    EXPECT_FALSE(manager.copyFinalResult(nullptr, 1, target.data(), 4, 4, 4 * 16 - 16)) << "pitch below a row";
    EXPECT_FALSE(manager.copyFinalResult(nullptr, 1, target.data(), 8, 4, 8 * 16)) << "larger than the buffers";
}

}  // namespace
