// The preset choices' option lists: at describe, on the instance, repaired after a host empties
// them, and never trusted when they no longer match the folder.

#include <gtest/gtest.h>

#include "InstanceTestSupport.h"
#include "PresetHostSupport.h"
#include "os/Os.h"
#include "ofxParam.h"

using namespace orvix::testhost;
using namespace preset_test;
using Options = std::vector<std::string>;

namespace {

const char* const kShippedName = "Preset Types Shipped";

}  // namespace

TEST(PresetLists, OptionsAtDescribeAndOnTheInstanceFollowTheFolder) {
    struct Case {
        std::vector<std::string> files;
        Options user;
    };
    const Case cases[] = {
        {{}, {"(no presets found)", ">> Load Defaults <<"}},
        {{"one.xml"}, {"Select from 1 preset", ">> Load Defaults <<", "one"}},
        {{"b.xml", "a.xml", "c.XML", "notes.txt", "folder.xml/"}, {"Select from 3 presets", ">> Load Defaults <<", "a", "b", "folder"}},
    };
    for (const Case& c : cases) {
        for (const HostConfig& config : {HostConfig::resolve(), HostConfig::flame()}) {
            SCOPED_TRACE(config.name + " with " + std::to_string(c.files.size()) + " files");
            UserPresets presets(kShippedName);
            orvix::os::createDirectories(presets.folder());
            for (const std::string& file : c.files) {
                if (file.back() == '/') {
                    orvix::os::createDirectories(orvix::os::joinPath(presets.folder(), file.substr(0, file.size() - 1)));
                } else {
                    writeFile(orvix::os::joinPath(presets.folder(), file), "<preset/>");
                }
            }
            auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
            EXPECT_EQ(describedOptions(*host, "preset_list"), c.user);
            EXPECT_EQ(describedOptions(*host, "factory_preset_list"),
                      (Options {"Select from 2 presets", "cool", "warm"}));
            auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
            ASSERT_NE(instance, nullptr);
            // Save refreshes the instance's lists from the folder.
            instance->setValue("preset_name", std::string("zz"));
            ASSERT_EQ(instance->pressButton("save_preset"), kOfxStatOK);
            Options after = c.user;
            after[0] = "Select from " + std::to_string(after.size() - 1) + (after.size() == 2 ? " preset" : " presets");
            if (c.files.empty()) after = {"Select from 1 preset", ">> Load Defaults <<"};
            after.push_back("zz");
            EXPECT_EQ(options(*instance, "preset_list"), after);
            EXPECT_EQ(instance->doubleValue("preset_list"), static_cast<double>(after.size() - 1));
        }
    }
}

TEST(PresetLists, AHostThatEmptiesTheListsGetsThemRepairedAtTheNextRender) {
    UserPresets presets(kShippedName);
    for (const char* name : {"a", "b", "c"}) presets.add(name);
    HostConfig config = HostConfig::resolve();
    config.wipeChoiceOptions = true;
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(options(*instance, "preset_list"),
              (Options {"Select from 3 presets", ">> Load Defaults <<", "a", "b", "c"}));
    EXPECT_EQ(options(*instance, "factory_preset_list"), (Options {"Select from 2 presets", "cool", "warm"}));
    EXPECT_FALSE(isSecret(*instance, "factory_preset_list"));
    // Matching counts: the next render rebuilds nothing.
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count("[INFO] 'preset_list' option count 0 != expected 5 \u2014 rebuilding (host wipe/stale)"), 1);
    EXPECT_EQ(log.count("[INFO] 'factory_preset_list' option count 0 != expected 3 \u2014 rebuilding (host wipe/stale)"), 1);
    EXPECT_EQ(log.count("option count"), 2);
    // The repair sets options inside render, which this host allows.
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

TEST(PresetLists, HostsThatFillTheListsAtDescribeAreLeftAloneDuringRender) {
    UserPresets presets(kShippedName);
    presets.add("a");
    HostConfig config = HostConfig::nuke();
    config.wipeChoiceOptions = true;
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
    EXPECT_EQ(options(*instance, "preset_list"), Options {});
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count("option count"), 0);
    EXPECT_EQ(log.count("[INFO] Preset name vectors populated: 1 user, 2 factory"), 1);
    EXPECT_FALSE(host->violations().any(ViolationKind::ParamSetDuringRender)) << host->violations().describe();
}

TEST(PresetLists, LoadAndDeleteRefuseAListThatNoLongerMatchesTheFolder) {
    UserPresets presets(kShippedName);
    presets.add("a", "<param name='strength' type='float' value='1'/>");
    presets.add("b", "<param name='strength' type='float' value='2'/>");
    // Nuke keeps the options it was given at describe.
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, HostConfig::nuke());
    ASSERT_EQ(describedOptions(*host, "preset_list"), (Options {"Select from 2 presets", ">> Load Defaults <<", "a", "b"}));
    presets.add("aa", "<param name='strength' type='float' value='3'/>");  // copied in after describe
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    instance->setValue("strength", 9.0);

    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {3.0}), kOfxStatOK);  // shows "b"
    EXPECT_EQ(instance->doubleValue("strength"), 9.0);
    EXPECT_EQ(log.count("[ERROR] Preset list is out of date: option 3 shows 'b'"), 1);
    // The refresh brought the list in line with the folder.
    EXPECT_EQ(options(*instance, "preset_list"),
              (Options {"Select from 3 presets", ">> Load Defaults <<", "a", "aa", "b"}));

    // The host keeps a stale selection: now option 4 shows "b" again, and b is what goes.
    instance->setValue("preset_list", 4.0);
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_FALSE(exists(presets.file("b")));
    EXPECT_TRUE(exists(presets.file("a")));
    EXPECT_TRUE(exists(presets.file("aa")));
}

TEST(PresetLists, AHostThatRefusesOptionChangesNeverMakesDeleteRemoveTheNextPreset) {
    UserPresets presets(kShippedName);
    for (const char* name : {"a", "b", "c"}) presets.add(name);
    HostConfig config = HostConfig::resolve();
    config.refuseChoiceOptionChanges = true;
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    instance->setValue("preset_list", 2.0);  // "a"
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_FALSE(exists(presets.file("a")));
    // The host kept "a" on show and selected; a second Delete must not take "b" instead.
    ASSERT_EQ(options(*instance, "preset_list"), (Options {"Select from 3 presets", ">> Load Defaults <<", "a", "b", "c"}));
    instance->setValue("preset_list", 2.0);
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_TRUE(exists(presets.file("b")));
    EXPECT_TRUE(exists(presets.file("c")));
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_GE(log.count("[ERROR] Failed to update preset list UI (host may not support dynamic choice options)"), 1);
}

TEST(PresetLists, FactoryPresetsLoadFromTheBundleAndCannotBeDeleted) {
    UserPresets presets(kShippedName);
    presets.add("mine");
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, echoing(HostConfig::resolve()));
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->userEdit("factory_preset_list", std::vector<double> {2.0}), kOfxStatOK);  // "warm"
    EXPECT_EQ(instance->doubleValue("strength"), 7.5);
    EXPECT_EQ(instance->values("tint"), (std::vector<double> {1.0, 0.25, 0.0}));
    EXPECT_EQ(instance->doubleValue("mode"), 2.0);
    EXPECT_EQ(instance->doubleValue("preset_list"), 0.0);
    EXPECT_EQ(instance->doubleValue("factory_preset_list"), 2.0);

    instance->setValue("preset_list", 2.0);  // "mine" selected too
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_TRUE(exists(presets.file("mine")));
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

TEST(PresetLists, ABundleWithoutFactoryPresetsHidesItsFactoryList) {
    UserPresets presets("ZELK Orvix Veil");
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    const std::string sep(1, orvix::os::pathSeparator());
    EXPECT_TRUE(orvix::os::isDirectory(host->bundlePath() + sep + "Contents" + sep + "Resources" + sep + "presets"));
    EXPECT_EQ(describedOptions(*host, "factory_preset_list"), Options {"(no factory presets)"});
    EXPECT_EQ(host->param("factory_preset_list").props.getInt(kOfxParamPropSecret), 1);
    auto instance = renderedInstance(*host, kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->pressButton("refresh_presets"), kOfxStatOK);
    EXPECT_EQ(options(*instance, "factory_preset_list"), Options {"(no presets)"});
    EXPECT_TRUE(isSecret(*instance, "factory_preset_list"));
    EXPECT_EQ(options(*instance, "preset_list"), (Options {"(no presets found)", ">> Load Defaults <<"}));
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

TEST(PresetLists, TheRepairInsideRenderIsReportedOnAHostThatForbidsIt) {
    UserPresets presets(kShippedName);
    HostConfig config = HostConfig::resolve();
    config.wipeChoiceOptions = true;
    config.allowParamSetInRender = false;  // a strict host with Resolve's identity
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    const std::vector<Violation> reported = host->violations().ofKind(ViolationKind::ParamSetDuringRender);
    ASSERT_FALSE(reported.empty());
    EXPECT_NE(reported.front().text.find("preset_list"), std::string::npos) << reported.front().text;
    // Refused: the options stay as the host left them.
    EXPECT_EQ(options(*instance, "preset_list"), Options {});
}
