#pragma once
// How much memory the system can still hand out, so that work sized by outside input (a picture's
// header, a frame size) can be refused in words before its first large allocation.

#include <cstdint>

namespace orvix::os {

// Bytes the system can still give this process without taking memory from other programs: on
// Linux the kernel's estimate of available memory plus free swap, on Windows what the commit
// limit still allows. 0 when the system does not say.
std::uint64_t availableMemoryBytes();

}  // namespace orvix::os
