// The preset controls of the shipped effect in the test host: save, load, delete, load defaults.

#include <gtest/gtest.h>

#include "InstanceTestSupport.h"
#include "PresetHostSupport.h"
#include "os/Os.h"

using namespace orvix::testhost;
using namespace preset_test;

namespace {

// The effect name the user preset folder is named after; the failed-save test expects files under
// a folder with exactly this name.
const char* const kShippedName = "ZELK Orvix Veil";

// Counts the undo blocks carrying the label and fails the test for any of them left open. A single
// user selection of a preset gives 1 for "Load preset".
int undoBlocksLabelled(EffectInstance& instance, const std::string& label) {
    int found = 0;
    for (const UndoBlock& block : instance.undoBlocks()) {
        if (block.label == label) {
            EXPECT_TRUE(block.closed) << label;
            ++found;
        }
    }
    return found;
}

}  // namespace

TEST(PresetControls, SaveWritesTheLookSelectsItAndDoesNotApplyItAgain) {
    UserPresets presets(kShippedName);
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, echoing(HostConfig::resolve()));
    auto instance = renderedInstance(*host, kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    // Values of three kinds that the golden file must record: a fractional double, a negative
    // offset, and the integer ripple_octaves set through a double.
    instance->setValue("refraction_strength", 750.25);
    instance->setValue("ripple_offset_x", -12.5);
    instance->setValue("ripple_octaves", 5.0);
    instance->setValue("preset_name", std::string("look.xml"));  // the extension is not doubled

    EXPECT_EQ(instance->pressButton("save_preset"), kOfxStatOK);

    // The creation time changes on every run, so it is blanked on both sides before the written
    // file is compared with the golden file.
    EXPECT_EQ(withoutCreationTime(readFile(presets.file("look"))),
              withoutCreationTime(readFile(PRESET_GOLDEN_DIR "/orvix_veil_look.xml")));
    // After the save, the list is rebuilt as a header counting the presets, the defaults entry,
    // then the names. The value 2.0 selects "look", the third entry.
    EXPECT_EQ(options(*instance, "preset_list"),
              (std::vector<std::string> {"Select from 1 preset", ">> Load Defaults <<", "look"}));
    EXPECT_EQ(instance->doubleValue("preset_list"), 2.0);
    // The selection came back as a plug-in edit: nothing was loaded.
    EXPECT_EQ(undoBlocksLabelled(*instance, "Load preset"), 0);
    // Any host rule the plug-in broke during the run is described in the failure message.
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

TEST(PresetControls, LoadRestoresDeleteRemovesOnlyTheShownFileAndDefaultsReset) {
    UserPresets presets(kShippedName);
    // A preset that exists before the host loads, so the list shows it beside the one saved later:
    // two presets, "keep" then "look".
    presets.add("keep", "<param name='ripple_octaves' type='int' value='7'/>");
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, echoing(HostConfig::resolve()));
    auto instance = renderedInstance(*host, kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);

    instance->setValue("refraction_strength", 900.0);
    instance->setValue("ripple_size", 0.75);
    instance->setValue("preset_name", std::string("look"));
    ASSERT_EQ(instance->pressButton("save_preset"), kOfxStatOK);
    ASSERT_EQ(options(*instance, "preset_list"),
              (std::vector<std::string> {"Select from 2 presets", ">> Load Defaults <<", "keep", "look"}));

    instance->setValue("refraction_strength", 10.0);
    instance->setValue("ripple_size", 0.1);
    // Unlike the selection Save makes itself, a user edit of the list loads the file. It restores
    // 900 and 0.75 and leaves exactly one closed "Load preset" block.
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {3.0}), kOfxStatOK);  // "look"
    EXPECT_EQ(instance->doubleValue("refraction_strength"), 900.0);
    EXPECT_EQ(instance->doubleValue("ripple_size"), 0.75);
    EXPECT_EQ(undoBlocksLabelled(*instance, "Load preset"), 1);

    // Delete removes the file of the entry shown, "look". The list then falls back to the header
    // at index 0, and the count text turns singular.
    EXPECT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_FALSE(exists(presets.file("look")));
    EXPECT_TRUE(exists(presets.file("keep")));
    EXPECT_EQ(options(*instance, "preset_list"),
              (std::vector<std::string> {"Select from 1 preset", ">> Load Defaults <<", "keep"}));
    EXPECT_EQ(instance->doubleValue("preset_list"), 0.0);
    // With the header selected, Delete does nothing.
    EXPECT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    EXPECT_TRUE(exists(presets.file("keep")));

    // "look" never held ripple_octaves, so setting it to 8 checks that Load Defaults also resets
    // parameters no preset touched. The restored 500, 0.5 and 3 are the shipped defaults.
    instance->setValue("ripple_octaves", 8.0);
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {1.0}), kOfxStatOK);  // Load Defaults
    EXPECT_EQ(instance->doubleValue("refraction_strength"), 500.0);
    EXPECT_EQ(instance->doubleValue("ripple_size"), 0.5);
    EXPECT_EQ(instance->doubleValue("ripple_octaves"), 3.0);
    EXPECT_EQ(instance->doubleValue("preset_list"), 0.0);
    EXPECT_EQ(undoBlocksLabelled(*instance, "Load defaults"), 1);
    // None of the saves, loads and deletes above may leave an undo block open.
    EXPECT_EQ(instance->openUndoBlocks(), 0);
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

// The instance is created but never rendered; Save must still write the file.
TEST(PresetControls, SaveBeforeTheFirstRenderStillSaves) {
    UserPresets presets(kShippedName);
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    instance->setValue("preset_name", std::string("early"));
    EXPECT_EQ(instance->pressButton("save_preset"), kOfxStatOK);
    EXPECT_TRUE(exists(presets.file("early")));
}

TEST(PresetControls, HostileNamesWriteNothingAnywhere) {
    // Names that climb out of the folder, contain a separator, use a Windows device name, are only
    // an extension, carry a colon or a tab, or end in a dot.
    const std::string names[] = {"../escape", "..\\..\\escape", "a/b", "CON", "nul.txt", ".xml", "x:stream",
                                 "trailing.", "tab\tname"};
    UserPresets presets(kShippedName);
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    auto instance = renderedInstance(*host, kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    instancetest::LogWatch log("orvix_veil");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        instance->setValue("preset_name", name);
        // A refused save still returns OK. The proof that it wrote nothing is that the preset
        // folder stays empty after every name.
        EXPECT_EQ(instance->pressButton("save_preset"), kOfxStatOK);
        EXPECT_EQ(presets.allFiles(), std::vector<std::string> {});
    }
    // One error line per refused name. The second check pins the full wording, including the
    // reason, for the first name.
    EXPECT_EQ(log.count("[ERROR] Invalid preset name '"), static_cast<int>(std::size(names)));
    EXPECT_EQ(log.count("[ERROR] Invalid preset name '../escape': the name contains '/' - nothing saved"), 1);
}

TEST(PresetControls, AFailedSaveKeepsThePresetItWouldHaveReplaced) {
    UserPresets presets(kShippedName);
    presets.add("look", "<param name='ripple_octaves' type='int' value='7'/>");
    const std::string old = readFile(presets.file("look"));
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    auto instance = renderedInstance(*host, kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    instance->setValue("preset_name", std::string("look"));
    {
        // A 200-byte file size limit that lasts only for this block, so the save fails partway
        // while the read-back below is unaffected.
        FileSizeLimit full(200);
        // Where the system cannot set a limit, the test is skipped rather than passed.
        if (!full.active()) GTEST_SKIP() << "no file size limit on this system";
        EXPECT_EQ(instance->pressButton("save_preset"), kOfxStatOK);
    }
    // The old content survives byte for byte, and no partial or temporary file remains beside it:
    // look.xml is the only file.
    EXPECT_EQ(readFile(presets.file("look")), old);
    EXPECT_EQ(presets.allFiles(),
              std::vector<std::string> {"devezuzedi/presets/ZELK Orvix Veil/look.xml"});
}

TEST(PresetControls, ATypedLoadNameFollowsTheSameRule) {
    UserPresets presets(kShippedName);
    presets.add("plain", "<param name='ripple_octaves' type='int' value='6'/>");
    // A preset file outside the folder, where "../outside" would lead.
    orvix::os::createDirectories(presets.folder());
    // The outside file sits one level above the user folder, where "../outside" would resolve. Its
    // value of 8 would show if it were read.
    writeFile(orvix::os::joinPath(presets.folder(), "../outside.xml"),
              "<preset><parameters><param name='ripple_octaves' type='int' value='8'/></parameters></preset>");
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    auto instance = renderedInstance(*host, kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    instancetest::LogWatch log("orvix_veil");
    instance->setValue("preset_name", std::string("../outside"));
    // The load button is driven through instanceChanged with a user-edit reason, so the typed name
    // is used instead of the list.
    ASSERT_EQ(instance->instanceChanged(kOfxTypeParameter, "load_preset", kOfxChangeUserEdited), kOfxStatOK);
    // 3 is the default, so the outside file was not applied.
    EXPECT_EQ(instance->doubleValue("ripple_octaves"), 3.0);
    EXPECT_EQ(log.count("[ERROR] Invalid preset name '../outside': the name contains '/' - nothing loaded"), 1);

    // A typed name that ends in .xml loads the same file as the bare name: "plain.xml" gives
    // plain's 6.
    instance->setValue("preset_name", std::string("plain.xml"));
    ASSERT_EQ(instance->instanceChanged(kOfxTypeParameter, "load_preset", kOfxChangeUserEdited), kOfxStatOK);
    EXPECT_EQ(instance->doubleValue("ripple_octaves"), 6.0);
}
