// Render paths beyond the shipped effect's defaults, through the test host: the render scale,
// execution counts given by parameters, the input-2 routing of hosts that connect one extra
// input, and the clip the global blend falls back to across a transition.
#include <gtest/gtest.h>

#include <cmath>

#include "GpuTestSupport.h"
#include "HostRenderSupport.h"
#include "host/TestHost.h"

namespace {

using gputest::atTime;
using gputest::flushPluginLog;
using gputest::loaded;
using gputest::occurrences;
using gputest::solid;
using gputest::wave;
using orvix::testhost::HostConfig;
using orvix::testhost::HostImage;
using orvix::testhost::RGBA;
using orvix::testhost::samePixels;

}  // namespace

// Refraction strength is in pixels: at half scale the host hands half-size images, and the packed
// strength must be halved with them, so the proxy looks like the full frame.
TEST(RenderScale, AHalfScaleFrameEqualsTheFullScaleEffectAtHalfRefractionStrength) {
    constexpr int kWidth = 23, kHeight = 15;
    auto host = loaded(GPU_DYNAMIC_BUNDLE, HostConfig::unknown());
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setInputImage("SourceFrom", wave(kWidth, kHeight, 0.0f, 1.0f));
    instance->setInputImage("SourceTo", wave(kWidth, kHeight, 2.0f, 1.0f));
    instance->setValue("Transition", 0.5);
    instance->setValue("blur_strength", 0.0);  // the refraction alone, at a size it shows in

    instance->setFrameSize(2 * kWidth, 2 * kHeight);
    instance->setValue("refraction_strength", 400.0);
    ASSERT_EQ(instance->renderFrame(atTime(3, 0.5)), kOfxStatOK);
    const HostImage halfScale = instance->output();
    ASSERT_EQ(halfScale.width(), kWidth);

    instance->setFrameSize(kWidth, kHeight);
    ASSERT_EQ(instance->renderFrame(atTime(3)), kOfxStatOK);
    EXPECT_FALSE(samePixels(instance->output(), halfScale)) << "the scale must change the packed strength";
    instance->setValue("refraction_strength", 200.0);
    ASSERT_EQ(instance->renderFrame(atTime(3)), kOfxStatOK);
    EXPECT_TRUE(samePixels(instance->output(), halfScale));
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

TEST(ExecutionCounts, ParameterCountsAreTruncatedAndAtLeastOneAtBothLevels) {
    auto host = loaded(GPU_DYNAMIC_BUNDLE, HostConfig::unknown());
    const gputest::LogWatch watch("gpu_dynamic");
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setInputImage("SourceFrom", wave(9, 7, 0.0f, 1.0f));
    instance->setInputImage("SourceTo", wave(9, 7, 1.0f, 1.0f));
    instance->setValue("Transition", 0.5);
    ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK);
    const HostImage once = instance->output();

    instance->setValue("effect_runs", 2.7);
    instance->setValue("process_runs", 0.0);
    ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK);
    EXPECT_TRUE(samePixels(instance->output(), once)) << "every execution renders the same frame";
    flushPluginLog(*instance);
    std::string log = watch.text();
    EXPECT_EQ(occurrences(log, "Dynamic effect executions from parameter 'effect_runs': 2\n"), 2) << log;
    EXPECT_EQ(occurrences(log, "Effect execution 2/2 starting"), 1);
    EXPECT_EQ(occurrences(log, "Effect execution 3/"), 0);
    EXPECT_GE(occurrences(log, "Parameter process_runs has value 0 < 1, clamping to 1"), 2);
    EXPECT_GE(occurrences(log, "(1 kernels, 1 pipeline_executions from 'param:process_runs')"), 2);

    const gputest::LogWatch processWatch("gpu_dynamic");
    instance->setValue("effect_runs", 0.0);
    instance->setValue("process_runs", 2.7);
    ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK);
    EXPECT_TRUE(samePixels(instance->output(), once));
    flushPluginLog(*instance);
    log = processWatch.text();
    EXPECT_EQ(occurrences(log, "Dynamic effect executions from parameter 'effect_runs': 1\n"), 2) << log;
    EXPECT_EQ(occurrences(log, "(1 kernels, 2 pipeline_executions from 'param:process_runs')"), 2);
    EXPECT_EQ(occurrences(log, "Pipeline 'main' iteration 2/2"), 1);
}

// A host that connects only one extra input (Resolve) lets "Use Input 2 As" choose what the
// second input feeds: another input of the effect, or the matte whose luminance becomes alpha.
TEST(InputTwoRouting, TheSecondInputFeedsTheChosenInputOrTheMatte) {
    auto host = loaded(GPU_ROUTING_BUNDLE, HostConfig::resolve());
    const gputest::LogWatch watch("gpu_routing");
    auto instance = host->createInstance(kOfxImageEffectContextGeneral);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(host->hasParam("_aux_input2_feeds"));
    instance->setInputImage("Source", solid(9, 7, {0.2f, 0.4f, 0.6f, 0.8f}));
    HostImage ramp(9, 7);
    ramp.fill([](int x, int) { return RGBA {x / 8.0f, x / 8.0f, x / 8.0f, 1.0f}; });
    instance->setInputImage("Extra", ramp);
    instance->setClipConnected("Third", false);
    instance->setClipConnected("Matte", false);
    instance->setValue("_alpha_source", 0);  // automatic

    // Input 2 feeds the matte: its luminance is the alpha.
    instance->setValue("_aux_input2_feeds", 3);
    ASSERT_EQ(instance->renderFrame(atTime(1)), kOfxStatOK);
    for (const int x : {0, 2, 4, 8}) {
        EXPECT_NEAR(instance->output().at(x, 3).a, x / 8.0f, 1e-6) << x;
        EXPECT_FLOAT_EQ(instance->output().at(x, 3).r, 0.2f) << x;
    }
    // Input 2 feeds the third input: no matte, the source keeps its own alpha.
    instance->setValue("_aux_input2_feeds", 2);
    ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK);
    EXPECT_FLOAT_EQ(instance->output().at(4, 3).a, 0.8f);
    flushPluginLog(*instance);
    const std::string log = watch.text();
    EXPECT_EQ(occurrences(log, "Aux routing: 'Extra' (index 1) off (Input 2 feeds source 3)"), 4) << log;
    EXPECT_EQ(occurrences(log, "Aux routing: 'Third' (index 2) off (Input 2 feeds source 3)"), 4);
    // Four passes a frame, and the first pass of the frame failed on purpose to flush the log.
    EXPECT_EQ(occurrences(log, "Aux routing: 'Third' (index 2) rebound from extra input (Input 2 feeds it)"), 5);
    EXPECT_EQ(occurrences(log, "Aux routing: 'Extra' (index 1) off (Input 2 feeds source 2)"), 5);

    // A connected matte clip ends the routing: the matte is the clip's own.
    const gputest::LogWatch connectedWatch("gpu_routing");
    instance->setInputImage("Matte", solid(9, 7, {0.25f, 0.25f, 0.25f, 1.0f}));
    instance->setClipConnected("Matte", true);
    instance->setValue("_aux_input2_feeds", 3);
    ASSERT_EQ(instance->renderFrame(atTime(3)), kOfxStatOK);
    EXPECT_NEAR(instance->output().at(4, 3).a, 0.25f, 1e-6);
    flushPluginLog(*instance);
    EXPECT_EQ(occurrences(connectedWatch.text(), "Aux routing:"), 0);
}

// With no blend the output is the clip the blend falls back to: the outgoing clip before the
// middle of the transition, the incoming one from the middle on.
TEST(TransitionBlend, TheBlendSourceIsChosenByProgress) {
    auto host = loaded(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(host->hasParam("Blend"));
    const HostImage from = wave(11, 9, 0.0f, 1.0f);
    const HostImage to = wave(11, 9, 2.5f, 1.0f);
    instance->setInputImage("SourceFrom", from);
    instance->setInputImage("SourceTo", to);
    instance->setValue("Blend", 0.0);
    const struct {
        double progress;
        bool expectTo;
    } cases[] = {{0.1, false}, {0.4999, false}, {0.5, true}, {0.9, true}};
    for (const auto& c : cases) {
        instance->setValue("Transition", c.progress);
        ASSERT_EQ(instance->renderFrame(atTime(2)), kOfxStatOK) << c.progress;
        EXPECT_TRUE(samePixels(instance->output(), c.expectTo ? to : from)) << c.progress;
    }
}
