// Every definition error: the parse returns false after one ERROR entry naming the cause.
#include <gtest/gtest.h>

#include "DefinitionFixture.h"

using testing_support::DefinitionTest;
using testing_support::effectXml;

namespace {

// A single float parameter named "amount", which the <ui>, <pages> and condition cases refer to so
// that only the intended error remains.
const char* const kFloat = R"(<parameter name="amount" type="float"/>)";
// A resolution-scaled float "radius" for the cases where executions reads a pass count from a
// parameter.
const char* const kScaledFloat = R"(<parameters><parameter name="radius" type="float" resolution_scaled="true"/></parameters>)";

// Puts the "amount" parameter ahead of whatever section follows, so references to "amount" resolve
// and "ghost" does not.
std::string withParameters(const std::string& rest) {
    return std::string("<parameters>") + kFloat + "</parameters>" + rest;
}

// Emits count float4 buffers named b0, b1, ..., for example count 9 exceeds the limit of 8 tested
// below, while 8 still passes.
std::string buffers(const std::string& section, int count) {
    std::string xml = "<" + section + ">";
    for (int i = 0; i < count; ++i)
        xml += "<buffer name=\"b" + std::to_string(i) + "\" type=\"float4\" count=\"16\"/>";
    return xml + "</" + section + ">";
}

// One definition that must fail, with a label for the trace and the exact reason logged.
struct FailureCase {
    const char* what;
    std::string xml;
    std::string message;  // the text after "Failed to parse embedded XML: "
};

std::vector<FailureCase> failureCases() {
    // Passed as effectXml's pipeline argument, so the effect has no <pipeline> at all.
    const std::string noPipeline;
    // The expectations show an empty name counting as missing, "0.5," yielding an empty number,
    // "1e999" reported as out of range rather than invalid, and available group names listed
    // sorted.
    return {
        {"effect without name", R"(<effect category="C"><pipeline><process/></pipeline></effect>)",
         "Effect must have a name attribute"},
        {"effect with empty name", R"(<effect name="" category="C"><pipeline><process/></pipeline></effect>)",
         "Effect must have a name attribute"},
        {"effect without category", R"(<effect name="N"><pipeline><process/></pipeline></effect>)",
         "Effect must have a category attribute"},
        {"source without name", effectXml(R"(<inputs><source label="x"/></inputs>)"),
         "Input source must have a name attribute"},
        {"texture without name", effectXml(R"(<resources><texture file="a.png"/></resources>)"),
         "Resource texture must have a name attribute"},
        {"texture without file", effectXml(R"(<resources><texture name="t"/></resources>)"),
         "Resource texture must have a file attribute"},
        {"parameter without name", effectXml(R"(<parameters><parameter type="float"/></parameters>)"),
         "Parameter must have a name attribute"},
        {"parameter without type", effectXml(R"(<parameters><parameter name="a"/></parameters>)"),
         "Parameter must have a type attribute"},
        {"resolution_scaled int",
         effectXml(R"(<parameters><parameter name="passes" type="int" resolution_scaled="true"/></parameters>)"),
         "resolution_scaled=\"true\" is only supported on float/double/vec2 parameters (parameter 'passes' has type 'int')"},
        {"option without value",
         effectXml(R"(<parameters><parameter name="c" type="choice"><option label="A"/></parameter></parameters>)"),
         "Option must have a value attribute"},
        {"component without name",
         effectXml(R"(<parameters><parameter name="v" type="vec2"><component default="1"/></parameter></parameters>)"),
         "Component must have a name attribute"},
        {"component default not a number",
         effectXml(R"(<parameters><parameter name="v" type="vec2" default="0.5,abc"/></parameters>)"),
         "Invalid number 'abc'"},
        {"component default with empty piece",
         effectXml(R"(<parameters><parameter name="v" type="vec2" default="0.5,"/></parameters>)"), "Invalid number ''"},
        {"component min list with empty piece",
         effectXml(R"(<parameters><parameter name="v" type="vec3" default="0,0,0" min="0,,1"/></parameters>)"),
         "Invalid number ''"},
        {"component max out of range",
         effectXml(R"(<parameters><parameter name="v" type="vec2" default="0,0" max="1,1e999"/></parameters>)"),
         "Number out of range '1e999'"},
        {"no pipeline", effectXml("", noPipeline), "Effect must have a <pipeline> section with <process> children"},
        {"pipeline without process", effectXml("", "<pipeline executions=\"1\"/>"),
         "Effect must have a <pipeline> section with <process> children"},
        // <ui> and <pages>
        {"empty top-level reference", effectXml(withParameters("<ui><parameter></parameter></ui>")),
         "Top-level parameter reference in <ui> cannot be empty"},
        {"unknown top-level reference", effectXml(withParameters("<ui><parameter>ghost</parameter></ui>")),
         "Referenced top-level parameter does not exist: ghost"},
        {"group without name", effectXml(withParameters("<ui><group><parameter>amount</parameter></group></ui>")),
         "group must have a name attribute"},
        {"column without name",
         effectXml(withParameters(R"(<ui><group name="G"><column><parameter>amount</parameter></column></group></ui>)")),
         "Column must have a name attribute"},
        {"empty reference in a column",
         effectXml(withParameters(R"(<ui><group name="G"><column name="c"><parameter/></column></group></ui>)")),
         "Parameter reference cannot be empty"},
        {"unknown reference in a group",
         effectXml(withParameters(R"(<ui><group name="G"><parameter>ghost</parameter></group></ui>)")),
         "Referenced parameter does not exist: ghost"},
        {"empty group", effectXml(withParameters(R"(<ui><group name="G" tooltip="t"/></ui>)")),
         "group must contain either columns or direct parameter references"},
        {"page without name", effectXml(withParameters("<pages><page><top-level/></page></pages>")),
         "<page> must have a name attribute"},
        {"empty group on a page", effectXml(withParameters(R"(<pages><page name="Look"><group/></page></pages>)")),
         "<group> reference in <page> 'Look' cannot be empty"},
        {"unknown group on a page",
         effectXml(withParameters(R"(<ui><group name="Orvix Veil"><parameter>amount</parameter></group>)"
                                  R"(<group name="Advanced"><parameter>amount</parameter></group></ui>)"
                                  R"(<pages><page name="Look"><group>Extras</group></page></pages>)")),
         "Unknown group 'Extras' referenced in <page> 'Look'. Available groups: 'Advanced', 'Orvix Veil'"},
        {"column on a page",
         effectXml(withParameters(R"(<pages><page name="Look"><top-level/><column name="c"/></page></pages>)")),
         "Unknown element <column> in <page> 'Look'. Valid elements: <group>, <top-level/>"},
        // buffers, pipeline, identity conditions, validation
        {"accumulation buffer without name", effectXml(R"(<accumulation_buffers><buffer/></accumulation_buffers>)"),
         "Accumulation buffer must have a name attribute"},
        {"duplicate accumulation buffer",
         effectXml(R"(<accumulation_buffers><buffer name="trail"/><buffer name="trail"/></accumulation_buffers>)"),
         "Duplicate accumulation buffer name: trail"},
        {"device buffer without name", effectXml(R"(<device_buffers><buffer type="float" count="4"/></device_buffers>)"),
         "Device buffer must have a name attribute"},
        {"device buffer without type", effectXml(R"(<device_buffers><buffer name="d" count="4"/></device_buffers>)"),
         "Device buffer 'd' must have a type attribute"},
        {"device buffer of type double",
         effectXml(R"(<device_buffers><buffer name="d" type="double" count="4"/></device_buffers>)"),
         "Device buffer 'd' has invalid type 'double'. Valid types: float, float2, float3, float4, int, uint32, uint64"},
        {"device buffer without count", effectXml(R"(<device_buffers><buffer name="d" type="int"/></device_buffers>)"),
         "Device buffer 'd' must have a count attribute"},
        {"duplicate device buffer",
         effectXml(R"(<device_buffers><buffer name="d" type="int" count="1"/><buffer name="d" type="int" count="1"/></device_buffers>)"),
         "Duplicate device buffer name: d"},
        {"nine device buffers", effectXml(buffers("device_buffers", 9)), "Too many device buffers (9). Maximum is 8"},
        {"count dispatch without buffer",
         effectXml("", R"(<pipeline><process><cuda file="scatter.cu" dispatch="count"/></process></pipeline>)"),
         "Kernel 'scatter.cu' has dispatch=\"count\" but no buffer attribute"},
        {"condition without parameter",
         effectXml(withParameters("<identity_conditions><condition/></identity_conditions>")),
         "Condition must have a parameter element"},
        {"condition parameter without name",
         effectXml(withParameters(R"(<identity_conditions><condition><parameter operator="equal"/></condition></identity_conditions>)")),
         "Parameter in condition must have a name attribute"},
        {"condition parameter without operator",
         effectXml(withParameters(R"(<identity_conditions><condition><parameter name="amount"/></condition></identity_conditions>)")),
         "Parameter in condition must have an operator attribute"},
        {"condition on an unknown parameter",
         effectXml(withParameters(
             R"(<identity_conditions><condition><parameter name="ghost" operator="equal" value="0"/></condition></identity_conditions>)")),
         "Referenced parameter does not exist: ghost"},
        {"process passes from a resolution-scaled parameter",
         effectXml(kScaledFloat, R"(<pipeline><process executions="param:radius"><cuda file="k.cu"/></process></pipeline>)"),
         "executions=\"param:radius\" (process level) references a resolution_scaled parameter - pass counts must not "
         "vary with render scale. Remove resolution_scaled from 'radius' or drive executions from an int parameter."},
        {"pipeline passes from a resolution-scaled parameter",
         effectXml(kScaledFloat, R"(<pipeline executions="param:radius"><process><cuda file="k.cu"/></process></pipeline>)"),
         "executions=\"param:radius\" (effect/pipeline level) references a resolution_scaled parameter - pass counts "
         "must not vary with render scale. Remove resolution_scaled from 'radius' or drive executions from an int "
         "parameter."},
    };
}

}  // namespace

// Each case must return false, log its message, and log no second error.
TEST_F(DefinitionTest, EachDefinitionErrorFailsTheParseWithItsMessage) {
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parse(c.xml));
        // logged() appends a newline, so the message must run exactly to the end of its log line.
        EXPECT_TRUE(logged("[ERROR] Failed to parse embedded XML: " + c.message)) << parseLog;
        // find equals rfind for zero or one occurrence; together with the check above this means
        // exactly one.
        EXPECT_EQ(parseLog.find("[ERROR]"), parseLog.rfind("[ERROR]")) << "exactly one error entry";
    }
}

// Malformed input of several kinds must be reported through the log and a false result, with no
// exception escaping.
TEST_F(DefinitionTest, UnreadableTextIsReportedWithoutThrowing) {
    definition = std::make_unique<XMLEffectDefinition>();
    // Called directly rather than through parse(), so parseLog is not filled and the whole log is
    // searched.
    EXPECT_FALSE(definition->parseFromEmbeddedXML(nullptr));
    EXPECT_NE(currentLog().find("[ERROR] Embedded XML content is null\n"), std::string::npos);

    // Truncated XML; only the common prefix of the message is checked.
    EXPECT_FALSE(parse("<effect name=\"x\" category=\"y\"><parameters>"));
    EXPECT_NE(parseLog.find("[ERROR] Failed to parse embedded XML: "), std::string::npos);

    // Well-formed XML whose root is not <effect>.
    EXPECT_FALSE(parse("<plugin name=\"x\"/>"));
    EXPECT_TRUE(logged("[ERROR] Embedded XML does not contain an effect element"));

    // Empty text must still produce some error entry.
    EXPECT_FALSE(parse(""));
    EXPECT_NE(parseLog.find("[ERROR]"), std::string::npos);
}

// Values at or past the edges of the checks above that must still parse.
TEST_F(DefinitionTest, LimitsThatStillPass) {
    // Eight device buffers is the highest count that still passes.
    EXPECT_TRUE(parse(effectXml(buffers("device_buffers", 8)))) << parseLog;
    EXPECT_EQ(definition->deviceBuffers.size(), 8u);
    EXPECT_TRUE(logged("[INFO] Parsed 8 device buffer(s)"));

    // The count is interpreted where the buffer is allocated, not here.
    EXPECT_TRUE(parse(effectXml(R"(<device_buffers><buffer name="d" type="uint64" count="abc"/></device_buffers>)")));
    // The count text is stored unchanged as a string.
    EXPECT_EQ(definition->deviceBuffers[0].count, "abc");

    // A "param:" count naming no parameter, or an unscaled one, passes.
    EXPECT_TRUE(parse(effectXml(
        R"(<parameters><parameter name="passes" type="int"/></parameters>)",
        R"(<pipeline executions="param:passes"><process executions="param:ghost"><cuda file="k.cu"/></process></pipeline>)")));
    // Only pass counts drawn from resolution_scaled parameters are rejected; the int parameter and
    // the unknown "ghost" both pass.
    EXPECT_TRUE(logged("[INFO] Effect executions (from <pipeline>): param:passes"));
}
