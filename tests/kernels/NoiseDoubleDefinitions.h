// The noise steps as they are defined, in double, for the tests that hold the single-precision
// computations to them bit for bit.
#pragma once

#include <cstdint>
#include <cstring>

namespace noise_definitions {

// The corner falloff r = 0.5 - sx - sy - sz, each subtraction rounded to double.
inline float falloffInDouble(float sx, float sy, float sz) {
    return static_cast<float>(0.5 - static_cast<double>(sx) - static_cast<double>(sy) - static_cast<double>(sz));
}

inline uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace noise_definitions
