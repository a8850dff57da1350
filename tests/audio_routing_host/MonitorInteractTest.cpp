// The visualiser's clicks and the tap keys through the overlay interact of a test plug-in with
// audio slots and no overlays of its own. The "Source" image is 1000 x 500, so its region of
// definition maps u = x / 1000 and v = 1 - y / 500 (v from the top).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AudioHostSupport.h"
#include "host/OverlayInteract.h"
#include "ofxKeySyms.h"

using namespace orvix::testhost;

namespace {

constexpr double kColumn = 0.755 / 24.0;

struct Monitor {
    audiohost::Loaded loaded;
    std::unique_ptr<OverlayInteract> overlay;

    EffectInstance& instance() { return *loaded.instance; }
    // A pen-down at (u, v) of the visualiser; true when the plug-in took it.
    bool click(double u, double v) { return overlay->penDown(u * 1000.0, (1.0 - v) * 500.0) == kOfxStatOK; }
    int value(const std::string& name) { return static_cast<int>(instance().doubleValue(name)); }
};

Monitor shownMonitor(bool shown, const HostConfig& config = HostConfig::flame()) {
    audiohost::useAnalysisProgram(true);
    Monitor m;
    m.loaded = audiohost::load(AUDIO_FILTER_BUNDLE, config, audiohost::kFilter);
    EffectInstance& instance = *m.loaded.instance;
    instance.setInputImage("Source", audiohost::solid(1000, 500, 0.3f, 0.3f, 0.3f));
    instance.setValue("audio_file", audiohost::writeAnalysis("clicks.json", {"mix", "drums", "vocals"}, 0.5f));
    instance.setValue("audio_show_monitor", shown ? 1.0 : 0.0);
    RenderRequest request;
    EXPECT_EQ(instance.renderFrame(request), kOfxStatOK);   // publishes the visualiser's layout
    m.overlay = instance.createOverlay();
    EXPECT_NE(m.overlay, nullptr);
    if (m.overlay) {
        EXPECT_EQ(m.overlay->draw(), kOfxStatReplyDefault);   // shown: no overlays drawn
    }
    return m;
}

TEST(MonitorClicks, AHiddenVisualiserLeavesClicksToTheOverlays) {
    Monitor m = shownMonitor(false);
    ASSERT_NE(m.overlay, nullptr);
    EXPECT_FALSE(m.click(0.1 + 0.5 * kColumn, 0.4));
    EXPECT_EQ(m.value("audio_source_1"), 0);
}

TEST(MonitorClicks, ClicksChooseStemSourceAndTheEditedSlot) {
    Monitor m = shownMonitor(true);
    ASSERT_NE(m.overlay, nullptr);

    EXPECT_TRUE(m.click(0.05, 0.4)) << "outside the panel: swallowed";
    EXPECT_TRUE(m.click(0.1 + 3.5 * 0.8 / 6, 0.1)) << "fourth of six stem cells";
    EXPECT_EQ(m.value("audio_stem_1"), 0);
    EXPECT_EQ(m.value("audio_source_1"), 0);

    // A stem for a slot without a source also starts it on RMS Energy.
    EXPECT_TRUE(m.click(0.1 + 1.5 * 0.8 / 6, 0.1));
    EXPECT_EQ(m.value("audio_stem_1"), 1);
    EXPECT_EQ(m.value("audio_source_1"), 2);

    const struct {
        double u;
        int option;
    } sources[] = {{0.7741666 + 0.5 * kColumn, 21}, {0.1 + 3.5 * kColumn, 1}, {0.1 + 0.5 * kColumn, 2}};
    for (const auto& s : sources) {
        EXPECT_TRUE(m.click(s.u, 0.4));
        EXPECT_EQ(m.value("audio_source_1"), s.option) << s.u;
    }
    EXPECT_TRUE(m.click(0.233, 0.4)) << "gap between groups";
    EXPECT_EQ(m.value("audio_source_1"), 2);

    // Route 3 of 3, near the bottom of the image: from now on slot 3 is edited.
    EXPECT_TRUE(m.click(0.1 + 2.5 * 0.8 / 3, 0.8));
    EXPECT_TRUE(m.click(0.1 + 2.5 * 0.8 / 6, 0.1));
    EXPECT_EQ(m.value("audio_stem_3"), 2);
    EXPECT_EQ(m.value("audio_source_3"), 2);
    EXPECT_EQ(m.value("audio_stem_1"), 1);
    // Clicks set values directly, outside undo blocks, where a host accepts them.
    EXPECT_TRUE(m.instance().undoBlocks().empty());
    EXPECT_TRUE(m.loaded.host->violations().empty()) << m.loaded.host->violations().describe();
}

// A transition has no "Source" clip to map clicks over: they go on to the overlays.
TEST(MonitorClicks, ATransitionLeavesClicksToTheOverlays) {
    audiohost::useAnalysisProgram(true);
    auto loaded = audiohost::load(AUDIO_TRANSITION_BUNDLE, HostConfig::flame(), audiohost::kTransition);
    EffectInstance& instance = *loaded.instance;
    instance.setInputImage("SourceFrom", audiohost::solid(200, 100, 0.2f, 0.2f, 0.2f));
    instance.setInputImage("SourceTo", audiohost::solid(200, 100, 0.6f, 0.6f, 0.6f));
    instance.setValue("audio_show_monitor", 1.0);
    ASSERT_EQ(instance.renderFrame(RenderRequest {}), kOfxStatOK);
    auto overlay = instance.createOverlay();
    ASSERT_NE(overlay, nullptr);
    overlay->draw();
    EXPECT_NE(overlay->penDown(0.11 * 200, 0.6 * 100), kOfxStatOK);
    EXPECT_EQ(static_cast<int>(instance.doubleValue("audio_source_1")), 0);
}

TEST(TapKeys, OneKeyframePerTapInsideATapUndoBlock) {
    Monitor m = shownMonitor(false);
    ASSERT_NE(m.overlay, nullptr);
    m.overlay->view().time = 12.0;
    EXPECT_EQ(m.overlay->keyDown(kOfxKey_F1), kOfxStatOK);
    EXPECT_EQ(m.overlay->keyDown(kOfxKey_F1), kOfxStatOK) << "a second press within 150 ms is still taken";
    ASSERT_EQ(m.instance().param("audio_tap_track_1").keys().size(), 1u);
    EXPECT_EQ(m.instance().param("audio_tap_track_1").keys()[0].time, 12.0);
    const std::vector<UndoBlock> blocks = m.instance().undoBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].label, "Tap");
    EXPECT_TRUE(blocks[0].closed);
    EXPECT_EQ(blocks[0].paramsChanged, (std::vector<std::string> {"audio_tap_track_1"}));

    // '1' is the same track as F1: after the debounce it adds a second key there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m.overlay->view().time = 20.0;
    EXPECT_EQ(m.overlay->keyDown('1'), kOfxStatOK);
    EXPECT_EQ(m.instance().param("audio_tap_track_1").keys().size(), 2u);
    EXPECT_TRUE(m.instance().param("audio_tap_track_2").keys().empty());

    EXPECT_EQ(m.overlay->keyDown(kOfxKey_F4), kOfxStatOK);
    EXPECT_EQ(m.instance().param("audio_tap_track_4").keys().size(), 1u);
    EXPECT_NE(m.overlay->keyDown('5'), kOfxStatOK);
    EXPECT_EQ(m.overlay->keyUp(kOfxKey_F2), kOfxStatOK);
    EXPECT_TRUE(m.instance().param("audio_tap_track_2").keys().empty());
    EXPECT_EQ(m.instance().openUndoBlocks(), 0);
    EXPECT_TRUE(m.loaded.host->violations().empty()) << m.loaded.host->violations().describe();
}

// Renders on one thread while the main thread clicks, taps and changes parameters: the edited
// slot, the shown flag, the tap states and the published audio state are shared safely.
void rendersBesideMainThreadActions(const HostConfig& config) {
    Monitor m = shownMonitor(true, config);
    ASSERT_NE(m.overlay, nullptr);
    m.instance().setValue("audio_source_2", 21.0);   // tap F1
    std::atomic<bool> stop {false};
    std::atomic<int> failures {0};
    std::thread renders([&] {
        RenderRequest request;
        for (int frame = 0; frame < 6 && !stop; ++frame) {
            request.time = frame;
            if (m.instance().renderFrame(request) != kOfxStatOK) ++failures;
        }
    });
    for (int round = 0; round < 6; ++round) {
        m.click(0.1 + (round % 3 + 0.5) * 0.8 / 3, 0.8);
        m.click(0.1 + 0.5 * kColumn, 0.4);
        m.overlay->view().time = round;
        m.overlay->keyDown(kOfxKey_F1);
        audiohost::mainThreadAction(m.instance());
    }
    renders.join();
    EXPECT_EQ(failures, 0);
}

TEST(MonitorConcurrency, RendersBesideClicksTapsAndParameterChanges) { rendersBesideMainThreadActions(HostConfig::flame()); }

// Resolve takes the renders' published state during render, after their lock is released.
TEST(MonitorConcurrency, RendersThatApplyTheirStateBesideMainThreadActions) {
    HostConfig config = HostConfig::resolve();
    config.refuseParamSetInRender = false;
    rendersBesideMainThreadActions(config);
}

}  // namespace

namespace {

// A dropped analysis leaves no frozen meters behind: without an analysis the visualiser shows
// no stems.
TEST(MonitorRecord, ClearingTheAudioFileEmptiesTheVisualiser) {
    audiohost::useAnalysisProgram(true);
    auto loaded = audiohost::load(AUDIO_FILTER_BUNDLE, HostConfig::flame(), audiohost::kFilter);
    EffectInstance& instance = *loaded.instance;
    instance.setInputImage("Source", audiohost::solid(400, 300, 0.3f, 0.3f, 0.3f));
    instance.setValue("audio_show_monitor", 1.0);
    ASSERT_EQ(instance.userEdit("audio_file", audiohost::writeAnalysis("dropped.json", {"mix", "drums"}, 0.5f)),
              kOfxStatOK);
    ASSERT_TRUE(audiohost::awaitChosenAnalysis(instance));
    // The second stem's bar: cell 1 of six, nx 0.29, ny 0.15 (row 300 x 0.85).
    auto drumsBar = [&]() {
        EXPECT_EQ(instance.renderFrame(RenderRequest {}), kOfxStatOK);
        return instance.output().at(117, 255);
    };
    const RGBA before = drumsBar();
    EXPECT_NEAR(before.r, 0.88f * 0.7f, 1e-5);
    ASSERT_EQ(instance.userEdit("audio_file", std::string()), kOfxStatOK);
    const RGBA after = drumsBar();
    EXPECT_EQ(after.r, 0.0f);
    EXPECT_EQ(after.g, 0.0f);
    EXPECT_EQ(after.a, 1.0f);
}

}  // namespace
