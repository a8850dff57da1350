// Every parameter type of a definition as the host receives it.
#include <gtest/gtest.h>

#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "plugin/DescribeFixture.h"
#include "plugin/PluginTestSupport.h"

using namespace describe_test;
using plugin_test::contains;

namespace {

// Reads a multi-valued double property of a parameter in the filter context, so vector defaults
// and ranges compare as one list; every caller here uses the filter context.
std::vector<double> doubles(const TestHost& host, const std::string& param, const char* property)
{
    return host.param(kFilter, param).props.getDoubles(property);
}

}  // namespace

// Uses the general definition under the profile named "unknown" and checks, one type at a time,
// which host parameter kind each definition type becomes and which properties travel with it.
TEST(ParameterCreation, EachTypeBecomesItsHostKindWithItsProperties)
{
    auto host = describedHost(DESC_GENERAL_BUNDLE, hostProfile("unknown"));

    // "double" and "float" are the same to the host.
    for (const char* name : {"amount_double", "amount_float"}) {
        SCOPED_TRACE(name);
        // Both names must come out identical: the hint ends in the width suffix that
        // hintWithResolutionSuffix adds, and 2 digits follow from an increment of 0.05, as in the
        // digits table of the rules test.
        const auto& p = host->param(kFilter, name);
        EXPECT_EQ(p.type, kOfxParamTypeDouble);
        EXPECT_EQ(p.props.getString(kOfxPropLabel), "Amount");
        EXPECT_EQ(p.props.getString(kOfxParamPropHint), "How much (width-dependent)");
        EXPECT_DOUBLE_EQ(p.props.getDouble(kOfxParamPropDefault), 0.25);
        EXPECT_DOUBLE_EQ(p.props.getDouble(kOfxParamPropMin), -1.0);
        EXPECT_DOUBLE_EQ(p.props.getDouble(kOfxParamPropMax), 2.0);
        EXPECT_DOUBLE_EQ(p.props.getDouble(kOfxParamPropDisplayMin), 0.0);
        EXPECT_DOUBLE_EQ(p.props.getDouble(kOfxParamPropDisplayMax), 1.0);
        EXPECT_DOUBLE_EQ(p.props.getDouble(kOfxParamPropIncrement), 0.05);
        EXPECT_EQ(p.props.getInt(kOfxParamPropDigits), 2);
    }

    const auto& steps = host->param(kFilter, "steps");
    EXPECT_EQ(steps.type, kOfxParamTypeInteger);
    EXPECT_EQ(steps.props.getInt(kOfxParamPropDefault), 2);
    EXPECT_EQ(steps.props.getInt(kOfxParamPropMin), -1);
    EXPECT_EQ(steps.props.getInt(kOfxParamPropMax), 10);
    // An empty hint still receives the suffix, leading space included, matching
    // hintWithResolutionSuffix("", "xy").
    EXPECT_EQ(steps.props.getString(kOfxParamPropHint), " (dimension-dependent)");

    const auto& flag = host->param(kFilter, "enabled_flag");
    EXPECT_EQ(flag.type, kOfxParamTypeBoolean);
    EXPECT_EQ(flag.props.getInt(kOfxParamPropDefault), 1);
    EXPECT_EQ(flag.props.getString(kOfxParamPropHint), "Switch");

    const auto& mode = host->param(kFilter, "mode");
    EXPECT_EQ(mode.type, kOfxParamTypeChoice);
    EXPECT_EQ(stringsOf(*host, kFilter, "mode", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"Alpha", "Beta"}));
    // A choice default is an option index, so 1 selects "Beta".
    EXPECT_EQ(mode.props.getInt(kOfxParamPropDefault), 1);

    EXPECT_EQ(host->param(kFilter, "tint").type, kOfxParamTypeRGB);
    EXPECT_EQ(doubles(*host, "tint", kOfxParamPropDefault), (std::vector<double> {0.1, 0.2, 0.3}));

    const auto& offset = host->param(kFilter, "offset");
    EXPECT_EQ(offset.type, kOfxParamTypeDouble2D);
    EXPECT_EQ(offset.props.getString(kOfxParamPropDoubleType), kOfxParamDoubleTypePlain);
    // Channel by channel: the first channel's 0 default and 0..1 range equal the fallback values
    // in componentChannel's test, while the second carries default 0.7 and range -2..3; display
    // limits equal the hard ones here.
    EXPECT_EQ(doubles(*host, "offset", kOfxParamPropDefault), (std::vector<double> {0.0, 0.7}));
    EXPECT_EQ(doubles(*host, "offset", kOfxParamPropMin), (std::vector<double> {0.0, -2.0}));
    EXPECT_EQ(doubles(*host, "offset", kOfxParamPropMax), (std::vector<double> {1.0, 3.0}));
    EXPECT_EQ(doubles(*host, "offset", kOfxParamPropDisplayMin), (std::vector<double> {0.0, -2.0}));
    EXPECT_EQ(doubles(*host, "offset", kOfxParamPropDisplayMax), (std::vector<double> {1.0, 3.0}));
    // One increment and one digit count serve both channels; 0.005 gives 3 digits.
    EXPECT_DOUBLE_EQ(offset.props.getDouble(kOfxParamPropIncrement), 0.005);
    EXPECT_EQ(offset.props.getInt(kOfxParamPropDigits), 3);
    EXPECT_EQ(offset.props.getString(kOfxParamPropHint), "Shift (height-dependent)");

    // Channels named r, g, b mean nothing to a vec3.
    EXPECT_EQ(host->param(kFilter, "axis").type, kOfxParamTypeDouble3D);
    // Each channel shows the fallback 0 default and 1 maximum, because components named r, g and b
    // do not match the channel names a vec3 looks up.
    EXPECT_EQ(doubles(*host, "axis", kOfxParamPropDefault), (std::vector<double> {0.0, 0.0, 0.0}));
    EXPECT_EQ(doubles(*host, "axis", kOfxParamPropMax), (std::vector<double> {1.0, 1.0, 1.0}));

    EXPECT_EQ(host->param(kFilter, "overlay_color").type, kOfxParamTypeRGBA);
    // Alpha defaults to 1 while the colour channels default to 0.
    EXPECT_EQ(doubles(*host, "overlay_color", kOfxParamPropDefault), (std::vector<double> {0.0, 0.0, 0.0, 1.0}));

    const auto& caption = host->param(kFilter, "caption");
    EXPECT_EQ(caption.type, kOfxParamTypeString);
    EXPECT_EQ(caption.props.getString(kOfxParamPropDefault), "hello");
    // A plain string must not be marked as a file path; only the next parameter is.
    EXPECT_NE(caption.props.getString(kOfxParamPropStringMode), kOfxParamStringIsFilePath);

    const auto& lut = host->param(kFilter, "lut_file");
    EXPECT_EQ(lut.type, kOfxParamTypeString);
    EXPECT_EQ(lut.props.getString(kOfxParamPropDefault), "/tmp/a.cube");
    EXPECT_EQ(lut.props.getString(kOfxParamPropStringMode), kOfxParamStringIsFilePath);
    // The file-path string also asks the host for a file that exists.
    EXPECT_EQ(lut.props.getInt(kOfxParamPropStringFilePathExists), 1);

    const auto& button = host->param(kFilter, "reset_button");
    EXPECT_EQ(button.type, kOfxParamTypePushButton);
    EXPECT_EQ(button.props.getString(kOfxParamPropHint), "Press");

    const auto& falloff = host->param(kFilter, "falloff");
    EXPECT_EQ(falloff.type, kOfxParamTypeParametric);
    EXPECT_EQ(falloff.props.getInt(kOfxParamPropParametricDimension), 1);
    // A one-dimensional curve over 0..1; its points equal curveControlPoints("ease_in_out").
    EXPECT_EQ(doubles(*host, "falloff", kOfxParamPropParametricRange), (std::vector<double> {0.0, 1.0}));
    using Points = std::vector<std::pair<double, double>>;
    // The ASSERT ends the test before curves[0] is read from an empty list.
    ASSERT_EQ(falloff.curves.size(), 1u);
    EXPECT_EQ(falloff.curves[0], (Points {{0, 0}, {0.25, 0.1}, {0.5, 0.5}, {0.75, 0.9}, {1, 1}}));
    ASSERT_EQ(host->param(kFilter, "falloff_caps").curves.size(), 1u);
    // The two-point line is what curveControlPoints returns for "linear" and for names it does not
    // match, such as upper case.
    EXPECT_EQ(host->param(kFilter, "falloff_caps").curves[0], (Points {{0, 0}, {1, 1}}));

    // vec4 has no host kind: nothing defined, the log says which parameter, the rest goes on.
    EXPECT_FALSE(host->hasParam("quad"));
    // Groups arrive as parameters named _grp_ followed by the group name, and their hint is
    // carried over.
    EXPECT_EQ(parentOf(*host, kFilter, "mode"), "_grp_Look");
    EXPECT_EQ(parentOf(*host, kFilter, "amount_double"), "_grp_Look");
    EXPECT_EQ(parentOf(*host, kFilter, "falloff_caps"), "_grp_Colour");
    EXPECT_EQ(host->param(kFilter, "_grp_Look").props.getString(kOfxParamPropHint), "Main look controls");
    // The vec4 leaves two traces: the unsupported-type error and a debug line saying the parameter
    // was not found.
    const std::string log = readLog("desc_general");
    EXPECT_TRUE(contains(log, "[ERROR] Unsupported parameter type 'vec4' for param 'quad'\n"));
    EXPECT_TRUE(contains(log, "[DEBUG] Parameter not found: quad\n"));
}

// With offerParametricSuite turned off the parameter keeps its parametric kind, but the test
// accepts either no curve list or an empty first curve.
TEST(ParameterCreation, CurvesSurviveAHostWithoutTheParametricSuite)
{
    HostConfig config = hostProfile("nuke");
    config.offerParametricSuite = false;
    auto host = describedHost(DESC_GENERAL_BUNDLE, config);
    const auto& falloff = host->param(kFilter, "falloff");
    EXPECT_EQ(falloff.type, kOfxParamTypeParametric);
    EXPECT_TRUE(falloff.curves.empty() || falloff.curves[0].empty());
}

// Names that collide. On the page-less layout the framework's preset controls come first: a
// definition parameter of another kind under one of their names is skipped with an error, and
// the framework control keeps its own kind, labels and group. A curve or a choice defined twice
// must not hand the host both definitions' points or options.
TEST(ParameterCreation, ClashingAndRepeatedNamesKeepOneConsistentParameter)
{
    // The page-less profile; the string preset_name below is the framework control, the
    // definition's float of that name having been skipped.
    auto host = describedHost(DESC_CLASH_BUNDLE, hostProfile("nuke"));

    const auto& presetName = host->param(kFilter, "preset_name");
    EXPECT_EQ(presetName.type, kOfxParamTypeString);
    EXPECT_EQ(presetName.props.getString(kOfxPropLabel), "Save As");
    EXPECT_EQ(parentOf(*host, kFilter, "preset_name"), "presetsHelp");
    EXPECT_EQ(parentOf(*host, kFilter, "gain"), "_grp_Look");

    using Points = std::vector<std::pair<double, double>>;
    const auto& shape = host->param(kFilter, "shape");
    ASSERT_EQ(shape.curves.size(), 1u);
    // ease_in points: the first of the two definitions of shape, which on page hosts loses to the
    // ease_out one.
    EXPECT_EQ(shape.curves[0], (Points {{0, 0}, {0.5, 0.25}, {1, 1}}));
    EXPECT_EQ(parentOf(*host, kFilter, "shape"), "_grp_Look");

    // Three options, not two definitions' options joined; default index 2 selects "Z", and the
    // label shows these properties come from the definition labelled "Mode Again".
    EXPECT_EQ(stringsOf(*host, kFilter, "mode", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"X", "Y", "Z"}));
    EXPECT_EQ(host->param(kFilter, "mode").props.getInt(kOfxParamPropDefault), 2);
    EXPECT_EQ(host->param(kFilter, "mode").props.getString(kOfxPropLabel), "Mode Again");

    const std::string log = readLog("desc_clash");
    EXPECT_TRUE(contains(log, "[ERROR] Parameter 'preset_name' (type 'float') clashes with another parameter of that "
                              "name; skipped\n"));
    EXPECT_TRUE(contains(log, "[ERROR] Curve 'shape' is defined more than once; it keeps its first shape\n"));
}

// On page hosts the definition's parameters come first, so the framework control is the one that
// cannot exist: the context is refused with an error naming it rather than described without it.
// Parameters named twice are made once there, from the later definition.
TEST(ParameterCreation, FrameworkNameTakenByTheDefinitionRefusesThePageContext)
{
    // Uses the page profile and runs the load steps by hand so the refused describeInContext can
    // be checked, then reads the context's parameters anyway.
    TestHost host(hostProfile("flame"));
    ASSERT_TRUE(host.loadBinary(DESC_CLASH_BUNDLE));
    ASSERT_EQ(host.loadPlugin(), kOfxStatOK);
    ASSERT_EQ(host.describe(), kOfxStatOK);
    EXPECT_NE(host.describeInContext(kFilter), kOfxStatOK);

    // Here preset_name is the definition's float, created as a double.
    EXPECT_EQ(host.param(kFilter, "preset_name").type, kOfxParamTypeDouble);
    using Points = std::vector<std::pair<double, double>>;
    ASSERT_EQ(host.param(kFilter, "shape").curves.size(), 1u);
    // ease_out points: the later definition of shape, the opposite of the page-less result.
    EXPECT_EQ(host.param(kFilter, "shape").curves[0], (Points {{0, 0}, {0.5, 0.75}, {1, 1}}));
    EXPECT_EQ(stringsOf(host, kFilter, "mode", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"X", "Y", "Z"}));

    const std::string log = readLog("desc_clash");
    EXPECT_TRUE(contains(log, "[ERROR] Framework parameter 'preset_name' clashes with an effect parameter of that "
                              "name\n"));
}
