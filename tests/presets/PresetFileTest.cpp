// Preset files: writing and reading back every declared type, the file layout, malformed
// files, the exclusions, and the folder helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "PresetTestSupport.h"
#include "core/CommaLocale.h"
#include "definition/XMLEffectDefinition.h"
#include "os/Os.h"
#include "presets/PresetManager.h"
#include "presets/PresetNumbers.h"

using namespace preset_test;

namespace {

// The definition is parsed on first use and kept for the life of the test program. If parsing
// fails, the failure is reported once, but the partly filled definition is still returned, so
// later tests fail on content instead of crashing.
const XMLEffectDefinition& typesDefinition() {
    static XMLEffectDefinition* definition = [] {
        auto* parsed = new XMLEffectDefinition();
        const std::string text = readFile(PRESET_TYPES_XML);
        if (!parsed->parseFromEmbeddedXML(text.c_str())) ADD_FAILURE() << "the test definition does not parse";
        return parsed;
    }();
    return *definition;
}

// The file with its creation time replaced by a fixed text.
std::string withoutCreationTime(const std::string& text) {
    // Matches any text between the created tags, so files written at different moments compare
    // equal: <created>x</created> becomes <created>T</created>.
    return std::regex_replace(text, std::regex("<created>[^<]*</created>"), "<created>T</created>");
}

// Values must match in type before their text forms are compared. ASSERT_EQ leaves this helper on
// a type mismatch, so values of unlike kinds are never compared as text.
void expectSame(const ParamValue& expected, const ParamValue& actual, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(actual.getType(), expected.getType());
    EXPECT_EQ(actual.toString(), expected.toString());
}

}  // namespace

TEST(PresetFile, EveryDeclaredTypeAndUndeclaredValuesSurviveARoundTrip) {
    TempDir folder;
    UnitLog log;
    PresetValueMap values;
    values["strength"] = ParamValue(0.1);
    values["precise"] = ParamValue(-1234.5678901234);  // 10 significant digits are kept
    values["count"] = ParamValue(7);
    values["signed_count"] = ParamValue(-3);
    values["enabled"] = ParamValue(true);
    values["mode"] = ParamValue(2);
    values["title"] = ParamValue(std::string("a \"quoted\" <title> & more"));
    values["lut_file"] = ParamValue(std::string("C:\\luts\\film.cube"));
    values["offset"] = ParamValue(0.5, -0.25);
    values["position"] = ParamValue(1.0, 2.0, 3.0);
    values["tint"] = ParamValue(1.0, 0.5, 0.0);
    values["overlay_color"] = ParamValue(0.25, 0.5, 0.75, 1.0);
    values["reset_button"] = ParamValue(1);          // a push button: never written
    values["load_preset"] = ParamValue(1);           // a preset control: never written
    values["show_overlays"] = ParamValue(true);      // excluded when undeclared
    values["_aux_input2_feeds"] = ParamValue(2);     // framework values outside the definition
    values["audio_amplitude_1"] = ParamValue(0.75);
    values["audio_note"] = ParamValue(std::string("kick"));
    values["_flag"] = ParamValue(false);

    // A folder that does not exist yet, several levels deep.
    const std::string path = orvix::os::joinPath(folder.file("a"), orvix::os::joinPath("b", "look.xml"));
    // The definition is passed so that each value's declared type decides how it is written and
    // which names are left out.
    ASSERT_TRUE(PresetManager::savePresetFile(path, "Preset Types", "2.5", values, typesDefinition()));
    EXPECT_TRUE(log.contains("[INFO] Preset saved: " + path));

    std::string effect, version;
    // Fills effect and version from the meta block and returns the values by name.
    const PresetValueMap read = PresetManager::loadPresetFile(path, effect, version);
    EXPECT_EQ(effect, "Preset Types");
    EXPECT_EQ(version, "2.5");

    // Expected result: the input minus the three names never written, the push button, the preset
    // control and the undeclared show_overlays.
    PresetValueMap expected = values;
    expected.erase("reset_button");
    expected.erase("load_preset");
    expected.erase("show_overlays");
    expected["strength"] = ParamValue(0.1);
    // -1234.5678901234 kept to 10 significant digits reads back as -1234.56789.
    expected["precise"] = ParamValue(-1234.56789);
    // Vector components pass through single precision.
    expected["offset"] = ParamValue(0.5, -0.25);
    expected["overlay_color"] = ParamValue(0.25, 0.5, 0.75, 1.0);
    // 19 values went in and 3 were dropped, leaving 16, the count the load log line reports.
    ASSERT_EQ(read.size(), expected.size());
    for (const auto& [name, value] : expected) {
        ASSERT_EQ(read.count(name), 1u) << name;
        expectSame(value, read.at(name), name);
    }
    EXPECT_TRUE(log.contains("[INFO] Preset loaded: " + path + " (16 parameters)"));
}

TEST(PresetFile, LayoutIsTheDocumentedOneByteForByte) {
    PresetValueMap values;
    values["strength"] = ParamValue(0.25);
    values["precise"] = ParamValue(2.0);
    values["count"] = ParamValue(3.7);          // converted by the declared type
    values["enabled"] = ParamValue(1);
    values["mode"] = ParamValue(1);
    values["title"] = ParamValue(std::string("x"));
    values["lut_file"] = ParamValue(std::string("/luts/a.cube"));
    values["offset"] = ParamValue(0.1, 0.2);
    values["tint"] = ParamValue(1.0, 0.5, 0.0);
    values["overlay_color"] = ParamValue(1.0, 0.5, 0.25);  // a Vec3 written as four components
    values["falloff"] = ParamValue(0.0);                   // a type without a value encoding
    values["Blend"] = ParamValue(0.5);                     // excluded
    values["_tiny"] = ParamValue(1e-12);
    // Params appear in this fixed order, not in the order of their names, with Blend left out.
    // Worked values: 0.1 passed through single precision prints as 0.1000000015 with 10
    // significant digits, the int 1 for a bool becomes "true", the three-component overlay_color
    // gains a fourth 0, a curve writes an empty value, and 1e-12 keeps its exponent form.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<preset>\n"
        "\t<meta>\n"
        "\t\t<effect>Preset Types</effect>\n"
        "\t\t<version>2.5</version>\n"
        "\t\t<created>T</created>\n"
        "\t</meta>\n"
        "\t<parameters>\n"
        "\t\t<param name=\"strength\" type=\"float\" value=\"0.25\" />\n"
        "\t\t<param name=\"precise\" type=\"float\" value=\"2\" />\n"
        "\t\t<param name=\"count\" type=\"int\" value=\"3\" />\n"
        "\t\t<param name=\"enabled\" type=\"bool\" value=\"true\" />\n"
        "\t\t<param name=\"mode\" type=\"choice\" value=\"1\" />\n"
        "\t\t<param name=\"title\" type=\"string\" value=\"x\" />\n"
        "\t\t<param name=\"lut_file\" type=\"filepath\" value=\"/luts/a.cube\" />\n"
        "\t\t<param name=\"offset\" type=\"vec2\" value=\"0.1000000015,0.200000003\" />\n"
        "\t\t<param name=\"tint\" type=\"vec3\" value=\"1,0.5,0\" />\n"
        "\t\t<param name=\"overlay_color\" type=\"vec4\" value=\"1,0.5,0.25,0\" />\n"
        "\t\t<param name=\"falloff\" type=\"curve\" value=\"\" />\n"
        "\t\t<param name=\"_tiny\" type=\"float\" value=\"1e-12\" />\n"
        "\t</parameters>\n"
        "</preset>\n";
    // buildPresetXML returns the text without writing any file.
    const std::string written = PresetManager::buildPresetXML("Preset Types", "2.5", values, typesDefinition());
    EXPECT_EQ(withoutCreationTime(written), expected);
    // The real stamp is a date and time with seconds, with a T between them and no zone suffix.
    EXPECT_TRUE(std::regex_search(written, std::regex("<created>\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d</created>")));
}

// Under a locale whose decimal point is a comma, numbers are still written and read with a point,
// and "0.5,1.25" still splits at the comma into two components.
TEST(PresetFile, NumbersIgnoreACommaDecimalLocale) {
    testing_support::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a comma decimal point on this machine";
    EXPECT_EQ(formatPresetNumber(0.5), "0.5");
    EXPECT_EQ(parsePresetDouble("0.75"), 0.75);
    std::string effect, version;
    const PresetValueMap read = PresetManager::parsePresetXML(
        "<preset><parameters><param name='a' type='vec2' value='0.5,1.25'/></parameters></preset>", effect, version);
    float x = 0, y = 0;
    read.at("a").getVec2(x, y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 1.25f);
}

TEST(PresetFile, MalformedFilesLoadWhatTheyCanAndSayWhy) {
    struct Case {
        const char* what;
        std::string xml;
        std::vector<std::pair<std::string, std::string>> entries;  // name, toString of the value
        const char* logged;     // "" for no message
    };
    // Builds a param element with double-quoted attributes. The case with no type attribute writes
    // its element by hand instead.
    const auto param = [](const char* name, const char* type, const char* value) {
        return std::string("<param name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
    };
    // Wraps the given params in a root holding a meta block and a single parameters element.
    const auto preset = [](const std::string& params) {
        return "<preset><meta><effect>E</effect><version>1</version></meta><parameters>" + params +
               "</parameters></preset>";
    };
    // Worked rules: a vec3 given "1,2" is skipped with a warning, while "1,2,3,4" silently keeps
    // the first three. A bool accepts only true, false, 1 and 0. An int "12abc" reads 12 with a
    // warning, and "-2.9" reads -2. "0x10" reads 16. "3000000000" is kept as written. NaN or
    // infinity in any component skips the whole value. The later of two duplicates wins. Params
    // after the first parameters element are ignored.
    const Case cases[] = {
        {"short vec3", preset(param("v", "vec3", "1,2")), {},
         "[ERROR] WARNING: Preset parameter 'v' has the value '1,2', which is not 3 numbers - skipped"},
        {"short vec2", preset(param("v", "vec2", "1")), {},
         "[ERROR] WARNING: Preset parameter 'v' has the value '1', which is not 2 numbers - skipped"},
        {"short colour", preset(param("c", "color", "1,0.5")), {},
         "[ERROR] WARNING: Preset parameter 'c' has the value '1,0.5', which is not 3 numbers - skipped"},
        {"long vec3", preset(param("v", "vec3", "1,2,3,4")), {{"v", ParamValue(1.0, 2.0, 3.0).toString()}}, ""},
        {"bool TRUE", preset(param("b", "bool", "TRUE")), {},
         "[ERROR] WARNING: Preset parameter 'b' has the value 'TRUE', which is not true or false - skipped"},
        {"bool yes", preset(param("b", "bool", "yes")), {},
         "[ERROR] WARNING: Preset parameter 'b' has the value 'yes', which is not true or false - skipped"},
        {"bool 1", preset(param("b", "bool", "1")), {{"b", "true"}}, ""},
        {"bool 0", preset(param("b", "bool", "0") + param("c", "bool", "false")), {{"b", "false"}, {"c", "false"}},
         ""},
        {"int with a tail", preset(param("i", "int", "12abc")), {{"i", "12"}},
         "[ERROR] WARNING: Preset parameter 'i' has the value '12abc', read as 12 - the text after the number is "
         "ignored"},
        {"comma decimal", preset(param("d", "float", "0,3")), {{"d", "0.000000"}},
         "[ERROR] WARNING: Preset parameter 'd' has the value '0,3', read as 0 - the text after the number is ignored"},
        {"vector piece with a tail", preset(param("v", "vec2", "1.5kg,2")), {{"v", ParamValue(1.5, 2.0).toString()}},
         "[ERROR] WARNING: Preset parameter 'v' has the value '1.5kg,2', read as 1.5,2 - the text after the number "
         "is ignored"},
        {"blanks after a number are no text", preset(param("d", "float", " 0.5 ")), {{"d", "0.500000"}}, ""},
        // Every number reads by one rule: what a float makes of the text, an int makes too.
        {"int in hexadecimal", preset(param("i", "int", "0x10")), {{"i", "16"}}, ""},
        {"int with an exponent", preset(param("i", "choice", "1e3")), {{"i", "1000"}}, ""},
        {"int with a fraction", preset(param("i", "int", "-2.9")), {{"i", "-2"}}, ""},
        {"int not finite", preset(param("i", "int", "nan")), {},
         "[ERROR] WARNING: Preset parameter 'i' has the value 'nan', which is not a finite number - skipped"},
        {"vector component beyond single precision", preset(param("v", "vec3", "1e39,0,0")), {},
         "[ERROR] WARNING: Preset parameter 'v' has the value '1e39,0,0', which is not a finite number - skipped"},
        {"int without a number", preset(param("i", "int", "abc")), {},
         "[ERROR] WARNING: Preset parameter 'i' has the value 'abc', which is not a number - skipped"},
        // Numbers a kind cannot hold are kept as written, for the parameter's own range to clamp.
        {"int beyond 32 bits", preset(param("i", "choice", "3000000000")), {{"i", "3000000000"}}, ""},
        {"int exponent beyond 32 bits", preset(param("i", "int", "-1e10 ")), {{"i", "-1e10"}}, ""},
        {"double without a number", preset(param("d", "double", "x1")), {},
         "[INFO] Failed to parse preset param 'd': invalid stod argument"},
        {"double beyond its range", preset(param("d", "float", "1e999")), {{"d", "1e999"}}, ""},
        {"too small to represent is 0", preset(param("d", "float", "1e-400") + param("i", "int", "-1e-400")),
         {{"d", "0.000000"}, {"i", "0"}}, ""},
        {"vector piece without a number", preset(param("v", "vec2", "1,,2")), {},
         "[INFO] Failed to parse preset param 'v': invalid stod argument"},
        {"nan", preset(param("d", "float", "nan")), {},
         "[ERROR] WARNING: Preset parameter 'd' has the value 'nan', which is not a finite number - skipped"},
        {"infinity", preset(param("d", "double", "-Infinity")), {},
         "[ERROR] WARNING: Preset parameter 'd' has the value '-Infinity', which is not a finite number - skipped"},
        {"vector piece not finite", preset(param("v", "vec2", "1,inf") + param("w", "vec2", "1,2")),
         {{"w", ParamValue(1.0, 2.0).toString()}},
         "[ERROR] WARNING: Preset parameter 'v' has the value '1,inf', which is not a finite number - skipped"},
        {"later duplicate wins", preset(param("i", "int", "1") + param("i", "int", "2")), {{"i", "2"}}, ""},
        {"type names are case-sensitive", preset(param("f", "Float", "1")), {},
         "[ERROR] WARNING: Preset parameter 'f' has the value '1' of the type 'Float', which presets do not use - "
         "skipped"},
        {"empty type", preset(param("f", "", "9")), {},
         "[ERROR] WARNING: Preset parameter 'f' has the value '9' with no type - skipped"},
        {"missing type", preset("<param name='f' value='9'/>"), {},
         "[ERROR] WARNING: Preset parameter 'f' has the value '9' with no type - skipped"},
        {"unnamed param", preset(param("", "int", "1")), {},
         "[ERROR] WARNING: A preset value '1' names no parameter - skipped"},
        {"color_rgba read as four", preset(param("c", "color_rgba", "0.5,0.5,0.5,1")),
         {{"c", ParamValue(0.5, 0.5, 0.5, 1.0).toString()}}, ""},
        {"not well-formed", "<preset><parameters>", {}, "[ERROR] Failed to parse preset XML (from memory)"},
        {"no preset root", "<settings/>", {}, "[ERROR] Invalid preset XML (no <preset> root)"},
        {"params outside the first parameters",
         "<preset><parameters>" + param("a", "int", "1") + "</parameters><parameters>" + param("b", "int", "2") +
             "</parameters><param name='c' type='int' value='3'/></preset>",
         {{"a", "1"}}, ""},
    };
    // Each case gets its own log, so one case's message cannot satisfy another. An empty expected
    // message requires the log to stay empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitLog log;
        std::string effect, version;
        const PresetValueMap read = PresetManager::parsePresetXML(c.xml, effect, version);
        // The size is checked first, so an extra or missing entry fails before the per-name
        // checks.
        ASSERT_EQ(read.size(), c.entries.size());
        for (const auto& [name, text] : c.entries) {
            ASSERT_EQ(read.count(name), 1u) << name;
            EXPECT_EQ(read.at(name).toString(), text);
        }
        if (*c.logged != '\0') {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        } else {
            EXPECT_EQ(log.text(), "");
        }
    }
}

TEST(PresetFile, MetaIsOptionalAndAMissingFileIsAnEmptyPreset) {
    UnitLog log;
    std::string effect, version;
    // With no meta block, the params still load, and effect and version stay empty.
    const PresetValueMap read = PresetManager::parsePresetXML(
        "<preset><parameters><param name='a' type='int' value='4'/></parameters></preset>", effect, version);
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(effect, "");
    EXPECT_EQ(version, "");

    TempDir folder;
    const std::string missing = folder.file("missing.xml");
    // A missing file gives an empty map and an error line, not an exception.
    EXPECT_TRUE(PresetManager::loadPresetFile(missing, effect, version).empty());
    EXPECT_TRUE(log.contains("[ERROR] Failed to load preset file: " + missing));
}

// Whatever sits in a preset folder is listed as a preset: a FIFO that nobody writes, a link to
// an endless device, a folder, a file of any size. None may block the host or fill its memory,
// and none is applied.
TEST(PresetFile, OnlyRegularFilesWithinTheSizeLimitAreRead) {
    UnitLog log;
    TempDir folder;
    std::string effect, version;
    const std::string preset = "<preset><parameters><param name='a' type='int' value='4'/></parameters></preset>";
    // The file is padded with newlines to exactly kMaxPresetFileBytes and still loads its one
    // param. One byte more, in over.xml, is refused, and the message names the limit as 16777216
    // bytes.
    const std::string atLimit = preset + std::string(PresetManager::kMaxPresetFileBytes - preset.size(), '\n');
    writeFile(folder.file("at_limit.xml"), atLimit);
    EXPECT_EQ(PresetManager::loadPresetFile(folder.file("at_limit.xml"), effect, version).size(), 1u);
    const std::string over = folder.file("over.xml");
    writeFile(over, atLimit + "\n");
    EXPECT_TRUE(PresetManager::loadPresetFile(over, effect, version).empty());
    EXPECT_TRUE(log.contains("[ERROR] Failed to load preset file: " + over + " (larger than 16777216 bytes"))
        << log.text();

    // A folder named like a preset, plus, outside Windows, a link to /dev/zero and a FIFO with no
    // writer. Reading the link would never end and opening the FIFO could block, so each must be
    // refused as not a regular file.
    std::vector<std::string> planted = {folder.file("sub.xml")};
    ASSERT_TRUE(orvix::os::createDirectories(planted.back()));
#if !defined(_WIN32)
    planted.push_back(folder.file("zero.xml"));
    ASSERT_EQ(::symlink("/dev/zero", planted.back().c_str()), 0);
    planted.push_back(folder.file("pipe.xml"));
    ASSERT_EQ(::mkfifo(planted.back().c_str(), 0600), 0);
#endif
    for (const std::string& path : planted) {
        EXPECT_TRUE(PresetManager::loadPresetFile(path, effect, version).empty()) << path;
        EXPECT_TRUE(log.contains("[ERROR] Failed to load preset file: " + path + " (not a regular file)")) << path;
    }
    // The oversized file must never be reported as loaded.
    EXPECT_FALSE(log.contains("Preset loaded: " + over));
}

TEST(PresetFolders, UserFolderFollowsTheApplicationDataFolder) {
    const std::string sep(1, orvix::os::pathSeparator());
    {
        // With APPDATA set, the user folder is that folder joined with a fixed vendor folder,
        // "presets" and the effect name, using the platform separator.
        ScopedEnv appData("APPDATA", "/users/ed/AppData");
        EXPECT_EQ(PresetManager::getUserPresetDirectory("ZELK Orvix Veil"),
                  "/users/ed/AppData" + sep + "devezuzedi" + sep + "presets" + sep + "ZELK Orvix Veil");
    }
    // APPDATA, XDG_CONFIG_HOME and HOME are all unset for the rest of the test, so only the
    // platform's own fallback remains.
    ScopedEnv noAppData("APPDATA", "", true);
    ScopedEnv noXdg("XDG_CONFIG_HOME", "", true);
    ScopedEnv noHome("HOME", "", true);
    UnitLog log;
#if defined(_WIN32)
    // Windows knows the user's roaming folder without %APPDATA% too: never "C:\", which all users share.
    const std::string roaming = orvix::os::appDataFolder();
    EXPECT_NE(roaming, "");
    EXPECT_EQ(PresetManager::getUserPresetDirectory("E"),
              roaming + sep + "devezuzedi" + sep + "presets" + sep + "E");
#else
    // Never a shared folder another user could have made first: the user's own home, or none.
    std::string problem;
    // When no fallback exists, base is empty and problem holds the reason, which must end the
    // logged error.
    const std::string base = orvix::os::fallbackDataFolder(&problem);
    const std::string folder = PresetManager::getUserPresetDirectory("E");
    if (base.empty()) {
        EXPECT_EQ(folder, "");
        EXPECT_TRUE(log.contains("[ERROR] No folder for user presets: APPDATA, XDG_CONFIG_HOME and HOME are unset, and " +
                                 problem))
            << log.text();
    } else {
        EXPECT_EQ(folder, base + sep + "devezuzedi" + sep + "presets" + sep + "E");
    }
    // rfind(prefix, 0) returns 0 only when folder starts with prefix. Expecting anything else
    // proves the folder lies neither in the public folder nor under /var/tmp.
    EXPECT_NE(folder.rfind(orvix::os::publicFolder(), 0), 0u) << folder;
    EXPECT_NE(folder.rfind("/var/tmp", 0), 0u) << folder;
#endif
}

TEST(PresetFolders, FactoryFolderIsInsideTheBundleTheHostLoaded) {
    const std::string sep(1, orvix::os::pathSeparator());
    const std::string resources = sep + "Contents" + sep + "Resources" + sep + "presets";
    // The fallback: the standard OFX plug-in folder plus a bundle named from the second argument.
    // It is used when the reported path holds no bundle.
    const std::string fixed = orvix::os::ofxPluginFolder() + "fx.ofx.bundle" + resources;
    struct Case {
        std::string reported;
        std::string expected;
    };
    // A bundle path with or without a trailing separator, and a binary inside Contents\Win64, all
    // lead to the bundle. A folder name merely containing .ofx.bundle, like a.ofx.bundle.old, is
    // not taken for it. An empty path or a bare .ofx file falls back to fixed.
    const Case cases[] = {
        {"/opt/fx/fx.ofx.bundle", "/opt/fx/fx.ofx.bundle" + resources},
        {"/opt/fx/fx.ofx.bundle/", "/opt/fx/fx.ofx.bundle" + resources},
        {"D:\\Plugins\\fx.ofx.bundle\\Contents\\Win64\\fx.ofx", "D:\\Plugins\\fx.ofx.bundle" + resources},
        {"/opt/a.ofx.bundle.old/fx.ofx.bundle", "/opt/a.ofx.bundle.old/fx.ofx.bundle" + resources},
        {"", fixed},
        {"/opt/fx/fx.ofx", fixed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PresetManager::getFactoryPresetDirectory(c.reported, "fx"), c.expected) << c.reported;
    }
    // The one-argument form always gives the fallback.
    EXPECT_EQ(PresetManager::getFactoryPresetDirectory("fx"), fixed);
}

TEST(PresetFolders, ListingSplittingAndSuffixes) {
    TempDir folder;
    writeFile(folder.file("a.xml"), "");
    writeFile(folder.file("b.txt"), "");
    ASSERT_TRUE(PresetManager::createDirectories(folder.file("sub")));
    // Every entry is listed, whatever its extension, folders included. The result is sorted before
    // comparing because its order is not under test.
    std::vector<std::string> listed = PresetManager::listPresetFiles(folder.path);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string> {"a.xml", "b.txt", "sub"}));
    // A missing folder lists as empty, and an empty path cannot be created.
    EXPECT_TRUE(PresetManager::listPresetFiles(folder.file("missing")).empty());
    EXPECT_FALSE(PresetManager::createDirectories(""));

    using Pieces = std::vector<std::string>;
    // Inner empty pieces are kept but one trailing empty piece is dropped: "1,2," gives two
    // pieces, "," gives one empty piece, and "" gives none.
    EXPECT_EQ(PresetManager::splitString("1,,2", ','), (Pieces {"1", "", "2"}));
    EXPECT_EQ(PresetManager::splitString("1,2,", ','), (Pieces {"1", "2"}));
    EXPECT_EQ(PresetManager::splitString(",", ','), (Pieces {""}));
    EXPECT_EQ(PresetManager::splitString("", ','), Pieces {});
    // Case-sensitive, false when the text is shorter than the suffix, and true for an empty
    // suffix.
    EXPECT_TRUE(PresetManager::endsWith("a.xml", ".xml"));
    EXPECT_FALSE(PresetManager::endsWith("a.XML", ".xml"));
    EXPECT_FALSE(PresetManager::endsWith("ml", ".xml"));
    EXPECT_TRUE(PresetManager::endsWith("", ""));
}

#if defined(_WIN32)
// An application-data folder on a network share or in the long form (\\?\...): the first save
// makes the user folder itself, no one has to make it by hand.
TEST(PresetFolders, TheFirstSaveMakesTheUserFolderBehindALongFormPath) {
    TempDir root;
    std::string local = root.path;
    std::replace(local.begin(), local.end(), '/', '\\');
    ScopedEnv appData("APPDATA", "\\\\?\\" + local);
    const std::string path = orvix::os::joinPath(PresetManager::getUserPresetDirectory("E"), "look.xml");
    const PresetValueMap values = {{"strength", ParamValue(2.5)}};
    // The save must create the missing vendor, presets and effect folders behind the prefix
    // itself.
    ASSERT_TRUE(PresetManager::savePresetFile(path, "E", "1", values, typesDefinition())) << path;
    std::string effect;
    std::string version;
    const PresetValueMap loaded =
        PresetManager::loadPresetFile(orvix::os::joinPath(local, "devezuzedi\\presets\\E\\look.xml"), effect, version);
    ASSERT_EQ(loaded.count("strength"), 1u);
    EXPECT_EQ(loaded.at("strength").asDouble(), 2.5);
}
#endif
