// The instance's audio steps through the test host, with a test plug-in that declares routing
// slots and the fake analysis program installed: an analysis beside the chosen file loads at the
// next render; without one a render starts the program and a later render loads its result;
// failures, refused paths and runs in progress show in the status; destroying an instance ends
// its run; renders and parameter changes running at once share the analysis state safely.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "InstanceTestSupport.h"
#include "audio/AnalysisProgram.h"
#include "support/AudioInstanceFixture.h"
#include "support/AudioTestSupport.h"

using namespace orvix::testhost;
using instancetest::LogWatch;

namespace {

using audio_instance::AudioInstance;
using audio_instance::Clock;
using audio_instance::kAnalysis;
using audio_instance::kEffect;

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

// A path typed with a leading blank names the same file for the program and for its analysis:
// the analysis beside it is used, whether a render or a change report meets the choice first.
TEST_F(AudioInstance, ALeadingBlankStillFindsTheAnalysisBesideTheFile) {
    int index = 0;
    for (const bool seenByRender : {true, false}) {
        SCOPED_TRACE(seenByRender ? "seen by a render" : "a change report");
        ASSERT_EQ(instance->userEdit("audio_file", ""), kOfxStatOK);
        const std::string name = "blank" + std::to_string(index++);
        const std::string song = file(name + ".wav", "exit 9\n");
        file(name + ".quillon_audio", kAnalysis);
        if (seenByRender) {
            instance->setValue("audio_file", " " + song);
        } else {
            ASSERT_EQ(instance->userEdit("audio_file", " " + song), kOfxStatOK);
        }
        EXPECT_TRUE(renderUntilAnyStatus({"Loaded: ", "Analysis failed", "Audio file not found"})) << status();
        EXPECT_EQ(status(), "Loaded: 2 stems x 3 channels, 0.4s");
        EXPECT_EQ(launches(song), 0);
    }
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

// A choice starts one run, and a run that leaves no usable analysis is not started again for
// the same file until the user chooses it again or asks for a new analysis.
TEST_F(AudioInstance, OneChoiceStartsOneRun) {
    struct Case {
        const char* what;
        const char* directives;
        const char* endStatus;
    };
    const Case cases[] = {
        {"success", "write json\nexit 0\n", "Loaded: "},
        {"nonzero exit", "print cannot decode\nexit 2\n", "Analysis failed"},
        {"exit 0 without an analysis", "exit 0\n", "Audio analysis unreadable: "},
        {"exit 0 with a corrupt analysis", "write badcrc\nexit 0\n", "Audio analysis unreadable: "},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string song = file("choice" + std::to_string(index++) + ".wav", c.directives);
        ASSERT_EQ(instance->userEdit("audio_file", std::string()), kOfxStatOK);  // nothing loaded
        ASSERT_EQ(instance->userEdit("audio_file", song), kOfxStatOK);
        ASSERT_TRUE(renderUntilStatus(c.endStatus)) << status();
        renderSomeFrames();
        EXPECT_EQ(launches(song), 1);
    }

    // Choosing the file again, or asking for a new analysis, starts one more run each.
    const std::string song = file("again.wav", "exit 2\n");
    ASSERT_EQ(instance->userEdit("audio_file", song), kOfxStatOK);
    ASSERT_TRUE(renderUntilStatus("Analysis failed"));
    for (int expected : {2, 3}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the worker ends after its report
        instance->setValue("audio_status", std::string());
        if (expected == 2) {
            ASSERT_EQ(instance->userEdit("audio_file", song), kOfxStatOK);
        } else {
            ASSERT_EQ(instance->pressButton("analyze_audio"), kOfxStatOK);
        }
        ASSERT_TRUE(renderUntilStatus("Analysis failed"));
        renderSomeFrames();
        EXPECT_EQ(launches(song), expected);
    }
}

// A successful load on the main thread replaces an earlier error in the status.
TEST_F(AudioInstance, TheStatusAfterAFailedThenAGoodLoadSaysLoaded) {
    file("bad.quillon_audio", "ZPK1 but not really a sidecar");
    const std::string badSong = file("bad.wav", "exit 9\n");
    const std::string good = file("good.json", kAnalysis);
    ASSERT_EQ(instance->userEdit("audio_file", badSong), kOfxStatOK);
    EXPECT_TRUE(actUntilStatus("Audio analysis unreadable: ")) << status();
    ASSERT_EQ(instance->userEdit("audio_file", good), kOfxStatOK);
    EXPECT_TRUE(actUntilStatus("Loaded: ")) << status();
    EXPECT_EQ(status(), "Loaded: 2 stems x 3 channels, 0.4s");
}

// A FIFO where the audio file or its analysis should be never holds the host: every check opens
// without blocking and takes regular files only.
TEST_F(AudioInstance, AFifoAsTheAudioFileOrItsAnalysisReturnsPromptly) {
    struct Case {
        const char* what;
        std::string audio;  // the audio file chosen
        std::string fifo;   // the path made a FIFO
        bool choose;        // through the parameter change (else picked up by a render)
        const char* status;
    };
    const std::string sidecarSong = file("beside_fifo.wav", "exit 3\n");
    const std::string sidecarSong2 = file("beside_fifo2.wav", "exit 3\n");
    const Case cases[] = {
        {"audio file, chosen", folder.file("fifo_a.wav"), folder.file("fifo_a.wav"), true,
         "Audio file refused: not a regular file: "},
        {"audio file, at render", folder.file("fifo_b.wav"), folder.file("fifo_b.wav"), false, "Audio file not found: "},
        // The render first: the run it starts must not be in progress when a render looks.
        {"analysis beside, at render", sidecarSong2, folder.file("beside_fifo2.quillon_audio"), false, nullptr},
        {"analysis beside, chosen", sidecarSong, folder.file("beside_fifo.quillon_audio"), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!audio_test::makeFifo(c.fifo)) GTEST_SKIP() << "no FIFOs on this system";
        std::future<void> done = std::async(std::launch::async, [&]() {
            if (c.choose) {
                EXPECT_EQ(instance->userEdit("audio_file", c.audio), kOfxStatOK);
            } else {
                instance->setValue("audio_file", c.audio);
                EXPECT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
            }
        });
        const bool prompt = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(prompt) << "blocked on the FIFO";
        // A blocked check is let go, so the test ends either way.
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            audio_test::releaseFifoReaders(c.fifo);
        }
        if (c.status != nullptr && prompt) {
            EXPECT_EQ(status().rfind(c.status, 0), 0u) << status();
        }
    }
}
