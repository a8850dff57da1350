#pragma once
// A 32-bit float RGBA image in host memory, laid out as a host hands it to a
// plug-in: bottom row first, rows rowBytes apart (rowBytes may exceed width * 16).

#include <cstddef>
#include <functional>
#include <vector>

#include "ofxCore.h"

namespace orvix::testhost {

struct RGBA {
  float r = 0, g = 0, b = 0, a = 0;
};

class HostImage {
 public:
  HostImage() = default;
  // bounds in pixel coordinates; rowPaddingBytes extra bytes after each row (a multiple of 4).
  explicit HostImage(OfxRectI bounds, int rowPaddingBytes = 0);
  HostImage(int width, int height, int rowPaddingBytes = 0) : HostImage(OfxRectI{0, 0, width, height}, rowPaddingBytes) {}

  int width() const { return bounds_.x2 - bounds_.x1; }
  int height() const { return bounds_.y2 - bounds_.y1; }
  const OfxRectI& bounds() const { return bounds_; }
  int rowBytes() const { return rowBytes_; }
  bool empty() const { return width() <= 0 || height() <= 0; }
  std::size_t byteSize() const { return data_.size(); }

  // The bottom-left pixel, as kOfxImagePropData points to it.
  void* data() { return data_.data(); }
  const void* data() const { return data_.data(); }

  // x, y in pixel coordinates (bounds.x1 <= x < bounds.x2).
  RGBA& at(int x, int y);
  const RGBA& at(int x, int y) const;
  void fill(const RGBA& colour);
  void fill(const std::function<RGBA(int x, int y)>& pixel);
  // The bytes in the row padding, for checking that a plug-in never writes there.
  bool paddingUntouched(unsigned char marker = 0xAB) const;

 private:
  OfxRectI bounds_{0, 0, 0, 0};
  int rowBytes_ = 0;
  std::vector<unsigned char> data_;
};

// Same size and the same bits in every pixel, each image read from its own bounds' corner.
bool samePixels(const HostImage& a, const HostImage& b);

// Test patterns, also used by the renderer when no input files are given.
HostImage gradientCheckerPattern(int width, int height);
HostImage radialStripePattern(int width, int height);

}  // namespace orvix::testhost
