// Stem kinds and short labels, and the stem a slot keeps when its list is rebuilt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/StemNames.h"

namespace {

// Known names get fixed kinds. Any other name gets 13 plus its 31-multiplier hash, taken as
// unsigned 32-bit, mod 4; the last case spells that hash out for "ab". Labels are upper-cased and
// cut to the limit, and the prefix before a name is shortened to its first letter and an
// underscore.
TEST(StemNames, KindAndLabelOfAName) {
    const struct {
        std::string name;
        int kind;
        const char* label;
    } cases[] = {
        {"mix", 0, "MIX"},
        {"ZELK_drums", 1, "Z_DRU"},
        {"drums", 1, "DRUMS"},
        {"vocals", 3, "VOCAL"},
        {"background_vocals", 11, "BACKG"},
        {"ZELK_effects", 12, "Z_EFF"},
        // Only whole, exact names count: capital D hashes. 68, 2222, 68999, 2139078, 66311533 -> 1.
        {"Drums", 14, "DRUMS"},
        // The prefix alone is a name of its own: hashed, label kept. h = 85247925 -> 1.
        {"ZELK_", 14, "ZELK_"},
        {"", 13, ""},
        // Bytes from 0x80 count negative: 0xE9 gives h = 2^32 - 23, 1 mod 4. A signed 32-bit
        // hash would give -23 % 4 = -3 and kind 10 (percussion).
        {"\xE9", 14, "\xE9"},
        // UTF-8 "e-acute": -61 x 31 - 87 = -1978, 2 mod 4.
        {"\xC3\xA9", 15, "\xC3\xA9"},
        {"ab", 13 + static_cast<int>((97u * 31u + 98u) % 4u), "AB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stemKindIndex(c.name), c.kind) << c.name;
        char label[6];
        // Prefilled with 'x', so EXPECT_STREQ fails unless makeShortStemLabel writes the
        // terminating zero itself. A limit of 5 needs 6 bytes.
        std::memset(label, 'x', sizeof(label));
        makeShortStemLabel(c.name, label, 5);
        EXPECT_STREQ(label, c.label) << c.name;
    }
}

// The limit counts characters without the terminator. Limit 3 fills a 4-byte buffer; limit 1 keeps
// only the first letter of the shortened prefix.
TEST(StemNames, LabelsRespectTheLimitAndAlwaysEndInZero) {
    char label[4];
    makeShortStemLabel("ZELK_bass", label, 3);
    EXPECT_STREQ(label, "Z_B");
    makeShortStemLabel("piano", label, 3);
    EXPECT_STREQ(label, "PIA");
    char one[2];
    makeShortStemLabel("ZELK_bass", one, 1);
    EXPECT_STREQ(one, "Z");
}

TEST(StemNames, SelectedStemNameDropsThePrefixAndKeepsSevenCharacters) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"ZELK_percussion", "PERCUSS"}, {"vocals", "VOCALS"}, {"ZELK_", "ZELK_"}, {"ZELK_x", "X"}, {"", ""}};
    for (const auto& c : cases) {
        char out[8];
        // Eight bytes hold seven characters and the terminator. The prefill makes a missing
        // terminator visible.
        std::memset(out, 'x', sizeof(out));
        makeSelectedStemName(c.name, out);
        EXPECT_STREQ(out, c.expected) << c.name;
    }
}

// The previously selected name is looked up in the new list and its first match is returned. The
// result is 0 when the name is gone or empty, or when the old index is outside the previous list.
// With no previous list, the old index is kept if it fits the new list.
TEST(StemNames, RebuildKeepsTheSelectedStemByName) {
    const std::vector<std::string> before {"mix", "drums", "bass", "vocals"};
    const std::vector<std::string> reordered {"mix", "vocals", "drums"};
    const struct {
        const char* label;
        int oldIndex;
        std::vector<std::string> previous;
        std::vector<std::string> next;
        int expected;
    } cases[] = {
        {"vocals moved", 3, before, reordered, 1},
        {"drums moved", 1, before, reordered, 2},
        {"bass disappeared", 2, before, reordered, 0},
        {"old index beyond the previous list", 7, before, reordered, 0},
        {"negative index", -1, before, reordered, 0},
        {"first rebuild keeps the number in range", 2, {}, reordered, 2},
        {"first rebuild out of range", 3, {}, reordered, 0},
        {"first of two equal names", 1, {"mix", "bass"}, {"bass", "mix", "bass"}, 0},
        {"empty name is not matched", 1, {"mix", ""}, {"mix", ""}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(stemSelectionAfterRebuild(c.oldIndex, c.previous, c.next), c.expected) << c.label;
}

// The same 16 entries AudioParametersTest expects on audio_stem_1 right after describe.
TEST(StemNames, PlaceholdersAreMixThenFifteenStems) {
    const std::vector<std::string> options = stemPlaceholderOptions();
    ASSERT_EQ(options.size(), 16u);
    EXPECT_EQ(options.front(), "Mix");
    EXPECT_EQ(options[1], "Stem 1");
    EXPECT_EQ(options.back(), "Stem 15");
}

}  // namespace
