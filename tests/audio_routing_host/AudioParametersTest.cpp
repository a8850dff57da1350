// The audio controls created at describe in context, read back from what the test host recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AudioHostSupport.h"
#include "ofxParam.h"

using namespace orvix::testhost;
using audiohost::kFilter;

namespace {

// Loads and describes only, creating no instance, so the descriptors the plug-in defined can be
// inspected.
std::unique_ptr<TestHost> described(const std::string& bundle, const HostConfig& config) {
    auto host = std::make_unique<TestHost>(config);
    std::string error;
    EXPECT_TRUE(host->loadBinary(bundle, &error)) << error;
    EXPECT_EQ(host->describeAll(), kOfxStatOK);
    return host;
}

// A name containing "audio" or "stem" counts, so the groups, the tap tracks, stem_model,
// extract_stems and the download button all match.
bool isAudioControl(const std::string& name) {
    return name.find("audio") != std::string::npos || name.find("stem") != std::string::npos ||
           name == "analyze_audio";
}

// Keeps the order paramNames reports, which the tests compare with the order of definition.
std::vector<std::string> audioControls(const TestHost& host) {
    std::vector<std::string> names;
    for (const std::string& name : host.paramNames(kFilter))
        if (isAudioControl(name)) names.push_back(name);
    return names;
}

int defaultIndex(const TestHost& host, const std::string& name) {
    // For a choice, the default is the index of its default option.
    return host.param(kFilter, name).props.getInt(kOfxParamPropDefault);
}

// With APPDATA pointing at the empty folder, describe in context defines only the group, a status
// string carrying the install message, and the download button under that group.
TEST(AudioParameters, WithoutTheAnalysisProgramOnlyAStatusAndADownloadButton) {
    audiohost::useAnalysisProgram(false);
    auto host = described(AUDIO_FILTER_BUNDLE, HostConfig::resolve());
    EXPECT_EQ(audioControls(*host),
              (std::vector<std::string> {"_grp_audio_reactive", "audio_status", "download_audio_tool"}));
    EXPECT_EQ(host->param(kFilter, "audio_status").props.getString(kOfxParamPropDefault),
              "Quillon Audio required (free) \xE2\x80\x94 restart Resolve after installing");
    EXPECT_EQ(audiohost::parentOf(*host, kFilter, "download_audio_tool"), "_grp_audio_reactive");
}

// Checks all 20 global entries, slot 1 in full and the first entry of slot 2. For each it checks
// the position in paramNames and the parent.
TEST(AudioParameters, GlobalControlsGroupsAndSlotsInTheirOrderAndParents) {
    audiohost::useAnalysisProgram(true);
    auto host = described(AUDIO_FILTER_BUNDLE, HostConfig::resolve());
    const std::string root = "_grp_audio_reactive";
    // name, parent: the order of definition is the order of this table.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"_grp_audio_reactive", ""},
        {"audio_show_monitor", root},
        {"audio_show_dimmed_effect", root},
        {"audio_mute_all", root},
        {"audio_timeline_offset", root},
        {"_grp_audio_analysis", root},
        {"audio_file", "_grp_audio_analysis"},
        {"browse_audio_file", "_grp_audio_analysis"},
        {"audio_pulses_per_measure", "_grp_audio_analysis"},
        {"audio_beat_offset", "_grp_audio_analysis"},
        {"stem_model", "_grp_audio_analysis"},
        {"extract_stems", "_grp_audio_analysis"},
        {"analyze_audio", "_grp_audio_analysis"},
        {"audio_status", "_grp_audio_analysis"},
        {"_grp_audio_events", root},
        {"audio_tap_track_1", "_grp_audio_events"},
        {"audio_tap_track_2", "_grp_audio_events"},
        {"audio_tap_track_3", "_grp_audio_events"},
        {"audio_tap_track_4", "_grp_audio_events"},
        {"audio_tap_latency", "_grp_audio_events"},
        {"_grp_audio_slot_1", root},
        {"audio_mute_1", "_grp_audio_slot_1"},
        {"_grp_audio_assign_1", "_grp_audio_slot_1"},
        {"audio_stem_1", "_grp_audio_assign_1"},
        {"audio_source_1", "_grp_audio_assign_1"},
        {"audio_target_1", "_grp_audio_assign_1"},
        {"audio_operator_1", "_grp_audio_assign_1"},
        {"_grp_audio_params_1", "_grp_audio_slot_1"},
        {"audio_amplitude_1", "_grp_audio_params_1"},
        {"audio_offset_1", "_grp_audio_params_1"},
        {"audio_delay_1", "_grp_audio_params_1"},
        {"audio_threshold_1", "_grp_audio_params_1"},
        {"audio_smoothing_1", "_grp_audio_params_1"},
        {"audio_autolevel_1", "_grp_audio_params_1"},
        {"audio_autolevel_window_1", "_grp_audio_params_1"},
        {"_grp_audio_dynamics_1", "_grp_audio_slot_1"},
        {"audio_envelope_1", "_grp_audio_dynamics_1"},
        {"audio_attack_1", "_grp_audio_dynamics_1"},
        {"audio_decay_1", "_grp_audio_dynamics_1"},
        {"audio_spring_enable_1", "_grp_audio_dynamics_1"},
        {"audio_spring_1", "_grp_audio_dynamics_1"},
        {"audio_damping_1", "_grp_audio_dynamics_1"},
        {"_grp_audio_slot_2", root},
    };
    const std::vector<std::string> names = audioControls(*host);
    // ASSERT first, so the indexed loop cannot read past the end of names.
    ASSERT_GE(names.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(names[i], expected[i].first) << i;
        EXPECT_EQ(audiohost::parentOf(*host, kFilter, names[i]), expected[i].second) << names[i];
    }
    // Three slots of 22 entries after 20 global ones; the slot groups open only on "Parameters".
    EXPECT_EQ(names.size(), 20u + 3u * 22u);
    EXPECT_EQ(host->param(kFilter, "_grp_audio_params_1").props.getInt(kOfxParamPropGroupOpen), 1);
    EXPECT_EQ(host->param(kFilter, "_grp_audio_dynamics_1").props.getInt(kOfxParamPropGroupOpen), 0);
    EXPECT_EQ(host->param(kFilter, "_grp_audio_slot_3").props.getString(kOfxPropLabel), "Route 3");
    // The amplitude control is labelled as the top of the output range.
    EXPECT_EQ(host->param(kFilter, "audio_amplitude_2").props.getString(kOfxPropLabel), "Range High");
    // Tap tracks and the beat offset animate, so they can be keyed over time.
    EXPECT_EQ(host->param(kFilter, "audio_tap_track_1").props.getInt(kOfxParamPropAnimates), 1);
    EXPECT_EQ(host->param(kFilter, "audio_beat_offset").props.getInt(kOfxParamPropAnimates), 1);
    EXPECT_EQ(host->param(kFilter, "audio_damping_3").props.getDouble(kOfxParamPropDefault), 0.1);
}

TEST(AudioParameters, OptionListsAreTheLiteralTables) {
    audiohost::useAnalysisProgram(true);
    auto host = described(AUDIO_FILTER_BUNDLE, HostConfig::resolve());
    // 25 source options: None, eleven analysis channels, nine beat pulses from Pulse to Beat 8,
    // then four tap tracks.
    EXPECT_EQ(audiohost::strings(*host, kFilter, "audio_source_2", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"None", "Onset Strength", "RMS Energy", "Beat Confidence", "Sub-bass",
                                         "Bass", "Low-mid", "Mid", "High-mid", "Highs", "Brilliance",
                                         "Spectral Centroid", "Pulse", "Downbeat", "Beat 2", "Beat 3", "Beat 4",
                                         "Beat 5", "Beat 6", "Beat 7", "Beat 8", "Tap F1", "Tap F2", "Tap F3",
                                         "Tap F4"}));
    EXPECT_EQ(audiohost::strings(*host, kFilter, "stem_model", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"6-stem (htdemucs_6s)", "4-stem fine-tuned (htdemucs_ft)"}));
    EXPECT_EQ(audiohost::strings(*host, kFilter, "audio_operator_1", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"Add", "Multiply", "Replace"}));
    // The targets are the two parameters this test bundle exposes.
    EXPECT_EQ(audiohost::strings(*host, kFilter, "audio_target_3", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"gain", "shift"}));
    // At describe, the stem choice holds the placeholder list.
    const std::vector<std::string> stems = audiohost::strings(*host, kFilter, "audio_stem_1", kOfxParamPropChoiceOption);
    ASSERT_EQ(stems.size(), 16u);
    EXPECT_EQ(stems[0], "Mix");
    EXPECT_EQ(stems[15], "Stem 15");
}

TEST(AudioParameters, TargetDefaultsAndTwoDigitSlots) {
    audiohost::useAnalysisProgram(true);
    // 17 slots asked for, 16 held; two targets.
    auto host = described(AUDIO_FILTER_WIDE_BUNDLE, HostConfig::resolve());
    // Slot 1 defaults to the first target and every later slot to the second.
    const int expected[] = {0, 1, 1, 1};
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(defaultIndex(*host, "audio_target_" + std::to_string(slot)), expected[slot - 1]) << slot;
    // Two-digit slot numbers reach every name, the nested group parents included.
    EXPECT_TRUE(host->hasParam("audio_source_12"));
    EXPECT_EQ(host->param(kFilter, "_grp_audio_slot_12").props.getString(kOfxPropLabel), "Route 12");
    EXPECT_EQ(audiohost::parentOf(*host, kFilter, "audio_damping_12"), "_grp_audio_dynamics_12");
    // Slot 17 was asked for but is not created; 16 is the most held.
    EXPECT_TRUE(host->hasParam("audio_source_16"));
    EXPECT_FALSE(host->hasParam("audio_source_17"));
}

TEST(AudioParameters, AllOnTheAudioPageWhereTheHostShowsPages) {
    audiohost::useAnalysisProgram(true);
    auto paged = described(AUDIO_FILTER_BUNDLE, HostConfig::flame());
    const std::vector<std::string> onPage = audiohost::strings(*paged, kFilter, "Audio", kOfxParamPropPageChild);
    // The Audio page lists exactly the audio controls, in definition order.
    EXPECT_EQ(onPage, audioControls(*paged));
    for (const std::string& child : audiohost::strings(*paged, kFilter, "Settings", kOfxParamPropPageChild))
        EXPECT_FALSE(isAudioControl(child)) << child;
}

// One host per test program: the plug-in keeps the profile of the host that described it.
TEST(AudioParameters, OnNoPageInTheLegacyLayout) {
    audiohost::useAnalysisProgram(true);
    // In the legacy layout the audio controls exist, but no page lists any of them.
    auto legacy = described(AUDIO_FILTER_BUNDLE, HostConfig::nuke());
    ASSERT_TRUE(legacy->hasParam("audio_source_1"));
    for (const std::string& name : legacy->paramNames(kFilter)) {
        // Only page parameters carry child lists to check.
        if (legacy->param(kFilter, name).type != kOfxParamTypePage) continue;
        for (const std::string& child : audiohost::strings(*legacy, kFilter, name, kOfxParamPropPageChild))
            EXPECT_FALSE(isAudioControl(child)) << name << " holds " << child;
    }
}

}  // namespace
