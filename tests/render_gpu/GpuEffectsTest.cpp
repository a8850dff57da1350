// What the frame set-up does around the passes, through small test plug-ins: matte injection,
// premultiplication and the global blend on a pass-through filter; pipelines of several
// processes and executions, accumulation and device buffers on a transition.
#include <gtest/gtest.h>

#include <cmath>

#include "GpuTestSupport.h"
#include "HostRenderSupport.h"
#include "host/TestHost.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"

namespace {

using gputest::atTime;
using gputest::flushPluginLog;
using gputest::loaded;
using gputest::occurrences;
using gputest::solid;
using orvix::testhost::EffectInstance;
using orvix::testhost::HostConfig;
using orvix::testhost::HostImage;
using orvix::testhost::RenderRequest;
using orvix::testhost::RGBA;
using orvix::testhost::TestHost;

// ---- The pass-through filter in a host that offers a matte clip ----------------------------

class PassThroughFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        objectsAtStart = gputest::liveObjects();
        host = loaded(GPU_GENERAL_BUNDLE, HostConfig::resolve());
        instance = host->createInstance(kOfxImageEffectContextGeneral);
        ASSERT_TRUE(instance);
        ASSERT_TRUE(host->hasParam("_alpha_source"));
        ASSERT_TRUE(host->hasParam("Blend"));
    }
    void TearDown() override {
        instance.reset();
        host.reset();
        EXPECT_EQ(gputest::liveObjects(), objectsAtStart) << "CUDA objects outlived the instance";
    }
    std::unique_ptr<TestHost> host;
    std::unique_ptr<EffectInstance> instance;
    std::size_t objectsAtStart = 0;
};

TEST_F(PassThroughFilterTest, InjectsTheMatteAsAlphaByTheChosenSource) {
    instance->setInputImage("Source", solid(9, 7, {0.2f, 0.4f, 0.6f, 0.3f}, 32));
    HostImage matte(9, 7);
    matte.fill([](int x, int) { return RGBA {x / 8.0f, x / 8.0f, x / 8.0f, 1.0f}; });
    instance->setInputImage("Matte", matte);
    const struct {
        int mode;
        const char* label;
        float alphaAtColumn4;
    } cases[] = {{0, "auto with a matte: its luma", 0.5f},
                 {1, "embedded alpha", 0.3f},
                 {2, "matte luma", 0.5f},
                 {3, "opaque", 1.0f}};
    for (const auto& c : cases) {
        instance->setValue("_alpha_source", c.mode);
        ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK) << c.label;
        const RGBA& p = instance->output().at(4, 3);
        EXPECT_NEAR(p.a, c.alphaAtColumn4, 1e-6) << c.label;
        EXPECT_FLOAT_EQ(p.r, 0.2f) << c.label;
        EXPECT_FLOAT_EQ(p.b, 0.6f) << c.label;
    }
    // Without a matte, Auto keeps the embedded alpha.
    instance->setClipConnected("Matte", false);
    instance->setValue("_alpha_source", 0);
    ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
    EXPECT_NEAR(instance->output().at(4, 3).a, 0.3f, 1e-6);
}

// A matte injection whose kernel did not run leaves its array unwritten: the frame must not read
// it as the matte, but fall back to the source's own alpha.
TEST_F(PassThroughFilterTest, AMatteInjectionThatFailsToLaunchFallsBackToTheEmbeddedAlpha) {
    const gputest::LogWatch watch("gpu_general");
    instance->setInputImage("Source", solid(9, 7, {0.2f, 0.4f, 0.6f, 0.3f}, 32));
    instance->setInputImage("Matte", solid(9, 7, {0.5f, 0.5f, 0.5f, 1.0f}));
    instance->setValue("_alpha_source", 2);  // matte luma
    // The injection is the frame's first launch.
    cudaStandin::injectFailure("cudaLaunchKernel", cudaErrorLaunchOutOfResources, 0, 1);
    const OfxStatus status = instance->renderFrame(atTime(1));
    cudaStandin::clearInjectedFailures();
    ASSERT_EQ(status, kOfxStatOK);
    EXPECT_NEAR(instance->output().at(4, 3).a, 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(instance->output().at(4, 3).r, 0.2f);
    EXPECT_GT(occurrences(watch.text(), "applyMatteInjection: kernel launch failed"), 0) << watch.text();
    // The next frame injects the matte.
    ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
    EXPECT_NEAR(instance->output().at(4, 3).a, 0.5f, 1e-6);
}

// A matte the host delivered but that cannot be made a texture fails the frame: rendered with the
// embedded alpha it would be a wrongly keyed frame reported as good. A matte the host has no image
// of at a time keeps the embedded alpha.
TEST_F(PassThroughFilterTest, AMatteThatCannotBeMadeATextureFailsTheFrame) {
    const gputest::LogWatch watch("gpu_general");
    instance->setInputImage("Source", solid(9, 7, {0.2f, 0.4f, 0.6f, 0.3f}, 32));
    instance->setInputImage("Matte", 1, solid(9, 7, {0.5f, 0.5f, 0.5f, 1.0f}));
    instance->setInputImage("Matte", 2, solid(5, 4, {0.5f, 0.5f, 0.5f, 1.0f}));
    instance->setValue("_alpha_source", 2);  // matte luma
    ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK);
    EXPECT_NEAR(instance->output().at(4, 3).a, 0.5f, 1e-6);

    // Frame 2's matte has a size of its own: its texture needs an array the device cannot give.
    cudaStandin::injectFailure("cudaMallocArray", cudaErrorMemoryAllocation, 0, -1);
    EXPECT_EQ(instance->renderFrame(atTime(2)), kOfxStatFailed);
    cudaStandin::clearInjectedFailures();
    EXPECT_GT(occurrences(watch.text(), "[ERROR] Matte image at 2.000 could not be made a texture"), 0) << watch.text();

    ASSERT_EQ(instance->renderFrame(atTime(3)), kOfxStatOK) << "no matte image at frame 3";
    EXPECT_NEAR(instance->output().at(4, 3).a, 0.3f, 1e-6);
    ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
    EXPECT_NEAR(instance->output().at(4, 3).a, 0.5f, 1e-6);
}

TEST_F(PassThroughFilterTest, PremultipliesAndBlendsOnlyWhereTheSourceCoversTheFrame) {
    // A source smaller than the frame: the passes stretch it, the blend must read it with its own
    // size and row bytes and touch only the pixels it covers.
    instance->setInputImage("Source", solid(8, 6, {0.2f, 0.4f, 0.6f, 0.5f}, 48));
    instance->setFrameSize(12, 9);
    instance->setValue("_premultiply_output", 1.0);
    instance->setValue("Blend", 0.5);
    ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK);
    const HostImage& out = instance->output();
    ASSERT_EQ(out.width(), 12);
    const RGBA inside = out.at(3, 2);
    EXPECT_NEAR(inside.r, 0.15f, 1e-6);   // 0.5 x premultiplied 0.1 + 0.5 x source 0.2
    EXPECT_NEAR(inside.g, 0.30f, 1e-6);
    EXPECT_NEAR(inside.a, 0.5f, 1e-6);
    const RGBA outside = out.at(10, 8);
    EXPECT_NEAR(outside.r, 0.1f, 1e-6);    // premultiplied, nothing to blend with
    EXPECT_NEAR(outside.b, 0.3f, 1e-6);
}

// ---- A transition over two processes with buffers ---------------------------------------------

HostImage ramp(int width, int height, float phase, int padding) {
    HostImage image(width, height, padding);
    image.fill([&](int x, int y) {
        return RGBA {0.5f + 0.4f * std::sin(0.3f * x + phase), 0.5f + 0.4f * std::cos(0.2f * y - phase),
                     0.01f * static_cast<float>(x + y), 1.0f};
    });
    return image;
}

// The two ramps most buffered-transition tests render between, at 0.3 of the way.
void setRampsAtThreeTenths(EffectInstance& instance) {
    instance.setInputImage("SourceFrom", ramp(9, 7, 0.0f, 0));
    instance.setInputImage("SourceTo", ramp(9, 7, 1.5f, 0));
    instance.setValue("Transition", 0.3);
}

TEST(BufferedTransition, RendersLikeASinglePassChainAndKeepsItsBuffersBetweenFrames) {
    const std::size_t objectsAtStart = gputest::liveObjects();
    const gputest::LogWatch watch("gpu_buffers");
    std::string log;
    {
        auto buffered = loaded(GPU_BUFFERS_BUNDLE, HostConfig::unknown());
        auto instance = buffered->createInstance(kOfxImageEffectContextTransition);
        ASSERT_TRUE(instance);
        instance->setInputImage("SourceFrom", ramp(21, 13, 0.0f, 32));
        instance->setInputImage("SourceTo", ramp(21, 13, 1.5f, 0));
        instance->setOutputRowPadding(80);   // padded host rows next to tightly pitched GPU buffers
        instance->setValue("Transition", 0.5);

        ASSERT_EQ(instance->renderFrame(atTime(4)), kOfxStatOK);
        const HostImage first = instance->output();
        EXPECT_TRUE(first.paddingUntouched());
        ASSERT_EQ(instance->renderFrame(atTime(5)), kOfxStatOK);

        // The kernel reads only the clips, so the two processes and two executions end on the
        // same image as one run of the shipped effect (the noise moves with time: same time).
        auto shipped = loaded(ORVIX_VEIL_BUNDLE, HostConfig::unknown());
        auto reference = shipped->createInstance(kOfxImageEffectContextTransition);
        ASSERT_TRUE(reference);
        reference->setInputImage("SourceFrom", ramp(21, 13, 0.0f, 0));
        reference->setInputImage("SourceTo", ramp(21, 13, 1.5f, 0));
        reference->setValue("Transition", 0.5);
        ASSERT_EQ(reference->renderFrame(atTime(4)), kOfxStatOK);
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 21; ++x) {
                ASSERT_EQ(first.at(x, y).r, reference->output().at(x, y).r) << x << "," << y;
                ASSERT_EQ(first.at(x, y).a, reference->output().at(x, y).a) << x << "," << y;
            }
        }
        reference.reset();
        shipped.reset();

        // A new frame size remakes the frame-sized buffers, and only those.
        instance->setInputImage("SourceFrom", ramp(25, 13, 0.0f, 0));
        instance->setInputImage("SourceTo", ramp(25, 13, 1.5f, 0));
        instance->setFrameSize(25, 13);
        ASSERT_EQ(instance->renderFrame(atTime(6)), kOfxStatOK);
        // A proxy frame leaves the accumulation buffers as they are.
        RenderRequest proxy = atTime(7);
        proxy.scaleX = proxy.scaleY = 0.5;
        ASSERT_EQ(instance->renderFrame(proxy), kOfxStatOK);
        EXPECT_EQ(flushPluginLog(*instance), kOfxStatFailed);
        instance.reset();
        buffered.reset();
        log = watch.text();
    }
    EXPECT_EQ(gputest::liveObjects(), objectsAtStart);

    EXPECT_EQ(occurrences(log, "Accumulation buffers: First allocation (2 buffers)"), 1) << log;
    EXPECT_EQ(occurrences(log, "Accumulation buffers: Resolution changed (21x13 → 25x13)"), 1);
    // Remade for the first frame, the new size, the proxy frame's size and the full size again:
    // the image-sized buffer follows the frame.
    EXPECT_EQ(occurrences(log, "Device buffers ready: 3 buffer(s)"), 4);
    EXPECT_EQ(occurrences(log, "Reusing cached multi-pipeline buffers"), 1) << "only frame 5 kept its size";
    EXPECT_EQ(occurrences(log, "ACCUM SKIP"), 1) << "the proxy frame";
    // Frame 5 is off the trail's interval of 2; frames 4 and 6 are on it (each run decides).
    EXPECT_GT(occurrences(log, "buffer 'trail', frame=5, interval=2"), 0);
    EXPECT_EQ(occurrences(log, "buffer 'trail', frame=4,"), 0);
    EXPECT_EQ(occurrences(log, "buffer 'trail', frame=6,"), 0);
    EXPECT_EQ(occurrences(log, "buffer 'history', frame="), 0) << "a buffer without a strobe takes every frame";
    // The trail follows its strobe in its mid-frame copies too: one after each execution's runs
    // of "first" on frames 4 and 6, none on frame 5 nor on the proxy frame.
    EXPECT_EQ(occurrences(log, "ACCUM DEFERRED COPY: buffer 'trail' <- process 'first'"), 4);
    EXPECT_EQ(occurrences(log, "ACCUM DEFERRED COPY: buffer 'trail' <- process 'first' (pipeline 0), frame=5"), 0);
    EXPECT_GE(occurrences(log, "Feedback: Copied pipeline 1 output to effectOutput"), 3);
    EXPECT_EQ(occurrences(log, "ACCUM COPY"), 3);
    EXPECT_GE(occurrences(log, "Fetching transition clip images"), 4);
    // The runs that write the padded host rows report the stride, and the frames still match.
    EXPECT_GE(occurrences(log, "⚠️  ROW STRIDE MISMATCH DETECTED!"), 2);
    EXPECT_GE(occurrences(log, "Kernels assume tightly packed rows, but Resolve uses 80 bytes padding per row"), 2);
}

TEST(BufferedTransition, AMissingPipelineTextureNeitherShortensTheFeedbackNorSticks) {
    const std::size_t objectsAtStart = gputest::liveObjects();
    const gputest::LogWatch watch("gpu_buffers");
    std::string log;
    {
        auto host = loaded(GPU_BUFFERS_BUNDLE, HostConfig::unknown());
        std::uint64_t cleanDeviceCopies = 0;
        HostImage clean;
        for (const bool textureFails : {false, true}) {
            auto instance = host->createInstance(kOfxImageEffectContextTransition);
            ASSERT_TRUE(instance);
            instance->setInputImage("SourceFrom", ramp(15, 9, 0.0f, 0));
            instance->setInputImage("SourceTo", ramp(15, 9, 1.5f, 0));
            instance->setValue("Transition", 0.5);
            // A new instance makes its three default textures, then the effect-output texture,
            // then one texture per pipeline buffer: the fifth is pipelineOutput_0's.
            if (textureFails) cudaStandin::injectFailure("cudaCreateTextureObject", cudaErrorMemoryAllocation, 4, 1);
            cudaStandin::resetCounters();
            ASSERT_EQ(instance->renderFrame(atTime(4)), kOfxStatOK) << "failing: " << textureFails;
            const std::uint64_t deviceCopies = cudaStandin::bytesCopiedDeviceToDevice();
            cudaStandin::clearInjectedFailures();
            if (!textureFails) {
                cleanDeviceCopies = deviceCopies;
                clean = instance->output();
                continue;
            }
            // The feedback between the two executions still hands on the whole frame.
            EXPECT_EQ(deviceCopies, cleanDeviceCopies);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 15; ++x) ASSERT_EQ(instance->output().at(x, y).g, clean.at(x, y).g) << x << "," << y;
            // The next frame builds the buffer set again rather than keeping the hole.
            ASSERT_EQ(instance->renderFrame(atTime(5)), kOfxStatOK);
            EXPECT_EQ(flushPluginLog(*instance), kOfxStatFailed);
        }
        host.reset();
        log = watch.text();
    }
    EXPECT_EQ(gputest::liveObjects(), objectsAtStart);
    EXPECT_EQ(occurrences(log, "Failed to create cached pipelineOutput_0 pitch2D texture"), 1) << log;
    EXPECT_EQ(occurrences(log, "Dimensions/pipeline count changed (0x0→15x9, 0→2 pipelines)"), 1);
}

// A frame rendered at a reduced scale in either direction is a proxy: it neither resizes the
// accumulation buffers nor is copied into them.
TEST(BufferedTransition, AFrameScaledDownInOneDirectionOnlyLeavesTheHistoryAlone) {
    const gputest::LogWatch watch("gpu_buffers");
    auto host = loaded(GPU_BUFFERS_BUNDLE, HostConfig::unknown());
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setFrameSize(16, 12);
    instance->setInputImage("SourceFrom", ramp(16, 12, 0.0f, 0));
    instance->setInputImage("SourceTo", ramp(16, 12, 1.5f, 0));
    instance->setValue("Transition", 0.5);
    ASSERT_EQ(instance->renderFrame(atTime(4)), kOfxStatOK);
    const struct {
        double x, y;
    } scales[] = {{1.0, 0.5}, {0.5, 1.0}};
    for (const auto& scale : scales) {
        RenderRequest proxy = atTime(5);
        proxy.scaleX = scale.x;
        proxy.scaleY = scale.y;
        ASSERT_EQ(instance->renderFrame(proxy), kOfxStatOK) << scale.x << " x " << scale.y;
    }
    EXPECT_EQ(flushPluginLog(*instance), kOfxStatFailed);
    instance.reset();
    host.reset();
    const std::string log = watch.text();
    EXPECT_EQ(occurrences(log, "ACCUM SKIP"), 2) << log;
    EXPECT_EQ(occurrences(log, "Accumulation buffers: Resolution changed"), 0);
    EXPECT_EQ(occurrences(log, "ACCUM COPY"), 1) << "the full-scale frame alone";
}

// A frame whose copies into a history that held the previous frame fail must not leave it marked
// valid: the buffers then hold parts of two frames, and the next frame starts afresh.
TEST(BufferedTransition, AFailedCopyIntoAValidHistoryInvalidatesIt) {
    auto host = loaded(GPU_BUFFERS_BUNDLE, HostConfig::unknown());
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    setRampsAtThreeTenths(*instance);
    ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
    cudaStandin::injectFailure("cudaMemcpy2DAsync", cudaErrorInvalidValue, 0, -1);
    EXPECT_EQ(instance->renderFrame(atTime(3)), kOfxStatOK);
    cudaStandin::clearInjectedFailures();
    const gputest::LogWatch watch("gpu_buffers");
    EXPECT_EQ(instance->renderFrame(atTime(4)), kOfxStatOK);
    EXPECT_EQ(flushPluginLog(*instance), kOfxStatFailed);
    instance.reset();
    host.reset();
    const std::string log = watch.text();
    // The two runs of the process that feeds the trail, before its copy, see no valid history.
    EXPECT_EQ(occurrences(log, "first frame (buffer not yet valid)"), 2) << log;
    EXPECT_EQ(occurrences(log, "valid=1, bufValid=1, last=3.0"), 0);
}

// The effect's kernels are written for their accumulation and device buffers: a frame for which
// one cannot be allocated fails, and the next renders once there is room.
TEST(BufferedTransition, AFrameWhoseBuffersCannotBeAllocatedFails) {
    HostImage expected;
    const struct {
        const char* call;
        int after;
        const char* what;
    } cases[] = {{nullptr, 0, "nothing fails"},
                 {"cudaMalloc", 0, "the first device buffer"},
                 {"cudaMalloc", 2, "the last device buffer"},
                 {"cudaMallocPitch", 3, "the first accumulation buffer (after the pipeline buffers)"},
                 {"cudaMallocPitch", 4, "the last accumulation buffer"}};
    auto host = loaded(GPU_BUFFERS_BUNDLE, HostConfig::unknown());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto instance = host->createInstance(kOfxImageEffectContextTransition);
        ASSERT_TRUE(instance);
        setRampsAtThreeTenths(*instance);
        if (c.call == nullptr) {
            ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
            expected = instance->output();
            continue;
        }
        cudaStandin::injectFailure(c.call, cudaErrorMemoryAllocation, c.after, 1);
        EXPECT_EQ(instance->renderFrame(atTime(2)), kOfxStatFailed);
        cudaStandin::clearInjectedFailures();
        ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
        EXPECT_TRUE(orvix::testhost::samePixels(instance->output(), expected));
    }
}

// What a frame that renders reports is no error: padded host rows (the passes never index
// them), a feedback copy done, a memory-type report that could not be made. ERROR is kept for
// what failed.
TEST(BufferedTransition, DiagnosticsOfFramesThatRenderAreNotErrors) {
    const gputest::LogWatch watch("gpu_buffers");
    auto host = loaded(GPU_BUFFERS_BUNDLE, HostConfig::unknown());
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    setRampsAtThreeTenths(*instance);
    instance->setOutputRowPadding(80);
    ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
    // Each pointer query of a frame fails in turn; frames that render over a failed one had only a
    // diagnostic query fail.
    int renderedOverAFailedQuery = 0;
    for (int after = 0;; ++after) {
        cudaStandin::injectFailure("cudaPointerGetAttributes", cudaErrorInvalidValue, after, 1);
        const OfxStatus status = instance->renderFrame(atTime(3));
        cudaPointerAttributes attributes {};
        const bool reached = cudaPointerGetAttributes(&attributes, &attributes) == cudaSuccess;
        cudaGetLastError();
        cudaStandin::clearInjectedFailures();
        if (!reached) break;
        if (status == kOfxStatOK) ++renderedOverAFailedQuery;
        ASSERT_LT(after, 200);
    }
    EXPECT_GT(renderedOverAFailedQuery, 0);
    EXPECT_EQ(flushPluginLog(*instance), kOfxStatFailed);
    instance.reset();
    host.reset();
    const std::string log = watch.text();
    EXPECT_GT(occurrences(log, "This WILL cause illegal memory access"), 0) << log;
    EXPECT_EQ(occurrences(log, "[ERROR] ⚠️"), 0);
    EXPECT_GT(occurrences(log, "Feedback: Copied pipeline"), 0);
    EXPECT_EQ(occurrences(log, "[ERROR] ✅"), 0);
    EXPECT_GT(occurrences(log, "Memory type unknown (cudaPointerGetAttributes failed"), 0);
    EXPECT_EQ(occurrences(log, "[ERROR] cudaPointerGetAttributes failed"), 0);
}

// Renders two frames of the buffered effect; every copy into the accumulation buffers fails on
// the first one. Returns the plug-in log.
std::string renderAfterFailedAccumulationCopies(double firstTime, double secondTime) {
    const gputest::LogWatch watch("gpu_buffers");
    auto host = loaded(GPU_BUFFERS_BUNDLE, HostConfig::unknown());
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    EXPECT_TRUE(instance);
    if (!instance) return "";
    setRampsAtThreeTenths(*instance);
    cudaStandin::injectFailure("cudaMemcpy2DAsync", cudaErrorInvalidValue, 0, -1);
    EXPECT_EQ(instance->renderFrame(atTime(firstTime)), kOfxStatOK);
    cudaStandin::clearInjectedFailures();
    EXPECT_EQ(instance->renderFrame(atTime(secondTime)), kOfxStatOK);
    EXPECT_EQ(flushPluginLog(*instance), kOfxStatFailed);
    instance.reset();
    host.reset();
    return watch.text();
}

TEST(BufferedTransition, AFailedAccumulationCopyLeavesTheHistoryInvalid) {
    // The first frame itself renders, but the kernels must not be told on the next one that the
    // history is valid.
    const std::string log = renderAfterFailedAccumulationCopies(2, 3);
    EXPECT_GT(occurrences(log, "ACCUM DEFERRED COPY FAILED: buffer 'trail'"), 0);
    EXPECT_GT(occurrences(log, "Accumulation copy failed — buffer remains invalid"), 0);
    // Each of the first frame's six runs, and the second frame's two runs of the process that
    // feeds the trail (its copy follows them), still see an invalid history and force the copy.
    EXPECT_EQ(occurrences(log, "first frame (buffer not yet valid)"), 8);
}

// A frame fails after its trail copy (frames 2, 4 and 6 are on the trail's interval): a pass of
// its second execution cannot be launched. The host gets no frame, so the next one must not be told that the buffers hold it (nor the frame
// before: the trail was overwritten).
TEST(BufferedTransition, AFrameThatFailsAfterADeferredCopyLeavesNoValidHistory) {
    for (const int launchesBefore : {12, 14, 16}) {
        SCOPED_TRACE(launchesBefore);
        const gputest::LogWatch watch("gpu_buffers");
        {
            auto host = loaded(GPU_BUFFERS_BUNDLE, HostConfig::unknown());
            auto instance = host->createInstance(kOfxImageEffectContextTransition);
            ASSERT_TRUE(instance);
            setRampsAtThreeTenths(*instance);
            ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
            // Each execution launches 12 passes: 8 of "first", then the trail's copy, then 4.
            cudaStandin::injectFailure("cudaLaunchKernel", cudaErrorLaunchFailure, launchesBefore, 1);
            EXPECT_EQ(instance->renderFrame(atTime(4)), kOfxStatFailed);
            cudaStandin::clearInjectedFailures();
            cudaGetLastError();
            ASSERT_EQ(instance->renderFrame(atTime(6)), kOfxStatOK);
            EXPECT_EQ(flushPluginLog(*instance), kOfxStatFailed);
        }
        const std::string log = watch.text();
        EXPECT_GT(occurrences(log, "ACCUM DEFERRED COPY: buffer 'trail' <- process 'first' (pipeline 0), frame=4"), 0);
        EXPECT_EQ(occurrences(log, "last=4.0, time=6.0"), 0) << "frame 6 was told the failed frame is its history";
        // Frame 2's and frame 6's runs of "first" before its copy start the history afresh.
        EXPECT_EQ(occurrences(log, "first frame (buffer not yet valid)"), 4);
    }
}

TEST(BufferedTransition, AJumpBackOverAnInvalidHistoryReportsBothReasons) {
    // Frame 3 is both behind the last copied frame and over a history never filled: the runs
    // before the trail's copy (two of them) report both.
    const std::string log = renderAfterFailedAccumulationCopies(5, 3);
    EXPECT_EQ(occurrences(log, "backwards jump (last=5.0 → current=3.0)"), 2);
    EXPECT_EQ(occurrences(log, "first frame (buffer not yet valid)"), 8);
}

}  // namespace
