// Dispatch of the host's actions to a factory and its effect instances.
// Nothing thrown below may reach the host: every action ends in a status.

#include <cstring>
#include <string>

#include "ofxGPURender.h"
#include "ofxsImageEffect.h"
#include "ofxsLog.h"

namespace OFX {
namespace {

// Returns (1.0, 1.0) when the property has fewer than two values; a scale of (0.5, 0.5) is
// returned unchanged.
OfxPointD readRenderScale(const PropertySet& in) {
  if (in.propGetDimension(kOfxImageEffectPropRenderScale, false) < 2) return OfxPointD{1.0, 1.0};
  return OfxPointD{in.propGetDouble(kOfxImageEffectPropRenderScale, 0),
                   in.propGetDouble(kOfxImageEffectPropRenderScale, 1)};
}

// Reads four integers in x1, y1, x2, y2 order, with no dimension check, unlike readRenderScale.
OfxRectI readRenderWindow(const PropertySet& in) {
  return OfxRectI{in.propGetInt(kOfxImageEffectPropRenderWindow, 0), in.propGetInt(kOfxImageEffectPropRenderWindow, 1),
                  in.propGetInt(kOfxImageEffectPropRenderWindow, 2), in.propGetInt(kOfxImageEffectPropRenderWindow, 3)};
}

// 1.5.1 flags are strings; absent means false.
bool readTrueString(const PropertySet& in, const char* property) {
  // Only the exact text true counts, so a value such as True or 1 reads as false.
  return std::strcmp(in.propGetStringInPlace(property, 0, false), "true") == 0;
}

bool readFlag(const PropertySet& in, const char* property) { return in.propGetInt(property, 0, false) != 0; }

// Fills only the GPU part of an argument struct; RenderArguments and the sequence arguments are
// passed in as their GPURenderArgs base. Each queue or stream pointer is read only when its own
// Enabled flag is non-zero, so a disabled backend's pointer keeps the struct's initial value.
void readGPUArgs(const PropertySet& in, GPURenderArgs& gpu) {
  gpu.isEnabledOpenGLRender = readFlag(in, kOfxImageEffectPropOpenGLEnabled);
  gpu.isEnabledCudaRender = readFlag(in, kOfxImageEffectPropCudaEnabled);
  if (gpu.isEnabledCudaRender) gpu.pCudaStream = in.propGetPointer(kOfxImageEffectPropCudaStream, 0, false);
  gpu.isEnabledMetalRender = readFlag(in, kOfxImageEffectPropMetalEnabled);
  if (gpu.isEnabledMetalRender) gpu.pMetalCmdQ = in.propGetPointer(kOfxImageEffectPropMetalCommandQueue, 0, false);
  gpu.isEnabledOpenCLRender = readFlag(in, kOfxImageEffectPropOpenCLEnabled);
  if (gpu.isEnabledOpenCLRender)
    gpu.pOpenCLCmdQ = in.propGetPointer(kOfxImageEffectPropOpenCLCommandQueue, 0, false);
}

// Only the plug-in-edit and time strings are recognised; any other string, the empty one included,
// counts as a user edit.
InstanceChangeReason readReason(const PropertySet& in) {
  const std::string reason = in.propGetString(kOfxPropChangeReason, 0, false);
  if (reason == kOfxChangePluginEdited) return eChangePluginEdit;
  if (reason == kOfxChangeTime) return eChangeTime;
  return eChangeUserEdit;
}

OfxRangeD readFrameRange(const PropertySet& in) {
  return OfxRangeD{in.propGetDouble(kOfxImageEffectPropFrameRange, 0, false),
                   in.propGetDouble(kOfxImageEffectPropFrameRange, 1, false)};
}

// Writes one out-argument per clip and remembers whether any was written.
class RegionsOfInterestWriter : public RegionOfInterestSetter {
 public:
  // Wraps the host's out-argument set for this action; each setRegionOfInterest call adds one
  // property to it.
  explicit RegionsOfInterestWriter(OfxPropertySetHandle out) : out_(out) {}
  void setRegionOfInterest(const Clip& clip, const OfxRectD& r) override {
    // For a clip named Source this writes OfxImageClipPropRoI_Source with the four values x1, y1,
    // x2 and y2.
    const std::string name = std::string(kOfxImageClipPropRoI_) + clip.name();
    out_.propSetDoubleN(name.c_str(), {r.x1, r.y1, r.x2, r.y2});
    // A single call for any one clip is enough to make the action report kOfxStatOK.
    written_ = true;
  }
  bool written() const { return written_; }

 private:
  PropertySet out_;
  bool written_ = false;
};

// Follows the same pattern as RegionsOfInterestWriter, but writes a min and max range per clip; a
// clip named Source gets OfxImageClipPropFrameRange_Source.
class FramesNeededWriter : public FramesNeededSetter {
 public:
  explicit FramesNeededWriter(OfxPropertySetHandle out) : out_(out) {}
  void setFramesNeeded(const Clip& clip, const OfxRangeD& range) override {
    const std::string name = std::string(kOfxImageClipPropFrameRange_) + clip.name();
    out_.propSetDoubleN(name.c_str(), {range.min, range.max});
    written_ = true;
  }
  bool written() const { return written_; }

 private:
  PropertySet out_;
  bool written_ = false;
};

// Maps the host's handle to its ImageEffect object. The result is dereferenced directly, so each
// caller relies on the handle belonging to an existing instance.
ImageEffect& instance(const void* handle) {
  return *Private::retrieveImageEffectPointer(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)));
}

// Only strips the const; describe, describeInContext and createInstance use this raw handle rather
// than instance().
OfxImageEffectHandle effectHandle(const void* handle) {
  return static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
}

OfxStatus load(PluginFactory& factory) {
  // Private::loadAction runs before factory.load, and unloadAction undoes it when factory.load
  // throws.
  Private::loadAction();
  try {
    factory.load();
  } catch (...) {
    Private::unloadAction();  // the host sends no unload after a failed load
    // Rethrown, so that mainEntry turns the exception into the status the host sees.
    throw;
  }
  return kOfxStatOK;
}

// unloadAction runs once whether factory.unload returns or throws, and any exception still goes on
// to mainEntry.
OfxStatus unload(PluginFactory& factory) {
  try {
    factory.unload();
  } catch (...) {
    Private::unloadAction();
    throw;
  }
  Private::unloadAction();
  return kOfxStatOK;
}

OfxStatus describeInContext(PluginFactory& factory, const void* handle, const PropertySet& in) {
  const std::string text = in.propGetString(kOfxImageEffectPropContext);
  const ContextEnum context = mapContextStringToEnum(text);
  // An unrecognised context is refused before any descriptor is built, so the factory never
  // receives eContextNone.
  if (context == eContextNone) {
    Log::error("Describe in context: unknown context '%s'", text.c_str());
    return kOfxStatErrUnsupported;
  }
  ImageEffectDescriptor desc(effectHandle(handle));
  factory.describeInContext(desc, context);
  return kOfxStatOK;
}

OfxStatus createInstance(PluginFactory& factory, const void* handle) {
  const OfxImageEffectHandle effect = effectHandle(handle);
  // A null handle is answered with kOfxStatErrBadHandle before the suite is called.
  if (effect == nullptr) return kOfxStatErrBadHandle;
  OfxPropertySetHandle props = nullptr;
  const OfxStatus status = Private::imageEffectSuite().getPropertySet(effect, &props);
  // If fetching the property set fails, the function throws, and mainEntry converts that into a
  // status.
  if (status != kOfxStatOK) throw Exception::Suite(status, "effect instance properties");
  const ContextEnum context = mapContextStringToEnum(PropertySet(props).propGetString(kOfxImageEffectPropContext));
  // The returned pointer is only tested against null and is not kept by this function.
  ImageEffect* created = factory.createInstance(effect, context);
  if (created == nullptr) {
    Log::error("Create instance: the factory made no instance");
    return kOfxStatFailed;
  }
  return kOfxStatOK;
}

// Collects the host's render arguments into RenderArguments and calls the effect's render, letting
// any exception rise to mainEntry.
OfxStatus render(const void* handle, const PropertySet& in) {
  ImageEffect& effect = instance(handle);
  RenderArguments args;
  args.time = in.propGetDouble(kOfxPropTime);
  args.renderWindow = readRenderWindow(in);
  args.renderScale = readRenderScale(in);
  args.fieldToRender = mapFieldStringToEnum(in.propGetStringInPlace(kOfxImageEffectPropFieldToRender, 0, false));
  args.sequentialRenderStatus = readFlag(in, kOfxImageEffectPropSequentialRenderStatus);
  args.interactiveRenderStatus = readFlag(in, kOfxImageEffectPropInteractiveRenderStatus);
  args.renderQualityDraft = readFlag(in, kOfxImageEffectPropRenderQualityDraft);
  args.noSpatialAwareness = readTrueString(in, kOfxImageEffectPropNoSpatialAwareness);
  args.thumbnailRender = readTrueString(in, kOfxImageEffectPropThumbnailRender);
  readGPUArgs(in, args);
  effect.render(args);
  return kOfxStatOK;
}

// Shared by begin and end sequence render, so Args needs every member assigned below. A frame-step
// property with no values gives a step of 1.0.
template <class Args>
void readSequenceArgs(const PropertySet& in, Args& args) {
  args.frameRange = readFrameRange(in);
  args.frameStep = in.propGetDimension(kOfxImageEffectPropFrameStep, false) > 0
                       ? in.propGetDouble(kOfxImageEffectPropFrameStep, 0, false)
                       : 1.0;
  args.isInteractive = readFlag(in, kOfxPropIsInteractive);
  args.renderScale = readRenderScale(in);
  args.sequentialRenderStatus = readFlag(in, kOfxImageEffectPropSequentialRenderStatus);
  args.interactiveRenderStatus = readFlag(in, kOfxImageEffectPropInteractiveRenderStatus);
  args.thumbnailRender = readTrueString(in, kOfxImageEffectPropThumbnailRender);
  readGPUArgs(in, args);
}

OfxStatus isIdentity(const void* handle, const PropertySet& in, PropertySet& out) {
  ImageEffect& effect = instance(handle);
  IsIdentityArguments args;
  args.time = in.propGetDouble(kOfxPropTime);
  args.renderWindow = readRenderWindow(in);
  args.renderScale = readRenderScale(in);
  args.fieldToRender = mapFieldStringToEnum(in.propGetStringInPlace(kOfxImageEffectPropFieldToRender, 0, false));
  args.thumbnailRender = readTrueString(in, kOfxImageEffectPropThumbnailRender);
  Clip* identityClip = nullptr;
  // Starts at the render time, so an effect that names a clip but leaves the time alone reports
  // the current time.
  double identityTime = args.time;
  // Without a clip to pass through there is no identity to report.
  if (!effect.isIdentity(args, identityClip, identityTime) || identityClip == nullptr) return kOfxStatReplyDefault;
  out.propSetString(kOfxPropName, identityClip->name());
  out.propSetDouble(kOfxPropTime, identityTime);
  return kOfxStatOK;
}

OfxStatus instanceChanged(const void* handle, const PropertySet& in) {
  ImageEffect& effect = instance(handle);
  InstanceChangedArgs args;
  args.reason = readReason(in);
  args.time = in.propGetDouble(kOfxPropTime, 0, false);
  args.renderScale = readRenderScale(in);
  const std::string type = in.propGetString(kOfxPropType);
  const std::string name = in.propGetString(kOfxPropName);
  // Only an exact kOfxTypeClip string goes to changedClip; every other type string reaches
  // changedParam.
  if (type == kOfxTypeClip) {
    effect.changedClip(args, name);
  } else {
    // Hosts differ on the parameter type string (kOfxTypeParameter or ...Instance).
    effect.changedParam(args, name);
  }
  return kOfxStatOK;
}

// Compares the action with each known name in turn and hands it to the first match; an action that
// matches nothing returns kOfxStatReplyDefault. Every branch that needs the effect object goes
// through instance(handle).
OfxStatus dispatch(PluginFactory& factory, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs) {
  const PropertySet in(inArgs);
  PropertySet out(outArgs);
  auto is = [action](const char* name) { return std::strcmp(action, name) == 0; };

  if (is(kOfxImageEffectActionRender)) return render(handle, in);
  if (is(kOfxImageEffectActionIsIdentity)) return isIdentity(handle, in, out);
  if (is(kOfxImageEffectActionGetRegionOfDefinition)) {
    RegionOfDefinitionArguments args;
    args.time = in.propGetDouble(kOfxPropTime, 0, false);
    args.renderScale = readRenderScale(in);
    // rod starts as zeros, but it is written out only when the effect returns true; a false return
    // leaves the out-arguments untouched.
    OfxRectD rod{0.0, 0.0, 0.0, 0.0};
    if (!instance(handle).getRegionOfDefinition(args, rod)) return kOfxStatReplyDefault;
    out.propSetDoubleN(kOfxImageEffectPropRegionOfDefinition, {rod.x1, rod.y1, rod.x2, rod.y2});
    return kOfxStatOK;
  }
  if (is(kOfxImageEffectActionGetRegionsOfInterest)) {
    RegionsOfInterestArguments args;
    args.time = in.propGetDouble(kOfxPropTime, 0, false);
    args.renderScale = readRenderScale(in);
    const std::vector<double> roi = in.propGetDoubleN(kOfxImageEffectPropRegionOfInterest, false);
    // With fewer than four values, args.regionOfInterest keeps the struct's default.
    if (roi.size() >= 4) args.regionOfInterest = OfxRectD{roi[0], roi[1], roi[2], roi[3]};
    RegionsOfInterestWriter writer(outArgs);
    instance(handle).getRegionsOfInterest(args, writer);
    // The status depends on whether the effect wrote any clip's region, not on what it wrote.
    return writer.written() ? kOfxStatOK : kOfxStatReplyDefault;
  }
  if (is(kOfxImageEffectActionGetFramesNeeded)) {
    FramesNeededArguments args;
    args.time = in.propGetDouble(kOfxPropTime, 0, false);
    FramesNeededWriter writer(outArgs);
    instance(handle).getFramesNeeded(args, writer);
    return writer.written() ? kOfxStatOK : kOfxStatReplyDefault;
  }
  if (is(kOfxImageEffectActionGetClipPreferences)) {
    ClipPreferencesSetter preferences(outArgs);
    instance(handle).getClipPreferences(preferences);
    // changed() on the setter decides the status, as written() does for the writers above.
    return preferences.changed() ? kOfxStatOK : kOfxStatReplyDefault;
  }
  if (is(kOfxImageEffectActionGetTimeDomain)) {
    OfxRangeD range{0.0, 0.0};
    if (!instance(handle).getTimeDomain(range)) return kOfxStatReplyDefault;
    out.propSetDoubleN(kOfxImageEffectPropFrameRange, {range.min, range.max});
    return kOfxStatOK;
  }
  if (is(kOfxImageEffectActionBeginSequenceRender)) {
    BeginSequenceRenderArguments args;
    readSequenceArgs(in, args);
    // Only begin reads no-spatial-awareness; end sequence render gets just the shared fields.
    args.noSpatialAwareness = readTrueString(in, kOfxImageEffectPropNoSpatialAwareness);
    instance(handle).beginSequenceRender(args);
    return kOfxStatOK;
  }
  if (is(kOfxImageEffectActionEndSequenceRender)) {
    EndSequenceRenderArguments args;
    readSequenceArgs(in, args);
    instance(handle).endSequenceRender(args);
    return kOfxStatOK;
  }
  if (is(kOfxActionInstanceChanged)) return instanceChanged(handle, in);
  if (is(kOfxActionBeginInstanceChanged)) {
    // The begin and end of a batch of changes carry only the reason, read as in instanceChanged.
    instance(handle).beginChanged(readReason(in));
    return kOfxStatOK;
  }
  if (is(kOfxActionEndInstanceChanged)) {
    instance(handle).endChanged(readReason(in));
    return kOfxStatOK;
  }
  if (is(kOfxActionCreateInstance)) return createInstance(factory, handle);
  if (is(kOfxActionDestroyInstance)) {
    // The instance object is deleted here, so its handle must not reach instance() after this
    // action.
    delete &instance(handle);
    return kOfxStatOK;
  }
  if (is(kOfxActionPurgeCaches)) {
    instance(handle).purgeCaches();
    return kOfxStatOK;
  }
  if (is(kOfxActionSyncPrivateData)) {
    instance(handle).syncPrivateData();
    return kOfxStatOK;
  }
  if (is(kOfxActionBeginInstanceEdit)) {
    instance(handle).beginEdit();
    return kOfxStatOK;
  }
  if (is(kOfxActionEndInstanceEdit)) {
    instance(handle).endEdit();
    return kOfxStatOK;
  }
  // Builds an ImageEffectDescriptor on the raw handle instead of calling instance().
  if (is(kOfxActionDescribe)) {
    ImageEffectDescriptor desc(effectHandle(handle));
    factory.describe(desc);
    return kOfxStatOK;
  }
  if (is(kOfxImageEffectActionDescribeInContext)) return describeInContext(factory, handle, in);
  if (is(kOfxActionLoad)) return load(factory);
  if (is(kOfxActionUnload)) return unload(factory);
  return kOfxStatReplyDefault;
}

}  // namespace

namespace Private {

// The C entry point for every action, marked noexcept. A null action name gives kOfxStatErrValue
// and a null factory gives kOfxStatFailed, each logged. Otherwise dispatch runs inside a
// catch-all, and Exception::statusForCurrentException picks the status.
OfxStatus mainEntry(PluginFactory* factory, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                    OfxPropertySetHandle outArgs) noexcept {
  if (action == nullptr) {
    Log::error("An OpenFX action arrived without a name");
    return kOfxStatErrValue;
  }
  if (factory == nullptr) {
    Log::error("OpenFX action %s for a plug-in whose factory no longer exists", action);
    return kOfxStatFailed;
  }
  try {
    return dispatch(*factory, action, handle, inArgs, outArgs);
  } catch (...) {
    std::string where;
    // Building the context text can itself throw, from getID or from string allocation, so it has
    // its own catch. On failure the bare action name is used, for example
    // OfxImageEffectActionRender without the id in brackets.
    try {
      where = std::string(action) + " (" + factory->getID() + ")";
    } catch (...) {
      where.clear();
    }
    return Exception::statusForCurrentException(where.empty() ? action : where.c_str());
  }
}

}  // namespace Private
}  // namespace OFX
