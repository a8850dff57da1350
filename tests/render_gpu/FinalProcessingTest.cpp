// Final processing (premultiplication and the global blend, in place on the output) and matte
// injection (the first input's colour with the matte's luma as alpha).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GpuTestSupport.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"
#include "render/FinalProcessing.h"
#include "render/PinnedCache.h"
#include "render/Textures.h"
#include "render/kernels/final_processing_device.h"

namespace {

using gputest::HostFrame;
using gputest::Pixel;

// Builds the parameters from value-initialised SystemParameters, so every field other than size,
// blend and the premultiply flag stays zero; the flag is stored as an int, 1 or 0.
SystemParameters finalSystem(int width, int height, float blend, bool premultiply) {
    SystemParameters system {};
    system.width = width;
    system.height = height;
    system.globalBlend = blend;
    system.premultiply = premultiply ? 1 : 0;
    return system;
}

class FinalProcessingTest : public ::testing::Test {
protected:
    void SetUp() override { objectsAtStart = gputest::liveObjects(); }
    void TearDown() override {
        cudaStandin::clearInjectedFailures();
        // Reads and clears the last CUDA error, so an error that a test leaves behind does not
        // show up in the next one.
        cudaGetLastError();
        EXPECT_EQ(gputest::liveObjects(), objectsAtStart) << "CUDA objects leaked";
    }
    std::size_t objectsAtStart = 0;
    PinnedCache::FrameScope frame;
};

TEST_F(FinalProcessingTest, PremultipliesThenBlendsTowardTheSource) {
    // Output (0.8, 0.4, 0.2, 0.5) and source (0, 1, 1, 1); the blend gives blend*output +
    // (1-blend)*source on all four channels, alpha included. For example, g = 0.25*0.4 + 0.75*1 =
    // 0.85; after premultiply r = 0.25*(0.8*0.5) = 0.1 and b = 0.25*0.1 + 0.75 = 0.775.
    const struct {
        const char* label;
        bool premultiply;
        float blend;
        bool source;
        Pixel expected;
    } cases[] = {
        {"nothing to do", false, 1.0f, true, {0.8f, 0.4f, 0.2f, 0.5f}},
        {"premultiply", true, 1.0f, true, {0.4f, 0.2f, 0.1f, 0.5f}},
        {"blend 0.25, alpha included", false, 0.25f, true, {0.2f, 0.85f, 0.8f, 0.875f}},
        {"premultiply before the blend", true, 0.25f, true, {0.1f, 0.8f, 0.775f, 0.875f}},
        {"blend without a source", false, 0.25f, false, {0.8f, 0.4f, 0.2f, 0.5f}},
    };
    for (const auto& c : cases) {
        HostFrame output(5, 3, 32);
        output.fill({0.8f, 0.4f, 0.2f, 0.5f});
        HostFrame source(5, 3, 16);
        source.fill({0.0f, 1.0f, 1.0f, 1.0f});
        // The fields are pixels, row bytes, width, height and the source's x and y offset within
        // the output.
        FinalBlendSource blend {source.data(), source.rowBytes(), 5, 3, 0, 0};
        ASSERT_TRUE(applyFinalProcessing(nullptr, finalSystem(5, 3, c.blend, c.premultiply), c.source ? &blend : nullptr,
                                         output.data(), 5, 3, output.rowBytes(), nullptr))
            << c.label;
        // Checks the last pixel of the last row, where a wrong row stride would land first.
        const Pixel& p = output.at(4, 2);
        EXPECT_NEAR(p.r, c.expected.r, 1e-6) << c.label;
        EXPECT_NEAR(p.g, c.expected.g, 1e-6) << c.label;
        EXPECT_NEAR(p.b, c.expected.b, 1e-6) << c.label;
        EXPECT_NEAR(p.a, c.expected.a, 1e-6) << c.label;
        EXPECT_TRUE(output.paddingUntouched()) << c.label;
    }
}

// A blend of 1 and no premultiply leaves nothing to change, so not one byte may cross between host
// and device.
TEST_F(FinalProcessingTest, AFrameWithNothingToApplyCostsNoGpuWork) {
    HostFrame output(64, 64);
    cudaStandin::resetCounters();
    ASSERT_TRUE(applyFinalProcessing(nullptr, finalSystem(64, 64, 1.0f, false), nullptr, output.data(), 64, 64,
                                     output.rowBytes(), nullptr));
    EXPECT_EQ(cudaStandin::bytesCopiedHostToDevice() + cudaStandin::bytesCopiedDeviceToHost(), 0u);
}

TEST_F(FinalProcessingTest, ASourceOfAnotherSizeOrOriginBlendsOnlyWhereItOverlaps) {
    HostFrame output(6, 4);
    output.fill({1.0f, 1.0f, 1.0f, 1.0f});
    // Narrower, shorter and shifted by (2, 1): it covers output pixels x 2..4, y 1..2.
    HostFrame source(3, 2, 16);
    source.fill({0.0f, 0.0f, 0.0f, 0.0f});
    FinalBlendSource blend {source.data(), source.rowBytes(), 3, 2, 2, 1};
    ASSERT_TRUE(applyFinalProcessing(nullptr, finalSystem(6, 4, 0.5f, false), &blend, output.data(), 6, 4,
                                     output.rowBytes(), nullptr));
    // Inside the overlap, 0.5*1 + 0.5*0 = 0.5; outside it, the output keeps 1.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 2;
            EXPECT_EQ(output.at(x, y).r, inside ? 0.5f : 1.0f) << x << "," << y;
        }
    }
    // A source that misses the output entirely blends nothing.
    FinalBlendSource away {source.data(), source.rowBytes(), 3, 2, 10, 10};
    HostFrame untouched(6, 4);
    untouched.fill({1.0f, 1.0f, 1.0f, 1.0f});
    // The offset (10, 10) lies beyond the 6x4 output, so no pixel overlaps it.
    ASSERT_TRUE(applyFinalProcessing(nullptr, finalSystem(6, 4, 0.5f, false), &away, untouched.data(), 6, 4,
                                     untouched.rowBytes(), nullptr));
    EXPECT_EQ(untouched.at(3, 2).r, 1.0f);
}

TEST_F(FinalProcessingTest, WorksInPlaceOnDeviceMemory) {
    const int width = 3, height = 2;
    HostFrame start(width, height);
    start.fill({0.6f, 0.6f, 0.6f, 0.5f});
    void* device = nullptr;
    std::size_t pitch = 0;
    // The pitch from cudaMallocPitch may exceed width*16, and it is passed as the row stride, so
    // the kernel must step rows by it.
    ASSERT_EQ(cudaMallocPitch(&device, &pitch, width * 16, height), cudaSuccess);
    ASSERT_EQ(cudaMemcpy2D(device, pitch, start.data(), start.rowBytes(), width * 16, height, cudaMemcpyHostToDevice),
              cudaSuccess);
    ASSERT_TRUE(applyFinalProcessing(nullptr, finalSystem(width, height, 1.0f, true), nullptr, device, width, height,
                                     static_cast<int>(pitch), nullptr));
    HostFrame back(width, height);
    ASSERT_EQ(cudaMemcpy2D(back.data(), back.rowBytes(), device, pitch, width * 16, height, cudaMemcpyDeviceToHost),
              cudaSuccess);
    // Premultiplied 0.6*0.5 = 0.3, written in place on the device and read back.
    EXPECT_NEAR(back.at(2, 1).r, 0.3f, 1e-6);
    cudaFree(device);
}

// Each array step fails at its first call and then at its second, likewise for texture copy and
// surface creation, and finally the kernel launch fails. Every case must return false, leave the
// output's pixels as they were, free every object it made and leave no CUDA error pending.
TEST_F(FinalProcessingTest, EveryFailingStepReportsFailureAndLeavesTheOutputAsItWas) {
    const struct {
        const char* call;
        int after;
    } steps[] = {{"cudaMallocArray", 0}, {"cudaMemcpy2DToArrayAsync", 0}, {"cudaCreateSurfaceObject", 0},
                 {"cudaMallocArray", 1}, {"cudaMemcpy2DToArrayAsync", 1}, {"cudaCreateSurfaceObject", 1},
                 {"cudaLaunchKernel", 0}};
    for (const auto& step : steps) {
        HostFrame output(4, 4);
        output.fill({0.8f, 0.4f, 0.2f, 0.5f});
        HostFrame source(4, 4);
        FinalBlendSource blend {source.data(), source.rowBytes(), 4, 4, 0, 0};
        // The third argument matches the "#after" label: it picks which call of that name fails,
        // and the last argument makes it fail once.
        cudaStandin::injectFailure(step.call, cudaErrorMemoryAllocation, step.after, 1);
        EXPECT_FALSE(applyFinalProcessing(nullptr, finalSystem(4, 4, 0.5f, true), &blend, output.data(), 4, 4,
                                          output.rowBytes(), nullptr))
            << step.call << " #" << step.after;
        cudaStandin::clearInjectedFailures();
        EXPECT_EQ(output.at(1, 1).r, 0.8f) << step.call;
        EXPECT_EQ(gputest::liveObjects(), objectsAtStart) << step.call << " #" << step.after;
        EXPECT_EQ(cudaGetLastError(), cudaSuccess) << step.call;
    }
}

// Mode 1 takes alpha from the matte's luma clamped to [0, 1]: pure red gives 0.2126, 2 gives 1, -1
// gives 0. Infinity and NaN both give 0, and the matte's own alpha is ignored. With mode 2, a
// black matte of alpha 0 still yields alpha 1. The colour channels always come from the first
// input.
TEST(MatteInjectionPixel, TakesAlphaFromTheMattesLuma) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float4 matte;
        int mode;
        float alpha;
    } cases[] = {
        {make_float4(1, 1, 1, 0), 1, 1.0f},     {make_float4(0.5f, 0.5f, 0.5f, 1), 1, 0.5f},
        {make_float4(2, 2, 2, 1), 1, 1.0f},     {make_float4(-1, -1, -1, 1), 1, 0.0f},
        {make_float4(inf, 0, 0, 1), 1, 0.0f},   {make_float4(nan, 0, 0, 1), 1, 0.0f},
        {make_float4(1, 0, 0, 1), 1, 0.2126f},  {make_float4(0, 0, 0, 0), 2, 1.0f},
    };
    for (const auto& c : cases) {
        const float4 out = matteInjectPixel(make_float4(0.1f, 0.2f, 0.3f, 0.4f), c.matte, c.mode);
        EXPECT_NEAR(out.w, c.alpha, 1e-6) << c.matte.x << " mode " << c.mode;
        EXPECT_EQ(out.x, 0.1f);
        EXPECT_EQ(out.z, 0.3f);
    }
}

// A 1x1-pixel-exact array texture of `frame`.
struct ArrayTexture {
    // Members are destroyed in reverse order, so the texture is released before the array it
    // reads.
    UniqueArray array;
    UniqueTexture texture;
    ArrayTexture(const HostFrame& frame) {
        // Rows are copied as width*16 bytes, four floats per pixel.
        EXPECT_EQ(allocateFloat4Array(array.out(), frame.width(), frame.height(), false), cudaSuccess);
        EXPECT_EQ(cudaMemcpy2DToArray(array.get(), 0, 0, frame.data(), frame.rowBytes(), frame.width() * 16,
                                      frame.height(), cudaMemcpyHostToDevice),
                  cudaSuccess);
        EXPECT_EQ(createArrayTexture(array.get(), texture.out()), cudaSuccess);
    }
};

TEST_F(FinalProcessingTest, MatteInjectionReusesItsResultAtTheSameSizeAndRebuildsItForAnother) {
    HostFrame colour(4, 3);
    colour.fill({0.2f, 0.4f, 0.6f, 0.0f});
    HostFrame matte(4, 3);
    matte.fill({0.5f, 0.5f, 0.5f, 1.0f});
    HostFrame wider(6, 3);
    {
        ArrayTexture source(colour), mask(matte), other(wider);
        MatteInjectionCache cache;
        // The matte is grey 0.5, so its luma is 0.5 and that becomes the result's alpha.
        const cudaTextureObject_t first = applyMatteInjection(nullptr, source.texture.get(), mask.texture.get(), 1, cache);
        ASSERT_NE(first, 0u);
        const std::size_t held = gputest::liveObjects();
        // Same source size: the cached texture comes back and the live object count stays the
        // same.
        EXPECT_EQ(applyMatteInjection(nullptr, source.texture.get(), mask.texture.get(), 1, cache), first);
        EXPECT_EQ(gputest::liveObjects(), held) << "same size: nothing new";

        HostFrame back(4, 3);
        ASSERT_EQ(cudaMemcpy2DFromArray(back.data(), back.rowBytes(), cache.array, 0, 0, 4 * 16, 3, cudaMemcpyDeviceToHost),
                  cudaSuccess);
        EXPECT_NEAR(back.at(3, 2).a, 0.5f, 1e-6);
        EXPECT_EQ(back.at(3, 2).g, 0.4f);

        // A source 6 wide forces a new result; the old array and texture are freed, so the count
        // matches `held` again.
        ASSERT_NE(applyMatteInjection(nullptr, other.texture.get(), mask.texture.get(), 2, cache), 0u);
        EXPECT_EQ(cache.width, 6);
        EXPECT_EQ(gputest::liveObjects(), held) << "the old result was released";
        // A null source texture yields 0 and no result.
        EXPECT_EQ(applyMatteInjection(nullptr, 0, mask.texture.get(), 1, cache), 0u);
        // Releases the cache before the ArrayTextures go out of scope, so the fixture's leak check
        // sees no objects left.
        releaseMatteInjectionCache(cache);
    }
}

}  // namespace
