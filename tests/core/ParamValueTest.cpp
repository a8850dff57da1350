/*
 * Tests ParamValue built from a double, int, bool, string or two to four components, reading each
 * back through asDouble, asInt, asBool, toString, typeName and the getVec accessors. The tables
 * pin the edge rules: text is read by prefix, and an out-of-range double clamps to the int32
 * limits while out-of-range integer text gives 0. Assignment replaces every component. Text
 * conversions must keep a decimal point even under a comma-decimal C locale.
 */
#include "core/ParamValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/CommaLocale.h"

TEST(ParamValueTest, ConvertsEveryKind) {
    struct Case {
        ParamValue value;
        double asDouble;
        int asInt;
        bool asBool;
        const char* text;
        const char* typeName;
    };
    // Vector kinds read as 0 and false through the scalar accessors, and a default ParamValue acts
    // as the double 0; -2.7 truncates toward zero to -2, and any nonzero double, 0.5 included, is
    // true.
    const Case cases[] = {
        {ParamValue(), 0.0, 0, false, "0.000000", "double"},
        {ParamValue(-2.7), -2.7, -2, true, "-2.700000", "double"},
        {ParamValue(0.5), 0.5, 0, true, "0.500000", "double"},
        {ParamValue(-3), -3.0, -3, true, "-3", "int"},
        {ParamValue(true), 1.0, 1, true, "true", "bool"},
        {ParamValue(false), 0.0, 0, false, "false", "bool"},
        {ParamValue(std::string(" 2.5xyz")), 2.5, 2, true, " 2.5xyz", "string"},
        {ParamValue(1.0, 2.0), 0.0, 0, false, "(1.000000, 2.000000)", "vec2"},
        {ParamValue(1.0, 2.0, 3.5), 0.0, 0, false, "(1.000000, 2.000000, 3.500000)", "vec3"},
        {ParamValue(1.0, 2.0, 3.0, -4.0), 0.0, 0, false, "(1.000000, 2.000000, 3.000000, -4.000000)", "vec4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.toString(), c.text);
        EXPECT_EQ(c.value.typeName(), c.typeName);
    }
}

TEST(ParamValueTest, ReadsNumbersAndFlagsFromText) {
    struct Case {
        const char* text;
        double asDouble;
        int asInt;
        bool asBool;
    };
    // For these inputs asDouble takes the longest number prefix, giving 0 when there is none or it
    // overflows the double range; asInt takes a decimal integer prefix ("0x10" gives just 0,
    // "1e999" gives 1) and gives 0 past int32; asBool is false only for "", "0" and the three
    // spellings of false.
    const Case cases[] = {
        {" 2.5xyz", 2.5, 2, true},
        {"abc", 0.0, 0, true},
        {"1e999", 0.0, 1, true},  // out of the double range; the integer prefix is 1
        {"-1e999", 0.0, -1, true},
        {"2147483647", 2147483647.0, 2147483647, true},
        {"2147483648", 2147483648.0, 0, true},  // past int32, whatever the platform's long is
        {"-2147483648", -2147483648.0, -2147483647 - 1, true},
        {"-2147483649", -2147483649.0, 0, true},
        {"99999999999999999999999", 1e23, 0, true},
        {"  -7", -7.0, -7, true},
        {"+4.25", 4.25, 4, true},
        {"0x10", 16.0, 0, true},
        {"", 0.0, 0, false},
        {"true", 0.0, 0, true},
        {"True", 0.0, 0, true},
        {"TRUE", 0.0, 0, true},
        {"1", 1.0, 1, true},
        {"false", 0.0, 0, false},
        {"False", 0.0, 0, false},
        {"FALSE", 0.0, 0, false},
        {"0", 0.0, 0, false},
        {"tRuE", 0.0, 0, true},
        {"off", 0.0, 0, true},
        {"no", 0.0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // Braces avoid the most vexing parse that parentheses around std::string(c.text) would
        // cause, which would declare a function.
        const ParamValue value{std::string(c.text)};
        EXPECT_DOUBLE_EQ(value.asDouble(), c.asDouble);
        EXPECT_EQ(value.asInt(), c.asInt);
        EXPECT_EQ(value.asBool(), c.asBool);
    }
}

// NaN gives 0 and values beyond int32 clamp to its limits, while in-range values truncate:
// 2147483646.9 gives 2147483646, not 2147483647.
TEST(ParamValueTest, DoubleToIntIsSafeOutsideTheIntRange) {
    EXPECT_EQ(ParamValue(std::nan("")).asInt(), 0);
    EXPECT_EQ(ParamValue(1e300).asInt(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ParamValue(-1e300).asInt(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ParamValue(std::numeric_limits<double>::infinity()).asInt(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ParamValue(2147483646.9).asInt(), 2147483646);
}

TEST(ParamValueTest, PrintsExtremeNumbersWithoutTruncation) {
    const std::string text = ParamValue(1e300).toString();
    // 1e300 prints as 301 integer digits followed by ".000000", 308 characters in all.
    EXPECT_EQ(text.size(), 301u + 7u);
    EXPECT_EQ(text.substr(text.size() - 7), ".000000");
    // A tiny negative value keeps its minus sign after rounding to six places, as "%f" does.
    EXPECT_EQ(ParamValue(-0.0000004).toString(), "-0.000000");
    EXPECT_EQ(ParamValue(std::numeric_limits<double>::infinity()).toString(), "inf");
}

TEST(ParamValueTest, AssignmentCopiesTheWholeValue) {
    ParamValue value(1.5, 2.5, 3.5, 4.5);
    // A string assigned over a vec4 must replace every stored component, so the getVec4 below may
    // not see the old 1.5 or 4.5.
    value = ParamValue(std::string("text"));
    EXPECT_EQ(value.toString(), "text");
    float x = 9, y = 9, z = 9, w = 9;
    value.getVec4(x, y, z, w);
    EXPECT_EQ(x, 0.0f);  // no stale vector behind a scalar
    EXPECT_EQ(w, 0.0f);

    value = ParamValue(0.25);
    EXPECT_EQ(value.toString(), "0.250000");
    value.getVec2(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);

    const ParamValue& alias = value;
    value = alias;  // self-assignment keeps the value
    EXPECT_EQ(value.asDouble(), 0.25);

    // Copying a vec2 leaves z and w at 0 when the copy is read back as a vec4.
    ParamValue copy(ParamValue(7.0, 8.0));
    copy.getVec4(x, y, z, w);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(y, 8.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(w, 0.0f);
}

TEST(ParamValueTest, TextConversionsIgnoreTheCLocale) {
    testing_support::CommaDecimalLocale comma;
    // With a comma-decimal locale active, locale-dependent printf would write "0,500000" and
    // strtod would stop at the point in "0.75", so these checks require the point in both
    // directions.
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be set on this machine";
    EXPECT_EQ(ParamValue(0.5).toString(), "0.500000");
    EXPECT_DOUBLE_EQ(ParamValue(std::string("0.75")).asDouble(), 0.75);
    EXPECT_EQ(ParamValue(1.5, 2.0).toString(), "(1.500000, 2.000000)");
}
