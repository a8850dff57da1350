// Choices of audio file as users make them, through the test host with the fake analysis
// program: the analysis in use (status, stem lists) is always the current choice's, a choice made
// while another file is analysed is analysed itself, a choice that cannot be analysed leaves no
// analysis in use, several instances on one song share one run, and a chosen analysis is read off
// the host's main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/AudioInstanceFixture.h"
#include "support/AudioTestSupport.h"

using namespace orvix::testhost;
using audio_instance::AudioInstance;
using audio_instance::Clock;
using audio_instance::kAnalysis;
using audio_instance::kEffect;
using instancetest::LogWatch;

namespace {

const std::vector<std::string> kAnalysisStems = {"drums", "mix"};
const char* const kAnalysisStatus = "Loaded: 2 stems x 3 channels, 0.4s";
// What the fake program writes.
const char* const kProgramStatus = "Loaded: 2 channels, 2.0s";

// An analysis large enough that reading it takes a while (tens of megabytes), named `source` in
// its metadata so the log tells its loads apart.
std::string largeAnalysis(const std::string& source, int frames = 1500000) {
    std::string json = R"({"format":"quillon_vfx_audio_analysis","metadata":{"source_file":")" + source +
                       R"("},"timing":{"analysis_rate":100},"channel_order":["onset_strength","rms_energy","mid"],"frames":[)";
    json.reserve(json.size() + static_cast<std::size_t>(frames) * 20);
    for (int i = 0; i < frames; ++i) json += i ? ",[0.125,0.5,0.75]" : "[0.125,0.5,0.75]";
    return json + "]}";
}

bool exists(const std::string& path) { return !audio_test::readFile(path).empty(); }

// A stored sidecar announcing a payload of almost 4 GiB, written sparse (it takes no disk): its CRC
// pass reads every byte of it, which takes seconds.
std::string hugeSidecar(const std::string& path) {
    const std::uint32_t payload = 0xFFFFFF00u;
    std::string header = "ZPK1";
    header += std::string("\x01\x00\x00\x00", 4);
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>((payload >> (8 * i)) & 0xff));
    header.append(20, '\0');
    std::ofstream out(path, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.seekp(static_cast<std::streamoff>(payload) + 31);
    out.put('\0');
    return path;
}

const char* const kAnalyzing = "Analyzing\xE2\x80\xA6";

// A second instance of the test plug-in, ready to render.
std::unique_ptr<EffectInstance> anotherInstance(TestHost& host) {
    std::unique_ptr<EffectInstance> other = host.createInstance(kOfxImageEffectContextFilter);
    if (other) {
        other->setInputImage("Source", instancetest::solidImage(8, 4, 0.2f, 0.4f, 0.6f));
        other->setFrameSize(8, 4);
    }
    return other;
}

}  // namespace

// A result made for an earlier choice never drives the frames nor shows: not a run's, not a
// render's read.
TEST_F(AudioInstance, AResultForAnEarlierChoiceIsNeverUsed) {
    struct Case {
        const char* what;
        bool clearInstead;  // the second choice clears "audio_file"
    };
    int index = 0;
    for (const Case& c : {Case {"another file", false}, Case {"cleared", true}}) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(index++);
        const std::string first = file("earlier" + id + ".wav", "sleep 700\nwrite json\nexit 0\n");
        const std::string second = c.clearInstead ? std::string() : file("later" + id + ".json", kAnalysis);
        ASSERT_EQ(instance->userEdit("audio_file", first), kOfxStatOK);
        ASSERT_EQ(instance->userEdit("audio_file", second), kOfxStatOK);
        const std::string expected = c.clearInstead ? "" : kAnalysisStatus;
        if (!c.clearInstead) { ASSERT_TRUE(renderUntilStatus(expected)) << status(); }
        // Well after the first run would have ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        renderSomeFrames();
        EXPECT_EQ(status(), expected);
        EXPECT_EQ(stemOptions() == kAnalysisStems, !c.clearInstead);
        // The earlier run was stopped: it never wrote its analysis.
        EXPECT_FALSE(exists(folder.file("earlier" + id + ".quillon_audio")));
    }
}

// A run for an earlier file that goes on after a later choice (another instance on that song
// still waits for it) ends, succeeding or failing, without touching this instance: its status
// and stem lists stay the later choice's.
TEST_F(AudioInstance, ARunEndingAfterALaterChoiceIsNotUsed) {
    struct Case {
        const char* what;
        const char* program;
        const char* otherStatus;
    };
    const std::vector<Case> cases = {
        {"succeeding", "sleep 600\nwrite json\nexit 0\n", kProgramStatus},
        {"failing", "sleep 600\nexit 2\n", "Analysis failed"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(index++);
        const std::string song = file("kept" + id + ".wav", c.program);
        const std::string later = file("later_run" + id + ".wav", "sleep 600000\n");
        std::unique_ptr<EffectInstance> other = anotherInstance(*host);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(other->userEdit("audio_file", song), kOfxStatOK);
        ASSERT_EQ(instance->userEdit("audio_file", song), kOfxStatOK);
        ASSERT_EQ(instance->userEdit("audio_file", later), kOfxStatOK);
        // The other instance sees the run end; this one keeps analysing the later file.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        while (other->stringValue("audio_status").rfind(c.otherStatus, 0) != 0 && Clock::now() < deadline) {
            ASSERT_EQ(other->renderFrame(instancetest::atTime(1)), kOfxStatOK);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(other->stringValue("audio_status").rfind(c.otherStatus, 0), 0u) << other->stringValue("audio_status");
        renderSomeFrames();
        EXPECT_EQ(status(), kAnalyzing);
        EXPECT_EQ(stemOptions().front(), "Mix");
        EXPECT_EQ(launches(song), 1);
        ASSERT_EQ(instance->userEdit("audio_file", ""), kOfxStatOK);
    }
}

TEST_F(AudioInstance, ARenderReadFinishingAfterAChoiceIsNotUsed) {
    LogWatch log(kEffect);
    const std::string large = file("opened.json", largeAnalysis("opened"));
    const std::string chosen = file("chosen.json", kAnalysis);
    // A project opened with "audio_file" set: the first render reads it.
    instance->setValue("audio_file", large);
    std::future<OfxStatus> render =
        std::async(std::launch::async, [&]() { return instance->renderFrame(instancetest::atTime(1)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(instance->userEdit("audio_file", chosen), kOfxStatOK);
    ASSERT_EQ(render.get(), kOfxStatOK);
    ASSERT_TRUE(renderUntilStatus(kAnalysisStatus)) << status();
    renderSomeFrames();
    EXPECT_EQ(status(), kAnalysisStatus);
    EXPECT_EQ(stemOptions(), kAnalysisStems);
}

// The current choice is analysed: the run for an earlier file is stopped (its process ends) and
// the new file's run starts at once, even when the earlier program would never end.
TEST_F(AudioInstance, AChoiceMadeDuringARunIsAnalysed) {
    const std::string hanging = file("hanging.wav", "pid\nsleep 600000\n");
    const std::string next = file("next.wav", "write json\nexit 0\n");
    ASSERT_EQ(instance->userEdit("audio_file", hanging), kOfxStatOK);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (!exists(hanging + ".pid") && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(exists(hanging + ".pid"));
    const long pid = std::stol(audio_test::readFile(hanging + ".pid"));

    ASSERT_EQ(instance->userEdit("audio_file", next), kOfxStatOK);
    ASSERT_TRUE(renderUntilStatus(kProgramStatus, std::chrono::seconds(20))) << status();
    EXPECT_EQ(launches(next), 1);
    EXPECT_TRUE(audio_test::processEnded(pid));
}

// Each choice that cannot be analysed, made while an analysis is in use, leaves none in use.
TEST_F(AudioInstance, ARefusedChoiceLeavesNoAnalysisInUse) {
    struct Case {
        const char* what;
        std::string path;
        const char* status;
    };
    const std::string fifo = folder.file("pipe.wav");
    const bool haveFifo = audio_test::makeFifo(fifo);
    std::vector<Case> cases = {
        {"missing file", folder.file("missing.wav"), "Audio file refused: "},
        {"path the program cannot be given", file("quote\".wav", "exit 0\n"), "Audio file refused: "},
        {"failed run", file("fails.wav", "exit 2\n"), "Analysis failed"},
        {"unreadable analysis", folder.file("missing.json"), "Audio analysis unreadable: "},
        {"cleared", "", ""},
    };
    if (haveFifo) cases.push_back({"FIFO", fifo, "Audio file refused: not a regular file"});
    const std::string loaded = file("loaded.json", kAnalysis);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(instance->userEdit("audio_file", loaded), kOfxStatOK);
        ASSERT_TRUE(renderUntilStatus(kAnalysisStatus)) << status();
        ASSERT_EQ(stemOptions(), kAnalysisStems);

        ASSERT_EQ(instance->userEdit("audio_file", c.path), kOfxStatOK);
        if (*c.status != '\0') {
            EXPECT_TRUE(renderUntilStatus(c.status, std::chrono::seconds(20))) << status();
        }
        renderSomeFrames();
        EXPECT_EQ(status().rfind(c.status, 0), 0u) << status();
        EXPECT_NE(stemOptions(), kAnalysisStems);
        EXPECT_EQ(stemOptions().front(), "Mix");
    }
}

// Several transitions on one song: one run of the program, and every instance loads its result.
TEST_F(AudioInstance, SeveralInstancesOnOneSongShareOneRun) {
    const std::string song = file("shared.wav", "sleep 400\nwrite zpk1\nexit 0\n");
    std::unique_ptr<EffectInstance> second = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(second, nullptr);
    second->setInputImage("Source", instancetest::solidImage(8, 4, 0.2f, 0.4f, 0.6f));
    second->setFrameSize(8, 4);
    ASSERT_EQ(instance->userEdit("audio_file", song), kOfxStatOK);
    ASSERT_EQ(second->userEdit("audio_file", song), kOfxStatOK);
    ASSERT_TRUE(renderUntilStatus(kProgramStatus)) << status();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (second->stringValue("audio_status") != kProgramStatus && Clock::now() < deadline) {
        ASSERT_EQ(second->renderFrame(instancetest::atTime(1)), kOfxStatOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(second->stringValue("audio_status"), kProgramStatus);
    EXPECT_EQ(launches(song), 1);
}

// A render and a choice of the same file read it once; the choice's read happens off the host's
// main thread, which meanwhile says what is happening, and is published at a main-thread action.
TEST_F(AudioInstance, AChosenAnalysisIsReadOnceAndOffTheMainThread) {
    LogWatch log(kEffect);
    const std::string large = file("large.json", largeAnalysis("large"));
    instance->setValue("audio_file", large);
    std::future<OfxStatus> render =
        std::async(std::launch::async, [&]() { return instance->renderFrame(instancetest::atTime(1)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(instance->userEdit("audio_file", large), kOfxStatOK);
    ASSERT_EQ(render.get(), kOfxStatOK);
    EXPECT_TRUE(actUntilStatus("Loaded: 3 channels")) << status();
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count("AudioDataCache: Loaded 'large'"), 1);

    const std::string other = file("other_large.json", largeAnalysis("other"));
    ASSERT_EQ(instance->userEdit("audio_file", other), kOfxStatOK);
    EXPECT_EQ(status(), "Loading analysis\xE2\x80\xA6");
    EXPECT_TRUE(actUntilStatus("Loaded: 3 channels")) << status();
}

// A read no longer wanted stops at once, wherever it is (parsing JSON, a sidecar's CRC pass):
// another choice made meanwhile is read without waiting for it, and destroying the instance does
// not wait for it either.
TEST_F(AudioInstance, AReadNoLongerWantedStopsAtOnce) {
    struct Case {
        const char* what;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"JSON", file("huge.json", largeAnalysis("huge", 8000000))},
        {"sidecar CRC pass", hugeSidecar(folder.file("huge.quillon_audio"))},
    };
    const std::string small = file("small.json", kAnalysis);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!instance) instance = anotherInstance(*host);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->userEdit("audio_file", c.path), kOfxStatOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point chosen = Clock::now();
        ASSERT_EQ(instance->userEdit("audio_file", small), kOfxStatOK);
        EXPECT_TRUE(actUntilStatus(kAnalysisStatus)) << status();
        EXPECT_LT(Clock::now() - chosen, std::chrono::seconds(1));

        ASSERT_EQ(instance->userEdit("audio_file", c.path), kOfxStatOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point destroyed = Clock::now();
        instance.reset();
        EXPECT_LT(Clock::now() - destroyed, std::chrono::seconds(1));
    }
}

// A choice that needs no read (a clear, a file whose run starts) stops the read of the earlier
// choice too: it ends with the stop, never with a "Loaded" line for a file no longer chosen.
TEST_F(AudioInstance, AClearOrARunStopsTheReadUnderWay) {
    struct Case {
        const char* what;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"cleared", ""},
        {"a run starts", file("needs_a_run.wav", "sleep 300\nwrite json\nexit 0\n")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogWatch log(kEffect);
        const std::string source = "unwanted" + std::to_string(index++);
        const std::string huge = file(source + ".json", largeAnalysis(source, 8000000));
        ASSERT_EQ(instance->userEdit("audio_file", huge), kOfxStatOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(instance->userEdit("audio_file", c.path), kOfxStatOK);
        const std::string loadedLine = "AudioDataCache: Loaded '" + source + "'";
        const std::string stoppedLine = "the load was stopped";
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        while (!log.contains(stoppedLine) && !log.contains(loadedLine) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            instancetest::flushPluginLog(*host, *instance);
        }
        EXPECT_TRUE(log.contains(stoppedLine));
        EXPECT_FALSE(log.contains(loadedLine));
        // A read stopped because nobody wants it any more is not an error of the file.
        EXPECT_FALSE(log.contains("[ERROR] AudioDataCache")) << log.text();
        if (!c.path.empty()) { EXPECT_TRUE(renderUntilStatus(kProgramStatus)) << status(); }
    }
}

// From the moment of a choice whose file needs a run, the status says so, whatever the status
// said of the file chosen before (an analysis in use, a read under way), until the run ends.
TEST_F(AudioInstance, TheStatusFollowsTheNewChoicesRun) {
    struct Case {
        const char* what;
        std::string before;
        const char* beforeStatus;
    };
    const std::vector<Case> cases = {
        {"an analysis in use", file("in_use.json", kAnalysis), kAnalysisStatus},
        {"a read under way", file("being_read.json", largeAnalysis("being_read", 8000000)), ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(instance->userEdit("audio_file", c.before), kOfxStatOK);
        if (*c.beforeStatus != '\0') { ASSERT_TRUE(actUntilStatus(c.beforeStatus)) << status(); }
        const std::string song = file("analysed" + std::to_string(index++) + ".wav", "sleep 2500\nwrite json\nexit 0\n");
        ASSERT_EQ(instance->userEdit("audio_file", song), kOfxStatOK);
        EXPECT_EQ(status(), kAnalyzing);
        // A few frames and actions well within the run.
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_EQ(instance->renderFrame(instancetest::atTime(1 + frame)), kOfxStatOK);
            ASSERT_EQ(mainThreadAction(), kOfxStatOK);
        }
        EXPECT_EQ(status(), kAnalyzing);
        EXPECT_TRUE(renderUntilStatus(kProgramStatus)) << status();
    }
}

// A run's completion reads what the run wrote, even when the program renames its result over an
// analysis that was being read when the run ended (by this instance or another on the same song).
TEST_F(AudioInstance, ARunsCompletionReadsWhatTheRunWrote) {
    struct Case {
        const char* what;
        bool otherInstanceReads;
    };
    int index = 0;
    for (const Case& c : {Case {"this instance reads", false}, Case {"another instance reads", true}}) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(index++);
        const std::string song = file("renamed" + id + ".wav", "write-over json\nexit 0\n");
        file("renamed" + id + ".quillon_audio", largeAnalysis("old" + id, 4000000));
        std::unique_ptr<EffectInstance> other = c.otherInstanceReads ? anotherInstance(*host) : nullptr;
        EffectInstance& reader = other ? *other : *instance;
        ASSERT_EQ(reader.userEdit("audio_file", song), kOfxStatOK);
        if (other) instance->setValue("audio_file", song);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(instance->pressButton("analyze_audio"), kOfxStatOK);
        ASSERT_TRUE(renderUntilAnyStatus({"Loaded:", "Analysis failed", "Audio analysis unreadable"})) << status();
        EXPECT_EQ(status(), kProgramStatus);
        renderSomeFrames();
        EXPECT_EQ(status(), kProgramStatus);
        EXPECT_EQ(launches(song), 1);
    }
}

// A render that meets a newly set "audio_file" (a project being opened) reads it there; a choice
// made meanwhile stops that read, so the render goes on at once.
TEST_F(AudioInstance, ARenderThreadReadStopsAtAChoice) {
    const std::string huge = hugeSidecar(folder.file("opening.quillon_audio"));
    const std::string chosen = file("chosen_now.json", kAnalysis);
    instance->setValue("audio_file", huge);
    std::future<OfxStatus> render =
        std::async(std::launch::async, [&]() { return instance->renderFrame(instancetest::atTime(1)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Clock::time_point choice = Clock::now();
    ASSERT_EQ(instance->userEdit("audio_file", chosen), kOfxStatOK);
    ASSERT_EQ(render.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_LT(Clock::now() - choice, std::chrono::seconds(1));
    ASSERT_EQ(render.get(), kOfxStatOK);
    EXPECT_TRUE(renderUntilStatus(kAnalysisStatus)) << status();
}

namespace {

// Main-thread actions of `effect` (no render) until its status no longer starts with `prefix`.
bool actUntilStatusLeaves(EffectInstance& effect, const std::string& prefix) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        EXPECT_EQ(effect.instanceChanged(kOfxTypeParameter, "gain", kOfxChangeUserEdited), kOfxStatOK);
        if (effect.stringValue("audio_status").rfind(prefix, 0) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Renders `effect` until its status says how its choice ended: loaded, failed or unreadable.
std::string renderUntilSettled(EffectInstance& effect) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    std::string status;
    while (Clock::now() < deadline) {
        EXPECT_EQ(effect.renderFrame(instancetest::atTime(1)), kOfxStatOK);
        status = effect.stringValue("audio_status");
        for (const char* end : {"Loaded:", "Analysis failed", "Audio analysis unreadable"}) {
            if (status.rfind(end, 0) == 0) return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

bool emptiedWithin(const std::string& path, std::chrono::seconds within) {
    const Clock::time_point deadline = Clock::now() + within;
    std::error_code error;
    while (Clock::now() < deadline) {
        if (std::filesystem::file_size(path, error) == 0 && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

// One instance's run writes the analysis in place (the program empties it first, as one that
// opens its output does) while another instance reads that analysis, or chooses it while it is
// written: the other instance waits for the run and takes what it wrote, as the one that started
// it does, never the half-written file. The program holds its emptied file until the other
// instance has met it, so each sequence happens the same way every time.
TEST_F(AudioInstance, AnotherInstanceOnTheAnalysisARunWritesTakesWhatTheRunWrote) {
    struct Case {
        const char* what;
        bool choosesAnalysisFile;  // the other instance chooses the analysis file itself, not the song
        bool choosesDuringRun;     // ... once the run has emptied it (else before the run starts)
    };
    const Case cases[] = {
        {"the song, read when the run starts", false, false},
        {"its analysis file, read when the run starts", true, false},
        {"its analysis file, chosen while the run writes it", true, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(index++);
        const std::string song = file("in_place" + id + ".wav", "truncate\nwait-for go\nwrite json\nexit 0\n");
        const std::string analysis = file("in_place" + id + ".quillon_audio", largeAnalysis("old" + id, 4000000));
        std::unique_ptr<EffectInstance> reader = anotherInstance(*host);
        ASSERT_NE(reader, nullptr);
        const std::string chosen = c.choosesAnalysisFile ? analysis : song;
        if (!c.choosesDuringRun) {
            ASSERT_EQ(reader->userEdit("audio_file", chosen), kOfxStatOK);
        }

        ASSERT_EQ(instance->userEdit("audio_file", song), kOfxStatOK);
        ASSERT_EQ(instance->pressButton("analyze_audio"), kOfxStatOK);
        ASSERT_TRUE(emptiedWithin(analysis, std::chrono::seconds(60)));
        if (c.choosesDuringRun) {
            ASSERT_EQ(reader->userEdit("audio_file", chosen), kOfxStatOK);
        }
        // The reader has met the emptied file (its read ended or gave way to the run) before the
        // program writes.
        EXPECT_TRUE(actUntilStatusLeaves(*reader, "Loading analysis\xE2\x80\xA6")) << reader->stringValue("audio_status");
        audio_test::writeFile(song + ".go", "go");

        EXPECT_EQ(renderUntilSettled(*reader), kProgramStatus);
        EXPECT_EQ(renderUntilSettled(*instance), kProgramStatus);
        EXPECT_EQ(launches(song), 1);
    }
}

// A clear made while a render rewrites the stem choices for the analysis it has just loaded
// (the render holds the stem lists' turn, here held by the host until the clear is made) brings
// the placeholders back as soon as the render lets go of the turn.
TEST_F(AudioInstance, AClearDuringAStemListRebuildBringsThePlaceholdersBack) {
    const std::string rebuilt =
        file("rebuilt.json", R"({"format":"quillon_vfx_audio_analysis","timing":{"analysis_rate":10},)"
                             R"("stems":["bass","vocals","mix"],"channel_order":["onset_strength"],)"
                             R"("frames":{"bass":[[1]],"vocals":[[0]],"mix":[[1]]}})");
    // The first render fills the empty lists with placeholders: the write held below is the
    // rebuild's.
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
    ASSERT_EQ(stemOptions().size(), 16u);
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holdNext {true};
    instance->param("audio_stem_1").props.setWriteCheck([&](const std::string& property) {
        if (property == kOfxParamPropChoiceOption && holdNext.exchange(false)) {
            held.set_value();
            released.wait();
        }
        return kOfxStatOK;
    });
    // A project opened with "audio_file" set: the render reads it and rewrites the stem lists.
    instance->setValue("audio_file", rebuilt);
    std::future<OfxStatus> render =
        std::async(std::launch::async, [&]() { return instance->renderFrame(instancetest::atTime(1)); });
    const bool rebuilding = held.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(rebuilding) << "the render never rewrote the stem lists";
    if (rebuilding) {
        EXPECT_EQ(instance->userEdit("audio_file", std::string()), kOfxStatOK);
    }
    holdNext = false;
    release.set_value();
    EXPECT_EQ(render.get(), kOfxStatOK);
    instance->param("audio_stem_1").props.setWriteCheck(nullptr);
    ASSERT_TRUE(rebuilding);

    EXPECT_EQ(stemOptions().size(), 16u);
    EXPECT_EQ(stemOptions().front(), "Mix");
    renderSomeFrames();
    ASSERT_EQ(mainThreadAction(), kOfxStatOK);
    EXPECT_EQ(stemOptions().size(), 16u);
    EXPECT_EQ(stemOptions().front(), "Mix");
    EXPECT_EQ(status(), "");
}
