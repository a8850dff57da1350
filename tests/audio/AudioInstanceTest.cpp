// The instance's audio steps through the test host, with a test plug-in that declares routing
// slots and the fake analysis program installed: an analysis beside the chosen file loads at the
// next render; without one a render starts the program and a later render loads its result;
// failures, refused paths and runs in progress show in the status; destroying an instance ends
// its run; renders and parameter changes running at once share the analysis state safely.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "InstanceTestSupport.h"
#include "audio/AnalysisProgram.h"
#include "support/AudioTestSupport.h"

using namespace orvix::testhost;
using instancetest::LogWatch;

namespace {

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
    bool renderUntilStatus(const std::string& prefix) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            EXPECT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
            if (status().rfind(prefix, 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    audio_test::ScratchFolder folder;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<EffectInstance> instance;
};

}  // namespace

TEST_F(AudioInstance, AnAnalysisBesideTheChosenFileLoadsAtTheNextRender) {
    LogWatch log(kEffect);
    const std::string song = file("beside.wav", "exit 9\n");
    file("beside.quillon_audio", kAnalysis);
    instance->setValue("audio_file", song + " \r\n");
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
    EXPECT_EQ(status(), "Loaded: 2 stems x 3 channels, 0.4s");
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_TRUE(log.contains("AudioDataCache: Loaded '' v1.0"));
    EXPECT_FALSE(log.contains("AudioToolManager: launching"));
}

TEST_F(AudioInstance, WithoutAnAnalysisARenderStartsTheProgramAndALaterRenderLoadsItsResult) {
    LogWatch log(kEffect);
    const std::string song = file("fresh.flac", "progress 1 2\nwrite zpk1\nprogress 2 2\nexit 0\n");
    instance->setValue("audio_file", song);
    ASSERT_TRUE(renderUntilStatus("Loaded: "));
    EXPECT_EQ(status(), "Loaded: 2 channels, 2.0s");
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_TRUE(log.contains("AudioToolManager: launching: \"" + analysisProgramLocation() + "\" --input \"" + song + "\"\n"));
    EXPECT_TRUE(log.contains("Async analysis complete \xE2\x80\x94 loading '" + folder.file("fresh.quillon_audio") + "'"));
    EXPECT_TRUE(log.contains("Audio data loaded successfully from async analysis"));
    // Loaded once: later renders neither start the program again nor reload.
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(2)), kOfxStatOK);
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count("AudioToolManager: launching"), 1);
}

TEST_F(AudioInstance, AFailedRunShowsInTheStatusAndIsNotRetriedEveryFrame) {
    LogWatch log(kEffect);
    const std::string song = file("broken.ogg", "print cannot decode\nexit 2\n");
    instance->setValue("audio_file", song);
    ASSERT_TRUE(renderUntilStatus("Analysis failed"));
    EXPECT_EQ(status(), "Analysis failed \xE2\x80\x94 check log");
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(2)), kOfxStatOK);
    instancetest::flushPluginLog(*host, *instance);
    // The program's output stays in the one entry: its line end is written escaped.
    EXPECT_TRUE(log.contains("AudioToolManager: failed (exit 2): cannot decode\\n\n"));
    EXPECT_TRUE(log.contains("Async analysis failed for '" + song + "'"));
    EXPECT_EQ(log.count("AudioToolManager: launching"), 1);
}

TEST_F(AudioInstance, ButtonsRefuseUnsafePathsAndRunsInProgress) {
    LogWatch log(kEffect);
    const std::string song = file("slow.wav", "sleep 60000\n");
    instance->setValue("audio_file", song + "\" --evil \"x");
    EXPECT_EQ(instance->pressButton("analyze_audio"), kOfxStatOK);
    EXPECT_EQ(status(), "Audio file refused: the audio file path holds a double quote or a control character");

    instance->setValue("audio_file", song);
    EXPECT_EQ(instance->pressButton("extract_stems"), kOfxStatOK);
    EXPECT_EQ(instance->pressButton("analyze_audio"), kOfxStatOK);
    EXPECT_EQ(status(), "Analysis already running \xE2\x80\x94 please wait...");
    instancetest::flushPluginLog(*host, *instance);
    // Destroying the instance mid-run ends the run promptly.
    const Clock::time_point before = Clock::now();
    instance.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
    EXPECT_TRUE(log.contains("launchQuillonAudio: audio file refused"));
    EXPECT_TRUE(log.contains("\" --stems --model htdemucs_6s\n"));
}

TEST_F(AudioInstance, RendersAndParameterChangesAtOnceShareTheAnalysisState) {
    const std::string quick = file("quick.wav", "progress 1 1\nwrite json\nexit 0\n");
    const std::string other = file("other.wav", "write zpk0\nexit 0\n");
    std::atomic<bool> done {false};
    std::atomic<int> failures {0};
    std::thread renderer([&]() {
        while (!done.load()) {
            if (instance->renderFrame(instancetest::atTime(1)) != kOfxStatOK) ++failures;
        }
    });
    for (int round = 0; round < 6; ++round) {
        instance->setValue("audio_file", round % 2 ? quick : other);
        instance->pressButton("analyze_audio");
        instance->userEdit("audio_file", round % 2 ? other : quick);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
    renderer.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(renderUntilStatus("Loaded: "));
}
