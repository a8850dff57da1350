// Typed preset names: what may become a file in the preset folder, and what never may.

#include <gtest/gtest.h>

#include "presets/PresetNames.h"

TEST(PresetNames, HostileNamesAreRefused) {
    const std::string refused[] = {
        "",        ".",       "..",      "../x",       "..\\..\\x", "a/b",      "a\\b",     "C:x",
        "a:b",     "a*b",     "a?b",     "a\"b",       "a<b",       "a>b",      "a|b",      std::string("a\0b", 3),
        "a\tb",    "a\nb",    "a\x7f",   "trailing.",  "trailing ", "CON",      "con",      "NUL",
        "Nul.txt", "PRN",     "AUX",     "COM1",       "com9.xml",  "LPT1",     "lpt9",     "CONIN$",
        "conout$", "/etc/x",  "\\\\server\\share",
    };
    for (const std::string& name : refused) {
        EXPECT_NE(presetNameProblem(name), "") << "accepted: '" << name << "'";
    }
}

// Windows opens a device for these, and a save would fail with a bare system error.
TEST(PresetNames, DeviceNamesWithBlanksBeforeTheDotOrSuperscriptDigitsAreRefused) {
    for (const char* name : {"NUL .a", "con  .x", "COM1 .b", "lpt9 .xml", "CONIN$ .y", "COM\xc2\xb9",
                             "com\xc2\xb2.xml", "LPT\xc2\xb3", "lpt\xc2\xb9 .txt"}) {
        EXPECT_EQ(presetNameProblem(name), "the name is reserved for a device on Windows") << name;
    }
}

// A preset named like a label of the lists would stand beside that label, and whoever picks by
// label (a user reading the list, a command line) gets the label.
TEST(PresetNames, TheListsOwnLabelsAreNoPresetNames) {
    for (const char* label : {"(no presets found)", "Select from 2 presets", "Select from 1 preset",
                              "Select from 0 presets", "(no factory presets)", "(no presets)"}) {
        EXPECT_EQ(presetNameProblem(label), "the preset lists show that text as a label") << label;
        EXPECT_EQ(presetNameProblem(presetNameWithoutExtension(std::string(label) + ".xml")),
                  "the preset lists show that text as a label")
            << label;
    }
    EXPECT_NE(presetNameProblem(">> Load Defaults <<"), "");
    EXPECT_EQ(presetNamesFromListing({"(no presets found).xml", "Select from 2 presets.xml", "look.xml"}),
              (std::vector<std::string> {"look"}));
    for (const char* name : {"Select from presets", "Select from 2 presets!", "(no presets found) 2",
                             "select from 2 presets"}) {
        EXPECT_EQ(presetNameProblem(name), "") << name;
    }
}

TEST(PresetNames, OrdinaryNamesAreAccepted) {
    for (const char* name : {"look", "frosted_glass", "Look 2 (final)", ".hidden", "a.b", "COM0", "COM10", "CONSOLE",
                             "LPT", "\xc3\xa9t\xc3\xa9", "-dash", " leading space", "NUL x.a",
                             "COM\xc2\xb9\xc2\xb9", "COM\xc2\xb4", "LPT\xc2\xb0"}) {
        EXPECT_EQ(presetNameProblem(name), "") << name;
    }
}

TEST(PresetNames, ExtensionListingAndHeaders) {
    EXPECT_EQ(presetNameWithoutExtension("look.xml"), "look");
    EXPECT_EQ(presetNameWithoutExtension(".xml"), "");
    EXPECT_EQ(presetNameWithoutExtension("look.XML"), "look.XML");
    EXPECT_EQ(presetNamesFromListing({"b.xml", "a.xml", "c.XML", "d.txt", ".xml", "Z.xml", "_u.xml"}),
              (std::vector<std::string> {"Z", "_u", "a", "b"}));
    EXPECT_EQ(presetListHeader(0), "Select from 0 presets");
    EXPECT_EQ(presetListHeader(1), "Select from 1 preset");
    EXPECT_EQ(presetListHeader(2), "Select from 2 presets");
}
