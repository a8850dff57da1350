// Per-pixel functions of the main transition kernel. The __global__ entry in orvix_main.cu only
// finds its pixel and picks the pass; everything it computes lives here so that tests can call
// each step directly on the CPU.
//
// Precision: single precision throughout. Three steps are defined in double (the last simplex
// corner, the corner falloff and the fractal sum's final scaling); they are computed here in
// single precision and integers with results equal to the double definition for every input
// (see each step), because GPUs built for graphics run double precision at 1/32 to 1/64 of the
// single-precision rate. The noise path, from the pixel's centred position to the fractal value, uses explicit round-to-nearest
// operations: they are never fused into FMAs, so the noise is bit-identical on every GPU
// architecture and on the CPU. The noise amplifies rounding differences (its hash multiplies
// fractions by numbers near 33), so "close" would not be good enough there.
#pragma once

#include "orvix_cuda.h"
#include "render/kernels/KernelArguments.h"

// The build check compiles the noise functions out of line so that their PTX can be inspected
// for fused operations; production lets the compiler inline them.
#if defined(ORVIX_NOISE_OUT_OF_LINE)
#define ORVIX_NOISE_FUNCTION __device__ __noinline__
#else
#define ORVIX_NOISE_FUNCTION __device__ inline
#endif

// On the CPU stand-in the kernel may be built once per instruction set; each build's functions
// live in that instruction set's namespace (see standin_isa.h).
#if defined(ORVIX_STANDIN_ISA)
#define ORVIX_KERNEL_ISA_BEGIN inline namespace ORVIX_STANDIN_ISA {
#define ORVIX_KERNEL_ISA_END }
#else
#define ORVIX_KERNEL_ISA_BEGIN
#define ORVIX_KERNEL_ISA_END
#endif

namespace orvix::kernel {
ORVIX_KERNEL_ISA_BEGIN

constexpr float kPi = 3.14159274f;
constexpr int kMaxOctaves = 8;      // the parameter's own maximum; audio routing may exceed it
constexpr int kMaxBlurTaps = 200;
constexpr int kGaussianTableSize = 256;

// ---- noise -------------------------------------------------------------------------------

__device__ inline float fractRn(float s) { return __fsub_rn(s, floorf(s)); }

// floor() result as an integer lattice coordinate. NaN and magnitudes beyond 2^29 (where a
// float has no fractional bits left anyway) saturate, so the conversion is defined and the same
// on every backend, and sums of three coordinates cannot overflow.
__device__ inline int latticeCoordinate(float flooredValue) {
    constexpr float kLimit = 536870912.0f;  // 2^29
    if (!(flooredValue == flooredValue)) return 0;
    if (flooredValue >= kLimit) return 536870912;
    if (flooredValue <= -kLimit) return -536870912;
    return static_cast<int>(flooredValue);
}

// Hash of a lattice point to [0, 1).
ORVIX_NOISE_FUNCTION float orvixNoiseHash(float qx, float qy, float qz) {
    const float a = fractRn(__fmul_rn(qx, 0.1031f));
    const float b = fractRn(__fmul_rn(qy, 0.1030f));
    const float c = fractRn(__fmul_rn(qz, 0.0973f));
    const float e = __fadd_rn(__fadd_rn(__fmul_rn(a, __fadd_rn(b, 33.33f)),
                                        __fmul_rn(b, __fadd_rn(c, 33.33f))),
                              __fmul_rn(c, __fadd_rn(a, 33.33f)));
    return fractRn(__fmul_rn(__fadd_rn(__fadd_rn(a, e), __fadd_rn(b, e)), __fadd_rn(c, e)));
}

// Contribution of one simplex corner: offset (cx, cy, cz) from the lattice point (lx, ly, lz).
ORVIX_NOISE_FUNCTION float orvixNoiseCorner(float cx, float cy, float cz, float lx, float ly,
                                            float lz) {
    // Falloff first: corners outside the radius cost no hashing.
    const float sx = __fmul_rn(cx, cx);
    const float sy = __fmul_rn(cy, cy);
    const float sz = __fmul_rn(cz, cz);
    // Double additions and subtractions cannot be fused, so plain operators are exact here.
    const float r = static_cast<float>(0.5 - static_cast<double>(sx) - static_cast<double>(sy) -
                                       static_cast<double>(sz));
    if (!(r >= 0.0f)) return 0.0f;

    float gx = __fsub_rn(__fmul_rn(2.0f, orvixNoiseHash(lx, ly, lz)), 1.0f);
    float gy = __fsub_rn(__fmul_rn(2.0f, orvixNoiseHash(__fmul_rn(2.01f, lx), __fmul_rn(2.01f, ly),
                                                         __fmul_rn(2.01f, lz))),
                         1.0f);
    float gz = __fsub_rn(__fmul_rn(2.0f, orvixNoiseHash(__fmul_rn(2.02f, lx), __fmul_rn(2.02f, ly),
                                                         __fmul_rn(2.02f, lz))),
                         1.0f);
    const float lengthSquared =
        __fadd_rn(__fadd_rn(__fmul_rn(gx, gx), __fmul_rn(gy, gy)), __fmul_rn(gz, gz));
    if (lengthSquared > 0.0f) {
        const float length = __fsqrt_rn(lengthSquared);
        gx = __fdiv_rn(gx, length);
        gy = __fdiv_rn(gy, length);
        gz = __fdiv_rn(gz, length);
    }
    const float r2 = __fmul_rn(r, r);
    const float dot =
        __fadd_rn(__fadd_rn(__fmul_rn(gx, cx), __fmul_rn(gy, cy)), __fmul_rn(gz, cz));
    return __fmul_rn(__fmul_rn(r2, r2), dot);
}

// The last corner's offset as defined in double: (float)(((double)v - 1.0) + 0.5000001043).
//
// Why this is exact, for every float v:
// - K = 0.5000001043 - 1 is exact in double (Sterbenz) and a multiple of 2^-53; K x 2^54 is the
//   integer below.
// - For |v| < 256, the double subtraction v - 1 rounds only the bits of v below its own grid:
//   2^-53 for v >= 0 (v - 1 in (-1, -0.5], or v is a multiple of 2^-53 anyway) and 2^-52 for
//   v < 0 (v - 1 in [-2, -1)). So it equals vr - 1, where vr is v rounded to that grid, ties to
//   even: 1 is an even multiple of either grid, so the parity of the double's last bit is that
//   of vr's multiple, and __float2ll_rn rounds ties to even too.
// - vr + K is a multiple of 2^-53, exact in double below 1 in magnitude. From 1 on, the double
//   addition rounds, but vr = v is then a multiple of 2^-24, so v + K = (v - 0.5) + 1.75 x 2^-24
//   (less 9e-12) lies at least 2^-26 from every float rounding boundary (odd multiples of
//   2^-24 or coarser), far beyond the double's rounding error: rounding to double first cannot
//   change the float.
// - Hence the result is vr + K rounded once to float: the integer N = (vr + K) x 2^54 has
//   |N| < 2^63, its conversion to float rounds once, correctly, and scaling by 2^-54 is exact.
// - For |v| >= 256 (and infinities, NaN), floats are at least 2^-15 apart, v + K lies within
//   1.5e-8 of v + Kh (Kh = K rounded to float) and 1e-7 or more from every rounding boundary,
//   so one float addition of Kh rounds to the same float.
// The kernel tests check this against the double definition for all 2^32 inputs.
__device__ inline float lastCornerOffset(float v) {
    constexpr float kLastCornerShiftFloat = -0x1.fffffap-2f;             // K rounded to float
    constexpr long long kLastCornerShiftTimes2To54 = -0x1fffff90023bfcLL;  // K x 2^54, exact
    if (!(fabsf(v) < 256.0f)) return __fadd_rn(v, kLastCornerShiftFloat);
    const long long scaled = v >= 0.0f ? 2 * __float2ll_rn(__fmul_rn(v, 0x1p53f))
                                       : 4 * __float2ll_rn(__fmul_rn(v, 0x1p52f));
    return __fmul_rn(__ll2float_rn(scaled + kLastCornerShiftTimes2To54), 0x1p-54f);
}

// 3-D simplex noise, roughly in [-1, 1].
ORVIX_NOISE_FUNCTION float orvixNoiseSimplex(float x, float y, float z) {
    const float s = __fmul_rn(__fadd_rn(__fadd_rn(x, y), z), 0.33333331f);
    const int i = latticeCoordinate(floorf(__fadd_rn(x, s)));
    const int j = latticeCoordinate(floorf(__fadd_rn(y, s)));
    const int k = latticeCoordinate(floorf(__fadd_rn(z, s)));

    const float t = __fmul_rn(static_cast<float>(i + j + k), 0.16666670f);
    const float x0 = __fsub_rn(x, __fsub_rn(static_cast<float>(i), t));
    const float y0 = __fsub_rn(y, __fsub_rn(static_cast<float>(j), t));
    const float z0 = __fsub_rn(z, __fsub_rn(static_cast<float>(k), t));

    int i1, j1, k1, i2, j2, k2;
    if (x0 >= y0) {
        if (y0 >= z0) {
            i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 1; k2 = 0;
        } else if (x0 >= z0) {
            i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 0; k2 = 1;
        } else {
            i1 = 0; j1 = 0; k1 = 1; i2 = 1; j2 = 0; k2 = 1;
        }
    } else {
        if (y0 < z0) {
            i1 = 0; j1 = 0; k1 = 1; i2 = 0; j2 = 1; k2 = 1;
        } else if (x0 < z0) {
            i1 = 0; j1 = 1; k1 = 0; i2 = 0; j2 = 1; k2 = 1;
        } else {
            i1 = 0; j1 = 1; k1 = 0; i2 = 1; j2 = 1; k2 = 0;
        }
    }

    const float x1 = __fadd_rn(__fsub_rn(x0, static_cast<float>(i1)), 0.16666670f);
    const float y1 = __fadd_rn(__fsub_rn(y0, static_cast<float>(j1)), 0.16666670f);
    const float z1 = __fadd_rn(__fsub_rn(z0, static_cast<float>(k1)), 0.16666670f);
    const float x2 = __fadd_rn(__fsub_rn(x0, static_cast<float>(i2)), 0.33333340f);
    const float y2 = __fadd_rn(__fsub_rn(y0, static_cast<float>(j2)), 0.33333340f);
    const float z2 = __fadd_rn(__fsub_rn(z0, static_cast<float>(k2)), 0.33333340f);

    const float n0 = orvixNoiseCorner(x0, y0, z0, static_cast<float>(i), static_cast<float>(j),
                                      static_cast<float>(k));
    const float n1 = orvixNoiseCorner(x1, y1, z1, static_cast<float>(i + i1),
                                      static_cast<float>(j + j1), static_cast<float>(k + k1));
    const float n2 = orvixNoiseCorner(x2, y2, z2, static_cast<float>(i + i2),
                                      static_cast<float>(j + j2), static_cast<float>(k + k2));
    // The last corner's offsets are made only now: x0, y0, z0 stay live until here anyway, and
    // three more values held across the other corners cost the GPU registers.
    const float x3 = lastCornerOffset(x0);
    const float y3 = lastCornerOffset(y0);
    const float z3 = lastCornerOffset(z0);
    const float n3 = orvixNoiseCorner(x3, y3, z3, static_cast<float>(i + 1),
                                      static_cast<float>(j + 1), static_cast<float>(k + 1));
    return __fmul_rn(96.0f, __fadd_rn(__fadd_rn(__fadd_rn(n0, n1), n2), n3));
}

// 0.5 + halfSum as defined in double, (float)(0.5 + (double)halfSum), in one float addition:
// rounding the exact sum of two floats to double and then to float gives the float nearest the
// exact sum whenever the wider format has at least 2p + 2 bits for p-bit operands (Figueroa,
// "When is double rounding innocuous?", 1995); 53 >= 2 x 24 + 2. Checked for all 2^32 inputs.
__device__ inline float fractalToUnit(float halfSum) { return __fadd_rn(0.5f, halfSum); }

// Fractal sum of `octaves` simplex layers mapped to [0, 1]; 0.5 (flat) without octaves.
ORVIX_NOISE_FUNCTION float orvixNoiseFractal(float x, float y, float z, int octaves) {
    if (octaves < 1) return 0.5f;
    if (octaves > kMaxOctaves) octaves = kMaxOctaves;
    float sum = 0.0f;
    float amplitude = 0.5f;
    for (int o = 0; o < octaves; ++o) {
        sum = __fadd_rn(sum, __fmul_rn(amplitude, orvixNoiseSimplex(x, y, z)));
        x = __fmul_rn(x, 2.0f);
        y = __fmul_rn(y, 2.0f);
        z = __fmul_rn(z, 2.0f);
        amplitude = __fmul_rn(amplitude, 0.5f);
    }
    return fractalToUnit(__fmul_rn(sum, 0.5f));
}

// ---- the transition's shape --------------------------------------------------------------

// sin(pi p)^exponent. Where the single-precision sine is not positive (p = 0, and p = 1 where it
// is -8.7e-8) the curve is 0: a negative base has no real power and must never put a NaN into
// the image, and the transition must end exactly on the incoming clip.
__device__ inline float transitionCurve(float progress, float exponent) {
    const float base = sinf(kPi * progress);
    if (!(base > 0.0f)) return 0.0f;
    return powf(base, exponent);
}

// The noise's spatial scale: 0.1 x 130^rippleSize. The argument is rounded step by step like the
// noise it scales (only expf itself may differ by an ulp between GPU and CPU libraries).
__device__ inline float noiseScale(float rippleSize) {
    return expf(__fsub_rn(__fmul_rn(rippleSize, 4.86753464f), 2.30258512f));
}

// 1/v, with 100 standing in for the reciprocal of anything not above 0.01.
__device__ inline float guardedReciprocal(float v) { return v > 0.01f ? 1.0f / v : 100.0f; }

// Folds a coordinate back into [0, 1] like a mirror: 1.2 -> 0.8, -0.1 -> 0.1.
__device__ inline float mirrorCoordinate(float t) {
    const float s = t * 0.5f;
    return 1.0f - fabsf(2.0f * (s - floorf(s)) - 1.0f);
}

// Smoothstep weight of the incoming clip, held at 0 until `delay` and at 1 from 1 - delay.
__device__ inline float dissolveWeight(float progress, float delay) {
    float t;
    if (progress <= delay) {
        t = 0.0f;
    } else if (1.0f - delay <= progress) {
        t = 1.0f;
    } else {
        t = (progress - delay) / ((1.0f - delay) - delay);
    }
    return t * t * (3.0f - 2.0f * t);
}

// ---- refraction and dissolve (pass 0) ----------------------------------------------------

// What pass 0 computes once per frame rather than per pixel.
struct RefractionSetup {
    float progress;
    float dissolveDelay;
    float strength;        // refraction R x noise scale S: the displacement per unit gradient
    float noiseScale;      // S
    float inverseScale;    // 1/S
    float inverseScaleX;   // 1/ripple_scale_x
    float inverseScaleY;   // 1/ripple_scale_y
    float offsetX;         // ripple_offset_x x S
    float offsetY;         // ripple_offset_y x S
    float z;               // the noise's time axis
    float aspect;          // width / height
    float stepX;           // one pixel in centred units
    float stepY;
    int octaves;
};

// v when it is finite, else `fallback` (v - v is 0 only for finite values).
__device__ inline float finiteOr(float v, float fallback) { return v - v == 0.0f ? v : fallback; }

// Values routed in from outside the host's parameter ranges (audio, scripts) may be NaN or
// infinite: those fall back to "no effect" rather than spreading NaN over the frame.
__device__ inline RefractionSetup makeRefractionSetup(const SystemParameters& system,
                                                      const AnimatedParameters& animated) {
    const float refraction = animated.floats[0];
    const float rippleSize = animated.floats[1];
    const float rippleSpeed = animated.floats[2];
    RefractionSetup setup;
    setup.progress = finiteOr(system.transitionProgress, 0.0f);
    setup.dissolveDelay = finiteOr(animated.floats[4], 0.0f);
    const float curve = transitionCurve(setup.progress, animated.floats[9]);
    const float r = refraction * curve;
    const float s = noiseScale(rippleSize);
    setup.noiseScale = s;
    setup.strength = finiteOr(__fmul_rn(r, s), 0.0f);
    setup.inverseScale = guardedReciprocal(s);
    setup.inverseScaleX = guardedReciprocal(animated.floats[5]);
    setup.inverseScaleY = guardedReciprocal(animated.floats[6]);
    setup.offsetX = __fmul_rn(animated.floats[7], s);
    setup.offsetY = __fmul_rn(animated.floats[8], s);
    // A host without a frame rate freezes the ripples rather than filling the frame with NaN.
    const float seconds = system.frameRate > 0.0f ? __fdiv_rn(system.time, system.frameRate) : 0.0f;
    setup.z = __fmul_rn(__fadd_rn(rippleSize, 0.5f),
                        __fmul_rn(__fmul_rn(rippleSpeed, seconds), 0.1f));
    const float width = static_cast<float>(system.width);
    const float height = static_cast<float>(system.height);
    setup.aspect = __fdiv_rn(width, height);
    setup.stepX = __fmul_rn(__fdiv_rn(1.0f, width), setup.aspect);
    setup.stepY = __fdiv_rn(1.0f, height);
    setup.octaves = animated.ints[0];
    return setup;
}

// Fractal noise at a centred position (px, py).
__device__ inline float refractionNoise(const RefractionSetup& setup, float px, float py) {
    const float x = __fadd_rn(__fmul_rn(__fmul_rn(px, setup.inverseScale), setup.inverseScaleX),
                              setup.offsetX);
    const float y = __fadd_rn(__fmul_rn(__fmul_rn(py, setup.inverseScale), setup.inverseScaleY),
                              setup.offsetY);
    return orvixNoiseFractal(x, y, setup.z, setup.octaves);
}

// The refracted texture coordinate of the pixel centre (u, v), before mirroring.
__device__ inline float2 refractedCoordinate(const RefractionSetup& setup, float u, float v) {
    // Without displacement the noise cannot move anything: skip it (same result, far cheaper).
    if (setup.strength == 0.0f || setup.octaves < 1) return make_float2(u, v);
    const float px = __fmul_rn(__fsub_rn(u, 0.5f), setup.aspect);
    const float py = __fsub_rn(v, 0.5f);
    const float gx = __fmul_rn(__fsub_rn(refractionNoise(setup, __fadd_rn(px, setup.stepX), py),
                                         refractionNoise(setup, __fsub_rn(px, setup.stepX), py)),
                               0.5f);
    const float gy = __fmul_rn(__fsub_rn(refractionNoise(setup, px, __fadd_rn(py, setup.stepY)),
                                         refractionNoise(setup, px, __fsub_rn(py, setup.stepY))),
                               0.5f);
    return make_float2(__fadd_rn(u, __fmul_rn(__fmul_rn(setup.strength, gx), 0.1f)),
                       __fadd_rn(v, __fmul_rn(__fmul_rn(setup.strength, gy), 0.1f)));
}

// A missing source reads as transparent black instead of sampling a null texture.
__device__ __forceinline__ float4 sampleSource(unsigned long long texture, float u, float v) {
    if (texture == 0) return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    return tex2D<float4>(static_cast<cudaTextureObject_t>(texture), u, v);
}

__device__ inline float4 refractDissolvePixel(const RefractionSetup& setup,
                                              const SourceConnections& sources, int x, int y,
                                              int width, int height) {
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    const float2 refracted = refractedCoordinate(setup, u, v);
    const float su = mirrorCoordinate(refracted.x);
    const float sv = mirrorCoordinate(refracted.y);
    const int count = sources.count;
    const float4 from = sampleSource(count > 0 ? sources.sources[0].textureObject : 0, su, sv);
    const float4 to = sampleSource(count > 1 ? sources.sources[1].textureObject : 0, su, sv);
    const float w = dissolveWeight(setup.progress, setup.dissolveDelay);
    const float keep = 1.0f - w;
    return make_float4(from.x * keep + to.x * w, from.y * keep + to.y * w,
                       from.z * keep + to.z * w, from.w * keep + to.w * w);
}

// ---- Gaussian blur (passes 1 and 2) ------------------------------------------------------

// Blur radius in pixels: blurAmount percent of the frame's half-diagonal.
__device__ inline float blurRadius(float blurAmount, int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    return (blurAmount * 0.01f) * (0.5f * sqrtf(w * w + h * h));
}

// Taps per side: ceil(radius), at most 200.
__device__ inline int blurTapCount(float radius) {
    if (!(radius < static_cast<float>(kMaxBlurTaps))) return kMaxBlurTaps;
    return static_cast<int>(ceilf(radius));
}

__device__ inline float blurSigma(float radius) {
    const float sigma = radius / 3.0f;
    return sigma < 0.001f ? 0.001f : sigma;
}

// Gaussian weight at `distance` pixels, interpolated in the 256-entry table of exp(-x^2)
// over x in [0, 6]. Each operation rounds on its own, so the tap table's kernel and a pixel that
// computes its taps get the same bits whatever either compilation would contract.
__device__ inline float gaussianWeight(const float* table, float distance, float sigma) {
    const float x = __fdiv_rn(distance, sigma);
    if (!(x < 6.0f)) return 0.0f;
    const float position = __fmul_rn(x, 42.5f);
    const int j = static_cast<int>(position);
    if (j > kGaussianTableSize - 2) return 0.0f;
    return __fadd_rn(table[j], __fmul_rn(__fsub_rn(position, static_cast<float>(j)),
                                         __fsub_rn(table[j + 1], table[j])));
}

// The blur radius of a pass from the frame's records; the pixel and the tap table's kernel both
// call this, so their radii (hence sigma and the tap count) are the same bits.
__device__ inline float passBlurRadius(const SystemParameters& system, const AnimatedParameters& animated) {
    const float blur = animated.floats[3] * transitionCurve(system.transitionProgress, animated.floats[9]);
    return blurRadius(blur, system.width, system.height);
}

// A blur pass's taps, the same for every pixel of the pass: entry k holds tap k's weight and its
// offset k / size in texture coordinates (entry 0's offset is unused). Built on the device by
// the pass's own launch before the pass runs.
struct BlurTapTable {
    float weights[kMaxBlurTaps + 1];
    float offsets[kMaxBlurTaps + 1];
};

// Each tap is offset by k / size, as the blur is defined; k x (1 / size) rounds differently.
__device__ inline float blurTapOffset(int k, float size) {
    return __fdiv_rn(static_cast<float>(k), size);
}

__device__ inline float blurPassSize(int width, int height, bool horizontal) {
    return horizontal ? static_cast<float>(width) : static_cast<float>(height);
}

// Taps computed where they are used.
struct ComputedBlurTaps {
    const float* table;
    float sigma;
    float size;
    __device__ float weight(int k) const { return gaussianWeight(table, static_cast<float>(k), sigma); }
    __device__ float offset(int k) const { return blurTapOffset(k, size); }
};

// Taps read from the pass's table.
struct TabulatedBlurTaps {
    const BlurTapTable* taps;
    __device__ float weight(int k) const { return taps->weights[k]; }
    __device__ float offset(int k) const { return taps->offsets[k]; }
};

// Writes tap k (0..kMaxBlurTaps) of the pass into `out`.
__device__ inline void writeBlurTap(BlurTapTable* out, const float* table, int k, float radius,
                                    int width, int height, bool horizontal) {
    const ComputedBlurTaps taps{table, blurSigma(radius), blurPassSize(width, height, horizontal)};
    out->weights[k] = taps.weight(k);
    out->offsets[k] = taps.offset(k);
}

// One direction of the separable blur at pixel (x, y); a radius under half a pixel copies.
template <class Taps>
__device__ inline float4 blurPixelWith(const Taps& taps, unsigned long long input, int x, int y,
                                       int width, int height, float radius, bool horizontal) {
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    const float4 centre = sampleSource(input, u, v);
    if (!(radius >= 0.5f)) return centre;

    const int count = blurTapCount(radius);
    const float w0 = taps.weight(0);
    float4 sum = make_float4(centre.x * w0, centre.y * w0, centre.z * w0, centre.w * w0);
    float total = w0;
    for (int k = 1; k <= count; ++k) {
        const float w = taps.weight(k);
        if (w < 0.0001f) break;
        const float offset = taps.offset(k);
        const float4 a = horizontal ? sampleSource(input, u + offset, v) : sampleSource(input, u, v + offset);
        const float4 b = horizontal ? sampleSource(input, u - offset, v) : sampleSource(input, u, v - offset);
        sum.x += w * (a.x + b.x);
        sum.y += w * (a.y + b.y);
        sum.z += w * (a.z + b.z);
        sum.w += w * (a.w + b.w);
        total += 2.0f * w;
    }
    return make_float4(sum.x / total, sum.y / total, sum.z / total, sum.w / total);
}

__device__ inline float4 blurPixel(const float* table, unsigned long long input, int x, int y,
                                   int width, int height, float radius, bool horizontal) {
    const ComputedBlurTaps taps{table, blurSigma(radius), blurPassSize(width, height, horizontal)};
    return blurPixelWith(taps, input, x, y, width, height, radius, horizontal);
}

ORVIX_KERNEL_ISA_END
}  // namespace orvix::kernel
