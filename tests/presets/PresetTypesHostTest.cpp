// Every declared type through save and load in the test host, and the name lists shared by a
// rendering thread and the controls.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "InstanceTestSupport.h"
#include "PresetHostSupport.h"
#include "os/Os.h"

using namespace orvix::testhost;
using namespace preset_test;

namespace {

const char* const kShippedName = "Preset Types Shipped";

// An empty numbers vector marks a text setting, so a numeric setting always needs at least one
// number.
struct Setting {
    const char* name;
    std::vector<double> numbers;  // empty for text
    std::string text;
};

// Picks the text overload of setValue when numbers is empty and the vector overload otherwise, so
// even a one-number setting such as count {7} is set as a vector.
void apply(EffectInstance& instance, const std::vector<Setting>& settings) {
    for (const Setting& s : settings) {
        if (s.numbers.empty()) {
            instance.setValue(s.name, s.text);
        } else {
            instance.setValue(s.name, s.numbers);
        }
    }
}

}  // namespace

TEST(PresetTypes, EveryDeclaredTypeComesBackAfterSaveAndLoad) {
    UserPresets presets(kShippedName);
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, echoing(HostConfig::resolve()));
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // One value for each declared type: text with quotes, angle brackets and an ampersand that XML
    // must escape, negative scalars, and vectors of two, three and four components.
    const std::vector<Setting> saved = {
        {"strength", {0.1}, ""},
        {"precise", {-42.125}, ""},
        {"count", {7}, ""},
        {"signed_count", {-4}, ""},
        {"enabled", {0}, ""},
        {"mode", {2}, ""},
        {"title", {}, "it's <a> \"title\""},
        {"lut_file", {}, "/luts/film & tv.cube"},
        {"offset", {0.5, -0.25}, ""},
        {"position", {1.5, 2.5, -3.5}, ""},
        {"tint", {0.25, 0.5, 0.75}, ""},
        {"overlay_color", {0.125, 0.25, 0.375, 0.5}, ""},
    };
    // Every value here differs from its counterpart in saved, so any parameter that failed to load
    // would keep its other value and fail the check.
    const std::vector<Setting> other = {
        {"strength", {9}, ""},  {"precise", {1}, ""},      {"count", {1}, ""},        {"signed_count", {1}, ""},
        {"enabled", {1}, ""},   {"mode", {0}, ""},         {"title", {}, "other"},    {"lut_file", {}, ""},
        {"offset", {0, 0}, ""}, {"position", {0, 0, 0}, ""}, {"tint", {1, 1, 1}, ""}, {"overlay_color", {1, 1, 1, 1}, ""},
    };
    apply(*instance, saved);
    instance->setValue("preset_name", std::string("all"));
    ASSERT_EQ(instance->pressButton("save_preset"), kOfxStatOK);
    // The file must exist before the values are overwritten, or the load below would have nothing
    // to read.
    ASSERT_TRUE(exists(presets.file("all")));
    apply(*instance, other);
    // Option 2 is the first preset after the heading and >> Load Defaults <<, in the order that
    // the list built in the concurrency test below shows.
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {2.0}), kOfxStatOK);
    for (const Setting& s : saved) {
        SCOPED_TRACE(s.name);
        if (s.numbers.empty()) {
            EXPECT_EQ(instance->stringValue(s.name), s.text);
        } else {
            const std::vector<double> values = instance->values(s.name);
            ASSERT_EQ(values.size(), s.numbers.size());
            // Scalars keep 10 significant digits, vector components single precision.
            for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], s.numbers[i], 1e-7);
        }
    }
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

TEST(PresetTypes, LoadDefaultsUsesTheDeclarationsIncludingMissingComponents) {
    UserPresets presets(kShippedName);
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, echoing(HostConfig::resolve()));
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // Moved away from its default, so Load Defaults has something to change back.
    instance->setValue("count", 9.0);
    instance->setValue("offset", std::vector<double> {0.9, 0.9});
    // An alpha of 0 that must come back as 1, a component the declaration does not give.
    instance->setValue("overlay_color", std::vector<double> {0, 0, 0, 0});
    // Option 1 of the list is >> Load Defaults <<.
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {1.0}), kOfxStatOK);
    EXPECT_EQ(instance->doubleValue("count"), 2.0);          // 2.9 truncated
    EXPECT_EQ(instance->doubleValue("signed_count"), -2.0);  // -2.9 truncated toward zero
    // Only the first component comes from the declaration; the second, 0.9 before, comes back as
    // 0.
    EXPECT_EQ(instance->values("offset"), (std::vector<double> {0.25, 0.0}));
    EXPECT_EQ(instance->values("overlay_color")[3], 1.0);
    EXPECT_EQ(instance->stringValue("title"), "hello");
}

TEST(PresetTypes, RendersAndTheControlsShareTheNameListsSafely) {
    UserPresets presets(kShippedName);
    // A preset that no round touches, so the check after the rounds can tell whether a Delete took
    // the wrong file.
    presets.add("base");
    HostConfig config = HostConfig::resolve();
    config.wipeChoiceOptions = true;  // every render has work to do at first
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, config);
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    std::atomic<bool> stop {false};
    // Renders run without a pause on their own thread, cycling through times 0 to 9, while the
    // rounds below save and delete presets on this thread, so both sides reach the name lists at
    // the same time.
    std::thread renders([&] {
        for (int frame = 0; !stop; ++frame) instance->render(instancetest::atTime(frame % 10));
    });
    // Each round saves a preset named p0 to p5 and at once deletes the one on show; a refused
    // Delete leaves that file in the folder, and the expected list below picks it up.
    for (int round = 0; round < 6; ++round) {
        instance->setValue("preset_name", std::string("p") + std::to_string(round));
        instance->pressButton("save_preset");
        instance->pressButton("delete_preset");
    }
    // stop must be set before join, or the render loop never ends and join waits forever.
    stop = true;
    renders.join();
    // A Delete may meet a list still being rebuilt on the render thread and refuse; it never
    // takes a preset other than the one on show, and the list ends in step with the folder.
    EXPECT_TRUE(exists(presets.file("base")));
    // Refresh rebuilds the list from the folder, so the comparison sees whatever the rounds left
    // behind.
    ASSERT_EQ(instance->pressButton("refresh_presets"), kOfxStatOK);
    std::vector<std::string> expected {">> Load Defaults <<"};
    // Each file name loses its last four characters, so base.xml gives base; the folder listing is
    // already sorted.
    for (const std::string& file : folderEntries(presets.folder())) expected.push_back(file.substr(0, file.size() - 4));
    // The heading counts every entry but Load Defaults: with base alone expected is {Load
    // Defaults, base}, size 2, giving Select from 1 preset; with base and p3 left it reads Select
    // from 2 presets.
    expected.insert(expected.begin(), "Select from " + std::to_string(expected.size() - 1) +
                                          (expected.size() == 2 ? " preset" : " presets"));
    EXPECT_EQ(options(*instance, "preset_list"), expected);
}

TEST(PresetTypes, AHandEditedPresetNamingThePresetControlsLoadsOnce) {
    UserPresets presets(kShippedName);
    // The file names preset_list itself with value 2, which would pick this same preset again, and
    // also factory_preset_list, a real parameter and one that does not exist.
    presets.add("loop",
                "<param name='preset_list' type='choice' value='2'/>"
                "<param name='factory_preset_list' type='choice' value='1'/>"
                "<param name='strength' type='float' value='3'/>"
                "<param name='no_such_parameter' type='float' value='1'/>");
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, echoing(HostConfig::resolve()));
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // One pick must apply the file once; the preset-control entries are skipped instead of
    // starting a second load.
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {2.0}), kOfxStatOK);
    EXPECT_EQ(instance->doubleValue("strength"), 3.0);
    // factory_preset_list stays at 0, so the file's value 1 for it was not applied.
    EXPECT_EQ(instance->doubleValue("factory_preset_list"), 0.0);
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count(" parameters applied)"), 1);
    EXPECT_EQ(log.count("[ERROR] WARNING: Preset parameter 'preset_list' is a preset control - skipped"), 1);
    EXPECT_EQ(log.count("[ERROR] WARNING: Preset parameter 'no_such_parameter' not found in effect - skipped"), 1);
    // The preset carries an empty effect name (''), so the load logs the mismatch once at INFO
    // level and carries on.
    EXPECT_EQ(log.count("[INFO] Preset was created for '' but loading into 'Preset Types' - some parameters may not apply"), 1);
    // Every undo block the load opened must be closed again, skips included.
    EXPECT_EQ(instance->openUndoBlocks(), 0);
}

// A value no parameter can hold (not a finite number, an option the list does not have) is
// skipped with a warning that names it; everything else in the file loads.
TEST(PresetTypes, ValuesAFileCannotMeanAreSkippedAndTheRestLoads) {
    UserPresets presets(kShippedName);
    // Four entries cannot be held (NaN, -inf, an infinite component, choice 3) and three can; the
    // loop below expects one warning for each of the four.
    presets.add("odd",
                "<param name='strength' type='float' value='nan'/>"
                "<param name='precise' type='double' value='-inf'/>"
                "<param name='position' type='vec3' value='1,INFINITY,2'/>"
                "<param name='mode' type='choice' value='3'/>"
                "<param name='signed_count' type='int' value='-3'/>"
                "<param name='count' type='int' value='5'/>"
                "<param name='tint' type='color' value='0.5,0.25,0'/>");
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, echoing(HostConfig::resolve()));
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // Known values first, so each skipped parameter can be seen to keep them.
    apply(*instance, {{"strength", {4}, ""}, {"precise", {1}, ""}, {"position", {0, 0, 0}, ""}, {"mode", {1}, ""}});

    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {2.0}), kOfxStatOK);

    EXPECT_EQ(instance->doubleValue("strength"), 4.0);
    EXPECT_EQ(instance->doubleValue("precise"), 1.0);
    EXPECT_EQ(instance->values("position"), (std::vector<double> {0, 0, 0}));
    EXPECT_EQ(instance->doubleValue("mode"), 1.0);
    // The valid entries load even though skipped entries sit among them.
    EXPECT_EQ(instance->doubleValue("signed_count"), -3.0);
    EXPECT_EQ(instance->doubleValue("count"), 5.0);
    EXPECT_EQ(instance->values("tint"), (std::vector<double> {0.5, 0.25, 0.0}));
    instancetest::flushPluginLog(*host, *instance);
    for (const char* skipped : {"'strength' has the value 'nan', which is not a finite number",
                                "'precise' has the value '-inf', which is not a finite number",
                                "'position' has the value '1,INFINITY,2', which is not a finite number",
                                "'mode' has the value '3', which is not an option of its list"}) {
        EXPECT_EQ(log.count(std::string("[ERROR] WARNING: Preset parameter ") + skipped + " - skipped"), 1)
            << skipped << "\n" << log.text();
    }
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

// The framework's own choices (audio routing) are held to the options the host shows.
TEST(PresetTypes, AFrameworkChoiceOutsideItsOptionsIsSkipped) {
    UserPresets presets("Inst General");
    // The routing controls exist when the analysis program is installed; it never runs here.
    const std::string tools = orvix::os::joinPath(orvix::os::joinPath(orvix::os::getEnv("APPDATA"), "devezuzedi"), "tools");
    // createDirectories must succeed, or the program file cannot be written and the routing
    // controls would be missing.
    ASSERT_TRUE(orvix::os::createDirectories(tools));
    writeFile(orvix::os::joinPath(tools, "quillon_audio.exe"), "");
    presets.add("routing");
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, echoing(HostConfig::resolve()));
    instancetest::LogWatch log("inst_general");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // At least two options are needed, so that operators - 1 is a valid index other than the reset
    // value 0.
    const int operators = static_cast<int>(options(*instance, "audio_operator_1").size());
    ASSERT_GE(operators, 2);
    // One past the last option, a negative index, and the last valid option: with 3 options the
    // indices are 3, -1 and 2, and only 2 is applied.
    for (const int index : {operators, -1, operators - 1}) {
        SCOPED_TRACE(index);
        // A reset to 0 each round, so a skipped value shows as 0 and an applied one as its index.
        instance->setValue("audio_operator_1", 0.0);
        presets.add("routing", "<param name='audio_operator_1' type='choice' value='" + std::to_string(index) + "'/>");
        // The list goes back to its heading first, so the edit to option 2 loads the rewritten
        // preset in every round.
        instance->setValue("preset_list", 0.0);
        ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {2.0}), kOfxStatOK);
        const bool showable = index >= 0 && index < operators;
        EXPECT_EQ(instance->doubleValue("audio_operator_1"), showable ? index : 0);
        instancetest::flushPluginLog(*host, *instance);
        EXPECT_EQ(log.count("[ERROR] WARNING: Preset parameter 'audio_operator_1' has the value '" +
                            std::to_string(index) + "', which is not an option of its list - skipped"),
                  showable ? 0 : 1)
            << log.text();
    }
}

// A preset may name any parameter with any type and any text. What reaches the host is what the
// parameter can hold, read by one rule whatever form the file used: applied as read, clamped to
// the declared range, or skipped with a warning that names the parameter and the value.
TEST(PresetTypes, EveryWrittenFormReachesTheHostOnlyAsAValueItsParameterHolds) {
    // Applied: the host holds the value as written. Clamped: a number outside the declared range
    // becomes the nearest bound. Skipped: the parameter keeps its earlier value.
    enum class Outcome { Applied, Clamped, Skipped };
    struct Row {
        const char* name;
        const char* type;
        const char* value;
        Outcome outcome;
        std::vector<double> expected;  // Applied, Clamped: the host's value (empty for text)
        const char* logged;            // the warning's tail after "has the value '...', "
    };
    // The type attribute need not match the declaration; the value is read by the parameter's own
    // kind, so strength given as string 2.5 applies, while title given as float 3 is skipped as
    // not text.
    const Row rows[] = {
        {"strength", "string", "nan", Outcome::Skipped, {}, "which is not a finite number"},
        {"precise", "string", "-inf", Outcome::Skipped, {}, "which is not a finite number"},
        {"strength", "string", "2.5", Outcome::Applied, {2.5}, ""},
        {"strength", "string", "abc", Outcome::Skipped, {}, "which is not a number"},
        {"strength", "vec2", "1,2", Outcome::Skipped, {}, "which is not a number"},
        {"strength", "float", "0x10", Outcome::Clamped, {10}, "outside its range - clamped to 10"},
        {"count", "int", "0x5", Outcome::Applied, {5}, ""},
        {"count", "string", "7", Outcome::Applied, {7}, ""},
        {"count", "int", "99", Outcome::Clamped, {10}, "outside its range - clamped to 10"},
        {"count", "float", "-12.7", Outcome::Clamped, {-10}, "outside its range - clamped to -10"},
        {"count", "bool", "true", Outcome::Skipped, {}, "which is not a number"},
        {"mode", "string", "nan", Outcome::Skipped, {}, "which is not a finite number"},
        {"mode", "float", "2", Outcome::Applied, {2}, ""},
        {"enabled", "bool", "TRUE", Outcome::Skipped, {}, "which is not true or false"},
        {"enabled", "string", "false", Outcome::Applied, {0}, ""},
        {"offset", "string", "inf,inf", Outcome::Skipped, {}, "which is not a finite number"},
        {"offset", "vec2", "1e300,0", Outcome::Skipped, {}, "which is not a finite number"},
        {"position", "float", "1", Outcome::Skipped, {}, "which is not 3 numbers"},
        {"position", "string", "1,2,3", Outcome::Applied, {1, 2, 3}, ""},
        {"tint", "vec3", "1e39,0,0", Outcome::Skipped, {}, "which is not a finite number"},
        {"overlay_color", "vec3", "0.5,0.5,0.5", Outcome::Skipped, {}, "which is not 4 numbers"},
        {"title", "float", "3", Outcome::Skipped, {}, "which is not text"},
    };
    UserPresets presets(kShippedName);
    // Creates the preset named row, which each row below rewrites.
    presets.add("row");
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, echoing(HostConfig::resolve()));
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // The values every row starts from; a Skipped row must leave its parameter at exactly these.
    const std::vector<Setting> before = {
        {"strength", {4}, ""},        {"precise", {1}, ""},        {"count", {3}, ""},
        {"mode", {1}, ""},            {"enabled", {1}, ""},        {"offset", {0.5, 0.5}, ""},
        {"position", {0, 0, 0}, ""},  {"tint", {1, 1, 1}, ""},     {"overlay_color", {1, 1, 1, 1}, ""},
        {"title", {}, "kept"},        {"signed_count", {0}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.type + " " + row.value);
        // Restores every parameter before each row, so the previous row's load cannot show
        // through.
        apply(*instance, before);
        // The row's entry is followed by signed_count 7, a valid entry that must load whatever
        // happens to the first.
        presets.add("row", std::string("<param name='") + row.name + "' type='" + row.type + "' value='" + row.value +
                               "'/><param name='signed_count' type='int' value='7'/>");
        instance->setValue("preset_list", 0.0);
        instancetest::LogWatch log("preset_types");
        ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {2.0}), kOfxStatOK);
        // The starting value of the row's parameter, which a Skipped row must still show.
        const auto kept = std::find_if(before.begin(), before.end(),
                                       [&](const Setting& s) { return s.name == std::string(row.name); });
        ASSERT_NE(kept, before.end());
        // title is the only text parameter, so an Applied row must show the written value exactly.
        if (std::string(row.name) == "title") {
            EXPECT_EQ(instance->stringValue(row.name), row.outcome == Outcome::Skipped ? kept->text : row.value);
        } else {
            // For example 0x10 reads as 16, above strength's top of 10, so the host holds 10;
            // count -12.7 falls below -10 and is clamped there; 1e39 exceeds the largest
            // single-precision value, so that tint row is skipped as not finite.
            EXPECT_EQ(instance->values(row.name), row.outcome == Outcome::Skipped ? kept->numbers : row.expected);
        }
        // The rest of the file loads all the same.
        EXPECT_EQ(instance->doubleValue("signed_count"), 7.0);
        instancetest::flushPluginLog(*host, *instance);
        const std::string warning = std::string("[ERROR] WARNING: Preset parameter '") + row.name + "' has the value '";
        if (row.outcome == Outcome::Applied) {
            EXPECT_EQ(log.count(warning), 0) << log.text();
            // Both entries load, so the summary reports 2.
            EXPECT_EQ(log.count("(2 parameters applied)"), 1) << log.text();
        } else {
            EXPECT_EQ(log.count(warning), 1) << log.text();
            // Clamped warnings end with the bound and no suffix; Skipped ones add - skipped, as in
            // which is not a number - skipped.
            EXPECT_EQ(log.count(std::string(row.logged) + (row.outcome == Outcome::Skipped ? " - skipped" : "")), 1)
                << log.text();
            // signed_count always applies; the row's own parameter adds one more unless it was
            // skipped.
            EXPECT_EQ(log.count(row.outcome == Outcome::Skipped ? "(1 parameters applied)" : "(2 parameters applied)"), 1)
                << log.text();
        }
    }
    EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
}

// A shared preset naming an audio file would start the analysis program on a path the file chose,
// and a status would claim an analysis that is not loaded: a save never writes these names, and a
// load never applies them.
TEST(PresetTypes, TheAudioFileAndStatusOfAPresetAreNeverApplied) {
    UserPresets presets("Inst General");
    const std::string tools = orvix::os::joinPath(orvix::os::joinPath(orvix::os::getEnv("APPDATA"), "devezuzedi"), "tools");
    ASSERT_TRUE(orvix::os::createDirectories(tools));
    writeFile(orvix::os::joinPath(tools, "quillon_audio.exe"), "");
    // The file sets the audio file, the status and one routing choice, and only the routing choice
    // may be applied.
    presets.add("shared", "<param name='audio_file' type='filepath' value='/tmp/planted.wav'/>"
                          "<param name='audio_status' type='string' value='Loaded: 7 stems x 11 channels, 3600.0s'/>"
                          "<param name='audio_operator_1' type='choice' value='1'/>");
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, echoing(HostConfig::resolve()));
    instancetest::LogWatch log("inst_general");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // Read before the load, because the load must leave the status exactly as it was.
    const std::string statusBefore = instance->stringValue("audio_status");
    ASSERT_EQ(instance->userEdit("preset_list", std::vector<double> {2.0}), kOfxStatOK);
    EXPECT_EQ(instance->stringValue("audio_file"), "");
    EXPECT_EQ(instance->stringValue("audio_status"), statusBefore);
    EXPECT_EQ(instance->doubleValue("audio_operator_1"), 1.0);
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_EQ(log.count("[ERROR] WARNING: Preset parameter 'audio_file' is never part of a preset - skipped"), 1) << log.text();
    EXPECT_EQ(log.count("[ERROR] WARNING: Preset parameter 'audio_status' is never part of a preset - skipped"), 1);
    // Only audio_operator_1 counts as applied.
    EXPECT_EQ(log.count("shared.xml (1 parameters applied)"), 1) << log.text();
    EXPECT_EQ(log.count("planted.wav"), 0) << "only the skip names the planted path\n" << log.text();
}
