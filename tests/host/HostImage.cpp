/*
 * Builds and inspects float RGBA images held in host memory. The constructor sizes one contiguous
 * byte buffer with rowBytes per row: the pixel data first, then padding filled with a marker.
 * Every pixel access goes through at(), which places pixel coordinates relative to the lower-left
 * corner of the bounds. fill and the two test patterns write through at(). paddingUntouched reads
 * back the marker bytes after each row, and samePixels compares two images bit for bit, each read
 * from its own corner.
 */
#include "host/HostImage.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace orvix::testhost {

namespace {
constexpr unsigned char kPaddingMarker = 0xAB;
}

HostImage::HostImage(OfxRectI bounds, int rowPaddingBytes) : bounds_(bounds) {
  // A padding that is a multiple of 4 keeps rowBytes a multiple of 4, so every row start stays
  // aligned for the float access in at().
  if (rowPaddingBytes < 0 || rowPaddingBytes % 4 != 0)
    throw std::invalid_argument("row padding must be a non-negative multiple of 4");
  // Inverted bounds clamp to zero so the buffer size never goes negative. For example, x1=5 and
  // x2=2 give w=0, and rowBytes is then the padding alone.
  const int w = width() > 0 ? width() : 0;
  const int h = height() > 0 ? height() : 0;
  // Example: a width of 3 with 8 bytes of padding gives 3*16+8 = 56 bytes per row; a height of 2
  // gives 112 bytes.
  rowBytes_ = w * static_cast<int>(sizeof(RGBA)) + rowPaddingBytes;
  data_.assign(static_cast<std::size_t>(rowBytes_) * h, 0);
  // Padding carries a marker so writes past the row end can be detected.
  for (int y = 0; y < h; ++y)
    std::memset(data_.data() + static_cast<std::size_t>(y) * rowBytes_ + w * sizeof(RGBA), kPaddingMarker,
                rowPaddingBytes);
}

RGBA& HostImage::at(int x, int y) {
  if (x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2)
    throw std::out_of_range("pixel outside the image bounds");
  // Buffer row 0 is bounds.y1, the bottom row. Example: with x1=10, y1=20 and rowBytes 56,
  // at(11,21) starts at byte 56 and returns element 1 of that row.
  auto* row = data_.data() + static_cast<std::size_t>(y - bounds_.y1) * rowBytes_;
  return reinterpret_cast<RGBA*>(row)[x - bounds_.x1];
}

// Shares the non-const overload's bounds check and addressing; the result is handed back as const.
const RGBA& HostImage::at(int x, int y) const { return const_cast<HostImage*>(this)->at(x, y); }

void HostImage::fill(const RGBA& colour) {
  fill([&](int, int) { return colour; });
}

// Visits rows from y1 upward and passes absolute pixel coordinates, so the callback sees the same
// coordinates that at() takes.
void HostImage::fill(const std::function<RGBA(int x, int y)>& pixel) {
  for (int y = bounds_.y1; y < bounds_.y2; ++y)
    for (int x = bounds_.x1; x < bounds_.x2; ++x) at(x, y) = pixel(x, y);
}

// Only the bytes from width*16 up to rowBytes are checked. With no padding, or with empty bounds,
// no byte is read and the result is true.
bool HostImage::paddingUntouched(unsigned char marker) const {
  const std::size_t used = static_cast<std::size_t>(width()) * sizeof(RGBA);
  for (int y = 0; y < height(); ++y) {
    const auto* row = data_.data() + static_cast<std::size_t>(y) * rowBytes_;
    for (std::size_t i = used; i < static_cast<std::size_t>(rowBytes_); ++i)
      if (row[i] != marker) return false;
  }
  return true;
}

// u and v run from 0 to 1 across the image; the >1 guards avoid dividing by zero on one-pixel
// images. Example 64x32: cell = 32/8 = 4, and at pixel (5,2) the sum is 1+0, which is odd, so that
// cell is light (k=1).
HostImage gradientCheckerPattern(int width, int height) {
  HostImage image(width, height);
  image.fill([&](int x, int y) {
    const float u = width > 1 ? float(x) / float(width - 1) : 0.f;
    const float v = height > 1 ? float(y) / float(height - 1) : 0.f;
    const int cell = std::max(1, std::min(width, height) / 8);
    const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
    const float k = dark ? 0.55f : 1.0f;
    return RGBA{u * k, v * k, (1.f - u) * k, 1.f};
  });
  return image;
}

// Distances are scaled by half the shorter side and measured from pixel centres, so r reaches 1 at
// the edge of the inscribed circle. The stripe value stays within 0..1.
HostImage radialStripePattern(int width, int height) {
  HostImage image(width, height);
  const float cx = 0.5f * float(width), cy = 0.5f * float(height);
  const float scale = 0.5f * float(std::max(1, std::min(width, height)));
  image.fill([&](int x, int y) {
    const float dx = (float(x) + 0.5f - cx) / scale, dy = (float(y) + 0.5f - cy) / scale;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float stripe = 0.5f + 0.5f * std::cos(r * 18.0f);
    return RGBA{0.95f * stripe + 0.05f, 0.45f * stripe + 0.1f, 0.15f, 1.f};
  });
  return image;
}

// The bounds may differ; only the sizes must match. memcmp compares raw bits, so equal NaN
// patterns match while +0 and -0 differ. Padding is not compared.
bool samePixels(const HostImage& a, const HostImage& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const RGBA& p = a.at(a.bounds().x1 + x, a.bounds().y1 + y);
      const RGBA& q = b.at(b.bounds().x1 + x, b.bounds().y1 + y);
      if (std::memcmp(&p, &q, sizeof(RGBA)) != 0) return false;
    }
  }
  return true;
}

}  // namespace orvix::testhost
