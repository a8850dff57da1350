/*
 * Keeps the process-wide host record, the suites fetched from it and a description of the host's
 * properties in one lazily built HostState. setHost only stores the record. loadAction fetches the
 * suites, publishes them, reads the description through the property suite and marks the state
 * loaded. unloadAction counts loads down and clears everything at zero. Only the first load does
 * work; later loads just raise the count. The Private suite accessors throw HostInadequate when a
 * required suite is absent, which is the case before the first load and after the last unload.
 */
#include "ofxsHost.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "ofxColour.h"
#include "ofxGPURender.h"
#include "ofxsLog.h"
#include "ofxsPropertySet.h"


namespace OFX {
namespace {

struct HostState {
  std::mutex mutex;  // load and unload come from the host's main thread; keep them ordered anyway
  // Atomic so setHost and host() can run without taking the mutex.
  std::atomic<const OfxHost*> host{nullptr};
  HostSuites suites;
  std::unique_ptr<ImageEffectHostDescription> description;
  // Number of loads not yet matched by an unload; zero means nothing is published.
  int loadCount = 0;
};

HostState& state() {
  // Function-local static, built on first use, so no other global's construction order matters.
  static HostState instance;
  return instance;
}

// Returns null both when the host record has no fetchSuite and when the host does not offer that
// name and version; each caller decides whether null is fatal.
template <class Suite>
const Suite* fetch(const OfxHost& host, const char* name, int version) {
  if (host.fetchSuite == nullptr) return nullptr;
  return static_cast<const Suite*>(host.fetchSuite(host.host, name, version));
}

bool intFlag(const PropertySet& props, const char* property) { return props.propGetInt(property, 0, false) != 0; }

template <class E>
std::vector<E> enumList(const PropertySet& props, const char* property, E (*map)(const std::string&)) {
  std::vector<E> values;
  for (const std::string& text : props.propGetStringN(property, false)) values.push_back(map(text));
  return values;
}

// Every host property is optional here: a host that leaves one out gets the
// documented default, never a failed load.
std::unique_ptr<ImageEffectHostDescription> describeHost(OfxPropertySetHandle handle) {
  auto d = std::make_unique<ImageEffectHostDescription>();
  const PropertySet p(handle);
  d->hostName = p.propGetString(kOfxPropName, 0, false);
  d->hostLabel = p.propGetString(kOfxPropLabel, 0, false);
  // Missing parts are padded with zero: a version of {2, 1} is stored as 2.1.0.
  const std::vector<int> version = p.propGetIntN(kOfxPropVersion, false);
  d->versionMajor = version.size() > 0 ? version[0] : 0;
  d->versionMinor = version.size() > 1 ? version[1] : 0;
  d->versionMicro = version.size() > 2 ? version[2] : 0;
  d->versionLabel = p.propGetString(kOfxPropVersionLabel, 0, false);
  const std::vector<int> api = p.propGetIntN(kOfxPropAPIVersion, false);
  // With no API version, both fields keep whatever ImageEffectHostDescription starts them at.
  if (!api.empty()) {
    d->APIVersionMajor = api[0];
    d->APIVersionMinor = api.size() > 1 ? api[1] : 0;
  }
  d->hostIsBackground = intFlag(p, kOfxImageEffectHostPropIsBackground);
  d->supportsOverlays = intFlag(p, kOfxImageEffectPropSupportsOverlays);
  d->supportsMultiResolution = intFlag(p, kOfxImageEffectPropSupportsMultiResolution);
  d->supportsTiles = intFlag(p, kOfxImageEffectPropSupportsTiles);
  d->temporalClipAccess = intFlag(p, kOfxImageEffectPropTemporalClipAccess);
  d->supportsMultipleClipDepths = intFlag(p, kOfxImageEffectPropSupportsMultipleClipDepths);
  d->supportsMultipleClipPARs = intFlag(p, kOfxImageEffectPropSupportsMultipleClipPARs);
  d->supportsSetableFrameRate = intFlag(p, kOfxImageEffectPropSetableFrameRate);
  d->supportsSetableFielding = intFlag(p, kOfxImageEffectPropSetableFielding);
  // Kept as the raw int rather than a flag, so values other than 0 and 1 survive.
  d->sequentialRender = p.propGetInt(kOfxImageEffectInstancePropSequentialRender, 0, false);
  d->supportsRenderQualityDraft = intFlag(p, kOfxImageEffectPropRenderQualityDraft);
  d->nativeOrigin = p.propGetString(kOfxImageEffectHostPropNativeOrigin, 0, false);
  d->supportsCustomInteract = intFlag(p, kOfxParamHostPropSupportsCustomInteract);
  d->supportsStringAnimation = intFlag(p, kOfxParamHostPropSupportsStringAnimation);
  d->supportsChoiceAnimation = intFlag(p, kOfxParamHostPropSupportsChoiceAnimation);
  d->supportsBooleanAnimation = intFlag(p, kOfxParamHostPropSupportsBooleanAnimation);
  d->supportsCustomAnimation = intFlag(p, kOfxParamHostPropSupportsCustomAnimation);
  d->supportsStrChoice = intFlag(p, kOfxParamHostPropSupportsStrChoice);
  d->supportsStrChoiceAnimation = intFlag(p, kOfxParamHostPropSupportsStrChoiceAnimation);
  d->supportsParametricAnimation = intFlag(p, kOfxParamHostPropSupportsParametricAnimation);
  // Read only when the host sets the property; otherwise maxParameters keeps its initial value.
  if (p.propGetDimension(kOfxParamHostPropMaxParameters, false) > 0)
    d->maxParameters = p.propGetInt(kOfxParamHostPropMaxParameters, 0, false);
  d->maxPages = p.propGetInt(kOfxParamHostPropMaxPages, 0, false);
  // One two-value property: index 0 is stored as the column count and index 1 as the row count.
  d->pageColumnCount = p.propGetInt(kOfxParamHostPropPageRowColumnCount, 0, false);
  d->pageRowCount = p.propGetInt(kOfxParamHostPropPageRowColumnCount, 1, false);
  d->osHandle = p.propGetPointer(kOfxPropHostOSHandle, 0, false);

  // The raw strings are kept alongside the capability flags derived from the same properties
  // below.
  d->openGLRenderSupport = p.propGetString(kOfxImageEffectPropOpenGLRenderSupported, 0, false);
  d->cpuRenderSupport = p.propGetString(kOfxImageEffectPropCPURenderSupported, 0, false);
  d->cudaRenderSupport = p.propGetString(kOfxImageEffectPropCudaRenderSupported, 0, false);
  d->cudaStreamSupport = p.propGetString(kOfxImageEffectPropCudaStreamSupported, 0, false);
  d->metalRenderSupport = p.propGetString(kOfxImageEffectPropMetalRenderSupported, 0, false);
  d->openCLRenderSupport = p.propGetString(kOfxImageEffectPropOpenCLRenderSupported, 0, false);
  d->openCLImagesSupport = p.propGetString(kOfxImageEffectPropOpenCLSupported, 0, false);
  d->supportsOpenGLRender = p.propGetCapability(kOfxImageEffectPropOpenGLRenderSupported);
  d->supportsCudaRender = p.propGetCapability(kOfxImageEffectPropCudaRenderSupported);
  d->supportsCudaStream = p.propGetCapability(kOfxImageEffectPropCudaStreamSupported);
  d->supportsMetalRender = p.propGetCapability(kOfxImageEffectPropMetalRenderSupported);
  d->supportsOpenCLRender = p.propGetCapability(kOfxImageEffectPropOpenCLRenderSupported);
  d->supportsOpenCLImages = p.propGetCapability(kOfxImageEffectPropOpenCLSupported);
  d->colourManagementStyle = p.propGetString(kOfxImageEffectPropColourManagementStyle, 0, false);

  d->supportedContexts = enumList(p, kOfxImageEffectPropSupportedContexts, &mapContextStringToEnum);
  d->supportedPixelDepths = enumList(p, kOfxImageEffectPropSupportedPixelDepths, &mapBitDepthStringToEnum);
  d->supportedComponents = enumList(p, kOfxImageEffectPropSupportedComponents, &mapPixelComponentStringToEnum);
  return d;
}

}  // namespace

bool ImageEffectHostDescription::supportsContext(ContextEnum context) const {
  // Linear search over the contexts the host listed.
  return std::find(supportedContexts.begin(), supportedContexts.end(), context) != supportedContexts.end();
}
bool ImageEffectHostDescription::supportsBitDepth(BitDepthEnum depth) const {
  return std::find(supportedPixelDepths.begin(), supportedPixelDepths.end(), depth) != supportedPixelDepths.end();
}
bool ImageEffectHostDescription::supportsPixelComponent(PixelComponentEnum components) const {
  return std::find(supportedComponents.begin(), supportedComponents.end(), components) !=
         supportedComponents.end();
}

// Null before the first load, after the last unload, or when the host record had no property set.
const ImageEffectHostDescription* getImageEffectHostDescription() { return state().description.get(); }

const HostSuites& suites() { return state().suites; }

namespace Private {

// Only records the pointer; suites are not fetched until loadAction.
void setHost(const OfxHost* host) noexcept { state().host.store(host); }

const OfxHost* host() noexcept { return state().host.load(); }

void loadAction() {
  HostState& s = state();
  const OfxHost* host = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // A nested load only raises the count; the suites and description from the first load stay.
    if (s.loadCount > 0) {
      ++s.loadCount;
      return;
    }
    host = s.host.load();
  }
  // Throws before anything is fetched, so a failed load leaves the state unchanged.
  if (host == nullptr) throw Exception::HostInadequate("no host record was given before load");

  // The host is called and the log written with no lock of ours held: a host that
  // calls back, or a log sink that asks for the host description, cannot deadlock.
  HostSuites fetched;
  fetched.host = host;
  fetched.property = fetch<OfxPropertySuiteV1>(*host, kOfxPropertySuite, 1);
  fetched.imageEffect = fetch<OfxImageEffectSuiteV1>(*host, kOfxImageEffectSuite, 1);
  fetched.parameter = fetch<OfxParameterSuiteV1>(*host, kOfxParameterSuite, 1);
  // These three suites are required and their absence fails the load; every suite fetched below
  // may be null and callers check for it.
  if (fetched.property == nullptr) throwHostMissingSuiteException(kOfxPropertySuite);
  if (fetched.imageEffect == nullptr) throwHostMissingSuiteException(kOfxImageEffectSuite);
  if (fetched.parameter == nullptr) throwHostMissingSuiteException(kOfxParameterSuite);
  fetched.memory = fetch<OfxMemorySuiteV1>(*host, kOfxMemorySuite, 1);
  fetched.multiThread = fetch<OfxMultiThreadSuiteV1>(*host, kOfxMultiThreadSuite, 1);
  fetched.messageV1 = fetch<OfxMessageSuiteV1>(*host, kOfxMessageSuite, 1);
  // Both message suite versions are kept when the host offers both.
  fetched.messageV2 = fetch<OfxMessageSuiteV2>(*host, kOfxMessageSuite, 2);
  // The two progress versions differ in layout: prefer 2.
  fetched.progressV2 = fetch<OfxProgressSuiteV2>(*host, kOfxProgressSuite, 2);
  if (fetched.progressV2 == nullptr) fetched.progressV1 = fetch<OfxProgressSuiteV1>(*host, kOfxProgressSuite, 1);
  fetched.interact = fetch<OfxInteractSuiteV1>(*host, kOfxInteractSuite, 1);
  fetched.draw = fetch<OfxDrawSuiteV1>(*host, kOfxDrawSuite, 1);
  fetched.timeLine = fetch<OfxTimeLineSuiteV1>(*host, kOfxTimeLineSuite, 1);
  fetched.parametric = fetch<OfxParametricParameterSuiteV1>(*host, kOfxParametricParameterSuite, 1);

  // Reading the description goes through the property suite, which PropertySet
  // takes from the published suites: publish them first.
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Checked again because another load may have finished while the host was being called
    // unlocked. That load's suites win, and this one only counts.
    if (s.loadCount > 0) {
      ++s.loadCount;
      return;
    }
    s.suites = fetched;
  }
  std::unique_ptr<ImageEffectHostDescription> description;
  try {
    // A host record without a property set leaves the description null. The load still succeeds,
    // and an error is logged below.
    if (host->host != nullptr) {
      description = describeHost(host->host);
      // The has-flags record which optional suites came back null from the host.
      description->hasDrawSuite = fetched.draw != nullptr;
      description->hasParametricParameterSuite = fetched.parametric != nullptr;
      description->hasTimeLineSuite = fetched.timeLine != nullptr;
      description->hasMultiThreadSuite = fetched.multiThread != nullptr;
      description->hasMessageSuiteV2 = fetched.messageV2 != nullptr;
    }
  } catch (...) {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Withdraws the suites published above unless another load completed meanwhile. loadCount
    // stays 0, so the next load starts over.
    if (s.loadCount == 0) s.suites = HostSuites();
    throw;
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.description = std::move(description);
    // Set only after the description is stored, so a later load sees either nothing or a complete
    // state.
    s.loadCount = 1;
  }
  // The description is read back without the lock held, and the log is written after the lock is
  // released.
  if (const ImageEffectHostDescription* d = getImageEffectHostDescription()) {
    Log::info("OpenFX host '%s' (%s) version %d.%d.%d, API %d.%d", d->hostName.c_str(), d->hostLabel.c_str(),
              d->versionMajor, d->versionMinor, d->versionMicro, d->APIVersionMajor, d->APIVersionMinor);
  } else {
    Log::error("OpenFX host gave no host description");
  }
}

void unloadAction() noexcept {
  HostState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // An unload with nothing loaded is ignored, so the count never goes below zero.
  if (s.loadCount == 0) return;
  if (--s.loadCount > 0) return;
  // Only the last unload clears the suites and description; earlier ones just count down.
  s.suites = HostSuites();
  s.description.reset();
}

// The three required suites are reached through these accessors, which throw HostInadequate
// instead of returning null, e.g. when called before load.
const OfxPropertySuiteV1& propertySuite() {
  const OfxPropertySuiteV1* suite = suites().property;
  if (suite == nullptr) throwHostMissingSuiteException(kOfxPropertySuite);
  return *suite;
}

const OfxImageEffectSuiteV1& imageEffectSuite() {
  const OfxImageEffectSuiteV1* suite = suites().imageEffect;
  if (suite == nullptr) throwHostMissingSuiteException(kOfxImageEffectSuite);
  return *suite;
}

const OfxParameterSuiteV1& parameterSuite() {
  const OfxParameterSuiteV1* suite = suites().parameter;
  if (suite == nullptr) throwHostMissingSuiteException(kOfxParameterSuite);
  return *suite;
}

}  // namespace Private
}  // namespace OFX
