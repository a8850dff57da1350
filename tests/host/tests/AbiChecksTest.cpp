// The layout pins are compile-time checks; this test makes the build run them in
// C++ and C, and checks the name traps whose values break the pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "ofxAbiChecks.h"

// Defined in the C file compiled as C. It returns sizeof(OfxPlugin) as the C compiler lays it out.
extern "C" int orvixAbiChecksCompiledAsC(void);

// Offsets cannot see a member whose parameter list changed (an int where the host
// passes a double, a missing pointer): pin the signatures a host calls through.
#define PIN(suite, member, ...) \
  static_assert(std::is_same_v<decltype(suite::member), __VA_ARGS__>, #suite "::" #member " signature")
using Props = OfxPropertySetHandle;
// Each PIN breaks the build, naming the suite and member, when the member's type is not exactly
// this function pointer type. The check runs at compile time, so no test has to call it.
PIN(OfxHost, fetchSuite, const void* (*)(Props, const char*, int));
PIN(OfxPlugin, setHost, void (*)(OfxHost*));
PIN(OfxPlugin, mainEntry, OfxStatus (*)(const char*, const void*, Props, Props));
PIN(OfxPropertySuiteV1, propSetPointerN, OfxStatus (*)(Props, const char*, int, void* const*));
PIN(OfxPropertySuiteV1, propSetStringN, OfxStatus (*)(Props, const char*, int, const char* const*));
PIN(OfxPropertySuiteV1, propGetStringN, OfxStatus (*)(Props, const char*, int, char**));
PIN(OfxPropertySuiteV1, propGetDimension, OfxStatus (*)(Props, const char*, int*));
PIN(OfxImageEffectSuiteV1, clipGetHandle,
    OfxStatus (*)(OfxImageEffectHandle, const char*, OfxImageClipHandle*, Props*));
PIN(OfxImageEffectSuiteV1, clipGetImage, OfxStatus (*)(OfxImageClipHandle, OfxTime, const OfxRectD*, Props*));
PIN(OfxImageEffectSuiteV1, clipGetRegionOfDefinition, OfxStatus (*)(OfxImageClipHandle, OfxTime, OfxRectD*));
PIN(OfxImageEffectSuiteV1, abort, int (*)(OfxImageEffectHandle));
PIN(OfxImageEffectSuiteV1, imageMemoryAlloc, OfxStatus (*)(OfxImageEffectHandle, size_t, OfxImageMemoryHandle*));
// Value getters and setters take their values through "...". Only the fixed leading parameters can
// be pinned here; the parameter suite tests exercise the values passed through the variadic part.
PIN(OfxParameterSuiteV1, paramGetValueAtTime, OfxStatus (*)(OfxParamHandle, OfxTime, ...));
PIN(OfxParameterSuiteV1, paramGetIntegral, OfxStatus (*)(OfxParamHandle, OfxTime, OfxTime, ...));
PIN(OfxParameterSuiteV1, paramGetKeyTime, OfxStatus (*)(OfxParamHandle, unsigned int, OfxTime*));
PIN(OfxParameterSuiteV1, paramGetKeyIndex, OfxStatus (*)(OfxParamHandle, OfxTime, int, int*));
PIN(OfxParameterSuiteV1, paramCopy, OfxStatus (*)(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*));
PIN(OfxMultiThreadSuiteV1, multiThread, OfxStatus (*)(OfxThreadFunctionV1*, unsigned int, void*));
// In C++ an empty parameter list means no parameters.
PIN(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread, int (*)());
PIN(OfxMultiThreadSuiteV1, mutexCreate, OfxStatus (*)(OfxMutexHandle*, int));
PIN(OfxMessageSuiteV2, setPersistentMessage, OfxStatus (*)(void*, const char*, const char*, const char*, ...));
// Version 1 and version 2 of progressStart differ by one string argument, so each suite's member
// is pinned separately.
PIN(OfxProgressSuiteV1, progressStart, OfxStatus (*)(void*, const char*));
PIN(OfxProgressSuiteV2, progressStart, OfxStatus (*)(void*, const char*, const char*));
PIN(OfxDrawSuiteV1, setLineWidth, OfxStatus (*)(OfxDrawContextHandle, float));
PIN(OfxDrawSuiteV1, draw, OfxStatus (*)(OfxDrawContextHandle, OfxDrawPrimitive, const OfxPointD*, int));
PIN(OfxDrawSuiteV1, drawText, OfxStatus (*)(OfxDrawContextHandle, const char*, const OfxPointD*, int));
PIN(OfxTimeLineSuiteV1, getTimeBounds, OfxStatus (*)(void*, double*, double*));
PIN(OfxParametricParameterSuiteV1, parametricParamGetNthControlPoint,
    OfxStatus (*)(OfxParamHandle, int, double, int, double*, double*));
// The last parameter of parametricParamAddControlPoint is a bool.
PIN(OfxParametricParameterSuiteV1, parametricParamAddControlPoint,
    OfxStatus (*)(OfxParamHandle, int, double, double, double, bool));
#undef PIN

// A difference in member types or packing between the C and C++ compilers shows as two different
// sizes of OfxPlugin.
TEST(AbiChecks, LayoutsAgreeBetweenCAndCpp) {
  EXPECT_EQ(orvixAbiChecksCompiledAsC(), static_cast<int>(sizeof(OfxPlugin)));
}

// Each expected string is the constant's exact value. For these names the value is not the name
// with its leading k dropped. Some keep the k, and others are spelled differently from the name.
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
  // EXPECT_STREQ compares the characters, not the pointers.
  for (const auto& trap : traps) EXPECT_STREQ(trap.constant, trap.expected);
}
