// The order of a frame's GPU work against the host's: a frame waits for what the host still has
// queued for its images, and leaves nothing of its own in flight when the render returns, whether
// it rendered or failed. The stand-in runs work only once something waits for it, so a missing
// wait shows as a wrong frame or as work still pending, as it would on a GPU.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GpuTestSupport.h"
#include "HostRenderSupport.h"
#include "host/TestHost.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"

namespace {

using gputest::atTime;
using gputest::loaded;
using gputest::wave;
using orvix::testhost::HostConfig;
using orvix::testhost::HostImage;
using orvix::testhost::RenderRequest;
using orvix::testhost::RGBA;
using orvix::testhost::samePixels;

std::unique_ptr<orvix::testhost::EffectInstance> transition(orvix::testhost::TestHost& host, int width, int height) {
    auto instance = host.createInstance(kOfxImageEffectContextTransition);
    EXPECT_TRUE(instance);
    if (instance) {
        instance->setFrameSize(width, height);
        instance->setInputImage("SourceFrom", wave(width, height, 0.0f, 0.9f));
        instance->setInputImage("SourceTo", wave(width, height, 2.0f, 0.9f));
        instance->setValue("Transition", 0.4);
    }
    return instance;
}

RenderRequest onDevice(double time) {
    RenderRequest request = atTime(time);
    request.cuda = true;
    return request;
}

// A host that enables CUDA but hands no stream may leave the uploads of its images on the legacy
// default stream: the frame must come out as if they had been complete when render was called.
TEST(FrameOrder, AHostWithCudaAndNoStreamHasItsDefaultStreamWorkDoneFirst) {
    HostImage expected;
    for (const bool lateWrites : {false, true}) {
        SCOPED_TRACE(lateWrites ? "late default-stream writes" : "complete images");
        HostConfig config = HostConfig::fusion();  // CUDA, no stream
        config.lateLegacyStreamWrites = lateWrites;
        auto host = loaded(ORVIX_VEIL_BUNDLE, config);
        auto instance = transition(*host, 24, 13);
        ASSERT_TRUE(instance);
        ASSERT_EQ(instance->renderFrame(onDevice(6)), kOfxStatOK);
        ASSERT_EQ(instance->renderFrame(onDevice(7)), kOfxStatOK);
        if (!lateWrites) {
            expected = instance->output();
            continue;
        }
        EXPECT_TRUE(samePixels(instance->output(), expected));
        instance.reset();
        EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
    }
}

// Whichever stream the frame ran on, nothing of it is still in flight when render returns: the
// host reads the output (or hands it on) at once. Work on the host's own late stream is the
// host's to order and is not counted.
TEST(FrameOrder, ARenderReturnsWithNoneOfItsWorkInFlight) {
    struct Case {
        const char* what;
        const char* bundle;
        HostConfig config;
        bool cuda;
    };
    HostConfig flameWithStream = HostConfig::flame();  // renders on its own stream beside the host's
    flameWithStream.cudaRenderSupported = "true";
    flameWithStream.cudaStreamSupported = "true";
    flameWithStream.lateCudaHostStream = true;
    // The buffered effect waits for its accumulation copies; the shipped transition's last work
    // is the copy into the host's image.
    const Case cases[] = {
        {"buffered, host memory", GPU_BUFFERS_BUNDLE, HostConfig::unknown(), false},
        {"buffered, device memory, no stream", GPU_BUFFERS_BUNDLE, HostConfig::fusion(), true},
        {"buffered, device memory, the host's stream", GPU_BUFFERS_BUNDLE, HostConfig::resolveLateStream(), true},
        {"buffered, device memory, an own stream beside the host's", GPU_BUFFERS_BUNDLE, flameWithStream, true},
        {"shipped, host memory", ORVIX_VEIL_BUNDLE, HostConfig::unknown(), false},
        {"shipped, device memory, no stream", ORVIX_VEIL_BUNDLE, HostConfig::fusion(), true},
        {"shipped, device memory, an own stream beside the host's", ORVIX_VEIL_BUNDLE, flameWithStream, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = loaded(c.bundle, c.config);
        auto instance = transition(*host, 15, 9);
        ASSERT_TRUE(instance);
        for (const double time : {3.0, 4.0}) {
            RenderRequest request = atTime(time);
            request.cuda = c.cuda;
            ASSERT_EQ(instance->renderFrame(request), kOfxStatOK);
            EXPECT_EQ(instance->workInFlightAfterLastRender(), 0u) << "frame " << time;
        }
        instance.reset();
        EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
    }
}

// A frame that fails after queuing work (the buffer clears, an upload) waits for it too, before
// the buffers pinned for it are unpinned and its images go back to the host.
TEST(FrameOrder, AFailedFrameLeavesNoneOfItsWorkInFlight) {
    auto host = loaded(GPU_BUFFERS_BUNDLE, HostConfig::unknown());
    int failedFrames = 0;
    for (const char* call : {"cudaMallocArray", "cudaMalloc", "cudaCreateTextureObject", "cudaLaunchKernel"}) {
        for (int after = 0; after < 6; ++after) {
            const std::string label = std::string(call) + " #" + std::to_string(after);
            auto instance = transition(*host, 15, 9);
            ASSERT_TRUE(instance);
            cudaStandin::injectFailure(call, cudaErrorMemoryAllocation, after, 1);
            const OfxStatus status = instance->renderFrame(atTime(3));
            cudaStandin::clearInjectedFailures();
            cudaStandin::clearStickyError();
            if (status != kOfxStatOK) ++failedFrames;
            EXPECT_EQ(instance->workInFlightAfterLastRender(), 0u) << label;
        }
    }
    EXPECT_GT(failedFrames, 0) << "no frame failed: the test shows nothing";
}

// Describing the plug-in warms the CUDA context up without waiting for the whole device: other
// plug-ins' and the host's work may run on it.
TEST(FrameOrder, DescribeWaitsForNothingOnTheDevice) {
    cudaStandin::resetCounters();
    auto host = loaded(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    auto instance = transition(*host, 8, 6);
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->renderFrame(onDevice(1)), kOfxStatOK);
    instance.reset();
    host.reset();
    EXPECT_EQ(cudaStandin::deviceSynchronizations(), 0u);
}

}  // namespace
