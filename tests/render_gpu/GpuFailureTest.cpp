// Failures of the CUDA calls of a frame: a failed frame is reported to the host (never OK over
// stale output), nothing leaks, and the instance renders correctly once the device recovers.
#include <gtest/gtest.h>

#include "GpuTestSupport.h"
#include "HostRenderSupport.h"
#include "host/TestHost.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"

namespace {

using gputest::atTime;
using orvix::testhost::HostConfig;
using orvix::testhost::HostImage;
using orvix::testhost::RGBA;
using orvix::testhost::TestHost;
using orvix::testhost::samePixels;

HostImage pattern(int width, int height, float phase) {
    HostImage image(width, height, 16);
    image.fill([&](int x, int y) {
        return RGBA {0.1f * static_cast<float>(x % 7) + phase, 0.05f * static_cast<float>(y % 11), phase, 1.0f};
    });
    return image;
}

// SetUp records the live object count before any host exists. TearDown then requires the same
// count once the host is gone, so every test must give back everything its instances and host
// made.
class FrameFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        objectsAtStart = gputest::liveObjects();
        HostConfig config = HostConfig::unknown();
        host = std::make_unique<TestHost>(config);
        std::string error;
        ASSERT_TRUE(host->loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
        ASSERT_EQ(host->describeAll(), kOfxStatOK);
    }
    void TearDown() override {
        // Each injected failure, the memory limit and the sticky error are reset before
        // `host.reset()`, so the host's own teardown runs on a healthy device.
        cudaStandin::clearInjectedFailures();
        // `static_cast<size_t>(-1)` is the largest `size_t`, which lifts the memory limit.
        cudaStandin::setDeviceMemoryLimit(static_cast<size_t>(-1));
        cudaStandin::clearStickyError();
        host.reset();
        EXPECT_EQ(gputest::liveObjects(), objectsAtStart);
    }
    // This uses EXPECT rather than ASSERT because ASSERT can only be used in a function returning
    // void. Each instance is a 19x11 transition between the two patterns at 0.4.
    std::unique_ptr<orvix::testhost::EffectInstance> newInstance() {
        auto instance = host->createInstance(kOfxImageEffectContextTransition);
        EXPECT_TRUE(instance);
        if (instance) {
            instance->setInputImage("SourceFrom", pattern(19, 11, 0.0f));
            instance->setInputImage("SourceTo", pattern(19, 11, 0.5f));
            instance->setValue("Transition", 0.4);
        }
        return instance;
    }
    std::unique_ptr<TestHost> host;
    std::size_t objectsAtStart = 0;
};

// The reference frame comes from an instance that saw no failure. Each failing case is then
// compared against it pixel for pixel.
TEST_F(FrameFailureTest, AFailedCallFailsTheFrameOrLeavesItCorrectAndNothingLeaks) {
    HostImage expected;
    {
        auto instance = newInstance();
        ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
        expected = instance->output();
    }
    // There are 13 calls at 6 positions each, so 78 cases. Each case uses a new instance, so no
    // case inherits another case's state.
    const char* calls[] = {"cudaMalloc",           "cudaMallocPitch",         "cudaMallocArray",
                           "cudaMemcpy2DToArray",  "cudaMemcpy2DToArrayAsync", "cudaCreateTextureObject",
                           "cudaCreateSurfaceObject", "cudaMemsetAsync",      "cudaMemcpy2DFromArrayAsync",
                           "cudaLaunchKernel",     "cudaStreamSynchronize",   "cudaStreamCreateWithFlags",
                           "cudaPointerGetAttributes"};
    for (const char* call : calls) {
        // `after` counts the earlier calls of `call` that go through before the single failure. If
        // a frame makes `after` calls or fewer, nothing fails and the frame must match `expected`.
        for (int after = 0; after < 6; ++after) {
            const std::size_t before = gputest::liveObjects();
            {
                auto instance = newInstance();
                cudaStandin::injectFailure(call, cudaErrorMemoryAllocation, after, 1);
                const OfxStatus status = instance->renderFrame(atTime(2));
                // Both are cleared before the status is judged, so the second render below runs on
                // a healthy device.
                cudaStandin::clearInjectedFailures();
                cudaStandin::clearStickyError();
                const std::string label = std::string(call) + " #" + std::to_string(after);
                // There are only two accepted outcomes: OK with pixels identical to `expected`, or
                // exactly `kOfxStatFailed`.
                if (status == kOfxStatOK) {
                    EXPECT_TRUE(samePixels(instance->output(), expected)) << label << ": OK over a wrong frame";
                } else {
                    EXPECT_EQ(status, kOfxStatFailed) << label;
                }
                // The same instance renders correctly once the device is healthy again.
                ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK) << label;
                EXPECT_TRUE(samePixels(instance->output(), expected)) << label << ": no recovery";
            }
            // `before` is taken before the instance is made and checked after its scope ends.
            // Destroying an instance after a failed frame must therefore release everything it
            // holds.
            EXPECT_EQ(gputest::liveObjects(), before) << call << " #" << after;
        }
    }
}

TEST_F(FrameFailureTest, RenderBuffersThatDoNotFitAreFoundByFlushingThePool) {
    // The watch starts before any instance renders, so it reads only this test's log entries.
    const gputest::LogWatch watch("orvix_veil");
    auto resize = [](orvix::testhost::EffectInstance& instance, int width) {
        instance.setFrameSize(width, 11);
        instance.setInputImage("SourceFrom", pattern(width, 11, 0.0f));
        instance.setInputImage("SourceTo", pattern(width, 11, 0.5f));
    };
    HostImage expected;
    {
        auto reference = newInstance();
        resize(*reference, 23);
        ASSERT_EQ(reference->renderFrame(atTime(1)), kOfxStatOK);
        expected = reference->output();
    }
    auto instance = newInstance();
    ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK);
    // The next frame comes at another size, whose render buffers (two arrays) only fit once the
    // first size's set is given back. The clips' arrays grow with the frame.
    resize(*instance, 23);
    // Clip growth is 2 x (23-19) x 11 x 16 = 1408 bytes, and one 23-wide frame is 4048 bytes. The
    // room left for the render buffers is 4048 + 1024 = 5072 bytes. That is below the 8096 bytes
    // the two arrays need, until the 19-wide set of 2 x 19 x 11 x 16 = 6688 bytes is freed.
    const std::size_t grownClips = 2 * (23 - 19) * 11 * 16;
    const std::size_t frameBytes = 23 * 11 * 16;
    cudaStandin::setDeviceMemoryLimit(cudaStandin::deviceBytesInUse() + grownClips + frameBytes + 1024);
    ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK);
    EXPECT_TRUE(samePixels(instance->output(), expected));
    // With no room at all the frame fails rather than showing anything stale.
    cudaStandin::setDeviceMemoryLimit(cudaStandin::deviceBytesInUse());
    resize(*instance, 27);
    EXPECT_EQ(instance->renderFrame(atTime(1)), kOfxStatFailed);
    cudaStandin::setDeviceMemoryLimit(static_cast<size_t>(-1));
    instance.reset();
    host.reset();
    // Per `flushPluginLog`'s rule, the failed 27-wide frame logged an ERROR, which writes out the
    // buffered lower-level entries, including the recovery attempt.
    const std::string log = watch.text();
    // The shipped effect logs errors only: the attempt is on record, its success is the frame.
    EXPECT_NE(log.find("attempting pool flush recovery"), std::string::npos);
}

}  // namespace
