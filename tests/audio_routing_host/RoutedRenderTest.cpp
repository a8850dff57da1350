// Routed values reach the kernels: a transition whose refraction is driven by an analysis
// renders exactly like one whose refraction is set to the routed value.
#include <gtest/gtest.h>

#include <cstring>

#include "AudioHostSupport.h"

using namespace orvix::testhost;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

std::unique_ptr<EffectInstance> transition(TestHost& host) {
    auto instance = host.createInstance(audiohost::kTransition);
    EXPECT_NE(instance, nullptr);
    instance->setInputImage("SourceFrom", gradientCheckerPattern(kWidth, kHeight));
    instance->setInputImage("SourceTo", radialStripePattern(kWidth, kHeight));
    instance->setValue("Transition", 0.5);
    return instance;
}

HostImage rendered(EffectInstance& instance, double time = 10.0) {
    RenderRequest request;
    request.time = time;
    EXPECT_EQ(instance.renderFrame(request), kOfxStatOK);
    return instance.output();
}

bool samePixels(const HostImage& a, const HostImage& b) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (std::memcmp(&a.at(x, y), &b.at(x, y), sizeof(RGBA)) != 0) return false;
    return true;
}

TEST(RoutedRender, ARoutedRefractionRendersLikeTheSameValueSetByHand) {
    audiohost::useAnalysisProgram(true);
    auto loaded = audiohost::load(AUDIO_TRANSITION_BUNDLE, HostConfig::flame(), audiohost::kTransition);
    TestHost& host = *loaded.host;

    // RMS 0.5 x Range High 4 = 2, multiplied into the refraction of 500: 1000.
    auto routed = transition(host);
    routed->setValue("audio_file", audiohost::writeAnalysis("routed.json", {}, 0.5f));
    routed->setValue("audio_source_1", 2.0);
    routed->setValue("audio_target_1", 0.0);
    routed->setValue("audio_operator_1", 1.0);
    routed->setValue("audio_amplitude_1", 4.0);
    const HostImage viaRouting = rendered(*routed);

    auto byHand = transition(host);
    byHand->setValue("refraction_strength", 1000.0);
    const HostImage viaParameter = rendered(*byHand);

    auto untouched = transition(host);
    const HostImage plain = rendered(*untouched);

    EXPECT_TRUE(samePixels(viaRouting, viaParameter));
    EXPECT_FALSE(samePixels(viaRouting, plain)) << "the routed parameter must change the frame";

    // Muting the slot gives the plain frame back; the target's own value is never written.
    routed->setValue("audio_mute_1", 1.0);
    EXPECT_TRUE(samePixels(rendered(*routed), plain));
    EXPECT_EQ(routed->doubleValue("refraction_strength"), 500.0);
    EXPECT_FALSE(host.violations().any(ViolationKind::ParamSetDuringRender)) << host.violations().describe();
}

TEST(RoutedRender, TheVisualiserWithoutABackdropSkipsTheEffectAndCoversTheFrame) {
    audiohost::useAnalysisProgram(true);
    auto loaded = audiohost::load(AUDIO_TRANSITION_BUNDLE, HostConfig::flame(), audiohost::kTransition);
    auto instance = transition(*loaded.host);
    instance->setValue("audio_file", audiohost::writeAnalysis("shown.json", {"mix", "drums"}, 0.5f));
    instance->setValue("audio_show_monitor", 1.0);
    const HostImage frame = rendered(*instance);
    // Beside the panels the backdrop is black and opaque.
    const RGBA& corner = frame.at(kWidth - 1, kHeight / 2);
    EXPECT_EQ(corner.r, 0.0f);
    EXPECT_EQ(corner.g, 0.0f);
    EXPECT_EQ(corner.a, 1.0f);
}

}  // namespace
