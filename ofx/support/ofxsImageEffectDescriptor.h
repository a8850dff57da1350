#pragma once
// The effect descriptor (describe and describe-in-context) and its clip
// descriptors. Setters write the host property immediately and throw when the
// host refuses it.

#include <map>
#include <memory>
#include <string>

#include "ofxsCore.h"
#include "ofxsParamDescriptors.h"
#include "ofxsPropertySet.h"

namespace OFX {

class EffectOverlayDescriptor;

class ClipDescriptor {
 public:
  ClipDescriptor(const std::string& name, OfxPropertySetHandle props);
  ClipDescriptor(const ClipDescriptor&) = delete;
  ClipDescriptor& operator=(const ClipDescriptor&) = delete;

  const std::string& getName() const { return name_; }
  PropertySet& getPropertySet() { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void addSupportedComponent(PixelComponentEnum components);
  void setTemporalClipAccess(bool enabled);
  void setOptional(bool optional);
  void setFieldExtraction(FieldExtractionEnum extraction);
  void setIsMask(bool isMask);
  void setSupportsTiles(bool supported);

 private:
  std::string name_;
  PropertySet props_;
  int componentCount_ = 0;
};

class ImageEffectDescriptor : public ParamSetDescriptor {
 public:
  explicit ImageEffectDescriptor(OfxImageEffectHandle handle);
  ~ImageEffectDescriptor() override;

  OfxImageEffectHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void setVersion(int major, int minor, int micro, const std::string& versionLabel);
  void setPluginGrouping(const std::string& grouping);
  void setPluginDescription(const std::string& description);

  void addSupportedContext(ContextEnum context);
  void addSupportedBitDepth(BitDepthEnum depth);
  void setSingleInstance(bool single);
  void setHostFrameThreading(bool hostThreads);
  void setSupportsMultiResolution(bool supported);
  void setSupportsTiles(bool supported);
  void setTemporalClipAccess(bool enabled);
  void setRenderTwiceAlways(bool always);
  void setSupportsMultipleClipDepths(bool supported);
  void setSupportsMultipleClipPARs(bool supported);
  void setRenderThreadSafety(RenderSafetyEnum safety);
  // 0 any order, 1 strictly sequential, 2 sequential preferred; other values throw std::invalid_argument.
  void setSequentialRender(int mode);
  // Written as the string "true"/"false" (OpenFX 1.5.1).
  void setNoSpatialAwareness(bool noSpatialAwareness);
  void addClipPreferencesSlaveParam(const std::string& paramName);

  // GPU support, written as the strings "true"/"false" that OpenFX 1.5 defines.
  void setSupportsOpenGLRender(bool supported);
  void setSupportsCudaRender(bool supported);
  void setSupportsCudaStream(bool supported);
  void setSupportsMetalRender(bool supported);
  void setSupportsOpenCLBuffersRender(bool supported);  // "OfxImageEffectPropOpenCLRenderSupported"
  void setSupportsOpenCLRender(bool supported) { setSupportsOpenCLBuffersRender(supported); }
  void setSupportsOpenCLImagesRender(bool supported);  // "OfxImageEffectPropOpenCLSupported"

  // Takes ownership. The interact entry is written only when the host draws
  // overlays; as version 1 always, and as version 2 as well when the host
  // offers the draw suite (drawing through that suite needs version 2).
  void setOverlayInteractDescriptor(EffectOverlayDescriptor* descriptor);
  EffectOverlayDescriptor* getOverlayInteractDescriptor() const { return overlay_.get(); }

  // nullptr when the host refuses the clip (logged); the descriptor is owned here.
  ClipDescriptor* defineClip(const std::string& name);

 private:
  OfxImageEffectHandle handle_;
  PropertySet props_;
  int contextCount_ = 0;
  int depthCount_ = 0;
  int slaveParamCount_ = 0;
  std::map<std::string, std::unique_ptr<ClipDescriptor>> clips_;
  std::unique_ptr<EffectOverlayDescriptor> overlay_;
};

}  // namespace OFX
