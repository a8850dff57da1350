// What a render publishes for the main thread (status, stem lists, a re-render request) reaches
// the parameters at the next main-thread action of any kind in which the host takes writes,
// the interact's pen, key and focus actions included; a write the host refuses stays queued.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AudioHostSupport.h"
#include "host/OverlayInteract.h"
#include "ofxKeySyms.h"

using namespace orvix::testhost;

namespace {

const std::vector<std::string> kStems {"mix", "drums"};
const char* const kLoaded = "Loaded: 2 stems x 11 channels, 24.0s";

// A host with an instance whose first render has loaded an analysis and published its state.
struct Published {
    audiohost::Loaded loaded;
    std::unique_ptr<OverlayInteract> overlay;
    EffectInstance& instance() { return *loaded.instance; }
};

Published renderedOnce(const HostConfig& config, const std::string& analysisName) {
    audiohost::useAnalysisProgram(true);
    Published p;
    p.loaded = audiohost::load(AUDIO_FILTER_BUNDLE, config, audiohost::kFilter);
    EffectInstance& instance = *p.loaded.instance;
    instance.setInputImage("Source", audiohost::solid(32, 24, 0.2f, 0.4f, 0.6f));
    instance.setValue("audio_file", audiohost::writeAnalysis(analysisName, kStems, 0.5f));
    RenderRequest request;
    EXPECT_EQ(instance.renderFrame(request), kOfxStatOK);
    p.overlay = instance.createOverlay();
    EXPECT_NE(p.overlay, nullptr);
    if (p.overlay) p.overlay->draw();
    return p;
}

TEST(PublishedState, AppliedAtTheNextMainThreadActionOfAnyKind) {
    struct Case {
        const char* action;
        std::function<OfxStatus(Published&)> run;
    };
    const std::vector<Case> cases = {
        {"pen motion", [](Published& p) { return p.overlay->penMotion(3.0, 4.0); }},
        {"pen down", [](Published& p) { return p.overlay->penDown(3.0, 4.0); }},
        {"pen up", [](Published& p) { return p.overlay->penUp(3.0, 4.0); }},
        {"key down", [](Published& p) { return p.overlay->keyDown('z'); }},
        {"key up", [](Published& p) { return p.overlay->keyUp('z'); }},
        {"key repeat", [](Published& p) { return p.overlay->keyRepeat('z'); }},
        {"focus lost", [](Published& p) { return p.overlay->loseFocus(); }},
        {"clip change", [](Published& p) {
             return p.instance().instanceChanged(kOfxTypeClip, "Source", kOfxChangeUserEdited);
         }},
        {"private data sync", [](Published& p) { return p.instance().syncPrivateData(); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Flame takes no parameter write during a render: the render only publishes.
        Published p = renderedOnce(HostConfig::flame(), "any_action_" + std::to_string(index++) + ".json");
        ASSERT_NE(p.overlay, nullptr);
        EXPECT_EQ(p.instance().stringValue("audio_status"), "");
        c.run(p);
        EXPECT_EQ(p.instance().stringValue("audio_status"), kLoaded);
        EXPECT_EQ(audiohost::options(p.instance(), "audio_stem_1"), kStems);
        EXPECT_TRUE(p.loaded.host->violations().empty()) << p.loaded.host->violations().describe();
    }
}

// A host whose profile takes writes during render, but which refuses them: nothing published is
// lost, the next main-thread action applies it.
TEST(PublishedState, AWriteTheHostRefusesIsKeptAndAppliedLater) {
    HostConfig config = HostConfig::resolve();
    config.allowParamSetInRender = false;
    config.refuseParamSetInRender = true;
    Published p = renderedOnce(config, "refused.json");
    EXPECT_EQ(p.instance().stringValue("audio_status"), "");
    RenderRequest request;
    request.time = 1;
    EXPECT_EQ(p.instance().renderFrame(request), kOfxStatOK);  // refused again, still kept
    ASSERT_EQ(audiohost::mainThreadAction(p.instance()), kOfxStatOK);
    EXPECT_EQ(p.instance().stringValue("audio_status"), kLoaded);
    EXPECT_EQ(audiohost::options(p.instance(), "audio_stem_1"), kStems);
}

// The re-render request flips the visualiser and flips it back. A host that takes the first write
// and refuses the second must not leave the visualiser flipped once it takes writes again.
TEST(PublishedState, AReRenderRequestCutShortLeavesTheVisualiserAsItWas) {
    Published p = renderedOnce(HostConfig::flame(), "nudge_cut_short.json");
    ASSERT_NE(p.overlay, nullptr);
    const double before = p.instance().doubleValue("audio_show_monitor");
    p.instance().param("audio_show_monitor").writesBeforeRefusal = 1;
    ASSERT_EQ(audiohost::mainThreadAction(p.instance()), kOfxStatOK);
    EXPECT_EQ(p.instance().stringValue("audio_status"), kLoaded);
    p.instance().param("audio_show_monitor").writesBeforeRefusal = -1;
    ASSERT_EQ(audiohost::mainThreadAction(p.instance()), kOfxStatOK);
    EXPECT_EQ(p.instance().doubleValue("audio_show_monitor"), before);
    ASSERT_EQ(audiohost::mainThreadAction(p.instance()), kOfxStatOK);
    EXPECT_EQ(p.instance().doubleValue("audio_show_monitor"), before);
}

}  // namespace
