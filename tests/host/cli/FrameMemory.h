#pragma once
// The memory a render needs, so that a frame the machine cannot hold is refused in words before
// anything large is allocated, instead of running the machine out of memory part way.

#include <cstdint>
#include <string>

namespace orvix::testhost::cli {

// Bytes a render of width x height frames takes at its peak: the clip images, the output and the
// plug-in's buffers for every pixel, plus `decodeBytes` for reading the pictures at their own
// size (the decoded pictures are held while they are scaled).
std::uint64_t renderMemoryBytes(int width, int height, std::uint64_t decodeBytes);

// "" when `needed` fits into `available` (0: the system does not say, nothing is refused); else
// the sentence that refuses the render.
std::string memoryRefusal(int width, int height, std::uint64_t needed, std::uint64_t available);

}  // namespace orvix::testhost::cli
