// The definition shipped in the plug-in, read back section by section.
#include <gtest/gtest.h>

#include "DefinitionFixture.h"

using testing_support::DefinitionTest;
using testing_support::readFile;

namespace {

// Fixture that reads the definition file shipped with the plug-in and parses it before each test;
// SetUp stops the test if the file reads as empty or the parse fails.
class ShippedDefinitionTest : public DefinitionTest {
protected:
    void SetUp() override {
        DefinitionTest::SetUp();
        // The macro gives the file's path, which is printed if the read comes back empty.
        const std::string xml = readFile(ORVIX_VEIL_XML);
        ASSERT_FALSE(xml.empty()) << ORVIX_VEIL_XML;
        ASSERT_TRUE(parse(xml)) << parseLog;
    }
};

}  // namespace

// Checks the identity fields and context flags read from the shipped file.
TEST_F(ShippedDefinitionTest, Identity) {
    const XMLEffectDefinition& d = *definition;
    EXPECT_EQ(d.getName(), "ZELK Orvix Veil");
    EXPECT_EQ(d.getShippedName(), "ZELK Orvix Veil");
    EXPECT_EQ(d.getCategory(), "Quillon VFX Transitions");
    EXPECT_EQ(d.getVersion(), "1.1");
    EXPECT_EQ(d.getReleaseDate(), "2026-08-23");
    EXPECT_EQ(d.getDebugLevel(), "error");
    EXPECT_FALSE(d.getDescription().empty());
    // The description must be a single line with no newline in it.
    EXPECT_EQ(d.getDescription().find('\n'), std::string::npos);
    // The effect is a transition that varies per frame, with no timeline or matte support and no
    // extra inputs or resources.
    EXPECT_TRUE(d.isTransition());
    EXPECT_TRUE(d.isFrameVarying());
    EXPECT_FALSE(d.supportsTimeline);
    EXPECT_FALSE(d.supportsMatte);
    EXPECT_TRUE(d.getInputs().empty());
    EXPECT_TRUE(d.getResources().empty());
    // The three log lines show the context, the parsed effect name, and the debug level taken from
    // the file.
    EXPECT_TRUE(logged("[INFO] Effect context: transition"));
    EXPECT_TRUE(logged("[INFO] Embedded XML parsed successfully: effect 'ZELK Orvix Veil'"));
    EXPECT_TRUE(logged("[INFO] Debug level from embedded XML: error"));
}

TEST_F(ShippedDefinitionTest, Parameters) {
    // One row per expected parameter, listed in declaration order.
    struct Row {
        const char* name;
        const char* type;
        double defaultValue, minValue, maxValue, displayMin, displayMax;
        const char* label;
        const char* hint;
    };
    const Row rows[] = {
        {"refraction_strength", "float", 500.0, 0.0, 2000.0, 0.0, 1000.0, "Refraction Strength",
         "Maximum refraction distortion at peak of transition"},
        {"ripple_size", "float", 0.5, 0.0, 1.0, 0.0, 1.0, "Ripple Size", "Size of ripple pattern (larger = bigger features)"},
        {"ripple_speed", "float", 5.0, 0.0, 20.0, 0.0, 10.0, "Ripple Speed", "Speed of ripple pattern evolution"},
        {"blur_strength", "float", 5.0, 0.0, 20.0, 0.0, 20.0, "Blur Strength",
         "Maximum blur as percentage of half-diagonal at peak of transition"},
        {"dissolve_delay", "float", 0.25, 0.0, 0.45, 0.0, 0.45, "Dissolve Delay",
         "Percentage of transition before/after dissolve (0 = no delay, 0.45 = max delay)"},
        {"ripple_scale_x", "float", 3.0, 0.1, 8.0, 0.1, 8.0, "Ripple Scale X", "Horizontal scale multiplier"},
        {"ripple_scale_y", "float", 1.0, 0.1, 8.0, 0.1, 8.0, "Ripple Scale Y", "Vertical scale multiplier"},
        {"ripple_offset_x", "float", 0.0, -100.0, 100.0, -100.0, 100.0, "Ripple Offset X",
         "Horizontal offset for varying the ripple pattern between transitions"},
        {"ripple_offset_y", "float", 0.0, -100.0, 100.0, -100.0, 100.0, "Ripple Offset Y",
         "Vertical offset for varying the ripple pattern between transitions"},
        {"ripple_octaves", "int", 3.0, 1.0, 8.0, 1.0, 8.0, "Ripple Octaves", "Number of ripple layers (more = more detail)"},
        {"effect_curve", "float", 2.0, 0.5, 5.0, 0.5, 5.0, "Effect Curve",
         "Exponent for effect intensity curve (2.0 = smooth bell, higher = sharper peak)"},
    };
    // The parsed list must match the table in length and in order.
    const std::vector<ParameterDefinition>& parameters = definition->getParameters();
    ASSERT_EQ(parameters.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const ParameterDefinition& p = parameters[i];
        // Names the failing parameter in any failure message raised inside the loop.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(p.name, row.name);
        // The lookup by name must return a reference to the very element in the list, not a copy.
        EXPECT_EQ(&definition->getParameter(row.name), &p);
        EXPECT_EQ(p.type, row.type);
        // The int parameter's default and ranges are compared as doubles like the rest.
        EXPECT_DOUBLE_EQ(p.defaultValue, row.defaultValue);
        EXPECT_DOUBLE_EQ(p.minValue, row.minValue);
        EXPECT_DOUBLE_EQ(p.maxValue, row.maxValue);
        // For some parameters the display range is narrower than the allowed range, e.g.
        // refraction_strength accepts 0 to 2000 but shows 0 to 1000.
        EXPECT_DOUBLE_EQ(p.displayMin, row.displayMin);
        EXPECT_DOUBLE_EQ(p.displayMax, row.displayMax);
        // Every shipped parameter shares a 0.1 increment, no resolution dependence and no
        // resolution scaling.
        EXPECT_DOUBLE_EQ(p.increment, 0.1);
        EXPECT_EQ(p.label, row.label);
        EXPECT_EQ(p.hint, row.hint);
        EXPECT_EQ(p.resDependent, "none");
        EXPECT_FALSE(p.resolutionScaled);
    }
}

// Checks the two declared groups, then that synthesizing default pages, when no pages and no
// top-level parameters are declared, builds one page holding both groups.
TEST_F(ShippedDefinitionTest, GroupsAndSynthesisedPage) {
    const std::vector<UIGroup>& groups = definition->getGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "Orvix Veil");
    // The first group starts open and the second closed; neither declares columns.
    EXPECT_TRUE(groups[0].open);
    EXPECT_TRUE(groups[0].columns.empty());
    // Groups list parameter names in declaration order, splitting the eleven parameters into four
    // and seven.
    EXPECT_EQ(groups[0].parameters,
              (std::vector<std::string> {"refraction_strength", "ripple_size", "ripple_speed", "blur_strength"}));
    EXPECT_EQ(groups[1].name, "Advanced");
    EXPECT_FALSE(groups[1].open);
    EXPECT_TRUE(groups[1].columns.empty());
    EXPECT_EQ(groups[1].parameters,
              (std::vector<std::string> {"dissolve_delay", "ripple_scale_x", "ripple_scale_y", "ripple_offset_x",
                                         "ripple_offset_y", "ripple_octaves", "effect_curve"}));
    EXPECT_TRUE(definition->topLevelParameters.empty());
    EXPECT_TRUE(definition->pages.empty());

    // The log length is remembered so the synthesis line is searched for only in what synthesis
    // writes.
    const std::size_t before = currentLog().size();
    definition->synthesizeDefaultPages();
    ASSERT_EQ(definition->pages.size(), 1u);
    const PageDefinition& main = definition->pages[0];
    EXPECT_EQ(main.name, "Main");
    ASSERT_EQ(main.items.size(), 2u);
    // Each page item refers to a group by its name.
    EXPECT_EQ(main.items[0].kind, PageItem::Group);
    EXPECT_EQ(main.items[0].name, "Orvix Veil");
    EXPECT_EQ(main.items[1].name, "Advanced");
    EXPECT_NE(currentLog().find("[INFO]   Synthesized page 'Main' with 2 group(s), 3 columns\n", before),
              std::string::npos);
}

// Checks the single shipped process, its two kernels, and which hosts are declared.
TEST_F(ShippedDefinitionTest, PipelineAndHostCompatibility) {
    // The effect-level count is 1 although the pipeline has no executions attribute, as the absent
    // log line shows.
    EXPECT_EQ(definition->executions, "1");
    EXPECT_EQ(parseLog.find("Effect executions (from <pipeline>)"), std::string::npos);
    ASSERT_EQ(definition->processes.size(), 1u);
    const ProcessDefinition& main = definition->processes[0];
    EXPECT_EQ(main.name, "main");
    // Absent process attributes are stored as empty strings, though the log prints them as 1 and
    // none.
    EXPECT_EQ(main.executions, "");
    EXPECT_EQ(main.initialization, "");
    // Kernel order follows the file: metal first, then cuda.
    ASSERT_EQ(main.kernels.size(), 2u);
    EXPECT_EQ(main.kernels[0].platform, "metal");
    EXPECT_EQ(main.kernels[0].file, "orvix_main.metal");
    EXPECT_EQ(main.kernels[1].platform, "cuda");
    EXPECT_EQ(main.kernels[1].file, "orvix_main.cu");
    for (const KernelDefinition& kernel : main.kernels) {
        // Both kernels run four times over the image and name no buffer.
        EXPECT_EQ(kernel.executions, 4);
        EXPECT_EQ(kernel.dispatch, "image");
        EXPECT_EQ(kernel.buffer, "");
    }
    EXPECT_TRUE(definition->ofxSupported);
    EXPECT_FALSE(definition->adobeSupported);
    EXPECT_TRUE(logged("[INFO]   Process 'main': 2 kernels, executions=1, init=none"));
    EXPECT_TRUE(logged("[INFO] Parsed 1 processes from <pipeline> section"));
    // The effect-level kernel list is never filled: GPU support must come from the processes.
    EXPECT_EQ(definition->getTotalPasses("cuda"), 0);
}

// Checks that the shipped file declares no buffers, audio routing, identity conditions or
// overlays, and that overlay coordinates stay UV.
TEST_F(ShippedDefinitionTest, DeclaresNoOptionalMachinery) {
    EXPECT_TRUE(definition->accumulationBuffers.empty());
    EXPECT_TRUE(definition->deviceBuffers.empty());
    EXPECT_EQ(definition->audioReactive.slots, 0);
    EXPECT_TRUE(definition->audioReactive.targets.empty());
    EXPECT_TRUE(definition->getIdentityConditions().empty());
    EXPECT_TRUE(definition->overlays.empty());
    EXPECT_EQ(definition->overlayCoordinates, OverlayCoordinates::UV);
}
