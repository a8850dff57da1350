// The pure pieces of the instance: declared defaults by parameter type and the effect file stem.

#include <gtest/gtest.h>

#include "render/GenericEffect.h"

namespace {

// Tests two functions that need no host. GenericEffect::defaultParameterValue turns a parameter
// definition into the ParamValue an instance starts with, and effectFileStem names an effect after
// the path of its definition file. The parameter and component helpers build minimal definitions.
// Each case compares the resulting value's type and toString text with a ParamValue built
// directly, so the checks do not depend on the text format.
ParameterDefinition parameter(const std::string& type) {
    ParameterDefinition definition;
    definition.name = "p";
    definition.type = type;
    return definition;
}

VectorComponent component(const std::string& name, double value) {
    VectorComponent c;
    c.name = name;
    c.defaultValue = value;
    return c;
}

}  // namespace

TEST(DeclaredDefaults, EachTypeReadsAsTheKindItsValuesHave) {
    ParameterDefinition doubleParam = parameter("float");
    doubleParam.defaultValue = 500.0;
    ParameterDefinition intParam = parameter("int");
    intParam.defaultValue = -2.9;  // truncated toward zero, as the host was given it
    ParameterDefinition choiceParam = parameter("choice");
    choiceParam.defaultValue = 1.0;
    ParameterDefinition boolParam = parameter("bool");
    boolParam.defaultBool = true;
    ParameterDefinition stringParam = parameter("string");
    stringParam.defaultString = "caption";
    ParameterDefinition vec2Param = parameter("vec2");
    // Components are matched by name: y fills the second slot and q matches none, so the expected
    // value is (0.0, 0.7).
    vec2Param.components = {component("y", 0.7), component("q", 9.0)};
    ParameterDefinition colorParam = parameter("color");
    // There are two components named r; the case expects the later 0.4 to replace 0.1.
    colorParam.components = {component("r", 0.1), component("g", 0.2), component("b", 0.3), component("r", 0.4)};
    // With no components at all, the case expects zeros with an alpha of 1.
    ParameterDefinition rgbaParam = parameter("color_rgba");
    ParameterDefinition hugeInt = parameter("int");
    // This lies beyond the int range; the case expects 2147483647, the largest 32-bit int.
    hugeInt.defaultValue = 1e12;

    struct Case {
        const char* what;
        ParameterDefinition definition;
        ParamValue::Type kind;
        std::string text;
    };
    // Types that carry no value, curve and filepath, are expected as a Double of 0.0.
    const Case cases[] = {
        {"float", doubleParam, ParamValue::Double, ParamValue(500.0).toString()},
        {"int", intParam, ParamValue::Int, ParamValue(-2).toString()},
        {"int beyond the int range", hugeInt, ParamValue::Int, ParamValue(2147483647).toString()},
        {"choice", choiceParam, ParamValue::Int, ParamValue(1).toString()},
        {"bool", boolParam, ParamValue::Bool, ParamValue(true).toString()},
        {"string", stringParam, ParamValue::String, "caption"},
        {"vec2 with only y", vec2Param, ParamValue::Vec2, ParamValue(0.0, 0.7).toString()},
        {"color, later component wins", colorParam, ParamValue::Vec3, ParamValue(0.4, 0.2, 0.3).toString()},
        {"color_rgba without components", rgbaParam, ParamValue::Vec4, ParamValue(0.0, 0.0, 0.0, 1.0).toString()},
        {"curve has no value", parameter("curve"), ParamValue::Double, ParamValue(0.0).toString()},
        {"filepath has no value", parameter("filepath"), ParamValue::Double, ParamValue(0.0).toString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParamValue value = GenericEffect::defaultParameterValue(c.definition);
        EXPECT_EQ(value.getType(), c.kind);
        EXPECT_EQ(value.toString(), c.text);
    }
}

TEST(EffectFileStem, NamesTheEffectAfterItsDefinitionFile) {
    // Both separators are recognised, and only a lowercase .xml extension is stripped; a name that
    // is nothing but .xml stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/OFX/Plugins/effects/orvix_veil.xml", "orvix_veil"},
        {"C:\\Effects\\orvix_veil.xml", "orvix_veil"},
        {"orvix_veil.xml", "orvix_veil"},
        {"dir/.xml", ".xml"},
        {"dir/a.XML", "a.XML"},
        {"dir/noextension", "noextension"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The path is streamed so a failing case names its input.
        EXPECT_EQ(effectFileStem(c.first), c.second) << c.first;
    }
}
