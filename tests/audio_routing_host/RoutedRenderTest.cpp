// Routed values reach the kernels: a transition whose refraction is driven by an analysis
// renders exactly like one whose refraction is set to the routed value.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "support/AudioTestSupport.h"

#include "AudioHostSupport.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"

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

// The analysis comes from the (fake) analysis program, started by a render for an audio file
// without one; the frames after it has loaded are routed.
TEST(RoutedRender, AnAnalysisFromTheProgramDrivesTheRefraction) {
    audiohost::useAnalysisProgram(true);
    auto loaded = audiohost::load(AUDIO_TRANSITION_BUNDLE, HostConfig::flame(), audiohost::kTransition);
    TestHost& host = *loaded.host;
    auto routed = transition(host);
    const std::string song = audiohost::scratchFile("routed_song.wav");
    audio_test::writeFile(song, "progress 1 1\nwrite json\nexit 0\n");   // its analysis: RMS 0.5
    routed->setValue("audio_file", song);
    routed->setValue("audio_source_1", 2.0);
    routed->setValue("audio_operator_1", 1.0);
    routed->setValue("audio_amplitude_1", 4.0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (routed->stringValue("audio_status").rfind("Loaded: ", 0) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
        rendered(*routed);
        audiohost::mainThreadAction(*routed);   // applies what the render published
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(routed->stringValue("audio_status"), "Loaded: 2 channels, 2.0s");

    auto byHand = transition(host);
    byHand->setValue("refraction_strength", 1000.0);
    EXPECT_TRUE(samePixels(rendered(*routed), rendered(*byHand)));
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

// Over no effect the output is only cleared, then drawn on. When the query of where the host's
// device image lives fails, the frame fails: clearing it as host memory would have the CPU write
// device memory (a crash in the host on a GPU).
TEST(RoutedRender, AVisualiserFrameWhoseMemoryCannotBeLocatedFails) {
    audiohost::useAnalysisProgram(true);
    HostConfig config = HostConfig::flame();
    config.cudaRenderSupported = "true";
    config.cudaStreamSupported = "true";
    auto loaded = audiohost::load(AUDIO_TRANSITION_BUNDLE, config, audiohost::kTransition);
    auto instance = transition(*loaded.host);
    instance->setValue("audio_file", audiohost::writeAnalysis("unlocated.json", {"mix"}, 0.5f));
    instance->setValue("audio_show_monitor", 1.0);
    RenderRequest request;
    request.time = 10.0;
    request.cuda = true;
    ASSERT_EQ(instance->renderFrame(request), kOfxStatOK);
    // Each query of the frame fails in turn; once the failure is no longer reached the frame
    // renders.
    for (int after = 0;; ++after) {
        cudaStandin::injectFailure("cudaPointerGetAttributes", cudaErrorInvalidValue, after, 1);
        const OfxStatus status = instance->renderFrame(request);
        cudaPointerAttributes attributes {};
        const bool reached = cudaPointerGetAttributes(&attributes, &attributes) == cudaSuccess;
        cudaGetLastError();
        cudaStandin::clearInjectedFailures();
        if (!reached) {
            EXPECT_EQ(status, kOfxStatOK);
            break;
        }
        EXPECT_EQ(status, kOfxStatFailed) << "query #" << after << " failed, yet the frame was reported rendered";
        ASSERT_LT(after, 50);
    }
    EXPECT_EQ(instance->renderFrame(request), kOfxStatOK) << "the next frame renders again";
}

// "Premultiply Output" multiplies the image by its alpha, not the visualiser drawn over it: the
// panels keep their colours and the frame is opaque, whether the effect ran (dimmed backdrop) or
// was skipped and left the output as the host handed it over.
TEST(RoutedRender, PremultipliedOutputLeavesTheVisualiserWhole) {
    audiohost::useAnalysisProgram(true);
    auto loaded = audiohost::load(AUDIO_FILTER_BUNDLE, HostConfig::flame(), audiohost::kFilter);
    EffectInstance& instance = *loaded.instance;
    instance.setValue("audio_show_monitor", 1.0);
    instance.setValue("_premultiply_output", 1.0);
    const struct {
        float alpha;
        bool dimmed;
    } cases[] = {{1.0f, false}, {1.0f, true}, {0.4f, false}, {0.4f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "source alpha " << c.alpha << (c.dimmed ? ", dimmed" : ", black"));
        instance.setInputImage("Source", audiohost::solid(400, 300, 0.8f, 0.6f, 0.4f, c.alpha));
        instance.setValue("audio_show_dimmed_effect", c.dimmed ? 1.0 : 0.0);
        RenderRequest request;
        ASSERT_EQ(instance.renderFrame(request), kOfxStatOK);
        const HostImage& frame = instance.output();
        // The upper separator (ny 0.235) and, beside the panels, the backdrop.
        const RGBA& separator = frame.at(200, 229);
        EXPECT_NEAR(separator.r, 0.18f, 1e-6);
        EXPECT_NEAR(separator.b, 0.18f, 1e-6);
        const RGBA& backdrop = frame.at(395, 150);
        const float dim = c.dimmed ? 0.18f * c.alpha : 0.0f;
        EXPECT_NEAR(backdrop.r, 0.8f * dim, 1e-6);
        EXPECT_NEAR(backdrop.b, 0.4f * dim, 1e-6);
        int transparent = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) transparent += frame.at(x, y).a != 1.0f;
        EXPECT_EQ(transparent, 0);
    }
}

// Over no effect the output is cleared, then the visualiser is drawn on it, both on the frame's
// stream. This host renders on a stream of its own beside the one it hands over, whose work
// completes late: a clear queued there would land over the drawing.
TEST(RoutedRender, TheVisualiserIsDrawnOverTheClearBesideAHostsLateStream) {
    audiohost::useAnalysisProgram(true);
    HostConfig config = HostConfig::flame();
    config.cudaRenderSupported = "true";
    config.cudaStreamSupported = "true";
    config.lateCudaHostStream = true;
    auto loaded = audiohost::load(AUDIO_FILTER_BUNDLE, config, audiohost::kFilter);
    EffectInstance& instance = *loaded.instance;
    instance.setValue("audio_show_monitor", 1.0);
    instance.setInputImage("Source", audiohost::solid(400, 300, 0.8f, 0.6f, 0.4f, 1.0f));
    RenderRequest request;
    request.cuda = true;
    ASSERT_EQ(instance.renderFrame(request), kOfxStatOK);
    const HostImage& frame = instance.output();
    // The upper separator (ny 0.235) and, beside the panels, the black opaque backdrop.
    EXPECT_NEAR(frame.at(200, 229).r, 0.18f, 1e-6);
    EXPECT_EQ(frame.at(395, 150).r, 0.0f);
    EXPECT_EQ(frame.at(395, 150).a, 1.0f);
    EXPECT_TRUE(loaded.host->violations().empty()) << loaded.host->violations().describe();
}

}  // namespace
