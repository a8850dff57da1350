// One frame of routing over a fake analysis and host: the visualiser record, the slots and
// what they write into the frame's parameter map.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "RoutingFakes.h"

namespace {

using routingtest::FakeAnalysis;
using routingtest::FakeHost;
using routingtest::FakeKeys;

class RoutingEvaluation : public ::testing::Test {
protected:
    void SetUp() override {
        analysis.stems = {"mix", "ZELK_drums", "vocals"};
        analysis.values = {std::vector<float>(11, 0.1f), std::vector<float>(11, 0.2f), std::vector<float>(11, 0.3f)};
        for (std::size_t s = 0; s < 3; ++s) analysis.values[s][1] = 0.5f + 0.1f * static_cast<float>(s);  // RMS
        parameters = {{"gain", ParamValue(2.0)}, {"shift", ParamValue(1)}};
        frame.slotCount = 3;
        frame.targets = &targets;
    }

    AudioMonitorParams run(double time = 0.0) {
        frame.renderTime = time;
        AudioMonitorParams record;
        std::memset(&record, 0x5A, sizeof(record));   // every field must be written
        evaluateRouting(frame, analysis, host, parameters, states.data(), record);
        return record;
    }

    FakeAnalysis analysis;
    FakeHost host;
    std::vector<std::string> targets {"gain", "shift"};
    std::map<std::string, ParamValue> parameters;
    std::array<AudioSlotState, 16> states {};
    RoutingFrame frame;
};

TEST_F(RoutingEvaluation, FillsTheVisualiserRecordFromTheAnalysis) {
    host.params["audio_show_monitor"] = 1;
    host.slot(2, "audio_stem", 2);
    host.slot(2, "audio_source", 2);   // RMS Energy
    frame.editSlot = 1;
    analysis.beatList.beats = {0.0};
    host.taps[2] = FakeKeys({0.0});
    const AudioMonitorParams r = run();

    EXPECT_EQ(r.stemCount, 3);
    EXPECT_FLOAT_EQ(r.stemLevels[1], 0.6f);
    EXPECT_EQ(r.stemKinds[0], 0);
    EXPECT_EQ(r.stemKinds[1], 1);
    EXPECT_EQ(r.stemKinds[2], 3);
    EXPECT_STREQ(r.stemLabels[1], "Z_DRU");
    EXPECT_STREQ(r.stemLabels[2], "VOCAL");
    EXPECT_EQ(r.stemLabels[3][0], 0);
    EXPECT_EQ(r.selectedStem, 2);
    EXPECT_EQ(r.selectedSource, 1);
    EXPECT_EQ(r.editSlot, 1);
    EXPECT_STREQ(r.selectedStemName, "VOCALS");
    EXPECT_EQ(r.channelValueCount, 24);
    EXPECT_FLOAT_EQ(r.channelValues[0], 0.3f);
    EXPECT_FLOAT_EQ(r.channelValues[1], 0.7f);
    EXPECT_FLOAT_EQ(r.channelValues[11], 1.0f);   // on the beat
    EXPECT_FLOAT_EQ(r.channelValues[12], 1.0f);   // the first beat is the downbeat
    EXPECT_FLOAT_EQ(r.channelValues[13], 0.0f);
    EXPECT_FLOAT_EQ(r.channelValues[20], 0.0f);   // tap track 1 has no parameter
    EXPECT_NEAR(r.channelValues[21], std::exp(-2.5), 1e-6);   // 0.25 s latency ahead of the key
    EXPECT_EQ(r.shown, 1);
    EXPECT_EQ(r.dimmed, 0);   // no parameter: left as reset
    EXPECT_EQ(r.slotCount, 3);
    EXPECT_EQ(r.analysisRunning, 0);
    EXPECT_EQ(r.routeCount, 2);
    for (int k : {0, 2}) {
        EXPECT_EQ(r.routeSources[k], -1) << k;
        EXPECT_EQ(r.routeStems[k], -1) << k;
        EXPECT_EQ(r.routeValues[k], 0.0f) << k;
    }
}

TEST_F(RoutingEvaluation, ASelectedStemOutOfRangeOrNoEditedSlotShowsTheMix) {
    host.slot(1, "audio_stem", 9);
    frame.editSlot = 0;
    EXPECT_EQ(run().selectedStem, 0);
    frame.editSlot = 5;
    const AudioMonitorParams r = run();
    EXPECT_EQ(r.selectedStem, 0);
    EXPECT_EQ(r.selectedSource, -1);
    EXPECT_STREQ(r.selectedStemName, "MIX");
}

TEST_F(RoutingEvaluation, SlotsShapeTheirSourceAndWriteTheirTarget) {
    // Slot 1: RMS of the drums, Replace on "gain" with range 0..2.
    host.slot(1, "audio_source", 2);
    host.slot(1, "audio_stem", 1);
    host.slot(1, "audio_target", 0);
    host.slot(1, "audio_operator", 2);
    host.slot(1, "audio_amplitude", 2.0);
    // Slot 2: beat pulse, Add on "shift" (an int parameter becomes a double).
    host.slot(2, "audio_source", 12);
    host.slot(2, "audio_target", 1);
    host.slot(2, "audio_stem", 2);
    analysis.beatList.beats = {0.0};
    // Slot 3: None.
    host.slot(3, "audio_target", 0);
    const AudioMonitorParams r = run();

    EXPECT_DOUBLE_EQ(parameters["gain"].asDouble(), 2.0 * 0.6f);
    EXPECT_EQ(parameters["shift"].getType(), ParamValue::Double);
    EXPECT_DOUBLE_EQ(parameters["shift"].asDouble(), 2.0);
    EXPECT_FLOAT_EQ(r.routeValues[0], 0.6f);      // the shaped value, not the output
    EXPECT_EQ(r.routeSources[0], 1);
    EXPECT_EQ(r.routeStems[0], 1);
    EXPECT_EQ(r.routeSources[1], 11);
    EXPECT_EQ(r.routeStems[1], 2);                // as read, though pulses read the mix
    EXPECT_EQ(r.routeSources[2], -1);
    EXPECT_EQ(r.routeCount, 2);
}

TEST_F(RoutingEvaluation, MutedMissingAndInvalidTargetsChangeNothing) {
    const struct {
        const char* label;
        std::map<std::string, double> slot1;
        bool muteAll;
        bool recorded;
        bool muted;
    } cases[] = {
        {"muted slot", {{"audio_mute", 1}}, false, true, true},
        {"mute all", {}, true, true, true},
        {"target index past the list", {{"audio_target", 2}}, false, true, false},
        {"negative target index", {{"audio_target", -1}}, false, true, false},
        {"channel beyond the analysis", {{"audio_source", 11}}, false, false, false},
    };
    for (const auto& c : cases) {
        SetUp();
        host = FakeHost();
        analysis.channels = 10;
        host.slot(1, "audio_source", 2);
        host.slot(1, "audio_operator", 2);
        for (const auto& [base, value] : c.slot1) host.slot(1, base.c_str(), value);
        if (c.muteAll) host.params["audio_mute_all"] = 1;
        const AudioMonitorParams r = run();
        EXPECT_DOUBLE_EQ(parameters["gain"].asDouble(), 2.0) << c.label;
        EXPECT_EQ(r.routeSources[0], c.recorded ? 1 : -1) << c.label;
        EXPECT_EQ(r.routeMuted[0], c.muted ? 1 : 0) << c.label;
    }
    // A target name the frame's map does not hold is skipped.
    SetUp();
    host = FakeHost();
    targets = {"absent"};
    host.slot(1, "audio_source", 2);
    run();
    EXPECT_EQ(parameters.count("absent"), 0u);
}

TEST_F(RoutingEvaluation, AFailingSlotIsSkippedAndTheNextRuns) {
    host.slot(1, "audio_source", 2);
    host.failing[slotParameterName("audio_amplitude", 1)] = "host refused";
    host.slot(2, "audio_source", 2);
    host.slot(2, "audio_operator", 2);
    const AudioMonitorParams r = run();
    EXPECT_EQ(r.routeSources[0], -1);
    EXPECT_EQ(r.routeSources[1], 1);
    EXPECT_FLOAT_EQ(static_cast<float>(parameters["gain"].asDouble()), 0.5f);
}

float ramp(double seconds) { return static_cast<float>(seconds); }

TEST_F(RoutingEvaluation, AnalysisTimeFromTheTimelineAndTheSlotDelay) {
    analysis.timeFunction = ramp;
    host.params["audio_timeline_offset"] = 12;
    host.first = 2.0;
    host.fps = 0.0;   // unknown: 30
    host.slot(1, "audio_source", 1);
    host.slot(1, "audio_delay", 0.5);
    host.slot(1, "audio_smoothing", 0.2);
    const AudioMonitorParams r = run(20.0);
    // (12 + 20 - 2) / 30 = 1 s, plus the delay.
    ASSERT_EQ(analysis.windowedTimes.size(), 1u);
    EXPECT_DOUBLE_EQ(analysis.windowedTimes[0], 1.5);
    EXPECT_FLOAT_EQ(r.channelValues[0], 1.0f);   // the record reads without the delay
}

TEST_F(RoutingEvaluation, DynamicsPersistAcrossFramesAndResetOnASeek) {
    host.slot(1, "audio_source", 2);
    host.slot(1, "audio_envelope", 1);
    host.slot(1, "audio_attack", 0.1);
    host.slot(1, "audio_operator", 2);
    run(0.0);
    const double first = states[0].envelope;
    EXPECT_NEAR(first, 0.5 * (1.0 - std::exp(-1.0 / 3.0)), 1e-7);
    run(1.0);
    EXPECT_GT(states[0].envelope, first);
    EXPECT_LT(states[0].envelope, 0.5);
    run(10.0);   // a jump of nine frames: reset to the value
    EXPECT_NEAR(states[0].envelope, 0.5, 1e-7);
    EXPECT_DOUBLE_EQ(states[0].lastTime, 10.0 / 30.0);
}

// A slot's stem reads that stem while it exists; from one past the last stem on (and below the
// first) it reads the mix.
TEST_F(RoutingEvaluation, AStemThatDoesNotExistReadsTheMix) {
    const struct {
        int stem;
        float rms;
    } cases[] = {{2, 0.7f}, {3, 0.5f}, {4, 0.5f}, {-1, 0.5f}};
    host.slot(1, "audio_source", 2);
    host.slot(1, "audio_target", 0);
    host.slot(1, "audio_operator", 2);
    for (const auto& c : cases) {
        host.slot(1, "audio_stem", c.stem);
        const AudioMonitorParams r = run();
        EXPECT_FLOAT_EQ(r.routeValues[0], c.rms) << "stem " << c.stem;
    }
}

// Only a jump of more than two frames is a seek: 2.5 frames resets the dynamics to the value,
// 2 frames goes on from where they were.
TEST_F(RoutingEvaluation, AJumpOfMoreThanTwoFramesIsASeek) {
    host.slot(1, "audio_source", 2);
    host.slot(1, "audio_envelope", 1);
    host.slot(1, "audio_attack", 0.1);
    host.slot(1, "audio_operator", 2);
    for (const double jump : {2.5, 2.0}) {
        states = {};
        run(0.0);
        run(jump);
        if (jump > 2.0) {
            EXPECT_NEAR(states[0].envelope, 0.5, 1e-7) << jump;
        } else {
            EXPECT_LT(states[0].envelope, 0.5 - 1e-3) << jump;
        }
    }
}

TEST_F(RoutingEvaluation, SlotsBeyondTheStateTableWriteTheirTargetOnly) {
    frame.slotCount = 17;
    host.slot(17, "audio_source", 2);
    host.slot(17, "audio_envelope", 1);
    host.slot(17, "audio_operator", 2);
    const AudioMonitorParams r = run();
    EXPECT_FLOAT_EQ(static_cast<float>(parameters["gain"].asDouble()), 0.5f);
    EXPECT_EQ(r.routeCount, 0);
    EXPECT_EQ(r.slotCount, 17);
}

}  // namespace
