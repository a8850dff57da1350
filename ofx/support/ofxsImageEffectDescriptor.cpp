/*
 * Writes the plugin's describe-time declarations into host property sets. Each ClipDescriptor and
 * the ImageEffectDescriptor wrap a PropertySet, and every setter writes one property straight
 * through it. Multi-valued properties (components, contexts, bit depths, slave parameters) are
 * appended one index at a time through a counter kept beside the set, and the effect descriptor
 * seeds its counters from what the host already reports. defineClip asks the image effect suite
 * for each clip name once and caches the descriptor in a name-keyed map. The overlay interact
 * descriptor is owned here and advertised only when the host description allows overlays.
 */
#include "ofxsImageEffectDescriptor.h"

#include <cstddef>
#include <stdexcept>

#include "ofxGPURender.h"
#include "ofxsHost.h"
#include "ofxsInteract.h"
#include "ofxsLog.h"

namespace OFX {
namespace {
// Spelling used for the properties this layer writes as strings instead of ints: the GPU setters
// and setNoSpatialAwareness.
const char* trueFalse(bool value) { return value ? "true" : "false"; }
}  // namespace

ClipDescriptor::ClipDescriptor(const std::string& name, OfxPropertySetHandle props) : name_(name), props_(props) {}

void ClipDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }

void ClipDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                               const std::string& longLabel) {
  props_.propSetString(kOfxPropLabel, label);
  props_.propSetString(kOfxPropShortLabel, shortLabel);
  props_.propSetString(kOfxPropLongLabel, longLabel);
}

// Each call appends at index componentCount_, so the list follows call order: adding RGBA then
// Alpha writes index 0 then 1. The same value added twice is written twice, since nothing checks
// for duplicates. The counter advances only after the write returns, so a throwing write leaves no
// gap.
void ClipDescriptor::addSupportedComponent(PixelComponentEnum components) {
  props_.propSetString(kOfxImageEffectPropSupportedComponents, mapPixelComponentEnumToString(components),
                       componentCount_);
  ++componentCount_;
}

void ClipDescriptor::setTemporalClipAccess(bool enabled) {
  props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, enabled ? 1 : 0);
}

void ClipDescriptor::setOptional(bool optional) { props_.propSetInt(kOfxImageClipPropOptional, optional ? 1 : 0); }

// The enum value indexes kNames directly, so the enumerator order must stay Both, Single, Doubled.
// Any value outside the table throws std::invalid_argument before anything is written.
void ClipDescriptor::setFieldExtraction(FieldExtractionEnum extraction) {
  static const char* const kNames[] = {kOfxImageFieldBoth, kOfxImageFieldSingle, kOfxImageFieldDoubled};
  const auto index = static_cast<std::size_t>(extraction);
  if (index >= sizeof(kNames) / sizeof(kNames[0])) throw std::invalid_argument("unknown field extraction");
  props_.propSetString(kOfxImageClipPropFieldExtraction, kNames[index]);
}

void ClipDescriptor::setIsMask(bool isMask) { props_.propSetInt(kOfxImageClipPropIsMask, isMask ? 1 : 0); }

void ClipDescriptor::setSupportsTiles(bool supported) {
  props_.propSetInt(kOfxImageEffectPropSupportsTiles, supported ? 1 : 0);
}

// A missing property set is fatal. An OK status with a null handle is reported as
// kOfxStatErrBadHandle, so the thrown status is never OK.
ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle) : handle_(handle) {
  const OfxImageEffectSuiteV1& suite = Private::imageEffectSuite();
  OfxPropertySetHandle props = nullptr;
  OfxStatus status = suite.getPropertySet(handle, &props);
  if (status != kOfxStatOK || props == nullptr)
    throw Exception::Suite(status == kOfxStatOK ? kOfxStatErrBadHandle : status, "effect descriptor properties");
  props_.propSetHandle(props);
  // Some hosts keep parameters to describe-in-context and give the plain describe
  // handle no parameter set; only defining a parameter then fails.
  OfxParamSetHandle paramSet = nullptr;
  status = suite.getParamSet(handle, &paramSet);
  // Any non-OK status stores nullptr rather than whatever the call left in paramSet.
  setParamSetHandle(status == kOfxStatOK ? paramSet : nullptr);
  // Lists we append to must start from what the host already holds.
  contextCount_ = props_.propGetDimension(kOfxImageEffectPropSupportedContexts, false);
  depthCount_ = props_.propGetDimension(kOfxImageEffectPropSupportedPixelDepths, false);
  slaveParamCount_ = props_.propGetDimension(kOfxImageEffectPropClipPreferencesSlaveParam, false);
}

ImageEffectDescriptor::~ImageEffectDescriptor() = default;

void ImageEffectDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }

void ImageEffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                      const std::string& longLabel) {
  props_.propSetString(kOfxPropLabel, label);
  props_.propSetString(kOfxPropShortLabel, shortLabel);
  props_.propSetString(kOfxPropLongLabel, longLabel);
}

// The three numbers go into one three-element int property, with major at index 0.
void ImageEffectDescriptor::setVersion(int major, int minor, int micro, const std::string& versionLabel) {
  props_.propSetIntN(kOfxPropVersion, {major, minor, micro});
  props_.propSetString(kOfxPropVersionLabel, versionLabel);
}

void ImageEffectDescriptor::setPluginGrouping(const std::string& grouping) {
  props_.propSetString(kOfxImageEffectPluginPropGrouping, grouping);
}

void ImageEffectDescriptor::setPluginDescription(const std::string& description) {
  props_.propSetString(kOfxPropPluginDescription, description);
}

// Appends like addSupportedComponent. eContextNone throws before the write, so it never reaches
// the host list or the counter.
void ImageEffectDescriptor::addSupportedContext(ContextEnum context) {
  if (context == eContextNone) throw std::invalid_argument("no context to declare");
  props_.propSetString(kOfxImageEffectPropSupportedContexts, mapContextEnumToString(context), contextCount_);
  ++contextCount_;
}

void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum depth) {
  // eBitDepthNone and eBitDepthCustom throw std::invalid_argument without touching the list. Any
  // other depth is mapped to its string and appended at depthCount_.
  if (depth == eBitDepthNone || depth == eBitDepthCustom) throw std::invalid_argument("no bit depth to declare");
  props_.propSetString(kOfxImageEffectPropSupportedPixelDepths, mapBitDepthEnumToString(depth), depthCount_);
  ++depthCount_;
}

void ImageEffectDescriptor::setSingleInstance(bool single) {
  props_.propSetInt(kOfxImageEffectPluginPropSingleInstance, single ? 1 : 0);
}

void ImageEffectDescriptor::setHostFrameThreading(bool hostThreads) {
  props_.propSetInt(kOfxImageEffectPluginPropHostFrameThreading, hostThreads ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsMultiResolution(bool supported) {
  props_.propSetInt(kOfxImageEffectPropSupportsMultiResolution, supported ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsTiles(bool supported) {
  props_.propSetInt(kOfxImageEffectPropSupportsTiles, supported ? 1 : 0);
}

void ImageEffectDescriptor::setTemporalClipAccess(bool enabled) {
  props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, enabled ? 1 : 0);
}

void ImageEffectDescriptor::setRenderTwiceAlways(bool always) {
  props_.propSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, always ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsMultipleClipDepths(bool supported) {
  props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, supported ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsMultipleClipPARs(bool supported) {
  props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, supported ? 1 : 0);
}

void ImageEffectDescriptor::setRenderThreadSafety(RenderSafetyEnum safety) {
  props_.propSetString(kOfxImageEffectPluginRenderThreadSafety, mapRenderSafetyEnumToString(safety));
}

// The mode is stored as a plain int under the instance-property key
// kOfxImageEffectInstancePropSequentialRender.
void ImageEffectDescriptor::setSequentialRender(int mode) {
  if (mode < 0 || mode > 2) throw std::invalid_argument("sequential render mode must be 0, 1 or 2");
  props_.propSetInt(kOfxImageEffectInstancePropSequentialRender, mode);
}

void ImageEffectDescriptor::setNoSpatialAwareness(bool noSpatialAwareness) {
  props_.propSetString(kOfxImageEffectPropNoSpatialAwareness, trueFalse(noSpatialAwareness));
}

// Appended at slaveParamCount_, which the constructor seeded from the host's dimension. For
// example, if the host already lists one name, the first call writes index 1. The name is not
// checked against defined parameters.
void ImageEffectDescriptor::addClipPreferencesSlaveParam(const std::string& paramName) {
  props_.propSetString(kOfxImageEffectPropClipPreferencesSlaveParam, paramName, slaveParamCount_);
  ++slaveParamCount_;
}

void ImageEffectDescriptor::setSupportsOpenGLRender(bool supported) {
  props_.propSetString(kOfxImageEffectPropOpenGLRenderSupported, trueFalse(supported));
}

void ImageEffectDescriptor::setSupportsCudaRender(bool supported) {
  props_.propSetString(kOfxImageEffectPropCudaRenderSupported, trueFalse(supported));
}

void ImageEffectDescriptor::setSupportsCudaStream(bool supported) {
  props_.propSetString(kOfxImageEffectPropCudaStreamSupported, trueFalse(supported));
}

void ImageEffectDescriptor::setSupportsMetalRender(bool supported) {
  props_.propSetString(kOfxImageEffectPropMetalRenderSupported, trueFalse(supported));
}

void ImageEffectDescriptor::setSupportsOpenCLBuffersRender(bool supported) {
  props_.propSetString(kOfxImageEffectPropOpenCLRenderSupported, trueFalse(supported));
}

void ImageEffectDescriptor::setSupportsOpenCLImagesRender(bool supported) {
  props_.propSetString(kOfxImageEffectPropOpenCLSupported, trueFalse(supported));
}

// Ownership moves into overlay_ before any check, so the descriptor is kept even when nothing is
// advertised. reset also deletes any previously set descriptor.
void ImageEffectDescriptor::setOverlayInteractDescriptor(EffectOverlayDescriptor* descriptor) {
  overlay_.reset(descriptor);
  const ImageEffectHostDescription* host = getImageEffectHostDescription();
  // Each of these cases leaves the host properties untouched: a null descriptor, no host
  // description, or a host without overlay support. A null descriptor still empties overlay_.
  if (descriptor == nullptr || host == nullptr || !host->supportsOverlays) return;
  OfxPluginEntryPoint* entry = descriptor->getMainEntry();
  // The descriptor's main entry point is stored as the version 1 overlay interact through a void*
  // cast.
  props_.propSetPointer(kOfxImageEffectPluginPropOverlayInteractV1, reinterpret_cast<void*>(entry));
  // Both properties receive the same entry point.
  if (host->hasDrawSuite) {
    // Older hosts do not know the version 2 property; version 1 still stands.
    props_.propSetPointer(kOfxImageEffectPluginPropOverlayInteractV2, reinterpret_cast<void*>(entry), false);
  }
}

// A repeated name returns the cached descriptor without calling the host again.
ClipDescriptor* ImageEffectDescriptor::defineClip(const std::string& name) {
  auto found = clips_.find(name);
  if (found != clips_.end()) return found->second.get();
  const OfxImageEffectSuiteV1& suite = Private::imageEffectSuite();
  OfxPropertySetHandle props = nullptr;
  const OfxStatus status = suite.clipDefine(handle_, name.c_str(), &props);
  // Unlike the setters, a refusal is logged and returned as nullptr instead of thrown. An OK
  // status with a null property set also counts as a refusal. Nothing is cached, so a later call
  // with that name asks the host again.
  if (status != kOfxStatOK || props == nullptr) {
    Log::error("The host refused clip '%s' (%s)", name.c_str(), mapStatusToString(status));
    return nullptr;
  }
  // The map owns the descriptor, and no code here erases entries. The returned raw pointer
  // therefore lives as long as this ImageEffectDescriptor.
  auto clip = std::make_unique<ClipDescriptor>(name, props);
  ClipDescriptor* result = clip.get();
  clips_.emplace(name, std::move(clip));
  return result;
}

}  // namespace OFX
