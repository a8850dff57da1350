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

// The user-preset subfolder name handed to UserPresets; the preset-types bundle is expected to
// list the files found in the folder under this name.
const char* const kShippedName = "Preset Types Shipped";

}  // namespace

TEST(PresetLists, OptionsAtDescribeAndOnTheInstanceFollowTheFolder) {
    struct Case {
        std::vector<std::string> files;
        Options user;
    };
    // Each case pairs the files put in the folder with the user list expected at describe: the
    // header with the count, the load-defaults entry, then sorted names. In the third case c.XML
    // and notes.txt are not counted, but the directory folder.xml is listed as 'folder', so the
    // count is 3.
    const Case cases[] = {
        {{}, {"(no presets found)", ">> Load Defaults <<"}},
        {{"one.xml"}, {"Select from 1 preset", ">> Load Defaults <<", "one"}},
        {{"b.xml", "a.xml", "c.XML", "notes.txt", "folder.xml/"}, {"Select from 3 presets", ">> Load Defaults <<", "a", "b", "folder"}},
    };
    for (const Case& c : cases) {
        // Each case runs under both Resolve and Flame configurations, with a fresh preset folder
        // and host on every pass.
        for (const HostConfig& config : {HostConfig::resolve(), HostConfig::flame()}) {
            SCOPED_TRACE(config.name + " with " + std::to_string(c.files.size()) + " files");
            UserPresets presets(kShippedName);
            orvix::os::createDirectories(presets.folder());
            for (const std::string& file : c.files) {
                // A trailing slash marks an entry to be made as a directory instead of a file.
                if (file.back() == '/') {
                    orvix::os::createDirectories(orvix::os::joinPath(presets.folder(), file.substr(0, file.size() - 1)));
                } else {
                    writeFile(orvix::os::joinPath(presets.folder(), file), "<preset/>");
                }
            }
            auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
            EXPECT_EQ(describedOptions(*host, "preset_list"), c.user);
            // The factory list comes from the bundle, not the user folder, so it is the same in
            // every case.
            EXPECT_EQ(describedOptions(*host, "factory_preset_list"),
                      (Options {"Select from 2 presets", "cool", "warm"}));
            auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
            ASSERT_NE(instance, nullptr);
            // Save refreshes the instance's lists from the folder.
            instance->setValue("preset_name", std::string("zz"));
            // Saving 'zz' writes a new file, and the instance's list is expected to include it
            // afterwards.
            ASSERT_EQ(instance->pressButton("save_preset"), kOfxStatOK);
            Options after = c.user;
            // after.size() still counts the header and the defaults entry but not zz, so size
            // minus one is the new preset count. Case two has 3 entries, which gives 'Select from
            // 2 presets' for one and zz; case three has 5, which gives 4.
            after[0] = "Select from " + std::to_string(after.size() - 1) + (after.size() == 2 ? " preset" : " presets");
            // An empty folder showed the '(no presets found)' label, which the save replaces with
            // an ordinary header for one preset.
            if (c.files.empty()) after = {"Select from 1 preset", ">> Load Defaults <<"};
            after.push_back("zz");
            EXPECT_EQ(options(*instance, "preset_list"), after);
            // The saved preset ends up selected; 'zz' sorts after every other name here, so its
            // index is the last one.
            EXPECT_EQ(instance->doubleValue("preset_list"), static_cast<double>(after.size() - 1));
        }
    }
}

TEST(PresetLists, AHostThatEmptiesTheListsGetsThemRepairedAtTheNextRender) {
    UserPresets presets(kShippedName);
    for (const char* name : {"a", "b", "c"}) presets.add(name);
    HostConfig config = HostConfig::resolve();
    // This host wipes choice options, so the lists filled at describe reach the instance empty and
    // the plugin has to rebuild them.
    config.wipeChoiceOptions = true;
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // Already rebuilt by the render inside renderedInstance.
    EXPECT_EQ(options(*instance, "preset_list"),
              (Options {"Select from 3 presets", ">> Load Defaults <<", "a", "b", "c"}));
    EXPECT_EQ(options(*instance, "factory_preset_list"), (Options {"Select from 2 presets", "cool", "warm"}));
    EXPECT_FALSE(isSecret(*instance, "factory_preset_list"));
    // Matching counts: the next render rebuilds nothing.
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
    instancetest::flushPluginLog(*host, *instance);
    // Each list is rebuilt once across both renders. The expected 5 counts the header, the
    // defaults entry and a, b, c; the expected 3 counts the header plus cool and warm.
    EXPECT_EQ(log.count("[INFO] 'preset_list' option count 0 != expected 5 \u2014 rebuilding (host wipe/stale)"), 1);
    EXPECT_EQ(log.count("[INFO] 'factory_preset_list' option count 0 != expected 3 \u2014 rebuilding (host wipe/stale)"), 1);
    // Only two lines mention 'option count', so the second render logged no further rebuild.
    EXPECT_EQ(log.count("option count"), 2);
    // The repair sets options inside render, which this host allows.
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

TEST(PresetLists, HostsThatFillTheListsAtDescribeAreLeftAloneDuringRender) {
    UserPresets presets(kShippedName);
    presets.add("a");
    HostConfig config = HostConfig::nuke();
    // Nuke with wiped options: the plugin must leave the emptied list as it is during render
    // instead of setting options, as the empty options and the missing ParamSetDuringRender
    // violation show.
    config.wipeChoiceOptions = true;
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(1)), kOfxStatOK);
    EXPECT_EQ(options(*instance, "preset_list"), Options {});
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count("option count"), 0);
    // The folder is still read during render: one user preset and the two factory ones.
    EXPECT_EQ(log.count("[INFO] Preset name vectors populated: 1 user, 2 factory"), 1);
    EXPECT_FALSE(host->violations().any(ViolationKind::ParamSetDuringRender)) << host->violations().describe();
}

TEST(PresetLists, LoadAndDeleteActOnTheShownPresetAndRefuseOneThatIsGone) {
    UserPresets presets(kShippedName);
    presets.add("a", "<param name='strength' type='float' value='1'/>");
    presets.add("b", "<param name='strength' type='float' value='2'/>");
    // Nuke keeps the options it was given at describe.
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, HostConfig::nuke());
    // At describe index 3 shows 'b'; 'aa' is added only after this list was taken.
    ASSERT_EQ(describedOptions(*host, "preset_list"), (Options {"Select from 2 presets", ">> Load Defaults <<", "a", "b"}));
    presets.add("aa", "<param name='strength' type='float' value='3'/>");  // copied in after describe
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // A sentinel value, so any later change to strength shows that a preset was applied.
    instance->setValue("strength", 9.0);

    // Option 3 shows "b", though "aa" is now third in the folder: b is what loads.
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {3.0}), kOfxStatOK);
    // 2 is b's value; loading by position in the current folder would have given aa's 3.
    EXPECT_EQ(instance->doubleValue("strength"), 2.0);

    // A shown name whose file is gone is refused, and the list is brought in line with the folder.
    ASSERT_TRUE(orvix::os::removeFile(presets.file("a")));
    instance->setValue("strength", 9.0);
    // Index 2 shows 'a', whose file was just removed; the edit still returns OK, and the refusal
    // shows in the log and the unchanged strength.
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {2.0}), kOfxStatOK);
    EXPECT_EQ(instance->doubleValue("strength"), 9.0);
    EXPECT_EQ(log.count("[ERROR] Preset list is out of date: option 2 shows 'a'"), 1);
    // Rebuilt from the folder, where 'aa' now sorts before 'b'.
    EXPECT_EQ(options(*instance, "preset_list"),
              (Options {"Select from 2 presets", ">> Load Defaults <<", "aa", "b"}));

    // After the rebuild index 3 shows 'b', so Delete removes b's file and leaves aa's.
    instance->setValue("preset_list", 3.0);  // "b"
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_FALSE(exists(presets.file("b")));
    EXPECT_TRUE(exists(presets.file("aa")));
}

TEST(PresetLists, AHostThatRefusesOptionChangesNeverMakesDeleteRemoveTheNextPreset) {
    UserPresets presets(kShippedName);
    for (const char* name : {"a", "b", "c"}) presets.add(name);
    HostConfig config = HostConfig::resolve();
    // This host rejects any change to choice options, so the shown list keeps a, b, c after a's
    // file is gone.
    config.refuseChoiceOptionChanges = true;
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // Index 0 is the header and 1 the load-defaults entry, so 2 is the first preset.
    instance->setValue("preset_list", 2.0);  // "a"
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_FALSE(exists(presets.file("a")));
    // The host kept "a" on show and selected; a second Delete must not take "b" instead.
    ASSERT_EQ(options(*instance, "preset_list"), (Options {"Select from 3 presets", ">> Load Defaults <<", "a", "b", "c"}));
    // Index 2 still shows the deleted 'a'; in the folder, which now holds b and c, that position
    // would be b, so this Delete has to refuse.
    instance->setValue("preset_list", 2.0);
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_TRUE(exists(presets.file("b")));
    EXPECT_TRUE(exists(presets.file("c")));
    instancetest::flushPluginLog(*host, *instance);
    // At least one such error, because every refused update of the options may log it again.
    EXPECT_GE(log.count("[ERROR] Failed to update preset list UI (host may not support dynamic choice options)"), 1);
}

TEST(PresetLists, AHostThatRefusesOptionChangesStillLoadsAndDeletesTheShownPresets) {
    UserPresets presets(kShippedName);
    presets.add("a", "<param name='strength' type='float' value='1'/>");
    presets.add("b", "<param name='strength' type='float' value='2'/>");
    presets.add("c", "<param name='strength' type='float' value='3'/>");
    HostConfig config = HostConfig::resolve();
    config.refuseChoiceOptionChanges = true;
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // After a delete the folder holds b, c; the host still shows a, b, c.
    instance->setValue("preset_list", 2.0);  // "a"
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    ASSERT_FALSE(exists(presets.file("a")));
    ASSERT_EQ(options(*instance, "preset_list"), (Options {"Select from 3 presets", ">> Load Defaults <<", "a", "b", "c"}));
    // The host shows a, b, c while the folder holds only b and c; options 3 and 4 must still load
    // b (2) and c (3), which is option minus one given how the files were written.
    for (const double option : {3.0, 4.0}) {  // "b", then "c"
        instance->setValue("strength", 9.0);
        ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {option}), kOfxStatOK);
        EXPECT_EQ(instance->doubleValue("strength"), option - 1.0) << option;
    }
    // Index 4 shows c, so Delete removes c's file and not whatever sits fourth in the folder.
    instance->setValue("preset_list", 4.0);
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_FALSE(exists(presets.file("c")));
    EXPECT_TRUE(exists(presets.file("b")));

    // After a save the folder holds aa, b; still a, b, c on show.
    instance->setValue("preset_name", std::string("aa"));
    // 'aa' sorts before 'b' in the folder, yet the shown list stays a, b, c, so option 3 must
    // still mean b.
    ASSERT_EQ(instance->pressButton("save_preset"), kOfxStatOK);
    instance->setValue("strength", 9.0);
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {3.0}), kOfxStatOK);  // "b"
    EXPECT_EQ(instance->doubleValue("strength"), 2.0);
}

// A host that hands out emptied lists, and a preset chosen before the first render.
TEST(PresetLists, AChoiceBeforeTheFirstRenderRefreshesAnEmptiedList) {
    UserPresets presets(kShippedName);
    presets.add("a", "<param name='strength' type='float' value='1'/>");
    presets.add("b", "<param name='strength' type='float' value='2'/>");
    HostConfig config = HostConfig::resolve();
    config.wipeChoiceOptions = true;
    // Options are wiped on this host, and echoing() turns on echoPluginEdits in the copied config.
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, echoing(config));
    instancetest::LogWatch log("preset_types");
    // Created directly instead of through renderedInstance, so no frame has rendered and the
    // render-time rebuild has not run.
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    instance->setValue("strength", 9.0);

    // What the emptied list showed cannot be known: nothing loads, and the lists are refilled.
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {3.0}), kOfxStatOK);
    // Factory index 2 is unknown while the list is empty, so strength keeps its sentinel 9 after
    // both edits.
    ASSERT_EQ(instance->userEdit("factory_preset_list", std::vector<double> {2.0}), kOfxStatOK);
    EXPECT_EQ(instance->doubleValue("strength"), 9.0);
    EXPECT_EQ(options(*instance, "preset_list"), (Options {"Select from 2 presets", ">> Load Defaults <<", "a", "b"}));
    EXPECT_EQ(options(*instance, "factory_preset_list"), (Options {"Select from 2 presets", "cool", "warm"}));

    // Chosen again from the refilled lists, still before any render.
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {3.0}), kOfxStatOK);
    EXPECT_EQ(instance->doubleValue("strength"), 2.0);
    ASSERT_EQ(instance->userEdit("factory_preset_list", std::vector<double> {2.0}), kOfxStatOK);  // "warm"
    EXPECT_EQ(instance->doubleValue("strength"), 7.5);

    // The refresh button before the first render refills them too.
    auto another = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(another, nullptr);
    ASSERT_EQ(another->pressButton("refresh_presets"), kOfxStatOK);
    EXPECT_EQ(options(*another, "preset_list"), (Options {"Select from 2 presets", ">> Load Defaults <<", "a", "b"}));
    instancetest::flushPluginLog(*host, *instance);
    // None of these pre-render actions looked up a parameter that does not exist.
    EXPECT_EQ(log.count("parameter not found"), 0) << log.text();
}

TEST(PresetLists, FactoryPresetsLoadFromTheBundleAndCannotBeDeleted) {
    UserPresets presets(kShippedName);
    // A user preset exists so that preset_list can hold a selection alongside the factory one.
    presets.add("mine");
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, echoing(HostConfig::resolve()));
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // In the factory list {header, cool, warm}, index 2 is 'warm'.
    ASSERT_EQ(instance->userEdit("factory_preset_list", std::vector<double> {2.0}), kOfxStatOK);  // "warm"
    EXPECT_EQ(instance->doubleValue("strength"), 7.5);
    EXPECT_EQ(instance->values("tint"), (std::vector<double> {1.0, 0.25, 0.0}));
    EXPECT_EQ(instance->doubleValue("mode"), 2.0);
    // Loading a factory preset puts the user list back on its header, index 0, and leaves the
    // factory selection at 2.
    EXPECT_EQ(instance->doubleValue("preset_list"), 0.0);
    EXPECT_EQ(instance->doubleValue("factory_preset_list"), 2.0);

    instance->setValue("preset_list", 2.0);  // "mine" selected too
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    // The factory selection still stands, so Delete leaves the user file 'mine' in place.
    EXPECT_TRUE(exists(presets.file("mine")));
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

TEST(PresetLists, ABundleWithoutFactoryPresetsHidesItsFactoryList) {
    UserPresets presets("ZELK Orvix Veil");
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    const std::string sep(1, orvix::os::pathSeparator());
    // The bundle's presets resource folder exists, yet the factory list reads '(no factory
    // presets)', so a folder without presets counts as none.
    EXPECT_TRUE(orvix::os::isDirectory(host->bundlePath() + sep + "Contents" + sep + "Resources" + sep + "presets"));
    EXPECT_EQ(describedOptions(*host, "factory_preset_list"), Options {"(no factory presets)"});
    // At describe the empty factory list is marked secret with 1.
    EXPECT_EQ(host->param("factory_preset_list").props.getInt(kOfxParamPropSecret), 1);
    // This bundle is rendered as a transition, so renderedInstance feeds it SourceFrom and
    // SourceTo.
    auto instance = renderedInstance(*host, kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->pressButton("refresh_presets"), kOfxStatOK);
    // After a refresh the factory list shows '(no presets)', a different label from the one at
    // describe, and stays secret.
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
    // The render inside renderedInstance sets the options to rebuild them; this host records that
    // as a violation instead of applying it.
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    const std::vector<Violation> reported = host->violations().ofKind(ViolationKind::ParamSetDuringRender);
    ASSERT_FALSE(reported.empty());
    // The first reported violation names preset_list.
    EXPECT_NE(reported.front().text.find("preset_list"), std::string::npos) << reported.front().text;
    // Refused: the options stay as the host left them.
    EXPECT_EQ(options(*instance, "preset_list"), Options {});
}

TEST(PresetLists, TheStemChoicesAreProbedOnlyForDefinitionsWithAudioSlots) {
    // No user presets are added for this bundle.
    UserPresets presets("Inst General");
    HostConfig config = HostConfig::resolve();
    config.wipeChoiceOptions = true;
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, config);
    instancetest::LogWatch log("inst_general");  // its definition logs at DEBUG
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    instancetest::flushPluginLog(*host, *instance);
    // One render with wiped options logs the slot1 probe line exactly once, and audioLoaded=0
    // once.
    EXPECT_EQ(log.count("stem probe: slot1.nOpts="), 1) << log.text();
    EXPECT_EQ(log.count("audioLoaded=0"), 1);
}
