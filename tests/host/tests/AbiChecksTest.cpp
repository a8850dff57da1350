// The layout pins are compile-time checks; this test makes the build run them in
// C++ and C, and checks the name traps whose values break the pattern.
#include <gtest/gtest.h>

#include <cstring>

#include "ofxAbiChecks.h"

extern "C" int orvixAbiChecksCompiledAsC(void);

TEST(AbiChecks, LayoutsAgreeBetweenCAndCpp) {
  EXPECT_EQ(orvixAbiChecksCompiledAsC(), static_cast<int>(sizeof(OfxPlugin)));
}

TEST(AbiChecks, NamesWhoseValuesBreakThePattern) {
  const struct {
    const char* constant;
    const char* expected;
  } traps[] = {
      {kOfxImageEffectPropSupportsMultipleClipDepths, "OfxImageEffectPropMultipleClipDepths"},
      {kOfxImageEffectPropProjectPixelAspectRatio, "OfxImageEffectPropPixelAspectRatio"},
      {kOfxParamPropCustomInterpCallbackV1, "OfxParamPropCustomCallbackV1"},
      {kOfxParamPropUseHostOverlayHandle, "kOfxParamPropUseHostOverlayHandle"},
      {kOfxPropKeySym, "kOfxPropKeySym"},
      {kOfxPropKeyString, "kOfxPropKeyString"},
      {kOfxHostNativeOriginBottomLeft, "kOfxImageEffectHostPropNativeOriginBottomLeft"},
      {kOfxImagePreMultiplied, "OfxImageAlphaPremultiplied"},
      {kOfxImageUnPreMultiplied, "OfxImageAlphaUnPremultiplied"},
      {kOfxImageFieldNone, "OfxFieldNone"},
      {kOfxActionOpenGLContextDetached, "kOfxActionOpenGLContextDetached"},
      {kOfxOpenGLRenderSuite, "OfxImageEffectOpenGLRenderSuite"},
      {kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI"},
      {kOfxParamPropPersistant, "OfxParamPropPersistant"},
      {kOfxParamPropInteractPreferedSize, "OfxParamPropInteractPreferedSize"},
      {kOfxActionDescribeInteract, "OfxActionDescribe"},
  };
  for (const auto& trap : traps) EXPECT_STREQ(trap.constant, trap.expected);
}
