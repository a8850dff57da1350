#pragma once
// The most heap memory that operator new held at once, counted by replacing the global operators
// new and delete in the test program that links this. What the C library's malloc gives out
// directly (zlib's inflate state, a few tens of kB) is not seen.

#include <cstdint>

namespace allocation_peak {

// Starts a measurement: the peak becomes what is held now.
void restart();
// Bytes held above what was held at restart(), at the highest point since.
std::uint64_t peakSinceRestart();

}  // namespace allocation_peak
