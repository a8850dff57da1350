#pragma once
// One image fetched from a clip. Owns the host's image handle: the destructor
// gives it back (clipReleaseImage), so hold images in a std::unique_ptr.

#include <string>

#include "ofxsCore.h"
#include "ofxsPropertySet.h"

namespace OFX {

class Image {
 public:
  // Reads the image's properties; releases the handle itself if that throws.
  explicit Image(OfxPropertySetHandle imageHandle);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  PropertySet& getPropertySet() { return props_; }
  OfxPropertySetHandle getHandle() const { return props_.propSetHandle(); }

  // Host memory, or a device pointer when the render runs on CUDA.
  void* getPixelData() const { return data_; }
  int getRowBytes() const { return rowBytes_; }  // may be negative
  OfxRectI getBounds() const { return bounds_; }
  OfxRectI getRegionOfDefinition() const { return regionOfDefinition_; }
  BitDepthEnum getPixelDepth() const { return depth_; }
  PixelComponentEnum getPixelComponents() const { return components_; }
  int getPixelComponentCount() const;
  int getPixelBytes() const;  // 0 for a custom depth or components
  PreMultiplicationEnum getPreMultiplication() const { return premultiplication_; }
  OfxPointD getRenderScale() const { return renderScale_; }
  double getPixelAspectRatio() const { return pixelAspectRatio_; }
  FieldEnum getField() const { return field_; }
  std::string getUniqueIdentifier() const;

  // Address of pixel (x, y) in pixel coordinates; nullptr outside the bounds
  // or for a layout whose pixel size is unknown. Only meaningful for host memory.
  void* getPixelAddress(int x, int y) const;

 private:
  PropertySet props_;
  void* data_ = nullptr;
  int rowBytes_ = 0;
  OfxRectI bounds_{0, 0, 0, 0};
  OfxRectI regionOfDefinition_{0, 0, 0, 0};
  BitDepthEnum depth_ = eBitDepthNone;
  PixelComponentEnum components_ = ePixelComponentNone;
  PreMultiplicationEnum premultiplication_ = eImageOpaque;
  OfxPointD renderScale_{1.0, 1.0};
  double pixelAspectRatio_ = 1.0;
  FieldEnum field_ = eFieldNone;
};

}  // namespace OFX
