// Parameter changes: web links, the cache flush, preset choices and the audio file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "InstanceTestSupport.h"
#include "support/TestEnvironment.h"

using namespace orvix::testhost;
using instancetest::LogWatch;

namespace {

OfxStatus changed(EffectInstance& instance, const std::string& name) {
    return instance.instanceChanged(kOfxTypeParameter, name, kOfxChangeUserEdited);
}

// A chosen analysis is read off the host's main thread and published at a later main-thread
// action: such actions (the status's own change report, which only logs) until it is.
void awaitChosenAnalysis(EffectInstance& instance) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (instance.stringValue("audio_status") == "Loading analysis\xE2\x80\xA6" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        changed(instance, "audio_status");
    }
}

// The audio controls exist only where the analysis program is installed: a stand-in file there
// is enough, since no case runs it to the end. APPDATA points below `folder` while this lives.
class StandInAnalysisProgram {
public:
    explicit StandInAnalysisProgram(const std::string& folder)
        : appData_("APPDATA", install(folder + "appdata")) {}

private:
    static std::string install(const std::string& appData) {
        const std::string tools = appData + "/devezuzedi/tools/";
        std::filesystem::create_directories(tools);
        std::ofstream(tools + "quillon_audio.exe") << "not a program";
        return appData;
    }
    testing_support::ScopedEnv appData_;
};

}  // namespace

TEST(ChangedParam, HelpAndDownloadControlsOpenTheProductPages) {
    struct Case {
        const char* control;
        const char* url;
    };
    const Case cases[] = {
        {"tutorialsButton", "https://quillonvfx.com/docs/inst_general?product=inst_general"},
        {"getHelp", "https://quillonvfx.com/docs/inst_general?product=inst_general"},
        {"download_audio_tool", "https://quillonvfx.com/audio?product=inst_general"},
    };
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::resolve());
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        instancetest::clearOpenedUrls();
        EXPECT_EQ(changed(*instance, c.control), kOfxStatOK);
        const std::vector<std::string> urls = instancetest::openedUrls(1);
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0], c.url);
    }
}

// With no program to open pages (a machine without the desktop's opener), the button must not fail
// silently: the log names the page and what was missing.
TEST(ChangedParam, AHelpControlThatCannotOpenItsPageLogsWhatWasMissing) {
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::resolve());
    LogWatch log("inst_general");
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    {
        const testing_support::ScopedEnv noOpener("ORVIX_URL_OPENER", "orvix_no_such_opener");
        EXPECT_EQ(changed(*instance, "tutorialsButton"), kOfxStatOK);
    }
    instancetest::flushPluginLog(*host, *instance);
    const std::string said = "[ERROR] Cannot open https://quillonvfx.com/docs/inst_general?product=inst_general: ";
    const std::size_t at = log.text().find(said);
    ASSERT_NE(at, std::string::npos) << log.text();
    const std::string line = log.text().substr(at, log.text().find('\n', at) - at);
    EXPECT_NE(line.find("orvix_no_such_opener"), std::string::npos) << line;
    // The user hears it through the host too, whatever becomes of the log.
    const std::vector<Message> messages = host->messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().type, kOfxMessageError);
    EXPECT_EQ(messages.back().text, line.substr(std::string("[ERROR] ").size()));
}

TEST(ChangedParam, CacheFlushBumpsTheHiddenCounterSoTheHostRendersAgain) {
    auto host = instancetest::loadedHost(INST_ACCUM_BUNDLE, HostConfig::resolve());
    ASSERT_TRUE(host->hasParam("_flush_cache_counter"));
    LogWatch log("inst_accum");
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    const double before = instance->doubleValue("_flush_cache_counter");
    EXPECT_EQ(instance->pressButton("flush_cache"), kOfxStatOK);
    EXPECT_EQ(instance->pressButton("flush_cache"), kOfxStatOK);
    EXPECT_EQ(instance->doubleValue("_flush_cache_counter"), before + 2);
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_NE(log.text().find("bumped _flush_cache_counter 0 → 1 (invalidates host cache)"), std::string::npos);
    EXPECT_NE(log.text().find("bumped _flush_cache_counter 1 → 2 (invalidates host cache)"), std::string::npos);
}

TEST(ChangedParam, CacheFlushWithoutAccumulationOnlyLogsTheChange) {
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::resolve());
    LogWatch log("inst_general");
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(changed(*instance, "flush_cache"), kOfxStatOK);
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_NE(log.text().find("changedParam called: paramName='flush_cache'"), std::string::npos);
    EXPECT_EQ(log.text().find("_flush_cache_counter"), std::string::npos);
    EXPECT_EQ(log.text().find("flush_cache exception"), std::string::npos);
}

TEST(ChangedParam, LoadDefaultsEntryResetsBothPresetChoices) {
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::resolve());
    // The profile is this test's own: a preset control missing from it is a fault, not a reason to skip.
    ASSERT_TRUE(host->hasParam("preset_list"));
    ASSERT_TRUE(host->hasParam("factory_preset_list"));
    LogWatch log("inst_general");
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    instance->setValue("factory_preset_list", 0.0);
    EXPECT_EQ(instance->userEdit("preset_list", std::vector<double>{1.0}), kOfxStatOK);
    EXPECT_EQ(instance->doubleValue("preset_list"), 0.0);
    EXPECT_EQ(instance->doubleValue("factory_preset_list"), 0.0);

    EXPECT_EQ(instance->userEdit("preset_list", std::vector<double>{0.0}), kOfxStatOK);  // the heading: nothing
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count("Load Defaults selected - resetting to XML defaults"), 1);
    EXPECT_EQ(log.text().find("auto-loading"), std::string::npos);
}

TEST(ChangedParam, PresetRefreshDoesNothingOnHostsThatKeepTheirPresetLists) {
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::flame());
    LogWatch log("inst_general");
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(changed(*instance, "refresh_presets"), kOfxStatOK);
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_NE(log.text().find("Refresh Presets button clicked!"), std::string::npos);
    EXPECT_EQ(log.text().find("refreshPresetList"), std::string::npos);
}

TEST(ChangedParam, AudioFileChoiceFindsOrLoadsTheAnalysis) {
    const std::string folder = instancetest::scratchFolder() + "audio_choice/";
    const StandInAnalysisProgram program(folder);
    auto host = instancetest::loadedHost(INST_AUDIO_BUNDLE, HostConfig::resolve());
    ASSERT_TRUE(host->hasParam("audio_file"));
    ASSERT_TRUE(host->hasParam("audio_status"));
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);

    std::ofstream(folder + "with_sidecar.WAV") << "audio";
    std::ofstream(folder + "with_sidecar.quillon_audio") << "not an analysis";
    std::ofstream(folder + "without_sidecar.wav") << "audio";
    std::ofstream(folder + "broken.json") << "{ not json";
    std::ofstream(folder + "good.json")
        << R"({"format":"quillon_vfx_audio_analysis","timing":{"analysis_rate":10},)"
        << R"("channel_order":["onset_strength","rms_energy"],"frames":[[0,1],[1,0]]})";

    struct Case {
        std::string path;
        std::string expectedLine;    // a line the change must log
        std::string statusPrefix;    // what "audio_status" then begins with ("" when unchanged)
    };
    const Case cases[] = {
        // An audio file (extension in capitals) whose sidecar exists: the sidecar is loaded.
        {folder + "with_sidecar.WAV", "Found existing analysis: '" + folder + "with_sidecar.quillon_audio'",
         "Audio analysis unreadable: "},
        // An analysis file itself: loaded as it is.
        {folder + "good.json", "AudioDataCache: Loaded", "Loaded: 2 channels, 0.2s"},
        {folder + "broken.json", "Failed to load audio data: ", "Audio analysis unreadable: "},
        {folder + "no_dot_in_name", "Failed to load audio data: ", "Audio analysis unreadable: "},
        // An audio file without an analysis beside it: the analysis program is started for it.
        {folder + "without_sidecar.wav", "AudioToolManager: launching: ", ""},
        {"   \r\n", "Audio file cleared", ""},
    };
    LogWatch log("inst_audio");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(instance->userEdit("audio_file", c.path), kOfxStatOK);
        awaitChosenAnalysis(*instance);
        if (!c.statusPrefix.empty()) {
            EXPECT_EQ(instance->stringValue("audio_status").rfind(c.statusPrefix, 0), 0u)
                << instance->stringValue("audio_status");
        }
    }
    instancetest::flushPluginLog(*host, *instance);
    const std::string text = log.text();
    for (const Case& c : cases) {
        EXPECT_NE(text.find(c.expectedLine), std::string::npos) << c.expectedLine;
    }
    EXPECT_EQ(log.count("Failed to load audio data: "), 3);  // the bad sidecar, the JSON, the dotless file
}

// An unreadable analysis is read once per choice: the render that follows does not read it
// again, and choosing it again does.
TEST(ChangedParam, AnUnreadableAnalysisChosenIsNotReadAgainByTheNextRender) {
    const std::string folder = instancetest::scratchFolder() + "audio_unreadable/";
    const StandInAnalysisProgram program(folder);
    auto host = instancetest::loadedHost(INST_AUDIO_BUNDLE, HostConfig::resolve());
    ASSERT_TRUE(host->hasParam("audio_file"));
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    instance->setInputImage("Source", instancetest::solidImage(16, 8, 0.2f, 0.4f, 0.6f));
    std::ofstream(folder + "broken.json") << "{ not json";

    LogWatch log("inst_audio");
    EXPECT_EQ(instance->userEdit("audio_file", folder + "broken.json"), kOfxStatOK);
    awaitChosenAnalysis(*instance);
    RenderRequest request;
    EXPECT_EQ(instance->renderFrame(request), kOfxStatOK);
    request.time = 1;
    EXPECT_EQ(instance->renderFrame(request), kOfxStatOK);
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count("Failed to load audio data: "), 1);

    EXPECT_EQ(instance->userEdit("audio_file", folder + "broken.json"), kOfxStatOK);
    awaitChosenAnalysis(*instance);
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count("Failed to load audio data: "), 2);
    EXPECT_EQ(instance->stringValue("audio_status").rfind("Audio analysis unreadable: ", 0), 0u);
}

TEST(ChangedParam, AudioControlsWithoutRoutingSlotsOnlyLogTheChange) {
    auto host = instancetest::loadedHost(INST_ACCUM_BUNDLE, HostConfig::resolve());
    LogWatch log("inst_accum");
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    for (const char* name : {"audio_file", "browse_audio_file", "extract_stems", "analyze_audio"}) {
        EXPECT_EQ(changed(*instance, name), kOfxStatOK);
    }
    instancetest::flushPluginLog(*host, *instance);
    const std::string text = log.text();
    EXPECT_NE(text.find("changedParam called: paramName='analyze_audio'"), std::string::npos);
    EXPECT_EQ(text.find("No audio file selected"), std::string::npos);
    EXPECT_EQ(text.find("Audio file"), std::string::npos);
}
