#pragma once
// The host as the plug-in sees it: the suites fetched on load and the host's
// description, read once from the host's property set.

#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxDrawSuite.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxProgress.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"
#include "ofxsCore.h"

namespace OFX {

struct ImageEffectHostDescription {
  std::string hostName;
  std::string hostLabel;
  int versionMajor = 0;
  int versionMinor = 0;
  int versionMicro = 0;
  std::string versionLabel;
  int APIVersionMajor = 1;  // an absent API version means 1.0
  int APIVersionMinor = 0;

  bool hostIsBackground = false;
  bool supportsOverlays = false;
  bool supportsMultiResolution = false;
  bool supportsTiles = false;
  bool temporalClipAccess = false;
  bool supportsMultipleClipDepths = false;
  bool supportsMultipleClipPARs = false;
  bool supportsSetableFrameRate = false;
  bool supportsSetableFielding = false;
  int sequentialRender = 0;  // 0 never, 1 always, 2 sometimes
  bool supportsRenderQualityDraft = false;
  std::string nativeOrigin;

  bool supportsCustomInteract = false;
  bool supportsStringAnimation = false;
  bool supportsChoiceAnimation = false;
  bool supportsBooleanAnimation = false;
  bool supportsCustomAnimation = false;
  bool supportsStrChoice = false;
  bool supportsStrChoiceAnimation = false;
  bool supportsParametricAnimation = false;
  int maxParameters = -1;  // -1 unlimited
  int maxPages = 0;        // 0 no paged layout
  int pageRowCount = 0;
  int pageColumnCount = 0;
  void* osHandle = nullptr;

  // GPU capabilities: the raw strings the host gave ("" when absent) and the
  // readings ("true"/"needed" or a non-zero int count as supported).
  std::string openGLRenderSupport, cpuRenderSupport, cudaRenderSupport, cudaStreamSupport, metalRenderSupport,
      openCLRenderSupport, openCLImagesSupport;
  bool supportsOpenGLRender = false;
  bool supportsCudaRender = false;
  bool supportsCudaStream = false;
  bool supportsMetalRender = false;
  bool supportsOpenCLRender = false;  // OpenCL buffers
  bool supportsOpenCLImages = false;

  std::string colourManagementStyle;

  std::vector<ContextEnum> supportedContexts;
  std::vector<BitDepthEnum> supportedPixelDepths;
  std::vector<PixelComponentEnum> supportedComponents;

  // Which optional suites the host offered on load.
  bool hasDrawSuite = false;
  bool hasParametricParameterSuite = false;
  bool hasTimeLineSuite = false;
  bool hasMultiThreadSuite = false;
  bool hasMessageSuiteV2 = false;

  bool supportsContext(ContextEnum context) const;
  bool supportsBitDepth(BitDepthEnum depth) const;
  bool supportsPixelComponent(PixelComponentEnum components) const;
};

// Null before load, after unload, or when the host gave no host property set.
const ImageEffectHostDescription* getImageEffectHostDescription();

// The host's suites; null when the host does not offer one (or before load).
// The mandatory three (property, image effect, parameter) are checked on load.
struct HostSuites {
  const OfxHost* host = nullptr;
  const OfxPropertySuiteV1* property = nullptr;
  const OfxImageEffectSuiteV1* imageEffect = nullptr;
  const OfxParameterSuiteV1* parameter = nullptr;
  const OfxMemorySuiteV1* memory = nullptr;
  const OfxMultiThreadSuiteV1* multiThread = nullptr;
  const OfxMessageSuiteV1* messageV1 = nullptr;
  const OfxMessageSuiteV2* messageV2 = nullptr;
  const OfxProgressSuiteV1* progressV1 = nullptr;
  const OfxProgressSuiteV2* progressV2 = nullptr;
  const OfxInteractSuiteV1* interact = nullptr;
  const OfxDrawSuiteV1* draw = nullptr;
  const OfxTimeLineSuiteV1* timeLine = nullptr;
  const OfxParametricParameterSuiteV1* parametric = nullptr;
};

const HostSuites& suites();

// Shorthand for the draw suite that 1.5 hosts offer to version 2 overlays.
inline const OfxDrawSuiteV1* getDrawSuite() { return suites().draw; }

namespace Private {

// The host record handed over by OfxSetHost or OfxPlugin::setHost.
void setHost(const OfxHost* host) noexcept;
const OfxHost* host() noexcept;

// Load: fetches the suites and reads the host description. Repeated loads
// (one per plug-in of the binary) share the work; each needs one unload.
// Throws HostInadequate when a mandatory suite is missing.
void loadAction();
void unloadAction() noexcept;

// The property suite, or throws HostInadequate.
const OfxPropertySuiteV1& propertySuite();
const OfxImageEffectSuiteV1& imageEffectSuite();
const OfxParameterSuiteV1& parameterSuite();

}  // namespace Private
}  // namespace OFX
