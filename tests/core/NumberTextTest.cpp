/*
 * Checks OFX::parseDoublePrefix against std::strtod on well-formed, partial and malformed text,
 * matching the value, the characters consumed and the NoNumber status, then checks
 * OFX::formatFixed6 against printf's "%f".
 */
#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Our reader must agree with strtod in the "C" locale (the locale this test runs in), both in
// value and in how much text it reads.
TEST(NumberTextTest, ReadsTheSamePrefixAsStrtod) {
    const char* texts[] = {
        "0",      "  12.5abc", "-0.25",  "+3",      "1e5",     "1e",      "1e+",     ".5",   "5.",
        "-.5e-2", "0x1p4",     "0x",     "0xg",     "0X1A",    "inf",     "-Infinity", "nan", "nan(123)x",
        "+-1",    "--1",       "-",      ".",       "e5",      "\t\n 7",  "1e-999",  "1e999", "-1e999",
        "0x.8",   "1.5e3.2",   "",       "abc",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("'") + text + "'");
        char* end = nullptr;
        const double expected = std::strtod(text, &end);
        const OFX::ParsedDouble parsed = OFX::parseDoublePrefix(text);
        // strtod's end pointer gives the prefix length: for "1e" it stops before the "e", so
        // consumed must be 1.
        EXPECT_EQ(parsed.consumed, static_cast<std::size_t>(end - text));
        // NaN never equals itself, so a NaN result is checked by its class instead of its value.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(parsed.value));
        } else {
            EXPECT_EQ(parsed.value, expected);
        }
        // NoNumber must appear exactly when strtod reads nothing, as for "", "abc" or "+-1".
        EXPECT_EQ(parsed.status == OFX::NumberParse::NoNumber, end == text);
    }
}

TEST(NumberTextTest, FormatsLikePrintfFixed) {
    const double values[] = {0.0, 0.5, -2.7, 1234567.8912345, 0.0000005, 1e-7, 123456789012345678.0, 2.5e-6, 1e300};
    for (const double value : values) {
        // 512 bytes is enough for 1e300, which prints as 308 characters.
        char expected[512];
        std::snprintf(expected, sizeof expected, "%f", value);
        EXPECT_EQ(OFX::formatFixed6(value), expected) << value;
    }
}
