#pragma once
// A clip of an effect instance.

#include <optional>
#include <string>

#include "ofxsCore.h"
#include "ofxsImage.h"
#include "ofxsPropertySet.h"

namespace OFX {

class Clip {
 public:
  Clip(const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props);
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

  const std::string& name() const { return name_; }
  const std::string& getName() const { return name_; }
  OfxImageClipHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }

  bool isConnected() const;
  bool isOptional() const;
  bool isMask() const;
  bool hasContinuousSamples() const;

  BitDepthEnum getPixelDepth() const;
  PixelComponentEnum getPixelComponents() const;
  BitDepthEnum getUnmappedPixelDepth() const;
  PixelComponentEnum getUnmappedPixelComponents() const;
  PreMultiplicationEnum getPreMultiplication() const;
  PreMultiplicationEnum getPremultiplicationState() const { return getPreMultiplication(); }
  double getPixelAspectRatio() const;
  double getFrameRate() const;
  OfxRangeD getFrameRange() const;
  double getUnmappedFrameRate() const;
  OfxRangeD getUnmappedFrameRange() const;
  FieldEnum getFieldOrder() const;

  // Canonical coordinates. Throws Exception::Suite when the host fails.
  OfxRectD getRegionOfDefinition(double time) const;

  // nullptr when the host has no image there (kOfxStatFailed); other failures
  // throw (kOfxStatErrMemory included). The caller owns the image.
  Image* fetchImage(double time);
  Image* fetchImage(double time, const OfxRectD& region);
  // The same, but the image is built in `slot`, which first gives back the image it held: a
  // caller that keeps its slots from frame to frame fetches without allocating.
  Image* fetchImageInto(double time, std::optional<Image>& slot);

 private:
  // The host's handle of the image (null when it has none); throws as fetchImage does.
  OfxPropertySetHandle fetchHandle(double time, const OfxRectD* region);
  Image* fetch(double time, const OfxRectD* region);

  std::string name_;
  OfxImageClipHandle handle_;
  PropertySet props_;
};

}  // namespace OFX
