// The form of NAME=VALUE settings, and what a described parameter accepts.
#include <gtest/gtest.h>

#include "cli/ParameterSettings.h"
#include "ofxParam.h"

using namespace orvix::testhost;
using namespace orvix::testhost::cli;

// The same setting is reused on each parse, so each parse must overwrite keys[0]. A bare constant
// becomes one key at frame 0, ':' separates components, and "off" reads as 0.
TEST(ParameterSettings, ReadsConstantsKeyframesAndComponents) {
  ParameterSetting s;
  std::string error;
  ASSERT_TRUE(parseParameterSetting("refraction_strength=300", s, error)) << error;
  EXPECT_EQ(s.name, "refraction_strength");
  ASSERT_EQ(s.keys.size(), 1u);
  EXPECT_EQ(s.keys[0].frame, 0);
  EXPECT_EQ(s.keys[0].values, std::vector<double>{300});

  // Each comma-separated VALUE@FRAME becomes its own key, in order: here 0.3 at frame 1 and 0.8 at
  // frame 9.
  ASSERT_TRUE(parseParameterSetting("ripple_size=0.3@1,0.8@9", s, error)) << error;
  ASSERT_EQ(s.keys.size(), 2u);
  EXPECT_EQ(s.keys[1].frame, 9);
  EXPECT_EQ(s.keys[1].values, std::vector<double>{0.8});

  ASSERT_TRUE(parseParameterSetting("tint=0.1:0.2:-0.3", s, error)) << error;
  EXPECT_EQ(s.keys[0].values, (std::vector<double>{0.1, 0.2, -0.3}));
  ASSERT_TRUE(parseParameterSetting("enabled=off", s, error)) << error;
  EXPECT_EQ(s.keys[0].values, std::vector<double>{0});
}

// Parsing alone refuses all of these, before any parameter is known. They cover a missing name or
// value, text, overflow (1e999), NaN, an explicit frame 0, a bad frame, keys mixing frames with
// none, and an empty component.
TEST(ParameterSettings, RefusesMalformedSettingsWithAMessage) {
  for (const char* text : {"name", "=1", "name=", "name=x", "name=1e999", "name=nan", "name=1@0", "name=1@x",
                           "name=1,2", "name=1@2,3", "name=1::2"}) {
    ParameterSetting s;
    std::string error;
    EXPECT_FALSE(parseParameterSetting(text, s, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// These cases parse cleanly and are refused only by checkParameterSetting against a described
// Param.
TEST(ParameterSettings, ChecksTypeComponentsRangeAndFrames) {
  Param strength(nullptr, "refraction_strength", kOfxParamTypeDouble, true);
  strength.props.defineDouble(kOfxParamPropDefault, {500.0}, 1, false);
  strength.props.defineDouble(kOfxParamPropMin, {0.0}, 1, false);
  strength.props.defineDouble(kOfxParamPropMax, {2000.0}, 1, false);
  Param octaves(nullptr, "ripple_octaves", kOfxParamTypeInteger, true);
  octaves.props.defineInt(kOfxParamPropDefault, {3}, 1, false);
  octaves.props.defineInt(kOfxParamPropMin, {1}, 1, false);
  octaves.props.defineInt(kOfxParamPropMax, {8}, 1, false);
  // Transition has a default but no range, and is still refused because the render drives it.
  Param transition(nullptr, "Transition", kOfxParamTypeDouble, true);
  transition.props.defineDouble(kOfxParamPropDefault, {0.0}, 1, false);
  Param label(nullptr, "preset_name", kOfxParamTypeString, true);

  const struct {
    const char* text;
    const Param* param;
    const char* errorContains;  // null: accepted
  } cases[] = {
      {"refraction_strength=2000", &strength, nullptr},
      {"refraction_strength=0@1,800@5", &strength, nullptr},
      {"refraction_strength=2000.5", &strength, "out of its range [0 .. 2000]"},
      {"refraction_strength=-1@2", &strength, "out of its range"},
      {"refraction_strength=1:2", &strength, "takes 1 value(s)"},
      {"refraction_strength=5@6", &strength, "the render has 5 frames"},
      {"ripple_octaves=8", &octaves, nullptr},
      {"ripple_octaves=2.5", &octaves, "whole numbers"},
      {"ripple_octaves=0", &octaves, "range [1 .. 8]"},
      {"Transition=0.5", &transition, "driven by the render"},
      {"preset_name=3", &label, "does not take a number"},
  };
  for (const auto& c : cases) {
    ParameterSetting s;
    std::string error;
    ASSERT_TRUE(parseParameterSetting(c.text, s, error)) << c.text << ": " << error;
    // The render here has 5 frames: "800@5" is accepted, while "5@6" names a frame past the end.
    const bool accepted = checkParameterSetting(s, *c.param, 5, error);
    EXPECT_EQ(accepted, c.errorContains == nullptr) << c.text << ": " << error;
    if (c.errorContains != nullptr) {
      // Only a fragment of the message is matched, so the rest of its wording may change.
      EXPECT_NE(error.find(c.errorContains), std::string::npos) << c.text << ": " << error;
    }
  }
}
