// The shipped transition as hosts receive it: its eleven parameters and its Flame pages.
#include <gtest/gtest.h>

#include "ofxParam.h"
#include "plugin/DescribeFixture.h"

using namespace describe_test;

namespace {

// One expected parameter as the test compares it. When isInt is set, the host type must be integer
// and the five numbers are compared through getInt after a cast, so 3.0 is checked as 3. Otherwise
// they are compared as doubles.
struct ShippedParam {
    const char* name;
    bool isInt;
    const char* label;
    double defaultValue, minValue, maxValue, displayMin, displayMax;
    const char* hint;
};

// Two entries have a slider range narrower than the hard range: refraction_strength may hold
// 0..2000 but displays 0..1000, and ripple_speed holds 0..20 but displays 0..10. Every entry's
// label and hint must match the host's copy exactly.
const ShippedParam kShippedParams[] = {
    {"refraction_strength", false, "Refraction Strength", 500, 0, 2000, 0, 1000,
     "Maximum refraction distortion at peak of transition"},
    {"ripple_size", false, "Ripple Size", 0.5, 0, 1, 0, 1, "Size of ripple pattern (larger = bigger features)"},
    {"ripple_speed", false, "Ripple Speed", 5, 0, 20, 0, 10, "Speed of ripple pattern evolution"},
    {"blur_strength", false, "Blur Strength", 5, 0, 20, 0, 20,
     "Maximum blur as percentage of half-diagonal at peak of transition"},
    {"dissolve_delay", false, "Dissolve Delay", 0.25, 0, 0.45, 0, 0.45,
     "Percentage of transition before/after dissolve (0 = no delay, 0.45 = max delay)"},
    {"ripple_scale_x", false, "Ripple Scale X", 3, 0.1, 8, 0.1, 8, "Horizontal scale multiplier"},
    {"ripple_scale_y", false, "Ripple Scale Y", 1, 0.1, 8, 0.1, 8, "Vertical scale multiplier"},
    {"ripple_offset_x", false, "Ripple Offset X", 0, -100, 100, -100, 100,
     "Horizontal offset for varying the ripple pattern between transitions"},
    {"ripple_offset_y", false, "Ripple Offset Y", 0, -100, 100, -100, 100,
     "Vertical offset for varying the ripple pattern between transitions"},
    {"ripple_octaves", true, "Ripple Octaves", 3, 1, 8, 1, 8, "Number of ripple layers (more = more detail)"},
    {"effect_curve", false, "Effect Curve", 2, 0.5, 5, 0.5, 5,
     "Exponent for effect intensity curve (2.0 = smooth bell, higher = sharper peak)"},
};

}  // namespace

TEST(ShippedEffect, ElevenParametersReachTheHostAsDefined)
{
    // The same eleven descriptions must reach both host profiles. Each failure is traced with the
    // profile name and then the parameter name, so a mismatch shows which host and which
    // parameter.
    for (const char* profile : {"resolve", "flame"}) {
        SCOPED_TRACE(profile);
        auto host = describedHost(ORVIX_VEIL_BUNDLE, hostProfile(profile));
        for (const ShippedParam& expected : kShippedParams) {
            SCOPED_TRACE(expected.name);
            const auto& param = host->param(kTransition, expected.name);
            const auto& props = param.props;
            EXPECT_EQ(param.type, expected.isInt ? kOfxParamTypeInteger : kOfxParamTypeDouble);
            EXPECT_EQ(props.getString(kOfxPropLabel), expected.label);
            // The short and long labels must equal the plain label, so a host that picks either
            // one shows the same text.
            EXPECT_EQ(props.getString(kOfxPropShortLabel), expected.label);
            EXPECT_EQ(props.getString(kOfxPropLongLabel), expected.label);
            EXPECT_EQ(props.getString(kOfxParamPropHint), expected.hint);
            // ripple_octaves is the only integer entry: its default is 3 and its range is 1..8,
            // for both the value and the slider.
            if (expected.isInt) {
                EXPECT_EQ(props.getInt(kOfxParamPropDefault), static_cast<int>(expected.defaultValue));
                EXPECT_EQ(props.getInt(kOfxParamPropMin), static_cast<int>(expected.minValue));
                EXPECT_EQ(props.getInt(kOfxParamPropMax), static_cast<int>(expected.maxValue));
                EXPECT_EQ(props.getInt(kOfxParamPropDisplayMin), static_cast<int>(expected.displayMin));
                EXPECT_EQ(props.getInt(kOfxParamPropDisplayMax), static_cast<int>(expected.displayMax));
                // pluginWrote separates a value the plug-in set from one the host filled in, so
                // this fails only if the plug-in itself gave the integer parameter a step.
                EXPECT_FALSE(props.pluginWrote(kOfxParamPropIncrement));
            } else {
                EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropDefault), expected.defaultValue);
                EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropMin), expected.minValue);
                EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropMax), expected.maxValue);
                EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropDisplayMin), expected.displayMin);
                EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropDisplayMax), expected.displayMax);
                // Every double parameter shares a step of 0.1 and one displayed digit whatever its
                // range. dissolve_delay, spanning 0..0.45, steps the same as refraction_strength,
                // spanning 0..2000.
                EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropIncrement), 0.1);
                EXPECT_EQ(props.getInt(kOfxParamPropDigits), 1);
            }
        }
        // Only the first and last table entries are checked for their parent group. The main group
        // must start open (1) and the Advanced group collapsed (0).
        EXPECT_EQ(parentOf(*host, kTransition, "refraction_strength"), "_grp_Orvix Veil");
        EXPECT_EQ(parentOf(*host, kTransition, "effect_curve"), "_grp_Advanced");
        EXPECT_EQ(host->param(kTransition, "_grp_Orvix Veil").props.getInt(kOfxParamPropGroupOpen), 1);
        EXPECT_EQ(host->param(kTransition, "_grp_Advanced").props.getInt(kOfxParamPropGroupOpen), 0);
    }
}

// Main (3 columns padded to one tab of 6) and Settings: two tabs in all.
TEST(ShippedEffect, FlamePadsTheSynthesisedMainPageToOneTab)
{
    // Pages are checked only under the flame profile.
    auto host = describedHost(ORVIX_VEIL_BUNDLE, hostProfile("flame"));
    EXPECT_EQ(paramsOfType(*host, kTransition, kOfxParamTypePage),
              (std::vector<std::string> {"Main", "Settings"}));
    // Order matters here: the two real groups come first and the three pads follow them.
    EXPECT_EQ(pageChildren(*host, kTransition, "Main"),
              (std::vector<std::string> {"_grp_Orvix Veil", "_grp_Advanced", "_pad_0", "_pad_1", "_pad_2"}));
    // Each pad is a closed, disabled group labelled with a single space. Each holds five disabled
    // boolean fillers named after the pad and row, e.g. _pad_1_3 for column 1, row 3.
    for (int column = 0; column < 3; ++column) {
        const std::string pad = "_pad_" + std::to_string(column);
        const auto& group = host->param(kTransition, pad).props;
        EXPECT_EQ(group.getString(kOfxPropLabel), " ");
        EXPECT_EQ(group.getInt(kOfxParamPropGroupOpen), 0);
        EXPECT_EQ(group.getInt(kOfxParamPropEnabled), 0);
        std::vector<std::string> rows;
        for (int row = 0; row < 5; ++row) {
            rows.push_back(pad + "_" + std::to_string(row));
            const auto& filler = host->param(kTransition, rows.back());
            EXPECT_EQ(filler.type, kOfxParamTypeBoolean);
            EXPECT_EQ(filler.props.getInt(kOfxParamPropDefault), 0);
            EXPECT_EQ(filler.props.getInt(kOfxParamPropEnabled), 0);
        }
        // childrenOf must give exactly the five fillers in row order, so an extra or reordered
        // child fails.
        EXPECT_EQ(host->contextDescriptor(kTransition).childrenOf(pad), rows);
    }
    // Padding stops at three pads; a fourth would overfill the tab.
    EXPECT_FALSE(host->hasParam("_pad_3"));
    // Settings carries the preset controls and the help group, in this order.
    EXPECT_EQ(pageChildren(*host, kTransition, "Settings"),
              (std::vector<std::string> {"factoryPresets", "myPresets", "blendHelpGroup"}));
}
