// The stem choices through the test host: a render that loads an analysis publishes its stems,
// and the next main-thread action rebuilds the choices, each slot keeping its stem by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioHostSupport.h"

using namespace orvix::testhost;

namespace {

const std::vector<std::string> kFourStems {"mix", "drums", "bass", "vocals"};

int choiceValue(EffectInstance& instance, const std::string& name) {
    return static_cast<int>(instance.doubleValue(name));
}

RenderRequest frameAt(double time) {
    RenderRequest request;
    request.time = time;
    return request;
}

TEST(StemLists, ARenderPublishesAndTheNextMainThreadActionRebuilds) {
    audiohost::useAnalysisProgram(true);
    auto loaded = audiohost::load(AUDIO_FILTER_BUNDLE, HostConfig::flame(), audiohost::kFilter);
    EffectInstance& instance = *loaded.instance;
    instance.setInputImage("Source", audiohost::solid(32, 24, 0.2f, 0.4f, 0.6f));
    instance.setValue("audio_stem_2", 2.0);
    instance.setValue("audio_stem_3", 5.0);
    instance.setValue("audio_file", audiohost::writeAnalysis("four.json", kFourStems, 0.5f));

    ASSERT_EQ(instance.renderFrame(frameAt(0)), kOfxStatOK);
    // Flame takes no parameter change during a render: nothing was written, all is pending.
    EXPECT_FALSE(loaded.host->violations().any(ViolationKind::ParamSetDuringRender))
        << loaded.host->violations().describe();
    EXPECT_EQ(audiohost::options(instance, "audio_stem_1").size(), 16u);
    EXPECT_EQ(instance.stringValue("audio_status"), "");

    ASSERT_EQ(audiohost::mainThreadAction(instance), kOfxStatOK);
    EXPECT_EQ(audiohost::options(instance, "audio_stem_1"), kFourStems);
    EXPECT_EQ(instance.stringValue("audio_status"), "Loaded: 4 stems x 11 channels, 24.0s");
    // The first rebuild keeps a selection that is in range.
    EXPECT_EQ(choiceValue(instance, "audio_stem_2"), 2);
    EXPECT_EQ(choiceValue(instance, "audio_stem_3"), 0);
    EXPECT_TRUE(loaded.host->violations().empty()) << loaded.host->violations().describe();
}

TEST(StemLists, ARebuildKeepsEachSlotsStemByName) {
    audiohost::useAnalysisProgram(true);
    auto loaded = audiohost::load(AUDIO_FILTER_BUNDLE, HostConfig::flame(), audiohost::kFilter);
    EffectInstance& instance = *loaded.instance;
    ASSERT_EQ(instance.userEdit("audio_file", audiohost::writeAnalysis("first.json", kFourStems, 0.5f)), kOfxStatOK);
    ASSERT_TRUE(audiohost::awaitChosenAnalysis(instance));
    ASSERT_EQ(audiohost::options(instance, "audio_stem_1"), kFourStems);
    instance.setValue("audio_stem_1", 3.0);   // vocals
    instance.setValue("audio_stem_2", 2.0);   // bass
    instance.setValue("audio_stem_3", 1.0);   // drums

    const std::vector<std::string> reordered {"vocals", "mix", "drums"};
    ASSERT_EQ(instance.userEdit("audio_file", audiohost::writeAnalysis("second.json", reordered, 0.5f)), kOfxStatOK);
    ASSERT_TRUE(audiohost::awaitChosenAnalysis(instance));
    EXPECT_EQ(audiohost::options(instance, "audio_stem_1"), reordered);
    EXPECT_EQ(choiceValue(instance, "audio_stem_1"), 0);
    EXPECT_EQ(choiceValue(instance, "audio_stem_2"), 0) << "bass is gone";
    EXPECT_EQ(choiceValue(instance, "audio_stem_3"), 2);
}

TEST(StemLists, PlaceholdersComeBackWithoutAnAnalysisAndAHighSelectionFallsToMix) {
    audiohost::useAnalysisProgram(true);
    // Resolve fills no choices at describe time: it has the refresh control and accepts writes
    // during render.
    HostConfig config = HostConfig::resolve();
    config.refuseParamSetInRender = false;
    auto loaded = audiohost::load(AUDIO_FILTER_BUNDLE, config, audiohost::kFilter);
    EffectInstance& instance = *loaded.instance;
    instance.setInputImage("Source", audiohost::solid(32, 24, 0.2f, 0.4f, 0.6f));
    std::vector<std::string> many;
    for (int i = 0; i < 18; ++i) many.push_back("s" + std::to_string(i));
    instance.setValue("audio_file", audiohost::writeAnalysis("many.json", many, 0.5f));

    // The render applies what it published itself, after its lock is released.
    ASSERT_EQ(instance.renderFrame(frameAt(0)), kOfxStatOK);
    EXPECT_EQ(audiohost::options(instance, "audio_stem_1"), many);
    EXPECT_EQ(instance.stringValue("audio_status"), "Loaded: 18 stems x 11 channels, 24.0s");
    instance.setValue("audio_stem_1", 17.0);
    instance.setValue("audio_stem_2", 15.0);

    ASSERT_EQ(instance.userEdit("audio_file", std::string()), kOfxStatOK);   // analysis dropped
    ASSERT_EQ(instance.pressButton("refresh_presets"), kOfxStatOK);
    EXPECT_EQ(audiohost::options(instance, "audio_stem_1").size(), 16u);
    EXPECT_EQ(choiceValue(instance, "audio_stem_1"), 0);
    EXPECT_EQ(choiceValue(instance, "audio_stem_2"), 15);
}

}  // namespace

namespace {

// Every host that fills its choice lists at describe time takes no parameter write from a render:
// the render that loads an analysis only publishes, and the next main-thread action applies.
void noWritesDuringRender(const HostConfig& config) {
    audiohost::useAnalysisProgram(true);
    auto loaded = audiohost::load(AUDIO_FILTER_BUNDLE, config, audiohost::kFilter);
    EffectInstance& instance = *loaded.instance;
    instance.setInputImage("Source", audiohost::solid(16, 16, 0.5f, 0.5f, 0.5f));
    instance.setValue("audio_file", audiohost::writeAnalysis("profile.json", {"mix", "bass"}, 0.5f));
    instance.setValue("audio_source_1", 2.0);
    ASSERT_EQ(instance.renderFrame(frameAt(0)), kOfxStatOK);
    ASSERT_EQ(instance.renderFrame(frameAt(1)), kOfxStatOK);
    EXPECT_FALSE(loaded.host->violations().any(ViolationKind::ParamSetDuringRender))
        << loaded.host->violations().describe();
    ASSERT_EQ(audiohost::mainThreadAction(instance), kOfxStatOK);
    EXPECT_EQ(audiohost::options(instance, "audio_stem_1"), (std::vector<std::string> {"mix", "bass"}));
    EXPECT_EQ(instance.stringValue("audio_status"), "Loaded: 2 stems x 11 channels, 24.0s");
}

TEST(StemLists, NoWritesDuringRenderOnNuke) { noWritesDuringRender(HostConfig::nuke()); }
TEST(StemLists, NoWritesDuringRenderOnAnUnknownHost) { noWritesDuringRender(HostConfig::unknown()); }

}  // namespace
