#include "cli/FrameMemory.h"

#include <cstdio>

namespace orvix::testhost::cli {

namespace {

// Measured peak of a render on the CPU stand-in, per frame pixel: the two clip images and the
// output (float RGBA, 16 bytes each), the plug-in's pinned copies, device images, textures and
// pass buffers (224 bytes measured at 7680x4320, 213 at 3840x2160).
constexpr std::uint64_t kRenderBytesPerPixel = 230;

std::string gigabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
  return text;
}

}  // namespace

std::uint64_t renderMemoryBytes(int width, int height, std::uint64_t decodeBytes) {
  return std::uint64_t(width) * std::uint64_t(height) * kRenderBytesPerPixel + decodeBytes;
}

std::string memoryRefusal(int width, int height, std::uint64_t needed, std::uint64_t available) {
  if (available == 0 || needed <= available) return "";
  return "a render of " + std::to_string(width) + "x" + std::to_string(height) + " frames needs about " +
         gigabytes(needed) + " of memory, but this machine has " + gigabytes(available) +
         " free; render a smaller frame (--width and --height) or free memory";
}

}  // namespace orvix::testhost::cli
