/*
 * Wraps one clip of an effect instance: its name, the host's clip handle and the clip's property
 * set. The queries read clip properties through that property set and map the host's strings into
 * the ofxsCore enumerations. Region-of-definition and image requests go to the image-effect suite.
 * All three image fetches share fetchHandle, which returns null for kOfxStatFailed and throws
 * Exception::Suite for any other failure. fetch then wraps the handle in a heap Image that the
 * caller owns, while fetchImageInto builds the Image inside a slot the caller keeps.
 */
#include "ofxsClip.h"

#include <new>

#include "ofxsHost.h"

namespace OFX {

Clip::Clip(const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props)
    : name_(name), handle_(handle), props_(props) {}

// These flags read index 0 of an int property; any nonzero value counts as true.
bool Clip::isConnected() const { return props_.propGetInt(kOfxImageClipPropConnected, 0, false) != 0; }
bool Clip::isOptional() const { return props_.propGetInt(kOfxImageClipPropOptional, 0, false) != 0; }
bool Clip::isMask() const { return props_.propGetInt(kOfxImageClipPropIsMask, 0, false) != 0; }
bool Clip::hasContinuousSamples() const {
  return props_.propGetInt(kOfxImageClipPropContinuousSamples, 0, false) != 0;
}

BitDepthEnum Clip::getPixelDepth() const {
  return mapBitDepthStringToEnum(props_.propGetStringInPlace(kOfxImageEffectPropPixelDepth));
}
PixelComponentEnum Clip::getPixelComponents() const {
  return mapPixelComponentStringToEnum(props_.propGetStringInPlace(kOfxImageEffectPropComponents));
}
BitDepthEnum Clip::getUnmappedPixelDepth() const {
  return mapBitDepthStringToEnum(props_.propGetStringInPlace(kOfxImageClipPropUnmappedPixelDepth));
}
PixelComponentEnum Clip::getUnmappedPixelComponents() const {
  return mapPixelComponentStringToEnum(props_.propGetStringInPlace(kOfxImageClipPropUnmappedComponents));
}
PreMultiplicationEnum Clip::getPreMultiplication() const {
  return mapPreMultiplicationStringToEnum(props_.propGetStringInPlace(kOfxImageEffectPropPreMultiplication));
}
double Clip::getPixelAspectRatio() const { return props_.propGetDouble(kOfxImagePropPixelAspectRatio); }
double Clip::getFrameRate() const { return props_.propGetDouble(kOfxImageEffectPropFrameRate); }
// The range is two values of one property: index 0 becomes min and index 1 becomes max.
OfxRangeD Clip::getFrameRange() const {
  return OfxRangeD{props_.propGetDouble(kOfxImageEffectPropFrameRange, 0),
                   props_.propGetDouble(kOfxImageEffectPropFrameRange, 1)};
}
double Clip::getUnmappedFrameRate() const { return props_.propGetDouble(kOfxImageEffectPropUnmappedFrameRate); }
OfxRangeD Clip::getUnmappedFrameRange() const {
  return OfxRangeD{props_.propGetDouble(kOfxImageEffectPropUnmappedFrameRange, 0),
                   props_.propGetDouble(kOfxImageEffectPropUnmappedFrameRange, 1)};
}
FieldEnum Clip::getFieldOrder() const {
  return mapFieldStringToEnum(props_.propGetStringInPlace(kOfxImageClipPropFieldOrder, 0, false));
}

OfxRectD Clip::getRegionOfDefinition(double time) const {
  // The zeroed rectangle is returned only when the host answers OK; every other status throws
  // below.
  OfxRectD rod{0.0, 0.0, 0.0, 0.0};
  const OfxStatus status = Private::imageEffectSuite().clipGetRegionOfDefinition(handle_, time, &rod);
  // The clip's name goes into the message, e.g. "region of definition of clip Source", so a logged
  // failure shows which clip failed.
  if (status != kOfxStatOK) throw Exception::Suite(status, "region of definition of clip " + name_);
  return rod;
}

Image* Clip::fetchImage(double time) { return fetch(time, nullptr); }

Image* Clip::fetchImage(double time, const OfxRectD& region) { return fetch(time, &region); }

Image* Clip::fetchImageInto(double time, std::optional<Image>& slot) {
  // Resetting first gives back the slot's previous image before the host is asked for a new one.
  // If the fetch returns null or throws, the slot is left empty rather than holding a stale image.
  slot.reset();
  OfxPropertySetHandle imageHandle = fetchHandle(time, nullptr);
  // Null here means the host has no image at this time, not an error, so the slot stays empty.
  if (imageHandle == nullptr) return nullptr;
  // Image's constructor releases the handle if it throws, and the slot stays empty.
  return &slot.emplace(imageHandle);
}

OfxPropertySetHandle Clip::fetchHandle(double time, const OfxRectD* region) {
  OfxPropertySetHandle imageHandle = nullptr;
  const OfxStatus status = Private::imageEffectSuite().clipGetImage(handle_, time, region, &imageHandle);
  if (status == kOfxStatFailed) return nullptr;  // no image there: the caller treats it as black
  // Any status other than OK or Failed, kOfxStatErrMemory included, becomes an exception that
  // carries the host's status.
  if (status != kOfxStatOK) throw Exception::Suite(status, "fetching an image from clip " + name_);
  return imageHandle;
}

Image* Clip::fetch(double time, const OfxRectD* region) {
  OfxPropertySetHandle imageHandle = fetchHandle(time, region);
  if (imageHandle == nullptr) return nullptr;
  // Image's constructor releases the handle if it throws; an allocation
  // failure happens before it runs, so release the handle here.
  Image* image = new (std::nothrow) Image(imageHandle);
  // The nothrow new reports a failed allocation as null. That lets the host handle be released
  // before bad_alloc propagates; statusForCurrentException later reports it as kOfxStatErrMemory.
  if (image == nullptr) {
    Private::imageEffectSuite().clipReleaseImage(imageHandle);
    throw std::bad_alloc();
  }
  return image;
}

}  // namespace OFX
