// What a preset action tells the user through the host: every value not applied as written is
// named with why, numbers meet their parameter's range by one rule whatever type the file claims,
// and an action that changes nothing it was asked to is an error.

#include <gtest/gtest.h>

#include "InstanceTestSupport.h"
#include "PresetHostSupport.h"
#include "ofxMessage.h"
#include "os/Os.h"

using namespace orvix::testhost;
using namespace preset_test;

namespace {

// Same subfolder name as in the list tests; the preset-types bundle reads user presets from it.
const char* const kShippedName = "Preset Types Shipped";

// The messages the host was given from `from` on.
std::vector<Message> messagesSince(const TestHost& host, std::size_t from) {
    const std::vector<Message> all = host.messages();
    // from is clamped to the message count, so a mark past the end gives an empty list and not an
    // iterator beyond end().
    return std::vector<Message>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

// Loads the user preset `name` as a user does who typed its name.
void loadTyped(EffectInstance& instance, const std::string& name) {
    instance.setValue("preset_name", name);
    // Sends a user-edited change of load_preset straight through instanceChanged once preset_name
    // is set; a failed ASSERT here returns only from this helper.
    ASSERT_EQ(instance.instanceChanged(kOfxTypeParameter, "load_preset", kOfxChangeUserEdited), kOfxStatOK);
}

bool contains(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

}  // namespace

TEST(PresetOutcome, EveryValueNotAppliedIsNamedWithWhyInOneWarning) {
    UserPresets presets(kShippedName);
    // Only 'title' is fully valid; signed_count applies its first number, and every other entry
    // has a bad count of numbers or a bad or missing type.
    presets.add("mixed",
                "<param name='offset' type='vec2' value='1'/>"
                "<param name='position' type='vec3' value='1,2'/>"
                "<param name='tint' type='color' value='1,0.5'/>"
                "<param name='strength' type='Float' value='9'/>"
                "<param name='precise' value='9'/>"
                "<param name='count' type='' value='7'/>"
                "<param name='signed_count' type='int' value='-5,5'/>"
                "<param name='title' type='string' value='applied'/>");
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, HostConfig::resolve());
    instancetest::LogWatch log("preset_types");
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // Captured before the load to show that the skipped vector values were left untouched.
    const std::vector<double> offset = instance->values("offset");
    const std::vector<double> tint = instance->values("tint");
    // Messages posted before this mark are ignored, so only what the load reports is counted.
    const std::size_t mark = host->messages().size();

    loadTyped(*instance, "mixed");

    EXPECT_EQ(instance->stringValue("title"), "applied");
    EXPECT_EQ(instance->doubleValue("signed_count"), -5.0);
    EXPECT_EQ(instance->values("offset"), offset);
    EXPECT_EQ(instance->values("tint"), tint);
    // strength, precise and count keep the values they held before the load because their entries
    // were skipped.
    EXPECT_EQ(instance->doubleValue("strength"), 0.25);
    EXPECT_EQ(instance->doubleValue("precise"), 1.5);
    EXPECT_EQ(instance->doubleValue("count"), 2.0);

    const std::vector<Message> told = messagesSince(*host, mark);
    // Every problem from one load comes in a single message.
    ASSERT_EQ(told.size(), 1u) << "one message per action";
    EXPECT_EQ(told[0].type, kOfxMessageWarning) << told[0].text;
    const char* const warnings[] = {
        "Preset parameter 'offset' has the value '1', which is not 2 numbers - skipped",
        "Preset parameter 'position' has the value '1,2', which is not 3 numbers - skipped",
        "Preset parameter 'tint' has the value '1,0.5', which is not 3 numbers - skipped",
        "Preset parameter 'strength' has the value '9' of the type 'Float', which presets do not use - skipped",
        "Preset parameter 'precise' has the value '9' with no type - skipped",
        "Preset parameter 'count' has the value '7' with no type - skipped",
        "Preset parameter 'signed_count' has the value '-5,5', read as -5 - the text after the number is ignored",
    };
    instancetest::flushPluginLog(*host, *instance);
    for (const char* warning : warnings) {
        // Each warning appears in the user message with a 'WARNING: ' prefix, and exactly once in
        // the log at ERROR level.
        EXPECT_TRUE(contains(told[0].text, std::string("WARNING: ") + warning)) << warning << "\n" << told[0].text;
        EXPECT_EQ(log.count(std::string("[ERROR] WARNING: ") + warning), 1) << warning;
    }
}

TEST(PresetOutcome, NumbersMeetTheRangeByOneRuleWhateverTypeTheFileClaims) {
    // count: int in [-10, 10]; strength: float in [0, 10]; precise: double in [-100, 100].
    const struct {
        const char* param;
        const char* type;
        const char* text;
        double expected;
        const char* warning;  // "" for none
    } cases[] = {
        {"count", "int", "1e10", 10, "has the value '1e10', outside its range - clamped to 10"},
        {"count", "int", "2147483648", 10, "has the value '2147483648', outside its range - clamped to 10"},
        {"count", "float", "1e10", 10, "outside its range - clamped to 10"},
        {"count", "choice", "-1e400", -10, "has the value '-1e400', outside its range - clamped to -10"},
        {"strength", "int", "-1e10", 0, "has the value '-1e10', outside its range - clamped to 0"},
        {"strength", "float", "1e-400", 0, ""},
        {"strength", "string", "0,3", 0, "has the value '0,3', read as 0 - the text after the number is ignored"},
        {"precise", "double", "1e400", 100, "has the value '1e400', outside its range - clamped to 100"},
        {"precise", "int", "-99.9", -99, ""},
    };
    UserPresets presets(kShippedName);
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, HostConfig::resolve());
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.param) + " " + c.type + " " + c.text);
        // Each case gets its own file, case1, case2 and so on, in the same folder.
        const std::string name = "case" + std::to_string(++n);
        presets.add(name, std::string("<param name='") + c.param + "' type='" + c.type + "' value='" + c.text + "'/>");
        // 3 lies inside every range, so a value still at 3 would mean the load did nothing.
        instance->setValue(c.param, 3.0);
        const std::size_t mark = host->messages().size();
        loadTyped(*instance, name);
        EXPECT_EQ(instance->doubleValue(c.param), c.expected);
        const std::vector<Message> told = messagesSince(*host, mark);
        // An empty warning means the load must post no message at all.
        if (*c.warning == '\0') {
            EXPECT_TRUE(told.empty()) << (told.empty() ? "" : told[0].text);
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].type, kOfxMessageWarning);
        // The single warning must name this case's parameter as well as carry its reason.
        EXPECT_TRUE(contains(told[0].text, std::string("Preset parameter '") + c.param + "' ")) << told[0].text;
        EXPECT_TRUE(contains(told[0].text, c.warning)) << told[0].text;
    }
}

// One rule for every stage that refuses: a load that sets nothing and a Delete that deletes
// nothing are errors the user is shown, whichever check stopped them.
TEST(PresetOutcome, APresetThatAppliesNothingAndARefusedDeleteAreErrors) {
    UserPresets presets(kShippedName);
    // Every entry here is skipped, so nothing is applied.
    presets.add("wrong_types", "<param name='strength' type='Float' value='9'/><param name='precise' value='9'/>");
    // ripple_speed is a parameter this effect does not take.
    presets.add("other_effect", "<param name='ripple_speed' type='float' value='9'/>");
    // A nan value is not applied, so this preset sets nothing either.
    presets.add("all_nan", "<param name='strength' type='float' value='nan'/>");
    // A valid preset that is never loaded; it must survive the refused Delete below.
    presets.add("keep", "<param name='strength' type='float' value='4'/>");
    auto host = instancetest::loadedHost(PRESET_TYPES_BUNDLE, echoing(HostConfig::resolve()));
    auto instance = renderedInstance(*host, kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    const struct {
        const char* preset;
        const char* says;
    } loads[] = {
        {"wrong_types", "Failed to load preset or preset is empty"},
        {"other_effect", "Preset 'other_effect' has no value this effect takes - nothing loaded"},
        {"all_nan", "Failed to load preset or preset is empty"},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.preset);
        const std::size_t mark = host->messages().size();
        loadTyped(*instance, load.preset);
        // 0.25 is the value strength held before these loads, so none of them changed it.
        EXPECT_EQ(instance->doubleValue("strength"), 0.25);
        const std::vector<Message> told = messagesSince(*host, mark);
        ASSERT_EQ(told.size(), 1u);
        // A load that applies nothing is reported as an error, not a warning, in one message.
        EXPECT_EQ(told[0].type, kOfxMessageError);
        EXPECT_TRUE(contains(told[0].text, load.says)) << told[0].text;
    }

    // A factory preset chosen (it loads), then a user preset, then Delete: refused.
    ASSERT_EQ(instance->userEdit("factory_preset_list", std::vector<double> {1.0}), kOfxStatOK);
    // Index 2 of the user list is the first name in sorted order, all_nan, which the checks below
    // show was not deleted.
    instance->setValue("preset_list", 2.0);
    const std::size_t mark = host->messages().size();
    ASSERT_EQ(instance->pressButton("delete_preset"), kOfxStatOK);
    const std::vector<Message> told = messagesSince(*host, mark);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].type, kOfxMessageError);
    // The factory selection decides: Delete refuses even though a user preset is selected as well.
    EXPECT_EQ(told[0].text, "Cannot delete factory presets - select a user preset to delete");
    EXPECT_TRUE(orvix::os::fileExists(presets.file("all_nan")));
    EXPECT_TRUE(orvix::os::fileExists(presets.file("keep")));
}
