// What an instance keeps on the device between frames, by the stand-in's own accounting: only
// the buffers its pipeline reads or writes, and nothing allocated and freed again every frame.
#include <gtest/gtest.h>

#include <cmath>

#include "GpuTestSupport.h"
#include "HostRenderSupport.h"
#include "host/TestHost.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"

namespace {

using gputest::atTime;
using orvix::testhost::HostConfig;
using orvix::testhost::HostImage;
using orvix::testhost::RenderRequest;
using orvix::testhost::RGBA;
using orvix::testhost::TestHost;
using orvix::testhost::samePixels;

// Rows of 640 bytes meet the texture pitch alignment: the clips are read through zero-copy
// views, so the instance holds no copies of them.
constexpr int kWidth = 40;
constexpr int kHeight = 17;
constexpr std::size_t kFrameBytes = std::size_t {kWidth} * kHeight * 16;
// The small buffers: a blur tap table per render-buffer set, the three 1x1 default textures.
std::size_t smallBuffers(int outputBuffers) { return 2048 * static_cast<std::size_t>(outputBuffers) + 1024; }

// The shipped transition on a host that hands device images (zero-copy input textures), so the
// device bytes after a frame are the instance's own plus the host buffers the test keeps.
class DeviceMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostConfig config = HostConfig::unknown();
        config.cudaRenderSupported = "true";
        config.cudaStreamSupported = "true";
        host = std::make_unique<TestHost>(config);
        std::string error;
        ASSERT_TRUE(host->loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
        ASSERT_EQ(host->describeAll(), kOfxStatOK);
    }
    void TearDown() override {
        cudaStandin::clearInjectedFailures();
        instance.reset();
        host.reset();
    }
    void newInstance() {
        instance.reset();
        instance = host->createInstance(kOfxImageEffectContextTransition);
        ASSERT_TRUE(instance);
        instance->setInputImage("SourceFrom", gputest::wave(kWidth, kHeight, 0.0f, 0.75f));
        instance->setInputImage("SourceTo", gputest::wave(kWidth, kHeight, 2.0f, 0.75f));
        instance->setValue("Transition", 0.4);
        bytesAtStart = cudaStandin::deviceBytesInUse();
    }
    static RenderRequest onDevice(double time, int outputBuffers) {
        RenderRequest request = atTime(time);
        request.cuda = true;
        request.outputBufferRing = outputBuffers;
        return request;
    }
    // Device bytes held now beyond the instance's start and the host's own output buffers.
    std::size_t instanceBytes(int hostOutputBuffers) const {
        return cudaStandin::deviceBytesInUse() - bytesAtStart - hostOutputBuffers * kFrameBytes;
    }

    std::unique_ptr<TestHost> host;
    std::unique_ptr<orvix::testhost::EffectInstance> instance;
    std::size_t bytesAtStart = 0;
};

// One pass of the pipeline renders straight into the host's image: between frames the instance
// holds the two ping-pong arrays, however many output buffers the host rotates (the arrays do not
// depend on where the frame goes), no linear twins of them and no effect or pipeline output
// buffers that no run of this pipeline writes.
TEST_F(DeviceMemoryTest, TheShippedTransitionKeepsTwoFramesWhateverTheHostsOutputBuffers) {
    for (int outputBuffers : {1, 2, 3}) {
        SCOPED_TRACE(outputBuffers);
        newInstance();
        for (int frame = 0; frame < 2 * outputBuffers; ++frame) {
            ASSERT_EQ(instance->renderFrame(onDevice(frame + 1, outputBuffers)), kOfxStatOK);
        }
        const std::size_t held = instanceBytes(outputBuffers);
        EXPECT_GE(held, 2 * kFrameBytes);
        EXPECT_LT(held, 2 * kFrameBytes + smallBuffers(1)) << held / kFrameBytes << " frames";
    }
}

// Final processing (here the global blend toward the clip) works in arrays of its own: they stay
// with the render-buffer set of the frame's size, so a frame allocates nothing once the first has
// run, and the second frame holds no more than the first.
TEST_F(DeviceMemoryTest, FinalProcessingKeepsItsArraysFromFrameToFrame) {
    newInstance();
    instance->setValue("Blend", 0.25);
    ASSERT_EQ(instance->renderFrame(onDevice(1, 1)), kOfxStatOK);
    const HostImage first = instance->output();
    const std::size_t held = instanceBytes(1);
    // The output's and the blend source's arrays beside the ping-pong pair.
    EXPECT_LT(held, 4 * kFrameBytes + smallBuffers(1));

    // (cudaMalloc stays: the test host copies its images into device memory with it.)
    cudaStandin::injectFailure("cudaMallocArray", cudaErrorMemoryAllocation, 0, -1);
    cudaStandin::injectFailure("cudaMallocPitch", cudaErrorMemoryAllocation, 0, -1);
    ASSERT_EQ(instance->renderFrame(onDevice(1, 1)), kOfxStatOK) << "a frame of the same size allocated again";
    cudaStandin::clearInjectedFailures();
    EXPECT_TRUE(samePixels(instance->output(), first));
    EXPECT_EQ(instanceBytes(1), held);
}

// After its first frames, a steady sequence of frames allocates no device memory (a free of
// device memory waits for the whole device): not when the host rotates three output buffers, not
// for the effect's own buffers, and not for device images that start where the texture unit
// cannot read them in place (their arrays are kept and refreshed by a copy). The test host's own
// allocations are a device copy of each clip per frame on CUDA renders.
TEST(SteadyFrames, AllocateNoDeviceMemory) {
    struct Case {
        const char* what;
        const char* bundle;
        bool cuda;
        std::size_t imageOffset;
        int hostAllocationsPerFrame;
    };
    const Case cases[] = {
        {"shipped transition, host memory", ORVIX_VEIL_BUNDLE, false, 0, 0},
        {"buffered effect, host memory", GPU_BUFFERS_BUNDLE, false, 0, 0},
        {"shipped transition, device images", ORVIX_VEIL_BUNDLE, true, 0, 2},
        {"shipped transition, device images off the texture alignment", ORVIX_VEIL_BUNDLE, true, 256, 2},
    };
    constexpr int kSteadyFrames = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostConfig config = HostConfig::unknown();
        config.cudaRenderSupported = "true";
        config.cudaStreamSupported = "true";
        config.deviceImageOffset = c.imageOffset;
        auto host = gputest::loaded(c.bundle, config);
        auto instance = host->createInstance(kOfxImageEffectContextTransition);
        ASSERT_TRUE(instance);
        instance->setInputImage("SourceFrom", gputest::wave(kWidth, kHeight, 0.0f, 0.75f));
        instance->setInputImage("SourceTo", gputest::wave(kWidth, kHeight, 2.0f, 0.75f));
        instance->setValue("Transition", 0.4);
        cudaStream_t stream = nullptr;
        ASSERT_EQ(cudaStreamCreateWithFlags(&stream, cudaStreamNonBlocking), cudaSuccess);
        auto request = [&](int frame) {
            RenderRequest r = atTime(frame);
            r.cuda = c.cuda;
            if (c.cuda) r.cudaStream = stream;
            r.outputBufferRing = 3;
            return r;
        };
        int frame = 1;
        for (; frame <= 3; ++frame) ASSERT_EQ(instance->renderFrame(request(frame)), kOfxStatOK);
        const HostImage warm = instance->output();
        cudaStandin::resetCounters();
        for (int steady = 0; steady < kSteadyFrames; ++steady, ++frame) {
            ASSERT_EQ(instance->renderFrame(request(frame)), kOfxStatOK);
        }
        EXPECT_EQ(cudaStandin::deviceAllocations(),
                  static_cast<std::uint64_t>(kSteadyFrames * c.hostAllocationsPerFrame));
        instance.reset();
        host.reset();
        cudaStreamDestroy(stream);
    }
}

// A host that alternates proxy and full frames (render scale 0.5 and 1.0) keeps render buffers
// for both sizes, and final processing keeps its arrays for both too: once both sizes were
// rendered, frames allocate no device memory, whatever final processing does.
TEST(SteadyFrames, AlternatingProxyAndFullFramesAllocateNoDeviceMemory) {
    struct Case {
        const char* what;
        double blend;
        bool premultiply;
    };
    const Case cases[] = {
        {"no final processing", 1.0, false},
        {"global blend", 0.5, false},
        {"premultiplied output", 1.0, true},
        {"both", 0.25, true},
    };
    constexpr int kSteadyFrames = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = gputest::loaded(GPU_GENERAL_BUNDLE, HostConfig::resolve());
        auto instance = host->createInstance(kOfxImageEffectContextGeneral);
        ASSERT_TRUE(instance);
        instance->setInputImage("Source", gputest::wave(kWidth, kHeight, 0.0f, 0.75f));
        instance->setValue("Blend", c.blend);
        instance->setValue("_premultiply_output", c.premultiply);
        auto request = [](int frame) {
            RenderRequest r = atTime(frame);
            r.scaleX = r.scaleY = frame % 2 == 0 ? 1.0 : 0.5;
            return r;
        };
        int frame = 1;
        for (; frame <= 4; ++frame) ASSERT_EQ(instance->renderFrame(request(frame)), kOfxStatOK);
        cudaStandin::resetCounters();
        for (int steady = 0; steady < kSteadyFrames; ++steady, ++frame) {
            ASSERT_EQ(instance->renderFrame(request(frame)), kOfxStatOK);
        }
        EXPECT_EQ(cudaStandin::deviceAllocations(), 0u);
        EXPECT_EQ(cudaStandin::deviceSynchronizations(), 0u);
        instance.reset();
        host.reset();
    }
}

}  // namespace
