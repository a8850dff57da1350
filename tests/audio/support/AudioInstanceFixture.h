#pragma once
// The instance tests' fixture: the test plug-in with routing slots loaded in a host that lets
// renders write the status, the fake analysis program installed, a scratch folder, and waits that
// render until the status says what a test expects.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "InstanceTestSupport.h"
#include "support/AudioTestSupport.h"

namespace audio_instance {

using namespace orvix::testhost;
using Clock = std::chrono::steady_clock;

const char* const kEffect = "audio_analysis";

const std::string kAnalysis =
    R"({"format":"quillon_vfx_audio_analysis","timing":{"analysis_rate":10},"stems":["drums","mix"],)"
    R"("channel_order":["onset_strength","rms_energy","beat_confidence"],)"
    R"("frames":{"drums":[[1,0,0]],"mix":[[0,1,0],[0,1,0],[1,1,1],[0,1,0]]}})";

class AudioInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before describe: the audio controls exist only when the program is there.
        audio_test::installFakeProgram(instancetest::scratchFolder() + "appdata");
        HostConfig config = HostConfig::resolve();
        // The render-time audio steps write the status from the render thread; this host lets
        // them, so the tests can read what they wrote.
        config.refuseParamSetInRender = false;
        host = instancetest::loadedHost(AUDIO_ANALYSIS_BUNDLE, config);
        ASSERT_TRUE(host->hasParam("audio_file"));
        instance = host->createInstance(kOfxImageEffectContextFilter);
        ASSERT_NE(instance, nullptr);
        instance->setInputImage("Source", instancetest::solidImage(8, 4, 0.2f, 0.4f, 0.6f));
        instance->setFrameSize(8, 4);
    }

    std::string file(const std::string& name, const std::string& content) {
        const std::string path = folder.file(name);
        audio_test::writeFile(path, content);
        return path;
    }

    std::string status() { return instance->stringValue("audio_status"); }

    // Renders until the status starts with `prefix` (or a generous time has passed).
    bool renderUntilStatus(const std::string& prefix, std::chrono::seconds within = std::chrono::seconds(60)) {
        const Clock::time_point deadline = Clock::now() + within;
        while (Clock::now() < deadline) {
            EXPECT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
            if (status().rfind(prefix, 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Renders until the status starts with one of `prefixes` (or a generous time has passed).
    bool renderUntilAnyStatus(const std::vector<std::string>& prefixes) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            EXPECT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
            for (const std::string& prefix : prefixes) {
                if (status().rfind(prefix, 0) == 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The options of the first slot's "Stem" choice: the stems of the analysis in use, else the
    // placeholders.
    std::vector<std::string> stemOptions() {
        const auto& props = instance->param("audio_stem_1").props;
        return props.has(kOfxParamPropChoiceOption) ? props.getStrings(kOfxParamPropChoiceOption)
                                                    : std::vector<std::string> {};
    }

    // Main-thread actions (no render) until the status starts with `prefix`: what the analysis
    // loader read is published at the next one.
    bool actUntilStatus(const std::string& prefix, std::chrono::seconds within = std::chrono::seconds(60)) {
        const Clock::time_point deadline = Clock::now() + within;
        while (Clock::now() < deadline) {
            EXPECT_EQ(mainThreadAction(), kOfxStatOK);
            if (status().rfind(prefix, 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A main-thread action that changes nothing: an instance-changed for a parameter that only logs.
    OfxStatus mainThreadAction() { return instance->instanceChanged(kOfxTypeParameter, "gain", kOfxChangeUserEdited); }

    // How often the fake program was started for `audio` (it notes every start beside it).
    static int launches(const std::string& audio) {
        const std::string noted = audio_test::readFile(audio + ".launches");
        int count = 0;
        for (std::size_t at = noted.find("launched"); at != std::string::npos; at = noted.find("launched", at + 1)) {
            ++count;
        }
        return count;
    }

    // Renders for a while, as a host playing the timeline does.
    void renderSomeFrames() {
        for (int frame = 0; frame < 20; ++frame) {
            ASSERT_EQ(instance->renderFrame(instancetest::atTime(1 + frame)), kOfxStatOK);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    audio_test::ScratchFolder folder;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<EffectInstance> instance;
};

}  // namespace audio_instance
