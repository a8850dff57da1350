/*
 * Implements the shared helpers for the host-level audio tests. One scratch folder lives for the
 * whole process, and logFolderReady sets the log-directory variable to it when this file's statics
 * are initialized, before scratchFile or load can run. useAnalysisProgram switches APPDATA between
 * a folder holding the fake analysis program and an empty one. writeAnalysis writes analysis JSON
 * into the scratch folder, and load takes a bundle through to a created instance. The rest read
 * recorded descriptor properties or poll an instance until a background analysis read is
 * published.
 */
#include "AudioHostSupport.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ofxParam.h"
#include "support/AudioTestSupport.h"

namespace audiohost {

namespace {

audio_test::ScratchFolder& folder() {
    // A function-local static, created on first use and kept until exit, so every test shares one
    // folder.
    static audio_test::ScratchFolder scratch;
    return scratch;
}

// The log goes into the scratch folder from the first plug-in load on.
const bool logFolderReady = [] {
    audio_test::setEnv("ORVIX_PUBLIC_DIR", folder().path);
    return true;
}();

}  // namespace

std::string scratchFile(const std::string& name) {
    (void)logFolderReady;
    return folder().file(name);
}

void useAnalysisProgram(bool installed) {
    if (installed) {
        // The fake program is installed only on the first call with true; later calls just repoint
        // APPDATA.
        static const bool done = [] {
            audio_test::installFakeProgram(scratchFile("appdata_installed"));
            return true;
        }();
        (void)done;
        audio_test::setEnv("APPDATA", scratchFile("appdata_installed"));
    } else {
        // A path under which nothing is installed.
        audio_test::setEnv("APPDATA", scratchFile("appdata_empty"));
    }
}

std::string writeAnalysis(const std::string& name, const std::vector<std::string>& stems, float rms, float level,
                          const std::vector<double>& beats) {
    char number[64];
    std::string frame = "[";
    // Each frame is an 11-value array: channel 1 gets rms and the others level, each printed with
    // %.6g.
    for (int c = 0; c < 11; ++c) {
        std::snprintf(number, sizeof number, "%s%.6g", c ? "," : "", c == 1 ? rms : level);
        frame += number;
    }
    frame += "]";
    std::string frames;
    // 600 identical frames at analysis rate 25 cover 24 seconds.
    for (int i = 0; i < 600; ++i) frames += (i ? "," : "") + frame;
    std::string text = R"({"format":"quillon_vfx_audio_analysis","timing":{"analysis_rate":25},)";
    // beat_times and its trailing comma are written only when there are beats.
    if (!beats.empty()) {
        text += R"("beat_times":[)";
        for (std::size_t i = 0; i < beats.size(); ++i) {
            std::snprintf(number, sizeof number, "%s%.6g", i ? "," : "", beats[i]);
            text += number;
        }
        text += "],";
    }
    // Without stems, frames is a flat array. With stems, a list of names is followed by a frames
    // object keyed by each name, each holding the same 600 frames.
    if (stems.empty()) {
        text += R"("frames":[)" + frames + "]}";
    } else {
        text += R"("stems":[)";
        for (std::size_t i = 0; i < stems.size(); ++i) text += (i ? ",\"" : "\"") + stems[i] + "\"";
        text += R"(],"frames":{)";
        for (std::size_t i = 0; i < stems.size(); ++i) text += (i ? ",\"" : "\"") + stems[i] + "\":[" + frames + "]";
        text += "}}";
    }
    const std::string path = scratchFile(name);
    audio_test::writeFile(path, text);
    return path;
}

Loaded load(const std::string& bundle, const orvix::testhost::HostConfig& config, const std::string& context) {
    (void)logFolderReady;
    Loaded loaded;
    loaded.host = std::make_unique<orvix::testhost::TestHost>(config);
    std::string error;
    // These are EXPECT checks, not ASSERT checks: a failure is recorded but the function still
    // returns, possibly with a null instance, so callers must check before use.
    EXPECT_TRUE(loaded.host->loadBinary(bundle, &error)) << error;
    EXPECT_EQ(loaded.host->describeAll(), kOfxStatOK);
    loaded.instance = loaded.host->createInstance(context);
    EXPECT_NE(loaded.instance, nullptr);
    return loaded;
}

std::vector<std::string> strings(const orvix::testhost::TestHost& host, const std::string& context,
                                 const std::string& param, const char* property) {
    const auto& props = host.param(context, param).props;
    // A property that was never recorded gives an empty list instead of an error.
    return props.has(property) ? props.getStrings(property) : std::vector<std::string> {};
}

std::string parentOf(const orvix::testhost::TestHost& host, const std::string& context, const std::string& param) {
    const auto& props = host.param(context, param).props;
    return props.has(kOfxParamPropParent) ? props.getString(kOfxParamPropParent) : std::string();
}

std::vector<std::string> options(orvix::testhost::EffectInstance& instance, const std::string& choice) {
    const auto& props = instance.param(choice).props;
    return props.has(kOfxParamPropChoiceOption) ? props.getStrings(kOfxParamPropChoiceOption)
                                                : std::vector<std::string> {};
}

OfxStatus mainThreadAction(orvix::testhost::EffectInstance& instance) {
    return instance.instanceChanged(kOfxTypeParameter, "gain", kOfxChangeUserEdited);
}

bool awaitChosenAnalysis(orvix::testhost::EffectInstance& instance) {
    // Polls every 5 ms for up to 60 s. Any non-OK status from the main-thread action ends the wait
    // with false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (mainThreadAction(instance) != kOfxStatOK) return false;
        // Any status other than the loading text counts as done, an error message included.
        if (instance.stringValue("audio_status") != "Loading analysis\xE2\x80\xA6") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

orvix::testhost::HostImage solid(int width, int height, float r, float g, float b, float a) {
    orvix::testhost::HostImage image(width, height);
    // Every pixel gets the same RGBA.
    image.fill([&](int, int) { return orvix::testhost::RGBA {r, g, b, a}; });
    return image;
}

}  // namespace audiohost
