#include "cli/FrameMemory.h"

#include <algorithm>
#include <cstdio>

namespace orvix::testhost::cli {

namespace {

// Peaks of whole renders on the CPU stand-in (maximum resident set, frames after the first
// included: the second frame adds about two frame images to the first one's peak): 407 MB at
// 1920x1080, 1.50 GB at 3840x2160, 5.85 GB at 7680x4320. A straight line through them: about 44 MB
// whatever the size and 176 bytes per pixel (the clip images and the output, float RGBA, and the
// plug-in's pinned copies, device images, textures and pass buffers).
constexpr std::uint64_t kMeasuredFixedBytes = 44'000'000;
constexpr std::uint64_t kMeasuredBytesPerPixel = 176;
// While the pictures are decoded and scaled, the frame's two clip images are held beside them.
constexpr std::uint64_t kScaledPicturesBytesPerPixel = 2 * 16;
// What a measurement does not see: the allocator's and the system's own variation between runs
// and machines. Ten per cent above the measured peak.
constexpr std::uint64_t kMarginPercent = 10;

std::string gigabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
  return text;
}

}  // namespace

std::uint64_t renderMemoryBytes(int width, int height, std::uint64_t decodeBytes) {
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  // The decoded pictures are let go before the first frame renders: the two peaks never add up.
  const std::uint64_t peak = kMeasuredFixedBytes + std::max(pixels * kMeasuredBytesPerPixel,
                                                            decodeBytes + pixels * kScaledPicturesBytesPerPixel);
  return peak + peak * kMarginPercent / 100;
}

std::string memoryRefusal(int width, int height, std::uint64_t needed, std::uint64_t available) {
  if (available == 0 || needed <= available) return "";
  return "a render of " + std::to_string(width) + "x" + std::to_string(height) + " frames needs about " +
         gigabytes(needed) + " of memory, but this machine has " + gigabytes(available) +
         " free; render a smaller frame (--width and --height) or free memory";
}

}  // namespace orvix::testhost::cli
