// The host-independent rules of the description: identifiers, digits, hint suffixes, integer
// conversion, vector channels, curve shapes and column packing.
#include "plugin/ParameterRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/PluginIdentifier.h"

// Windows gets the common-files OFX folder written with forward slashes, other systems
// /usr/OFX/Plugins; both end in Contents/effects/<id>.xml inside <id>.ofx.bundle.
TEST(PluginIdentifier, InstalledXmlPathIsInThisSystemsPluginFolder)
{
#if defined(_WIN32)
    EXPECT_EQ(installedXmlPath("orvix_veil"),
              "C:/Program Files/Common Files/OFX/Plugins/orvix_veil.ofx.bundle/Contents/effects/orvix_veil.xml");
#else
    EXPECT_EQ(installedXmlPath("orvix_veil"), "/usr/OFX/Plugins/orvix_veil.ofx.bundle/Contents/effects/orvix_veil.xml");
#endif
}

// The architecture folder after a Contents folder is replaced by effects, and backslashes become
// forward slashes: "build/Contents/Linux-x86-64/fx.ofx" gives "build/Contents/effects/fx.xml". A
// module path without a Contents parent, including an empty one, falls back to installedXmlPath.
TEST(PluginIdentifier, BundleXmlPathIsInTheBundleTheBinaryWasLoadedFrom)
{
    const std::string installed = installedXmlPath("fx");
    const struct {
        const char* modulePath;
        std::string xmlPath;
    } rows[] = {
        {"/home/me/ofx/fx.ofx.bundle/Contents/Linux-x86-64/fx.ofx", "/home/me/ofx/fx.ofx.bundle/Contents/effects/fx.xml"},
        {"D:\\Plugins\\fx.ofx.bundle\\Contents\\Win64\\fx.ofx", "D:/Plugins/fx.ofx.bundle/Contents/effects/fx.xml"},
        {"build/Contents/Linux-x86-64/fx.ofx", "build/Contents/effects/fx.xml"},
        {"Linux-x86-64/fx.ofx", installed},
        {"/fx.ofx", installed},
        {"fx.ofx", installed},
        {"", installed},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(bundleXmlPath(row.modulePath, "fx"), row.xmlPath) << row.modulePath;
    }
}

// The identifier is a fixed prefix plus the file name after the last slash or backslash, minus the
// .xml ending: "my.effect.xml" keeps its inner dot, the dot in "some.dir" is ignored, and an empty
// path leaves the prefix alone.
TEST(PluginIdentifier, IsTheFileStemOfTheXmlPath)
{
    const struct {
        const char* path;
        const char* identifier;
    } rows[] = {
        {"C:/Program Files/Common Files/OFX/Plugins/orvix_veil.ofx.bundle/Contents/effects/orvix_veil.xml",
         "com.dezarazidiza.orvix_veil"},
        {"/effects/my.effect.xml", "com.dezarazidiza.my.effect"},
        {"C:\\effects\\win_effect.xml", "com.dezarazidiza.win_effect"},
        {"a/b.c\\mixed.xml", "com.dezarazidiza.mixed"},
        {"plainname", "com.dezarazidiza.plainname"},
        {"some.dir/noext", "com.dezarazidiza.noext"},
        {"", "com.dezarazidiza."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(buildPluginIdentifier(row.path), row.identifier) << row.path;
    }
}

// Only a matching pair of surrounding double quotes is removed; a lone quote or one without a
// partner stays as given.
TEST(PluginIdentifier, QuotedEffectIdIsTheSameId)
{
    EXPECT_EQ(unquotedEffectId("\"orvix_veil\""), "orvix_veil");
    EXPECT_EQ(unquotedEffectId("orvix_veil"), "orvix_veil");
    EXPECT_EQ(unquotedEffectId("\""), "\"");
    EXPECT_EQ(unquotedEffectId("\"\""), "");
    EXPECT_EQ(unquotedEffectId("\"half"), "\"half");
}

// The rows agree with max(1, ceil(-log10(increment))): 0.25 gives ceil(0.60) = 1, 0.05 gives
// ceil(1.30) = 2, 1e-20 gives 20, and 10 or infinity give 1. Zero, negative and NaN increments
// give no digit count.
TEST(ParameterRules, DigitsFollowTheIncrement)
{
    const struct {
        double increment;
        int digits;  // 0: none set
    } rows[] = {{0.1, 1}, {0.05, 2}, {0.01, 2}, {0.001, 3}, {0.0001, 4}, {1.0, 1}, {10.0, 1}, {0.25, 1}, {1e-20, 20}, {std::numeric_limits<double>::infinity(), 1},
                {0.0, 0}, {-1.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& row : rows) {
        // value_or(0) turns an empty optional into the table's 0.
        const std::optional<int> digits = digitsForIncrement(row.increment);
        EXPECT_EQ(digits.value_or(0), row.digits) << row.increment;
    }
}

// Only the exact lower-case dependences add a suffix; "none" and "Width" leave the hint unchanged.
TEST(ParameterRules, HintSuffixByResolutionDependence)
{
    EXPECT_EQ(hintWithResolutionSuffix("Size", "width"), "Size (width-dependent)");
    EXPECT_EQ(hintWithResolutionSuffix("Size", "height"), "Size (height-dependent)");
    EXPECT_EQ(hintWithResolutionSuffix("", "xy"), " (dimension-dependent)");
    EXPECT_EQ(hintWithResolutionSuffix("Size", "none"), "Size");
    EXPECT_EQ(hintWithResolutionSuffix("Size", "Width"), "Size");
}

// Truncation toward zero, NaN mapped to 0, and values beyond int clamped to its limits.
TEST(ParameterRules, IntegersTruncateTowardZeroWithinRange)
{
    EXPECT_EQ(truncateToInt(2.9), 2);
    EXPECT_EQ(truncateToInt(-1.7), -1);
    EXPECT_EQ(truncateToInt(std::nan("")), 0);
    EXPECT_EQ(truncateToInt(1e20), std::numeric_limits<int>::max());
    EXPECT_EQ(truncateToInt(-1e20), std::numeric_limits<int>::min());
}

TEST(ParameterRules, ChannelsComeFromOneLetterComponentsLastWins)
{
    ParameterDefinition p;
    // Two components named y and one named xx: xx is not a one-letter channel and is ignored, and
    // the later y supplies 0.8, -1 and 2.
    p.components = {{"y", 0.7, -2.0, 3.0, 0.005}, {"xx", 9.0, 9.0, 9.0, 9.0}, {"y", 0.8, -1.0, 2.0, 0.1}};
    const ChannelValues fallback {0.0, 0.0, 1.0};
    const ChannelValues y = componentChannel(p, "y", fallback);
    EXPECT_DOUBLE_EQ(y.defaultValue, 0.8);
    EXPECT_DOUBLE_EQ(y.minValue, -1.0);
    EXPECT_DOUBLE_EQ(y.maxValue, 2.0);
    // No x component, so every value comes from the fallback.
    const ChannelValues x = componentChannel(p, "x", fallback);
    EXPECT_DOUBLE_EQ(x.defaultValue, 0.0);
    EXPECT_DOUBLE_EQ(x.minValue, 0.0);
    EXPECT_DOUBLE_EQ(x.maxValue, 1.0);
}

// Names match exactly; anything else, upper case included, yields the linear two points.
TEST(ParameterRules, CurveShapes)
{
    using Points = std::vector<std::pair<double, double>>;
    EXPECT_EQ(curveControlPoints("linear"), (Points {{0, 0}, {1, 1}}));
    EXPECT_EQ(curveControlPoints("ease_in"), (Points {{0, 0}, {0.5, 0.25}, {1, 1}}));
    EXPECT_EQ(curveControlPoints("ease_out"), (Points {{0, 0}, {0.5, 0.75}, {1, 1}}));
    EXPECT_EQ(curveControlPoints("ease_in_out"), (Points {{0, 0}, {0.25, 0.1}, {0.5, 0.5}, {0.75, 0.9}, {1, 1}}));
    EXPECT_EQ(curveControlPoints("EASE_IN"), (Points {{0, 0}, {1, 1}}));
}

// vec2 and choice take two of a column's five slots, vec3 and color one.
TEST(ParameterRules, ColumnsPackFiveSlots)
{
    EXPECT_EQ(columnSlotsForType("vec2"), 2);
    EXPECT_EQ(columnSlotsForType("choice"), 2);
    EXPECT_EQ(columnSlotsForType("vec3"), 1);
    EXPECT_EQ(columnSlotsForType("color"), 1);

    // The rows agree with ceil(total width / 5), at least 1: {2, 2, 1} sums to 5 and fits one
    // column, {2, 2, 2} sums to 6 and needs two, twelve singles need three, and an empty list
    // still counts one.
    const struct {
        std::vector<int> widths;
        int columns;
    } rows[] = {
        {{}, 1},
        {std::vector<int>(4, 1), 1},
        {std::vector<int>(5, 1), 1},
        {std::vector<int>(7, 1), 2},
        {std::vector<int>(12, 1), 3},
        {{2, 2, 2}, 2},
        {{2, 2, 1}, 1},
        {{1, 2, 2, 2}, 2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(columnCountForWidths(row.widths), row.columns) << ::testing::PrintToString(row.widths);
    }
}
