// The shipped transition rendered whole through the test host, compared with the plain
// reference evaluation of its four passes.
#include <gtest/gtest.h>

#include <cmath>

#include "GpuTestSupport.h"
#include "HostRenderSupport.h"
#include "host/TestHost.h"
#include "kernels/ReferenceTransition.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"

namespace {

using gputest::atTime;
using orvix::testhost::HostConfig;
using orvix::testhost::HostImage;
using orvix::testhost::RenderRequest;
using orvix::testhost::RGBA;
using orvix::testhost::TestHost;

constexpr int kWidth = 37;   // odd sizes: no pitch may be taken for granted
constexpr int kHeight = 23;
constexpr double kFrameRate = 25.0;
// The passes and the reference share every rounding but the blur's tap position step; the
// hardware-style 1/256 weight steps are reproduced on both sides.
constexpr float kTolerance = 2e-5f;

reference::Image smoothClip(float phase) {
    reference::Image image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float fx = static_cast<float>(x) / kWidth;
            const float fy = static_cast<float>(y) / kHeight;
            image.at(x, y) = reference::Pixel {0.5f + 0.4f * std::sin(6.0f * fx + phase), 0.5f + 0.4f * std::cos(5.0f * fy - phase),
                                               fx * fy, 0.6f + 0.3f * std::sin(3.0f * (fx + fy) + phase)};
        }
    }
    return image;
}

HostImage toHost(const reference::Image& image, int padding) {
    HostImage host(image.width, image.height, padding);
    host.fill([&](int x, int y) {
        const reference::Pixel& p = image.at(x, y);
        return RGBA {p.r, p.g, p.b, p.a};
    });
    return host;
}

float largestDifference(const HostImage& actual, const reference::Image& expected) {
    float largest = 0.0f;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const RGBA& a = actual.at(x, y);
            const reference::Pixel& e = expected.at(x, y);
            for (float d : {a.r - e.r, a.g - e.g, a.b - e.b, a.a - e.a}) {
                if (!(std::fabs(d) <= largest)) largest = std::isnan(d) ? INFINITY : std::fabs(d);
            }
        }
    }
    return largest;
}

class TransitionRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostConfig config = HostConfig::unknown();
        config.frameRate = kFrameRate;
        // Device-memory renders need a host that offers CUDA and streams.
        config.cudaRenderSupported = "true";
        config.cudaStreamSupported = "true";
        host = std::make_unique<TestHost>(config);
        std::string error;
        ASSERT_TRUE(host->loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
        ASSERT_EQ(host->describeAll(), kOfxStatOK);
        objectsAtStart = gputest::liveObjects();
    }
    void TearDown() override {
        host.reset();
        EXPECT_EQ(gputest::liveObjects(), objectsAtStart) << "CUDA objects outlived the instances";
    }

    // The reference transition between the two clips at default parameters.
    reference::Image expectedAt(double progress, double time) const {
        reference::FrameState frame;
        frame.progress = static_cast<float>(progress);
        frame.time = static_cast<float>(time);
        frame.frameRate = static_cast<float>(kFrameRate);
        return reference::transition(from, to, reference::TransitionParameters {}, frame);
    }

    std::unique_ptr<TestHost> host;
    std::size_t objectsAtStart = 0;
    const reference::Image from = smoothClip(0.0f);
    const reference::Image to = smoothClip(2.0f);
};

TEST_F(TransitionRenderTest, MatchesTheReferenceAcrossTheTransitionInHostAndDeviceMemory) {
    cudaStream_t hostStream = nullptr;
    ASSERT_EQ(cudaStreamCreate(&hostStream), cudaSuccess);
    for (const bool device : {false, true}) {
        auto instance = host->createInstance(kOfxImageEffectContextTransition);
        ASSERT_TRUE(instance);
        instance->setInputImage("SourceFrom", toHost(from, 64));
        instance->setInputImage("SourceTo", toHost(to, 16));
        instance->setOutputRowPadding(48);
        for (const double progress : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const double time = 10.0 + 4.0 * progress;
            instance->setValue("Transition", progress);
            RenderRequest request;
            request.time = time;
            request.cuda = device;
            request.cudaStream = device ? hostStream : nullptr;
            const std::string label = std::string(device ? "device" : "host") + " memory, p=" + std::to_string(progress);
            ASSERT_EQ(instance->renderFrame(request), kOfxStatOK) << label;
            const HostImage& out = instance->output();
            ASSERT_EQ(out.width(), kWidth);
            EXPECT_TRUE(out.paddingUntouched()) << label;
            if (progress == 0.0 || progress == 1.0) {
                // The ends show one clip exactly.
                EXPECT_EQ(largestDifference(out, progress == 0.0 ? from : to), 0.0f) << label;
                continue;
            }
            const reference::Image expected = expectedAt(progress, time);
            EXPECT_LE(largestDifference(out, expected), kTolerance) << label;
        }
    }
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
    cudaStreamDestroy(hostStream);
}

// A host whose uploads of the inputs and of the output's prior contents complete late, in the
// order of the non-blocking stream it hands over: the frame is right only if every copy and pass
// of the plug-in is ordered after that stream, on it or on the plug-in's own stream made to wait
// for it (the Flame profile renders on its own stream).
TEST_F(TransitionRenderTest, DeviceFramesAreOrderedAfterAHostStreamThatCompletesLate) {
    HostConfig resolve = HostConfig::resolveLateStream();
    HostConfig flame = HostConfig::flame();
    flame.cudaRenderSupported = "true";
    flame.cudaStreamSupported = "true";
    flame.lateCudaHostStream = true;
    host.reset();  // each host below loads the plug-in afresh and so gets its own profile
    for (HostConfig config : {resolve, flame}) {
        config.frameRate = kFrameRate;
        auto lateHost = std::make_unique<TestHost>(config);
        std::string error;
        ASSERT_TRUE(lateHost->loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
        ASSERT_EQ(lateHost->describeAll(), kOfxStatOK);
        auto instance = lateHost->createInstance(kOfxImageEffectContextTransition);
        ASSERT_TRUE(instance);
        instance->setInputImage("SourceFrom", toHost(from, 0));  // odd width, tight rows: copied into arrays
        instance->setInputImage("SourceTo", toHost(to, 16));
        for (const double progress : {0.0, 0.5}) {
            const double time = 10.0 + 4.0 * progress;
            instance->setValue("Transition", progress);
            RenderRequest request;
            request.time = time;
            request.cuda = true;
            const std::string label = config.name + ", p=" + std::to_string(progress);
            ASSERT_EQ(instance->renderFrame(request), kOfxStatOK) << label;
            if (progress == 0.0) {
                EXPECT_EQ(largestDifference(instance->output(), from), 0.0f) << label;
                continue;
            }
            const reference::Image expected = expectedAt(progress, time);
            EXPECT_LE(largestDifference(instance->output(), expected), kTolerance) << label;
        }
        instance.reset();
        EXPECT_TRUE(lateHost->violations().empty()) << config.name << "\n" << lateHost->violations().describe();
    }
}

// A host that renders on a second GPU, or alternates GPUs between frames, with its thread's
// current device set either way: every frame renders right on the images' device, the thread
// finds its own device current afterwards, and the instance's release frees everything from the
// device it was made on (the Flame profile also keeps a stream of its own).
TEST_F(TransitionRenderTest, FramesFollowTheHostsDeviceAndLeaveTheThreadsDeviceCurrent) {
    HostConfig config = HostConfig::flame();
    config.cudaRenderSupported = "true";
    config.cudaStreamSupported = "true";
    config.frameRate = kFrameRate;
    host.reset();  // the host below loads the plug-in afresh and so gets its own profile
    auto flameHost = std::make_unique<TestHost>(config);
    std::string error;
    ASSERT_TRUE(flameHost->loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
    ASSERT_EQ(flameHost->describeAll(), kOfxStatOK);
    cudaStream_t streams[2] = {nullptr, nullptr};
    for (int device = 0; device < 2; ++device) {
        ASSERT_EQ(cudaSetDevice(device), cudaSuccess);
        ASSERT_EQ(cudaStreamCreateWithFlags(&streams[device], cudaStreamNonBlocking), cudaSuccess);
    }
    auto instance = flameHost->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setInputImage("SourceFrom", toHost(from, 0));
    instance->setInputImage("SourceTo", toHost(to, 16));
    instance->setValue("Transition", 0.5);
    const reference::Image expected = expectedAt(0.5, 12.0);
    struct Step {
        int imagesOn;
        int threadOn;
    };
    for (const Step step : {Step {0, 0}, Step {1, 1}, Step {1, 0}, Step {0, 1}, Step {0, 0}}) {
        const std::string label =
            "images on device " + std::to_string(step.imagesOn) + ", thread on " + std::to_string(step.threadOn);
        ASSERT_EQ(cudaSetDevice(step.threadOn), cudaSuccess);
        RenderRequest request;
        request.time = 12;
        request.cuda = true;
        request.cudaDevice = step.imagesOn;
        request.cudaStream = streams[step.imagesOn];
        ASSERT_EQ(instance->renderFrame(request), kOfxStatOK) << label;
        EXPECT_LE(largestDifference(instance->output(), expected), kTolerance) << label;
        int current = -1;
        ASSERT_EQ(cudaGetDevice(&current), cudaSuccess);
        EXPECT_EQ(current, step.threadOn) << label;
    }
    // The last frames ran on device 0; the host destroys the instance from a thread on device 1.
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    instance.reset();
    int current = -1;
    ASSERT_EQ(cudaGetDevice(&current), cudaSuccess);
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(flameHost->violations().empty()) << flameHost->violations().describe();
    flameHost.reset();
    for (int device = 0; device < 2; ++device) {
        ASSERT_EQ(cudaSetDevice(device), cudaSuccess);
        EXPECT_EQ(cudaStreamDestroy(streams[device]), cudaSuccess);
    }
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}

// A host whose clips lie on another device than the frame's output: a view of another device's
// memory means nothing to the frame's kernels, so each clip is copied into an array of the
// frame's device, which is kept and refreshed by a copy: after the first frame a frame allocates
// nothing beyond the host's own device copies of the two clips.
TEST_F(TransitionRenderTest, ClipsOnAnotherDeviceAreCopiedIntoArraysThatAreKept) {
    HostConfig config = HostConfig::unknown();
    config.cudaRenderSupported = "true";
    config.cudaStreamSupported = "true";
    config.frameRate = kFrameRate;
    host.reset();
    auto deviceHost = std::make_unique<TestHost>(config);
    std::string error;
    ASSERT_TRUE(deviceHost->loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
    ASSERT_EQ(deviceHost->describeAll(), kOfxStatOK);
    auto instance = deviceHost->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    // Rows of 608 bytes: a pitch the texture unit takes, so only the device tells against a view.
    instance->setInputImage("SourceFrom", toHost(from, 16));
    instance->setInputImage("SourceTo", toHost(to, 16));
    instance->setValue("Transition", 0.5);
    const reference::Image expected = expectedAt(0.5, 12.0);
    RenderRequest request;
    request.time = 12;
    request.cuda = true;
    request.cudaDevice = 0;
    request.inputDevice = 1;
    request.outputBufferRing = 1;
    ASSERT_EQ(instance->renderFrame(request), kOfxStatOK);
    EXPECT_LE(largestDifference(instance->output(), expected), kTolerance);
    constexpr int kSteadyFrames = 4;
    cudaStandin::resetCounters();
    for (int frame = 0; frame < kSteadyFrames; ++frame) {
        ASSERT_EQ(instance->renderFrame(request), kOfxStatOK);
        fprintf(stderr, "DBG allocations %llu\n", (unsigned long long)cudaStandin::deviceAllocations());
        EXPECT_LE(largestDifference(instance->output(), expected), kTolerance);
    }
    EXPECT_EQ(cudaStandin::deviceAllocations(), 2u * kSteadyFrames) << "the host's copies of the two clips only";
    EXPECT_TRUE(deviceHost->violations().empty()) << deviceHost->violations().describe();
    instance.reset();
    deviceHost.reset();
}

// A pointer query that fails must fail the frame: taking the host's device images for host
// memory has the CPU read or clear device memory (a crash on a GPU), and a guess either way
// renders a wrong frame.
TEST_F(TransitionRenderTest, AFailedPointerQueryFailsTheFrameWithALoggedError) {
    const gputest::LogWatch watch("orvix_veil");
    cudaStream_t hostStream = nullptr;
    ASSERT_EQ(cudaStreamCreateWithFlags(&hostStream, cudaStreamNonBlocking), cudaSuccess);
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setInputImage("SourceFrom", toHost(from, 0));
    instance->setInputImage("SourceTo", toHost(to, 0));
    instance->setValue("Transition", 0.5);
    RenderRequest request;
    request.time = 12;
    request.cuda = true;
    request.cudaStream = hostStream;
    ASSERT_EQ(instance->renderFrame(request), kOfxStatOK);
    cudaStandin::injectFailure("cudaPointerGetAttributes", cudaErrorInvalidValue, 0, -1);
    EXPECT_EQ(instance->renderFrame(request), kOfxStatFailed);
    cudaStandin::clearInjectedFailures();
    EXPECT_EQ(instance->renderFrame(request), kOfxStatOK) << "the next frame renders again";
    instance.reset();
    host.reset();
    EXPECT_NE(watch.text().find("cudaPointerGetAttributes failed"), std::string::npos);
    cudaStreamDestroy(hostStream);
}

TEST_F(TransitionRenderTest, AMissingClipKeepsItsSlotAndShowsTransparent) {
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setInputImage("SourceTo", toHost(to, 0));
    instance->setClipConnected("SourceFrom", false);
    // The incoming clip stays the incoming clip: at the end it shows, at the start the missing
    // outgoing clip shows as transparent black.
    instance->setValue("Transition", 1.0);
    ASSERT_EQ(instance->renderFrame(atTime(3)), kOfxStatOK);
    EXPECT_EQ(largestDifference(instance->output(), to), 0.0f);
    instance->setValue("Transition", 0.0);
    ASSERT_EQ(instance->renderFrame(atTime(3)), kOfxStatOK);
    const reference::Image transparent(kWidth, kHeight);
    EXPECT_EQ(largestDifference(instance->output(), transparent), 0.0f);
}

TEST_F(TransitionRenderTest, LeavesNoHostImagePageLockedAfterTheRender) {
    // Frames of 4 MiB and more are pinned for the copies of a render. The host owns them and may
    // free them as soon as the render returns, so the pin must not outlive it.
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setInputImage("SourceFrom", HostImage(1024, 260));
    instance->setInputImage("SourceTo", HostImage(1024, 260));
    instance->setValue("Transition", 0.0);
    ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK);
    const HostImage& out = instance->output();
    ASSERT_GE(out.byteSize(), std::size_t(4) << 20);
    cudaPointerAttributes attributes {};
    ASSERT_EQ(cudaPointerGetAttributes(&attributes, out.data()), cudaSuccess);
    EXPECT_NE(attributes.type, cudaMemoryTypeHost);
}

}  // namespace
