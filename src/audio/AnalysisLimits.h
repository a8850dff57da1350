#pragma once
// What one analysis may hold. Each limit is far above any real analysis (a two-hour mix with
// seven stems and the eleven default channels is about 330 MB of text holding 48 million frame
// values) and keeps a broken or hostile file from making the host allocate without bound: a few
// hundred bytes of sidecar can declare thousands of empty frames and channels, and every frame is
// padded to the channel count. A load over any limit is refused with a message that names it.

#include <cstddef>
#include <cstdint>

namespace analysis_limits {

// The analysis JSON, as a plain file or unpacked from a sidecar. It is parsed as it is read, so
// this bounds time, not memory.
constexpr std::uint64_t kMaxTextBytes = 2ull * 1024 * 1024 * 1024;
// Frames x channels, summed over the distinct stems: 1 GiB as 32-bit floats.
constexpr std::uint64_t kMaxFrameValues = 256ull * 1024 * 1024;
constexpr std::size_t kMaxChannels = 1024;
constexpr std::size_t kMaxStems = 256;
constexpr std::size_t kMaxBeats = 4u * 1024 * 1024;
// One channel or stem name.
constexpr std::size_t kMaxNameBytes = 4096;
// One string or number anywhere in the text: the parser holds the one being read whole.
constexpr std::size_t kMaxTokenBytes = 64 * 1024;
// Arrays and objects inside one another; an analysis needs four.
constexpr int kMaxNesting = 64;

}  // namespace analysis_limits
