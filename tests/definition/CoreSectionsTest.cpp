// <effect>, <inputs>, <resources> and <parameters>.
#include <gtest/gtest.h>

#include "DefinitionFixture.h"
#include "core/CommaLocale.h"

using testing_support::DefinitionTest;
using testing_support::effectXml;

// frame_varying "no" reads as false, while "Yes" and "t" both read as true. An unknown context
// such as Transition falls back to "filter" and logs that it did.
TEST_F(DefinitionTest, EffectAttributesAndContext) {
    ASSERT_TRUE(parse(R"(<effect name="N" category="C" shipped_name="Shipped" debug_level="" frame_varying="no"
                                  supports_timeline="Yes" supports_matte="t"><context>Transition</context>)" +
                      std::string(testing_support::kMinimalPipeline) + "</effect>"));
    EXPECT_EQ(definition->getShippedName(), "Shipped");
    // An empty debug_level is kept as empty, whereas an effect with no debug_level attribute gets
    // "none", as shown below.
    EXPECT_EQ(definition->getDebugLevel(), "");  // present but empty is not absent
    EXPECT_FALSE(definition->isFrameVarying());
    EXPECT_TRUE(definition->supportsTimeline);
    EXPECT_TRUE(definition->supportsMatte);
    EXPECT_EQ(definition->context, "filter");
    EXPECT_TRUE(logged("[INFO] Invalid context 'Transition', defaulting to 'filter'"));
    EXPECT_TRUE(logged("[INFO] Effect context: filter"));

    // Without a context element the context still defaults to "filter", but no "Effect context"
    // line is logged.
    ASSERT_TRUE(parse(effectXml("")));
    EXPECT_EQ(definition->getShippedName(), "Test Effect");
    EXPECT_EQ(definition->getDebugLevel(), "none");
    EXPECT_EQ(definition->context, "filter");
    EXPECT_FALSE(definition->isTransition());
    EXPECT_EQ(parseLog.find("Effect context"), std::string::npos);
}

// Input a is optional with no noinput, so it gets white. Input b has noinput black, so optional is
// inferred as true. Input c has neither attribute, so it gets error and is not optional. Input e's
// unknown noinput is kept as written, optional is inferred as true, and the mode parses to White.
// isMask is -1 when the attribute is absent, and the label falls back to the name.
TEST_F(DefinitionTest, InputsInferOptionalAndNoInput) {
    ASSERT_TRUE(parse(effectXml(R"(<inputs>
        <source name="a" optional="true"/>
        <source name="b" noinput="black"/>
        <source name="c" label="Clip C" border_mode="wrap" route="r" is_mask="0"/>
        <source name="d" noinput="error" optional="yes" is_mask="1"/>
        <source name="e" noinput="sparkly"/>
      </inputs>)")));
    struct Expected {
        const char* label;
        bool optional;
        const char* noInput;
        int isMask;
        NoInputMode mode;
    };
    const Expected expected[] = {
        {"a", true, "white", -1, NoInputMode::White},    {"b", true, "black", -1, NoInputMode::Black},
        {"Clip C", false, "error", 0, NoInputMode::Error}, {"d", true, "error", 1, NoInputMode::Error},
        {"e", true, "sparkly", -1, NoInputMode::White},
    };
    const std::vector<InputDefinition>& inputs = definition->getInputs();
    ASSERT_EQ(inputs.size(), std::size(expected));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].name);
        EXPECT_EQ(inputs[i].label, expected[i].label);
        EXPECT_EQ(inputs[i].optional, expected[i].optional);
        EXPECT_EQ(inputs[i].noInput, expected[i].noInput);
        EXPECT_EQ(inputs[i].isMask, expected[i].isMask);
        EXPECT_EQ(parseNoInputMode(inputs[i].noInput), expected[i].mode);
    }
    // border_mode defaults to "clamp" when the attribute is absent.
    EXPECT_EQ(inputs[2].borderMode, "wrap");
    EXPECT_EQ(inputs[0].borderMode, "clamp");
    EXPECT_EQ(parseNoInputMode("transparent"), NoInputMode::Transparent);
    EXPECT_TRUE(logged("[INFO] No noinput attribute, but optional=true, using 'white'"));
    EXPECT_TRUE(logged("[INFO] Input 'a': optional explicitly set to 1"));
    EXPECT_TRUE(logged("[INFO] Input 'b': optional inferred as 1 from noinput='black'"));
    EXPECT_TRUE(logged("[INFO] No noinput attribute and not optional, using 'error'"));
    EXPECT_TRUE(logged("[INFO] Found noinput attribute: 'black'"));
    EXPECT_TRUE(logged("[INFO] Input parsed - name: c, noInputMode: error"));
}

// Invalid values fall back rather than fail the parse: channels 0 becomes 4, wrap border becomes
// mirror and sampler cubic becomes linear. "0x2" is read as hex 2, and a texture with no
// attributes gets 4 channels and mirror.
TEST_F(DefinitionTest, ResourcesFallBackToSafeSettings) {
    ASSERT_TRUE(parse(effectXml(R"(<resources>
        <texture name="noise" file="noise.png" channels="0" wrap="border" sampler="cubic"/>
        <texture name="lut" file="lut.png" channels="0x2" sampler="nearest" wrap="repeat"/>
        <texture name="plain" file="plain.png"/>
      </resources>)")));
    const std::vector<ResourceDefinition>& resources = definition->getResources();
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0].channels, 4);
    EXPECT_EQ(resources[0].wrap, "mirror");
    EXPECT_EQ(resources[0].sampler, "linear");
    EXPECT_EQ(resources[1].channels, 2);
    EXPECT_EQ(resources[1].sampler, "nearest");
    EXPECT_EQ(resources[1].wrap, "repeat");
    EXPECT_EQ(resources[2].channels, 4);
    EXPECT_EQ(resources[2].wrap, "mirror");
    EXPECT_TRUE(logged("[INFO] Resource 'noise': invalid sampler 'cubic', using 'linear'"));
    EXPECT_TRUE(logged("[INFO] Resource 'noise': invalid wrap 'border', using 'mirror'"));
    EXPECT_TRUE(logged("[INFO] Resource 'noise': invalid channels 0, using 4"));
    EXPECT_TRUE(logged("[INFO] Resource parsed - name: lut, file: lut.png, channels: 2, sampler: nearest, wrap: repeat"));
    EXPECT_TRUE(logged("[INFO] Parsed 3 bundled resources"));
}

// A float with no attributes gets a default of 0, a range of 0 to 1, a display range of 0 to 1, a
// step of 0.1 and mustExist set. A filepath's mustExist is false.
TEST_F(DefinitionTest, ParameterDefaultsByType) {
    ASSERT_TRUE(parse(effectXml(R"(<parameters>
        <parameter name="f" type="float"/>
        <parameter name="i" type="int" default="2.9" min="-1.7" max="0x10" inc="2"/>
        <parameter name="c" type="choice"><option value="a" label="Alpha"/><option value="b"/></parameter>
        <parameter name="flag" type="bool" default="yes"/>
        <parameter name="path" type="filepath" default="/tmp/x"/>
        <parameter name="text" type="string" default=""/>
        <parameter name="curve" type="curve" default_shape="ease_in" curve_background="0x10"/>
        <parameter name="go" type="pushbutton" label="" hint="Press" res_dependent="xy"/>
        <parameter name="odd" type="vec4"/>
      </parameters>)")));
    const ParameterDefinition& f = definition->getParameter("f");
    EXPECT_EQ(f.label, "f");
    EXPECT_DOUBLE_EQ(f.defaultValue, 0.0);
    EXPECT_DOUBLE_EQ(f.minValue, 0.0);
    EXPECT_DOUBLE_EQ(f.maxValue, 1.0);
    EXPECT_DOUBLE_EQ(f.displayMin, 0.0);
    EXPECT_DOUBLE_EQ(f.displayMax, 1.0);
    EXPECT_DOUBLE_EQ(f.increment, 0.1);
    EXPECT_TRUE(f.mustExist);

    // An int keeps its numbers as doubles. The max "0x10" reads as 16, and the display minimum
    // follows min.
    const ParameterDefinition& i = definition->getParameter("i");
    EXPECT_DOUBLE_EQ(i.defaultValue, 2.9);  // read as numbers; truncated where the host parameter is made
    EXPECT_DOUBLE_EQ(i.minValue, -1.7);
    EXPECT_DOUBLE_EQ(i.maxValue, 16.0);
    EXPECT_DOUBLE_EQ(i.displayMin, -1.7);
    EXPECT_DOUBLE_EQ(i.increment, 2.0);

    // A choice defaults to index 0, and an option with no label takes its value as its label.
    const ParameterDefinition& c = definition->getParameter("c");
    EXPECT_DOUBLE_EQ(c.defaultValue, 0.0);
    ASSERT_EQ(c.options.size(), 2u);
    EXPECT_EQ(c.options[0].label, "Alpha");
    EXPECT_EQ(c.options[1].label, "b");

    EXPECT_TRUE(definition->getParameter("flag").defaultBool);
    EXPECT_EQ(definition->getParameter("path").defaultString, "/tmp/x");
    EXPECT_FALSE(definition->getParameter("path").mustExist);
    EXPECT_EQ(definition->getParameter("curve").defaultShape, "ease_in");
    // curve_background is read as hex, so 0x10 becomes 16. An empty label on go falls back to its
    // name.
    EXPECT_EQ(definition->getParameter("curve").curveBackground, 16);
    EXPECT_EQ(definition->getParameter("go").label, "go");
    EXPECT_EQ(definition->getParameter("go").resDependent, "xy");
    // A vec4 with no default has no components.
    EXPECT_TRUE(definition->getParameter("odd").components.empty());

    // An unknown name throws std::out_of_range whose message names the parameter.
    try {
        definition->getParameter("missing");
        FAIL() << "expected std::out_of_range";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Parameter not found: missing");
    }
}

// Components come from the default list, up to the type's size: vec3 with four values keeps three.
// min, max and inc apply by position, so max "5" sets x alone while inc 0.5 reaches every
// component. "0.25abc" reads its leading 0.25. Component elements replace the list entirely, and
// no default means no components.
TEST_F(DefinitionTest, VectorComponentsFromListsOrElements) {
    ASSERT_TRUE(parse(effectXml(R"(<parameters>
        <parameter name="center" type="vec2" default="0.25, 0.75" min="0,0"/>
        <parameter name="tint" type="color" default="0.5,0.25"/>
        <parameter name="pos" type="vec3" default="1,2,3,4" max="5" inc="0.5"/>
        <parameter name="rgba" type="vec4" default="0.1,0.2,0.3,0.4"/>
        <parameter name="prefix" type="vec2" default="0.25abc,1"/>
        <parameter name="explicit" type="vec2" default="9,9">
          <component name="y" default="0.3" min="-1" max="2" inc="0.05"/>
        </parameter>
        <parameter name="bare" type="vec2"/>
      </parameters>)"))) << parseLog;
    struct Component {
        const char* name;
        double defaultValue, minValue, maxValue, increment;
    };
    auto expectComponents = [&](const std::string& parameter, std::vector<Component> expected) {
        SCOPED_TRACE(parameter);
        const std::vector<VectorComponent>& actual = definition->getParameter(parameter).components;
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].name, expected[i].name);
            EXPECT_DOUBLE_EQ(actual[i].defaultValue, expected[i].defaultValue);
            EXPECT_DOUBLE_EQ(actual[i].minValue, expected[i].minValue);
            EXPECT_DOUBLE_EQ(actual[i].maxValue, expected[i].maxValue);
            EXPECT_DOUBLE_EQ(actual[i].increment, expected[i].increment);
        }
    };
    expectComponents("center", {{"x", 0.25, 0.0, 1.0, 0.01}, {"y", 0.75, 0.0, 1.0, 0.01}});
    expectComponents("tint", {{"r", 0.5, 0.0, 1.0, 0.01}, {"g", 0.25, 0.0, 1.0, 0.01}});
    expectComponents("pos", {{"x", 1, 0, 5, 0.5}, {"y", 2, 0, 1, 0.5}, {"z", 3, 0, 1, 0.5}});
    expectComponents("rgba", {{"r", 0.1, 0, 1, 0.01}, {"g", 0.2, 0, 1, 0.01}, {"b", 0.3, 0, 1, 0.01}, {"a", 0.4, 0, 1, 0.01}});
    expectComponents("prefix", {{"x", 0.25, 0, 1, 0.01}, {"y", 1, 0, 1, 0.01}});
    expectComponents("explicit", {{"y", 0.3, -1, 2, 0.05}});
    expectComponents("bare", {});
}

// Both records are kept, and a lookup by name returns the later one, with default 2.
TEST_F(DefinitionTest, DuplicateParameterNamesKeepBothRecords) {
    ASSERT_TRUE(parse(effectXml(R"(<parameters>
        <parameter name="dup" type="float" default="1"/>
        <parameter name="dup" type="float" default="2"/>
      </parameters>)")));
    EXPECT_EQ(definition->getParameters().size(), 2u);
    EXPECT_DOUBLE_EQ(definition->getParameter("dup").defaultValue, 2.0);
}

TEST_F(DefinitionTest, NumberAttributesIgnoreTheCLocale) {
    // The comma-decimal locale is active for the test, and the test is skipped where it cannot be
    // set. Numbers such as 0.25 must still parse with a dot.
    testing_support::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be set on this machine";
    ASSERT_TRUE(parse(effectXml(R"(<parameters>
        <parameter name="f" type="float" default="0.25" max="2.5"/>
        <parameter name="v" type="vec2" default="0.5,0.75"/>
      </parameters>)")));
    EXPECT_DOUBLE_EQ(definition->getParameter("f").defaultValue, 0.25);
    EXPECT_DOUBLE_EQ(definition->getParameter("f").maxValue, 2.5);
    EXPECT_DOUBLE_EQ(definition->getParameter("v").components[1].defaultValue, 0.75);
}
