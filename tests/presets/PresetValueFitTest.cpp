// The rules by which any preset value becomes what a parameter of a declared type holds, for the
// cases a preset file through the host does not reach easily: limits that are not whole, a range
// declared upside down, framework parameters whose limits the host keeps, surplus components.

#include <gtest/gtest.h>

#include "presets/PresetValueFit.h"

namespace {

using Outcome = FittedPresetValue::Outcome;

TEST(PresetValueFit, NumbersFollowOneRuleAndTheirDeclaredLimits) {
    const PresetRange fractional {-2.5, 2.5};
    const PresetRange upsideDown {5, 1};
    const struct {
        const char* what;
        const char* type;
        ParamValue value;
        const PresetRange* range;
        Outcome outcome;
        std::string fitted;  // presetValueText of the fitted value, or the refusal
    } cases[] = {
        {"int limits are cut toward zero", "int", ParamValue(-2.9), &fractional, Outcome::Fits, "-2"},
        {"beyond a fractional int limit", "int", ParamValue(3), &fractional, Outcome::Clamped, "2"},
        {"float keeps its fractional limit", "float", ParamValue(3.0), &fractional, Outcome::Clamped, "2.5"},
        {"an upside-down range clamps nothing", "double", ParamValue(9.0), &upsideDown, Outcome::Fits, "9"},
        {"no limits: int32 saturates", "int", ParamValue(1e12), nullptr, Outcome::Clamped, "2147483647"},
        {"hexadecimal text", "choice", ParamValue("0x2"), nullptr, Outcome::Fits, "2"},
        {"text beyond the double range, no limits", "float", ParamValue("1e999"), nullptr, Outcome::Refused,
         "which is too large for a number"},
        {"text beyond the double range is clamped like any number", "float", ParamValue("-1e999"), &fractional,
         Outcome::Clamped, "-2.5"},
        {"an int beyond the double range saturates", "int", ParamValue("1e999"), nullptr, Outcome::Clamped,
         "2147483647"},
        {"infinity written as such is no number to clamp", "float", ParamValue("inf"), &fractional, Outcome::Refused,
         "which is not a finite number"},
        {"text too small for a double is 0", "float", ParamValue("1e-400"), nullptr, Outcome::Fits, "0"},
        {"a bool is no number", "float", ParamValue(true), nullptr, Outcome::Refused, "which is not a number"},
        {"numbers 0 and 1 are bools", "bool", ParamValue(1), nullptr, Outcome::Fits, "true"},
        {"other numbers are not", "bool", ParamValue(2.0), nullptr, Outcome::Refused, "which is not true or false"},
        {"surplus components are dropped", "vec2", ParamValue(1.0, 2.0, 3.0, 4.0), nullptr, Outcome::Fits, "1,2"},
        {"components pass through single precision", "color", ParamValue(0.1, 0.0, 0.0), nullptr, Outcome::Fits,
         "0.1000000015,0,0"},
        {"a number written as vector text", "vec3", ParamValue("1, 2,3"), nullptr, Outcome::Fits, "1,2,3"},
        {"vector text with a hole", "vec2", ParamValue("1,,2"), nullptr, Outcome::Refused, "which is not 2 numbers"},
        {"a type a preset does not set", "curve", ParamValue(1.0), nullptr, Outcome::Refused,
         "which a parameter of type 'curve' cannot take"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FittedPresetValue fitted = fitPresetValue(c.type, c.value, c.range);
        EXPECT_EQ(fitted.outcome, c.outcome);
        EXPECT_EQ(c.outcome == Outcome::Refused ? fitted.refusal : presetValueText(fitted.value), c.fitted);
    }
}

// Text after a number is ignored, as the one rule says, but never in silence: the fit says so.
TEST(PresetValueFit, TextAfterANumberIsReadAndFlagged) {
    const struct {
        const char* type;
        const char* text;
        const char* fitted;
        bool flagged;
    } cases[] = {
        {"float", "0,3", "0", true},  {"int", "7 apples", "7", true}, {"vec2", "1x,2", "1,2", true},
        {"float", " 0.5 ", "0.5", false}, {"vec3", "1, 2 ,3", "1,2,3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FittedPresetValue fitted = fitPresetValue(c.type, ParamValue(std::string(c.text)), nullptr);
        ASSERT_EQ(fitted.outcome, Outcome::Fits);
        EXPECT_EQ(presetValueText(fitted.value), c.fitted);
        EXPECT_EQ(fitted.textAfterNumber, c.flagged);
    }
}

}  // namespace
