/*
 * Binds a host effect instance handle to a C++ object. The constructor fetches the instance's
 * property and parameter sets, reads the context, adds itself to a process-wide set of live
 * instances and stores its own address in the instance-data property. retrieveImageEffectPointer
 * reverses that path: it reads the pointer back from a handle and accepts it only while the
 * registry still holds it and its magic field matches. Clips and parameters are fetched from the
 * host on first use and cached by name under cacheMutex_, with the parameter type checked on each
 * fetch. ClipPreferencesSetter writes per-clip preferences into its out arguments, while the
 * message, time-line and undo-block helpers forward to host suites.
 */
#include "ofxsImageEffect.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>

namespace OFX {
namespace {

// Live instances, so a stale private-data pointer is refused instead of used.
std::mutex& registryMutex() {
  // A function-local static is built on first use, so the registry never depends on the order in
  // which globals of different files are initialized.
  static std::mutex m;
  return m;
}
// Holds addresses only and never dereferences them; membership here is the first test in
// isValidInstance, always read and changed under registryMutex.
std::set<const ImageEffect*>& liveInstances() {
  static std::set<const ImageEffect*> instances;
  return instances;
}

// A per-clip preference property is named by the prefix followed by the clip's name.
std::string clipPropertyName(const char* prefix, const Clip& clip) { return std::string(prefix) + clip.name(); }

// eMessageMessage and any value not listed map to the plain message type.
const char* messageTypeString(Message::MessageTypeEnum type) {
  switch (type) {
    case Message::eMessageFatal: return kOfxMessageFatal;
    case Message::eMessageError: return kOfxMessageError;
    case Message::eMessageWarning: return kOfxMessageWarning;
    case Message::eMessageLog: return kOfxMessageLog;
    case Message::eMessageQuestion: return kOfxMessageQuestion;
    case Message::eMessageMessage:
    default: return kOfxMessageMessage;
  }
}

// Any status other than OK, yes or no, including an error, becomes eMessageReplyFailed.
Message::MessageReplyEnum replyFor(OfxStatus status) {
  switch (status) {
    case kOfxStatOK: return Message::eMessageReplyOK;
    case kOfxStatReplyYes: return Message::eMessageReplyYes;
    case kOfxStatReplyNo: return Message::eMessageReplyNo;
    default: return Message::eMessageReplyFailed;
  }
}

// The time-line suite is optional, so each time-line helper goes through here and throws the
// host-missing-suite exception when the host did not offer it.
const OfxTimeLineSuiteV1& timeLineSuite() {
  const OfxTimeLineSuiteV1* suite = suites().timeLine;
  if (suite == nullptr) throwHostMissingSuiteException(kOfxTimeLineSuite);
  return *suite;
}

}  // namespace

void ClipPreferencesSetter::setClipComponents(const Clip& clip, PixelComponentEnum components) {
  outArgs_.propSetString(clipPropertyName(kOfxImageClipPropComponents_, clip).c_str(),
                         mapPixelComponentEnumToString(components));
  // Each setter raises changed_ after its write, so the flag shows that at least one preference
  // was written into the out arguments.
  changed_ = true;
}

void ClipPreferencesSetter::setClipBitDepth(const Clip& clip, BitDepthEnum depth) {
  outArgs_.propSetString(clipPropertyName(kOfxImageClipPropDepth_, clip).c_str(), mapBitDepthEnumToString(depth));
  changed_ = true;
}

void ClipPreferencesSetter::setPixelAspectRatio(const Clip& clip, double par) {
  outArgs_.propSetDouble(clipPropertyName(kOfxImageClipPropPAR_, clip).c_str(), par);
  changed_ = true;
}

void ClipPreferencesSetter::setOutputFrameRate(double fps) {
  outArgs_.propSetDouble(kOfxImageEffectPropFrameRate, fps);
  changed_ = true;
}

void ClipPreferencesSetter::setOutputPremultiplication(PreMultiplicationEnum premultiplication) {
  outArgs_.propSetString(kOfxImageEffectPropPreMultiplication, mapPreMultiplicationEnumToString(premultiplication));
  changed_ = true;
}

void ClipPreferencesSetter::setOutputFielding(FieldEnum fielding) {
  outArgs_.propSetString(kOfxImageClipPropFieldOrder, mapFieldEnumToString(fielding));
  changed_ = true;
}

void ClipPreferencesSetter::setOutputHasContinousSamples(bool continuous) {
  outArgs_.propSetInt(kOfxImageClipPropContinuousSamples, continuous ? 1 : 0);
  changed_ = true;
}

void ClipPreferencesSetter::setOutputFrameVarying(bool varying) {
  outArgs_.propSetInt(kOfxImageEffectFrameVarying, varying ? 1 : 0);
  changed_ = true;
}

// Order matters: the instance joins the registry before its address is stored in the host's
// properties, so whenever the host can hand the pointer back, isValidInstance already accepts it.
// If storing the pointer fails, the registration is undone before rethrowing.
ImageEffect::ImageEffect(OfxImageEffectHandle handle) : handle_(handle) {
  const OfxImageEffectSuiteV1& suite = Private::imageEffectSuite();
  OfxPropertySetHandle props = nullptr;
  OfxStatus status = suite.getPropertySet(handle, &props);
  // An OK status with a null property set is still reported, as a bad handle.
  if (status != kOfxStatOK || props == nullptr)
    throw Exception::Suite(status == kOfxStatOK ? kOfxStatErrBadHandle : status, "effect instance properties");
  props_.propSetHandle(props);
  status = suite.getParamSet(handle, &paramSet_);
  if (status != kOfxStatOK) throw Exception::Suite(status, "effect instance parameter set");
  context_ = mapContextStringToEnum(props_.propGetString(kOfxImageEffectPropContext));
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    liveInstances().insert(this);
  }
  try {
    props_.propSetPointer(kOfxPropInstanceData, this);
  } catch (...) {
    std::lock_guard<std::mutex> lock(registryMutex());
    liveInstances().erase(this);
    throw;
  }
}

ImageEffect::~ImageEffect() {
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    liveInstances().erase(this);
  }
  // Clearing magic_ makes the second test in isValidInstance fail for this address as well.
  magic_ = 0;
  // A derived constructor may have thrown after ours: never leave the host a
  // pointer to a dead object.
  props_.propSetPointer(kOfxPropInstanceData, nullptr, false);
}

// Holding the lock across both tests keeps the destructor from erasing the entry between them.
// Because of && short-circuiting, magic_ is only read for an address the registry still holds.
bool ImageEffect::isValidInstance(const ImageEffect* candidate) {
  if (candidate == nullptr) return false;
  std::lock_guard<std::mutex> lock(registryMutex());
  return liveInstances().count(candidate) != 0 && candidate->magic_ == kMagic;
}

bool ImageEffect::isInteractive() const { return props_.propGetInt(kOfxPropIsInteractive, 0, false) != 0; }

OfxPointD ImageEffect::getProjectSize() const {
  return OfxPointD{props_.propGetDouble(kOfxImageEffectPropProjectSize, 0),
                   props_.propGetDouble(kOfxImageEffectPropProjectSize, 1)};
}
OfxPointD ImageEffect::getProjectOffset() const {
  return OfxPointD{props_.propGetDouble(kOfxImageEffectPropProjectOffset, 0),
                   props_.propGetDouble(kOfxImageEffectPropProjectOffset, 1)};
}
OfxPointD ImageEffect::getProjectExtent() const {
  return OfxPointD{props_.propGetDouble(kOfxImageEffectPropProjectExtent, 0),
                   props_.propGetDouble(kOfxImageEffectPropProjectExtent, 1)};
}
double ImageEffect::getProjectPixelAspectRatio() const {
  return props_.propGetDouble(kOfxImageEffectPropProjectPixelAspectRatio);
}
double ImageEffect::getEffectDuration() const {
  return props_.propGetDouble(kOfxImageEffectInstancePropEffectDuration);
}
double ImageEffect::getFrameRate() const { return props_.propGetDouble(kOfxImageEffectPropFrameRate); }

// The three modes match sequentialRender in the host description; any other value is refused
// before the host is touched.
void ImageEffect::setSequentialRender(int mode) {
  if (mode < 0 || mode > 2) throw std::invalid_argument("sequential render mode must be 0, 1 or 2");
  props_.propSetInt(kOfxImageEffectInstancePropSequentialRender, mode);
}

void ImageEffect::setSupportsTiles(bool supported) {
  props_.propSetInt(kOfxImageEffectPropSupportsTiles, supported ? 1 : 0);
}

// The lock is held across the host call, so two threads fetching the same new clip cannot both
// insert it. Every later fetch by that name returns the same Clip, which clips_ owns for the life
// of the effect.
Clip* ImageEffect::fetchClip(const std::string& name) {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  auto found = clips_.find(name);
  if (found != clips_.end()) return found->second.get();
  OfxImageClipHandle clipHandle = nullptr;
  OfxPropertySetHandle clipProps = nullptr;
  const OfxStatus status =
      Private::imageEffectSuite().clipGetHandle(handle_, name.c_str(), &clipHandle, &clipProps);
  if (status != kOfxStatOK) throw Exception::Suite(status, "fetching clip " + name);
  if (clipHandle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "host gave no handle for clip " + name);
  // When clipGetHandle gives no property set, the set is asked for separately from the clip
  // handle.
  if (clipProps == nullptr) {
    const OfxStatus propStatus = Private::imageEffectSuite().clipGetPropertySet(clipHandle, &clipProps);
    if (propStatus != kOfxStatOK || clipProps == nullptr)
      throw Exception::Suite(propStatus == kOfxStatOK ? kOfxStatErrBadHandle : propStatus,
                             "properties of clip " + name);
  }
  auto clip = std::make_unique<Clip>(name, clipHandle, clipProps);
  Clip* result = clip.get();
  clips_.emplace(name, std::move(clip));
  return result;
}

// On a cache hit the stored type must equal the one asked for; otherwise TypeRequest is thrown. On
// a miss the host's own type string is checked before P is built. These checks are what make the
// static_cast on later hits sound. Example: calling fetchIntParam on a double parameter throws,
// with a message naming both types.
template <class P>
P* ImageEffect::fetchParam(const std::string& name, ParamTypeEnum type) {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  auto found = params_.find(name);
  if (found != params_.end()) {
    if (found->second->getType() != type)
      throw Exception::TypeRequest("parameter " + name + " is " + found->second->getTypeName() + ", not " +
                                   mapParamTypeEnumToString(type));
    return static_cast<P*>(found->second.get());
  }
  OfxParamHandle paramHandle = nullptr;
  OfxPropertySetHandle paramProps = nullptr;
  const OfxStatus status = Private::parameterSuite().paramGetHandle(paramSet_, name.c_str(), &paramHandle, &paramProps);
  if (status != kOfxStatOK) throw Exception::Suite(status, "fetching parameter " + name);
  if (paramHandle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "host gave no handle for parameter " + name);
  if (paramProps == nullptr) {
    const OfxStatus propStatus = Private::parameterSuite().paramGetPropertySet(paramHandle, &paramProps);
    if (propStatus != kOfxStatOK || paramProps == nullptr)
      throw Exception::Suite(propStatus == kOfxStatOK ? kOfxStatErrBadHandle : propStatus,
                             "properties of parameter " + name);
  }
  const std::string actual = PropertySet(paramProps).propGetString(kOfxParamPropType);
  if (mapParamTypeStringToEnum(actual) != type)
    throw Exception::TypeRequest("parameter " + name + " is " + actual + ", not " + mapParamTypeEnumToString(type));
  auto param = std::make_unique<P>(name, paramHandle, paramProps);
  P* result = param.get();
  params_.emplace(name, std::move(param));
  return result;
}

// Each typed fetcher pairs its parameter class with the ParamTypeEnum that fetchParam checks
// against.
DoubleParam* ImageEffect::fetchDoubleParam(const std::string& n) { return fetchParam<DoubleParam>(n, eDoubleParam); }
Double2DParam* ImageEffect::fetchDouble2DParam(const std::string& n) {
  return fetchParam<Double2DParam>(n, eDouble2DParam);
}
Double3DParam* ImageEffect::fetchDouble3DParam(const std::string& n) {
  return fetchParam<Double3DParam>(n, eDouble3DParam);
}
IntParam* ImageEffect::fetchIntParam(const std::string& n) { return fetchParam<IntParam>(n, eIntParam); }
BooleanParam* ImageEffect::fetchBooleanParam(const std::string& n) {
  return fetchParam<BooleanParam>(n, eBooleanParam);
}
ChoiceParam* ImageEffect::fetchChoiceParam(const std::string& n) { return fetchParam<ChoiceParam>(n, eChoiceParam); }
RGBParam* ImageEffect::fetchRGBParam(const std::string& n) { return fetchParam<RGBParam>(n, eRGBParam); }
RGBAParam* ImageEffect::fetchRGBAParam(const std::string& n) { return fetchParam<RGBAParam>(n, eRGBAParam); }
StringParam* ImageEffect::fetchStringParam(const std::string& n) { return fetchParam<StringParam>(n, eStringParam); }
PushButtonParam* ImageEffect::fetchPushButtonParam(const std::string& n) {
  return fetchParam<PushButtonParam>(n, ePushButtonParam);
}
ParametricParam* ImageEffect::fetchParametricParam(const std::string& n) {
  return fetchParam<ParametricParam>(n, eParametricParam);
}
GroupParam* ImageEffect::fetchGroupParam(const std::string& n) { return fetchParam<GroupParam>(n, eGroupParam); }
PageParam* ImageEffect::fetchPageParam(const std::string& n) { return fetchParam<PageParam>(n, ePageParam); }

// The cache lock is released before any host call. Every host failure, a missing suite or a
// missing parameter set gives eDummyParam instead of throwing, which is what paramExists relies
// on.
ParamTypeEnum ImageEffect::getParamType(const std::string& name) const {
  {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    auto found = params_.find(name);
    if (found != params_.end()) return found->second->getType();
  }
  const OfxParameterSuiteV1* suite = suites().parameter;
  if (suite == nullptr || paramSet_ == nullptr) return eDummyParam;
  OfxParamHandle paramHandle = nullptr;
  OfxPropertySetHandle paramProps = nullptr;
  if (suite->paramGetHandle(paramSet_, name.c_str(), &paramHandle, &paramProps) != kOfxStatOK) return eDummyParam;
  if (paramProps == nullptr && suite->paramGetPropertySet(paramHandle, &paramProps) != kOfxStatOK) return eDummyParam;
  return mapParamTypeStringToEnum(PropertySet(paramProps).propGetString(kOfxParamPropType, 0, false));
}

bool ImageEffect::paramExists(const std::string& name) const { return getParamType(name) != eDummyParam; }

// Reads as not aborted when the image effect suite is absent.
bool ImageEffect::abort() const {
  const OfxImageEffectSuiteV1* suite = suites().imageEffect;
  return suite != nullptr && suite->abort(handle_) != 0;
}

Message::MessageReplyEnum ImageEffect::sendMessage(Message::MessageTypeEnum type, const std::string& id,
                                                   const std::string& message) {
  const HostSuites& s = suites();
  // Prefers the version 2 message suite and falls back to version 1; both message functions take
  // the same arguments here.
  auto send = s.messageV2 != nullptr ? s.messageV2->message : (s.messageV1 != nullptr ? s.messageV1->message : nullptr);
  // Without either suite the text is only logged, and the reply is failed.
  if (send == nullptr) {
    Log::info("Message for the user (host has no message suite): %s", message.c_str());
    return Message::eMessageReplyFailed;
  }
  // The text goes through "%s": a '%' in it must not be read as a format.
  return replyFor(send(handle_, messageTypeString(type), id.c_str(), "%s", message.c_str()));
}

// Persistent messages exist only in the version 2 suite; without it nothing is sent and the reply
// is failed.
Message::MessageReplyEnum ImageEffect::setPersistentMessage(Message::MessageTypeEnum type, const std::string& id,
                                                            const std::string& message) {
  const OfxMessageSuiteV2* suite = suites().messageV2;
  if (suite == nullptr) return Message::eMessageReplyFailed;
  return replyFor(suite->setPersistentMessage(handle_, messageTypeString(type), id.c_str(), "%s", message.c_str()));
}

void ImageEffect::clearPersistentMessage() {
  const OfxMessageSuiteV2* suite = suites().messageV2;
  // The host's status is ignored, and a missing suite makes this a no-op.
  if (suite != nullptr) suite->clearPersistentMessage(handle_);
}

double ImageEffect::timeLineGetTime() const {
  double time = 0.0;
  const OfxStatus status = timeLineSuite().getTime(handle_, &time);
  if (status != kOfxStatOK) throw Exception::Suite(status, "time-line time");
  return time;
}

void ImageEffect::timeLineGotoTime(double time) {
  const OfxStatus status = timeLineSuite().gotoTime(handle_, time);
  if (status != kOfxStatOK) throw Exception::Suite(status, "time-line go to time");
}

void ImageEffect::timeLineGetBounds(double& first, double& last) const {
  const OfxStatus status = timeLineSuite().getTimeBounds(handle_, &first, &last);
  if (status != kOfxStatOK) throw Exception::Suite(status, "time-line bounds");
}

// Opens an undo block on this instance's parameter set; endEditBlock closes it, and either one
// throws on a host error.
void ImageEffect::beginEditBlock(const std::string& label) {
  const OfxStatus status = Private::parameterSuite().paramEditBegin(paramSet_, label.c_str());
  if (status != kOfxStatOK) throw Exception::Suite(status, "opening undo block " + label);
}

void ImageEffect::endEditBlock() {
  const OfxStatus status = Private::parameterSuite().paramEditEnd(paramSet_);
  if (status != kOfxStatOK) throw Exception::Suite(status, "closing an undo block");
}

// The default handlers do nothing; where a result is asked for they return false and leave the
// output arguments untouched.
bool ImageEffect::isIdentity(const IsIdentityArguments&, Clip*&, double&) { return false; }
void ImageEffect::getClipPreferences(ClipPreferencesSetter&) {}
bool ImageEffect::getRegionOfDefinition(const RegionOfDefinitionArguments&, OfxRectD&) { return false; }
void ImageEffect::getRegionsOfInterest(const RegionsOfInterestArguments&, RegionOfInterestSetter&) {}
void ImageEffect::getFramesNeeded(const FramesNeededArguments&, FramesNeededSetter&) {}
bool ImageEffect::getTimeDomain(OfxRangeD&) { return false; }
void ImageEffect::beginSequenceRender(const BeginSequenceRenderArguments&) {}
void ImageEffect::endSequenceRender(const EndSequenceRenderArguments&) {}
void ImageEffect::beginChanged(InstanceChangeReason) {}
void ImageEffect::changedParam(const InstanceChangedArgs&, const std::string&) {}
void ImageEffect::changedClip(const InstanceChangedArgs&, const std::string&) {}
void ImageEffect::endChanged(InstanceChangeReason) {}
void ImageEffect::purgeCaches() {}
void ImageEffect::syncPrivateData() {}
void ImageEffect::beginEdit() {}
void ImageEffect::endEdit() {}

namespace Private {

// Turns a host handle back into its object. A null handle, a missing property set and a pointer
// that is not a live instance each become kOfxStatErrBadHandle.
ImageEffect* retrieveImageEffectPointer(OfxImageEffectHandle handle) {
  if (handle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no effect instance handle");
  OfxPropertySetHandle props = nullptr;
  const OfxStatus status = imageEffectSuite().getPropertySet(handle, &props);
  if (status != kOfxStatOK || props == nullptr)
    throw Exception::Suite(kOfxStatErrBadHandle, "effect instance without properties");
  // A pointer cleared by the destructor, or one left to a destroyed object, fails isValidInstance
  // without being dereferenced.
  auto* effect = static_cast<ImageEffect*>(PropertySet(props).propGetPointer(kOfxPropInstanceData));
  if (!ImageEffect::isValidInstance(effect))
    throw Exception::Suite(kOfxStatErrBadHandle, "no live effect instance behind this handle");
  return effect;
}

}  // namespace Private
}  // namespace OFX
