/*
 * Gives the preset tests a throwaway user-preset tree and small readers over the test host.
 * UserPresets owns a temporary root and points APPDATA at it for as long as it lives, so folder(),
 * file() and add() all resolve under that root. The free helpers read a choice parameter's option
 * strings or secret flag from the described host or from a live instance. They also build an
 * instance that has rendered one frame, turn on echoPluginEdits in a copied host config, and blank
 * out the creation time in saved preset text.
 */
#include "PresetHostSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "InstanceTestSupport.h"
#include "os/Os.h"
#include "ofxParam.h"

namespace preset_test {

// Members initialise in declaration order, root before appData, so root.path is already set when
// it is handed to the environment override.
UserPresets::UserPresets(const std::string& name) : appData("APPDATA", root.path), shippedName(name) {}

std::string UserPresets::folder() const {
    const std::string sep(1, orvix::os::pathSeparator());
    // Joined by hand with the platform separator: for the shipped name "X" the result is
    // <root>/devezuzedi/presets/X.
    return root.path + sep + "devezuzedi" + sep + "presets" + sep + shippedName;
}

std::string UserPresets::file(const std::string& presetName) const {
    return orvix::os::joinPath(folder(), presetName + ".xml");
}

void UserPresets::add(const std::string& presetName, const std::string& params) const {
    // The folder is made first so the write never targets a missing directory; params is pasted
    // verbatim inside <parameters>, so the default empty string gives a preset with no values.
    orvix::os::createDirectories(folder());
    writeFile(file(presetName), "<?xml version=\"1.0\"?>\n<preset><parameters>" + params + "</parameters></preset>\n");
}

std::vector<std::string> UserPresets::allFiles() const {
    std::vector<std::string> files;
    std::error_code error;
    // With the error_code overload a missing or unreadable root does not throw; the iterator
    // starts at its end and the list comes back empty.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path, error)) {
        if (entry.is_regular_file()) {
            files.push_back(std::filesystem::relative(entry.path(), root.path).generic_string());
        }
    }
    // Sorted, with forward slashes from generic_string, so tests can compare against a fixed list
    // whatever the directory order or platform.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> options(orvix::testhost::EffectInstance& instance, const std::string& choice) {
    return instance.param(choice).props.getStrings(kOfxParamPropChoiceOption);
}

std::vector<std::string> describedOptions(const orvix::testhost::TestHost& host, const std::string& choice) {
    return host.param(choice).props.getStrings(kOfxParamPropChoiceOption);
}

bool isSecret(orvix::testhost::EffectInstance& instance, const std::string& choice) {
    return instance.param(choice).props.getInt(kOfxParamPropSecret) != 0;
}

std::unique_ptr<orvix::testhost::EffectInstance> renderedInstance(orvix::testhost::TestHost& host,
                                                                   const std::string& context) {
    auto instance = host.createInstance(context);
    if (!instance) {
        ADD_FAILURE() << "no instance";
        return instance;
    }
    // A transition instance takes two solid 8x8 inputs, SourceFrom and SourceTo; every other
    // context gets a single Source.
    if (context == kOfxImageEffectContextTransition) {
        instance->setInputImage("SourceFrom", instancetest::solidImage(8, 8, 1, 0, 0));
        instance->setInputImage("SourceTo", instancetest::solidImage(8, 8, 0, 0, 1));
    } else {
        instance->setInputImage("Source", instancetest::solidImage(8, 8, 0.5f, 0.5f, 0.5f));
    }
    // EXPECT rather than ASSERT: a failed render is recorded, but the instance is still returned
    // so the caller can inspect it.
    EXPECT_EQ(instance->renderFrame(instancetest::atTime(0)), kOfxStatOK);
    return instance;
}

orvix::testhost::HostConfig echoing(orvix::testhost::HostConfig config) {
    config.echoPluginEdits = true;
    return config;
}

std::string withoutCreationTime(const std::string& text) {
    // Every <created> element's text becomes T, so two saves made at different times compare
    // equal.
    return std::regex_replace(text, std::regex("<created>[^<]*</created>"), "<created>T</created>");
}

}  // namespace preset_test
