/*
 * Wraps one host image. The constructor copies the pixel pointer, row stride, bounds, depth,
 * components and other properties from the image's property set into fields, and the destructor
 * hands the handle back through the image effect suite's clipReleaseImage. getPixelBytes
 * multiplies the byte size of the depth by the component count, and getPixelAddress combines that
 * with the bounds and the row stride to locate one pixel. If reading any property throws, the
 * constructor releases the handle itself before rethrowing.
 */
#include "ofxsImage.h"

#include <cstddef>

#include "ofxsHost.h"
#include "ofxsLog.h"

namespace OFX {
namespace {

// Reads the four ints of a rect property in index order 0 to 3, which fill x1, y1, x2 and y2 of
// OfxRectI.
OfxRectI readRect(const PropertySet& props, const char* property) {
  return OfxRectI{props.propGetInt(property, 0), props.propGetInt(property, 1), props.propGetInt(property, 2),
                  props.propGetInt(property, 3)};
}

// Returns quietly on a null handle or a missing suite, as before load or after unload, so the
// destructor never throws; a failed release is only logged.
void release(OfxPropertySetHandle handle) noexcept {
  const OfxImageEffectSuiteV1* suite = suites().imageEffect;
  if (handle == nullptr || suite == nullptr) return;
  const OfxStatus status = suite->clipReleaseImage(handle);
  if (status != kOfxStatOK) Log::error("Releasing an image failed (%s)", mapStatusToString(status));
}

}  // namespace

Image::Image(OfxPropertySetHandle imageHandle) : props_(imageHandle) {
  try {
    data_ = props_.propGetPointer(kOfxImagePropData);
    rowBytes_ = props_.propGetInt(kOfxImagePropRowBytes, 0, false);
    bounds_ = readRect(props_, kOfxImagePropBounds);
    // The region of definition is optional: when it is absent or has fewer than four values, the
    // bounds stand in for it.
    if (props_.propGetDimension(kOfxImagePropRegionOfDefinition, false) >= 4)
      regionOfDefinition_ = readRect(props_, kOfxImagePropRegionOfDefinition);
    else
      regionOfDefinition_ = bounds_;
    depth_ = mapBitDepthStringToEnum(props_.propGetStringInPlace(kOfxImageEffectPropPixelDepth));
    components_ = mapPixelComponentStringToEnum(props_.propGetStringInPlace(kOfxImageEffectPropComponents));
    premultiplication_ =
        mapPreMultiplicationStringToEnum(props_.propGetStringInPlace(kOfxImageEffectPropPreMultiplication, 0, false));
    if (props_.propGetDimension(kOfxImageEffectPropRenderScale, false) >= 2)
      renderScale_ = OfxPointD{props_.propGetDouble(kOfxImageEffectPropRenderScale, 0),
                               props_.propGetDouble(kOfxImageEffectPropRenderScale, 1)};
    if (props_.propGetDimension(kOfxImagePropPixelAspectRatio, false) >= 1)
      pixelAspectRatio_ = props_.propGetDouble(kOfxImagePropPixelAspectRatio, 0);
    field_ = mapFieldStringToEnum(props_.propGetStringInPlace(kOfxImagePropField, 0, false));
  } catch (...) {
    // The destructor will not run for a half-built image: give the handle back here.
    release(imageHandle);
    throw;
  }
}

Image::~Image() { release(props_.propSetHandle()); }

int Image::getPixelComponentCount() const {
  switch (components_) {
    case ePixelComponentRGBA: return 4;
    case ePixelComponentRGB: return 3;
    case ePixelComponentAlpha: return 1;
    default: return 0;
  }
}

// Example: eBitDepthUShort with RGBA gives 2 * 4 = 8 bytes. An unlisted depth or components makes
// one factor 0, so the result is 0.
int Image::getPixelBytes() const {
  int componentBytes = 0;
  switch (depth_) {
    case eBitDepthUByte: componentBytes = 1; break;
    case eBitDepthUShort:
    case eBitDepthHalf: componentBytes = 2; break;
    case eBitDepthFloat: componentBytes = 4; break;
    default: break;
  }
  return componentBytes * getPixelComponentCount();
}

std::string Image::getUniqueIdentifier() const {
  return props_.propGetString(kOfxImagePropUniqueIdentifier, 0, false);
}

void* Image::getPixelAddress(int x, int y) const {
  const int pixelBytes = getPixelBytes();
  if (data_ == nullptr || pixelBytes == 0) return nullptr;
  // Bounds are half-open: x2 and y2 lie one past the last pixel, so x == x2 is already outside.
  if (x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2) return nullptr;
  // Row bytes may be negative (rows stored top-down): stay in signed arithmetic.
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y - bounds_.y1) * rowBytes_ +
                                static_cast<std::ptrdiff_t>(x - bounds_.x1) * pixelBytes;
  // Example: bounds start at (10, 20), rowBytes is 4096 and pixelBytes is 16; pixel (12, 21) then
  // lies 1 * 4096 + 2 * 16 = 4128 bytes past data_.
  return static_cast<char*>(data_) + offset;
}

}  // namespace OFX
