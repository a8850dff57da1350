#pragma once
// The effect instance and the argument records of its actions. Including this
// header gives the whole support layer except interacts and threading helpers.

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ofxGPURender.h"
#include "ofxsClip.h"
#include "ofxsCore.h"
#include "ofxsHost.h"
#include "ofxsImage.h"
#include "ofxsImageEffectDescriptor.h"
#include "ofxsLog.h"
#include "ofxsParamDescriptors.h"
#include "ofxsParams.h"
#include "ofxsPluginFactory.h"
#include "ofxsPropertySet.h"

namespace OFX {

// GPU hand-over shared by render and the sequence-render brackets. A queue or
// stream is set only when its API is enabled.
struct GPURenderArgs {
  bool isEnabledOpenGLRender = false;
  bool isEnabledCudaRender = false;
  void* pCudaStream = nullptr;
  bool isEnabledMetalRender = false;
  void* pMetalCmdQ = nullptr;
  bool isEnabledOpenCLRender = false;
  void* pOpenCLCmdQ = nullptr;
};

struct RenderArguments : GPURenderArgs {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
  bool renderQualityDraft = false;
  bool noSpatialAwareness = false;
  bool thumbnailRender = false;
};

struct BeginSequenceRenderArguments : GPURenderArgs {
  OfxRangeD frameRange{0.0, 0.0};
  double frameStep = 1.0;
  bool isInteractive = false;
  OfxPointD renderScale{1.0, 1.0};
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
  bool noSpatialAwareness = false;
  bool thumbnailRender = false;
};

struct EndSequenceRenderArguments : GPURenderArgs {
  OfxRangeD frameRange{0.0, 0.0};
  double frameStep = 1.0;
  bool isInteractive = false;
  OfxPointD renderScale{1.0, 1.0};
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
  bool thumbnailRender = false;
};

struct IsIdentityArguments {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
  bool thumbnailRender = false;
};

struct RegionOfDefinitionArguments {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
};

struct RegionsOfInterestArguments {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectD regionOfInterest{0.0, 0.0, 0.0, 0.0};
};

struct FramesNeededArguments {
  double time = 0.0;
};

struct InstanceChangedArgs {
  InstanceChangeReason reason = eChangeUserEdit;
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
};

class RegionOfInterestSetter {
 public:
  virtual ~RegionOfInterestSetter() = default;
  virtual void setRegionOfInterest(const Clip& clip, const OfxRectD& region) = 0;
};

class FramesNeededSetter {
 public:
  virtual ~FramesNeededSetter() = default;
  virtual void setFramesNeeded(const Clip& clip, const OfxRangeD& range) = 0;
};

// Writes the clip-preferences out-arguments.
class ClipPreferencesSetter {
 public:
  explicit ClipPreferencesSetter(OfxPropertySetHandle outArgs) : outArgs_(outArgs) {}

  void setClipComponents(const Clip& clip, PixelComponentEnum components);
  void setClipBitDepth(const Clip& clip, BitDepthEnum depth);
  void setPixelAspectRatio(const Clip& clip, double par);
  void setOutputFrameRate(double fps);
  void setOutputPremultiplication(PreMultiplicationEnum premultiplication);
  void setOutputFielding(FieldEnum fielding);
  void setOutputHasContinousSamples(bool continuous);
  void setOutputFrameVarying(bool varying);

  // True once anything was written: the action then answers OK, else default.
  bool changed() const { return changed_; }

 private:
  PropertySet outArgs_;
  bool changed_ = false;
};

// Base class of every effect instance. The constructor stores `this` in the
// instance's private-data property; actions find the object through it.
class ImageEffect {
 public:
  explicit ImageEffect(OfxImageEffectHandle handle);
  virtual ~ImageEffect();
  ImageEffect(const ImageEffect&) = delete;
  ImageEffect& operator=(const ImageEffect&) = delete;

  OfxImageEffectHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }
  OfxParamSetHandle getParamSetHandle() const { return paramSet_; }

  ContextEnum getContext() const { return context_; }
  bool isInteractive() const;
  OfxPointD getProjectSize() const;
  OfxPointD getProjectOffset() const;
  OfxPointD getProjectExtent() const;
  double getProjectPixelAspectRatio() const;
  double getEffectDuration() const;
  double getFrameRate() const;

  // Instance properties an effect may change after creation.
  void setSequentialRender(int mode);  // 0, 1 or 2
  void setSupportsTiles(bool supported);

  // Throws Exception::Suite when the host has no clip of that name. The clip
  // stays owned by the instance.
  Clip* fetchClip(const std::string& name);

  // Throw Exception::Suite when no parameter of that name exists and
  // Exception::TypeRequest when it has another type. Owned by the instance.
  DoubleParam* fetchDoubleParam(const std::string& name);
  Double2DParam* fetchDouble2DParam(const std::string& name);
  Double3DParam* fetchDouble3DParam(const std::string& name);
  IntParam* fetchIntParam(const std::string& name);
  BooleanParam* fetchBooleanParam(const std::string& name);
  ChoiceParam* fetchChoiceParam(const std::string& name);
  RGBParam* fetchRGBParam(const std::string& name);
  RGBAParam* fetchRGBAParam(const std::string& name);
  StringParam* fetchStringParam(const std::string& name);
  PushButtonParam* fetchPushButtonParam(const std::string& name);
  ParametricParam* fetchParametricParam(const std::string& name);
  GroupParam* fetchGroupParam(const std::string& name);
  PageParam* fetchPageParam(const std::string& name);

  bool paramExists(const std::string& name) const;
  // eDummyParam when the parameter does not exist.
  ParamTypeEnum getParamType(const std::string& name) const;

  // True when the host asks the current render to stop.
  bool abort() const;

  Message::MessageReplyEnum sendMessage(Message::MessageTypeEnum type, const std::string& id,
                                        const std::string& message);
  Message::MessageReplyEnum setPersistentMessage(Message::MessageTypeEnum type, const std::string& id,
                                                 const std::string& message);
  void clearPersistentMessage();

  // Time-line suite; throws Exception::HostInadequate without it.
  double timeLineGetTime() const;
  void timeLineGotoTime(double time);
  void timeLineGetBounds(double& first, double& last) const;

  // Groups the parameter changes in between into one undo step.
  void beginEditBlock(const std::string& label);
  void endEditBlock();

  // Actions. Defaults do what a host expects from an effect that does not trap them.
  virtual void render(const RenderArguments& args) = 0;
  virtual bool isIdentity(const IsIdentityArguments& args, Clip*& identityClip, double& identityTime);
  virtual void getClipPreferences(ClipPreferencesSetter& preferences);
  virtual bool getRegionOfDefinition(const RegionOfDefinitionArguments& args, OfxRectD& rod);
  virtual void getRegionsOfInterest(const RegionsOfInterestArguments& args, RegionOfInterestSetter& rois);
  virtual void getFramesNeeded(const FramesNeededArguments& args, FramesNeededSetter& frames);
  virtual bool getTimeDomain(OfxRangeD& range);
  virtual void beginSequenceRender(const BeginSequenceRenderArguments& args);
  virtual void endSequenceRender(const EndSequenceRenderArguments& args);
  virtual void beginChanged(InstanceChangeReason reason);
  virtual void changedParam(const InstanceChangedArgs& args, const std::string& paramName);
  virtual void changedClip(const InstanceChangedArgs& args, const std::string& clipName);
  virtual void endChanged(InstanceChangeReason reason);
  virtual void purgeCaches();
  virtual void syncPrivateData();
  virtual void beginEdit();
  virtual void endEdit();

  // True when `candidate` is a live instance made through this class.
  static bool isValidInstance(const ImageEffect* candidate);

 private:
  template <class P>
  P* fetchParam(const std::string& name, ParamTypeEnum type);

  static constexpr unsigned kMagic = 0x0F5EFFECu;
  unsigned magic_ = kMagic;
  OfxImageEffectHandle handle_;
  PropertySet props_;
  OfxParamSetHandle paramSet_ = nullptr;
  ContextEnum context_ = eContextNone;

  mutable std::mutex cacheMutex_;  // render threads and the main thread fetch concurrently
  std::map<std::string, std::unique_ptr<Clip>> clips_;
  std::map<std::string, std::unique_ptr<Param>> params_;
};

// One undo step for everything a scope changes, closed on every way out. A host that refuses the
// block still takes the values; the block is then not ended either.
class ScopedEditBlock {
 public:
  ScopedEditBlock(ImageEffect& effect, const std::string& label) : effect_(effect) {
    try {
      effect_.beginEditBlock(label);
      open_ = true;
    } catch (const std::exception&) {
    }
  }
  ~ScopedEditBlock() {
    if (!open_) return;
    try {
      effect_.endEditBlock();
    } catch (...) {
    }
  }
  ScopedEditBlock(const ScopedEditBlock&) = delete;
  ScopedEditBlock& operator=(const ScopedEditBlock&) = delete;

 private:
  ImageEffect& effect_;
  bool open_ = false;
};

namespace Private {
// The instance behind a handle, or throws Exception::Suite(kOfxStatErrBadHandle).
ImageEffect* retrieveImageEffectPointer(OfxImageEffectHandle handle);
}  // namespace Private

}  // namespace OFX
