#pragma once
// The memory a render needs, so that a frame the machine cannot hold is refused in words before
// anything large is allocated, instead of running the machine out of memory part way.

#include <cstdint>
#include <string>

namespace orvix::testhost::cli {

// Bytes a render of width x height frames takes at its peak, from measured renders with a margin:
// the clip images, the output and the plug-in's buffers for every pixel, or, when more, what
// reading the pictures takes (`decodeBytes`: the files and the decoded pictures at their own size,
// held while they are scaled to the frame).
std::uint64_t renderMemoryBytes(int width, int height, std::uint64_t decodeBytes);

// "" when `needed` fits into `available` (0: the system does not say, nothing is refused); else
// the sentence that refuses the render.
std::string memoryRefusal(int width, int height, std::uint64_t needed, std::uint64_t available);

}  // namespace orvix::testhost::cli
