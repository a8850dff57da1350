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

// ---- the corner falloff ----
//
// r = 0.5 - sx - sy - sz of the squared offsets (each a float >= 0, or NaN), defined in double:
// (float)(((0.5 - (double)sx) - (double)sy) - (double)sz). Only r >= 0 (the corner is inside
// the radius) is used beyond its sign, so outside the functions below return -1 in place of r.
//
// Facts about the double definition:
// - Every subtraction takes a non-negative float from the partial, and rounding is monotonic, so
//   the partials never grow. Every value is a multiple of 2^-149 (the float grid), so an exact
//   difference below zero rounds to a double below zero and the result r is then below zero (as
//   a float too: it is at least 2^-149 in magnitude). So r >= 0 exactly when no exact difference
//   along the way is negative, and r is never -0. +inf or NaN makes r negative or NaN.
// - Where r >= 0, every partial lies in [0, 0.5] and each rounding errs by at most 2^-55, so the
//   exact sum E = sx + sy + sz is at most 0.5 + 3 x 2^-55.
//
// Outside for sure: q = (sx + sy) + sz in float. Where r >= 0, sx + sy <= E rounds to at most
// 0.5, up by at most 2^-26, and adding sz then gives at most 0.5 + 2^-26 + 3 x 2^-55, which
// rounds to 0.5 or less. So q > 0.5 (or NaN) means r < 0 (or NaN); and where q <= 0.5, every s
// is at most 0.5. Most corners outside the radius leave here.
//
// The fast path, when every s is 0 or in [2^-30, 0.5] (all but offsets under 2^-15):
// - Such an s is a multiple of 2^-53 (its last bit is worth 2^-30 x 2^-23 or more), so every
//   partial is a multiple of 2^-53 of magnitude at most 1 and therefore exact in double. The
//   double result is the exact sum T = 0.5 - E, and r = T rounded once to float.
// - N = 2^52 - sx 2^53 - sy 2^53 - sz 2^53 is that sum in units of 2^-53, an exact integer
//   (|N| <= 2^53); its conversion to float rounds once, correctly, and scaling by 2^-53 is exact
//   (N is 0 or at least 1 in magnitude, so the float stays normal). N = 0 gives +0, as does the
//   double definition.
//
// Small squares, some s below 2^-30: the double partials may round (where s is not 0), but only
// a float midpoint within reach of those roundings can make them matter.
// - N as above, with each s x 2^53 (exact in float) truncated, is at most 3 units of 2^-53
//   above the exact sum T.
// - Where N >= 2^30, T is positive, so are the partials, and each of the three roundings errs by
//   at most 2^-55 (partials at most 0.5): the double a3 lies within 3/4 of a unit of T, so
//   within 3.75 units of N.
// - N's float keeps the top 24 of its 31 or more bits: the midpoints in N's binade are integers
//   128 or more apart, and the last one below it lies 32 or more below N's power of two. So if
//   the midpoint of N's own rounding interval is 4 or more units away, none lies within 3.75
//   units of N, and a3 and N round to the same float: the fast result stands.
//
// The slow path, when a small square leaves the sum near a midpoint (or below 2^-23): the
// roundings can decide the float. Example: sx = 0.375, sy = 2^-28, sz = 2^-100. The exact sum
// 2^-3 - 2^-28 - 2^-100 is nearest to the float 2^-3 - 2^-27, but the last double subtraction
// drops 2^-100 and lands on the midpoint 2^-3 - 2^-28, which ties to the even 2^-3. So the slow
// path performs the three subtractions in integers exactly as double does (53 significant bits,
// round to nearest, ties to even), then rounds that double to float:
// - A partial a is held as m x 2^e with m below 2^54 (53 significant bits). Each subtraction
//   first shifts m up to [2^62, 2^63), leaving 9 or 10 spare bits below the double's last one.
// - s = sm x 2^se is aligned to 2^e. Shifted left it is exact, and the difference is exact too;
//   it may cancel to 53 bits or fewer, and then needs no rounding.
// - Shifted right, s drops bits, and only whether any was set matters: the exact difference is
//   (m - aligned - 1) + f with 0 < f < 1. As m >= 2^62 and aligned < 2^23, the difference keeps
//   61 or more bits, so 9 or more are rounded off, and setting the lowest of them in place of f
//   ("sticky") gives the same rounding: f never reaches the halfway point, it only breaks a tie.
// - Round to nearest, ties to even, at 53 bits: adding half an ulp less one, plus the kept
//   part's last bit, carries exactly when the result must round up.
// - Rounding to float: m converts to float once, correctly, and the scaling by 2^e is exact as
//   long as the result is a normal float. It is: a1 = 0.5 - sx is 0 or at least 2^-25, and a
//   multiple of 2^-54. Where not negative, a2 is 0 or at least 2^-54 (at least 2^-26 when sy
//   is below 2^-30), and a multiple of 2^-78. a2 - sz is a multiple of 2^-78 too when
//   sz >= 2^-55 (a float that large is one), and at least a2 / 2 when sz is smaller. So a3,
//   where not negative, is 0 or at least 2^-78.
// The kernel tests compare both paths with the double definition for every float in each
// position against boundary values in the others, and on a large random sample.

__device__ inline int highestSetBit(unsigned long long v) { return 63 - __clzll(static_cast<long long>(v)); }

// a = m x 2^e (m below 2^54) becomes a - s rounded to double, for a float s in [0, 0.5]. False
// where a - s is negative: the corner is then outside whatever follows.
__device__ inline bool subtractRoundedToDouble(unsigned long long& m, int& e, float s) {
    if (s == 0.0f) return true;
    if (m == 0) return false;
    const int lead = 62 - highestSetBit(m);
    m <<= lead;
    e -= lead;
    const unsigned int bits = __float_as_uint(s);
    const int biasedExponent = static_cast<int>(bits >> 23);
    const unsigned int sm = biasedExponent != 0 ? ((bits & 0x7fffffu) | 0x800000u) : bits;
    const int shift = (biasedExponent != 0 ? biasedExponent : 1) - 150 - e;
    if (shift >= 0) {
        if (shift > 39 && (shift > 62 || (sm >> (63 - shift)) != 0)) return false;
        const unsigned long long aligned = static_cast<unsigned long long>(sm) << shift;
        if (aligned > m) return false;
        m -= aligned;
        if (m == 0) return true;
    } else {
        const int rightShift = -shift;
        const unsigned int aligned = rightShift < 32 ? sm >> rightShift : 0u;
        const unsigned int shiftedOut = rightShift < 32 ? sm - (aligned << rightShift) : sm;
        const unsigned long long sticky = shiftedOut != 0u ? 1u : 0u;
        m = (m - aligned - sticky) | sticky;
    }
    const int top = highestSetBit(m);
    if (top > 52) {
        const int dropped = top - 52;
        m = (m + ((1ull << (dropped - 1)) - 1) + ((m >> dropped) & 1u)) >> dropped;
        e += dropped;
    }
    return true;
}

// The slow path: the double definition step by step. Out of line, so that the common path stays
// small where it is inlined.
#if defined(__CUDACC__)
__device__ __noinline__
#elif defined(__GNUC__)
__device__ __attribute__((noinline)) inline
#else
__device__ inline
#endif
float cornerFalloffRoundedLikeDouble(float sx, float sy, float sz) {
    unsigned long long m = 1ull << 52;  // 0.5 = 2^52 x 2^-53
    int e = -53;
    if (!subtractRoundedToDouble(m, e, sx) || !subtractRoundedToDouble(m, e, sy) ||
        !subtractRoundedToDouble(m, e, sz)) {
        return -1.0f;
    }
    if (m == 0) return 0.0f;
    const int lead = 62 - highestSetBit(m);
    const float inOneToTwo =
        __fmul_rn(__ll2float_rn(static_cast<long long>(m << lead)), 0x1p-62f);
    return __fmul_rn(inOneToTwo, __int_as_float((e - lead + 62 + 127) << 23));
}

// Whether n is at least 2^30 and 4 or more from the midpoint of the interval in which it rounds
// to float (every other midpoint is then farther still).
__device__ inline bool clearOfFloatMidpoints(long long n) {
    if (n < (1LL << 30)) return false;
    const int dropped = highestSetBit(static_cast<unsigned long long>(n)) - 23;  // 7 or more
    const long long rest = n & ((1LL << dropped) - 1);
    const long long fromMidpoint = rest - (1LL << (dropped - 1));
    return fromMidpoint >= 4 || fromMidpoint <= -4;
}

// 0.5 - sx - sy - sz of the squared offsets as defined in double, where it is >= 0; -1 where
// the double result is negative or NaN.
__device__ inline float cornerFalloff(float sx, float sy, float sz) {
    if (!(__fadd_rn(__fadd_rn(sx, sy), sz) <= 0.5f)) return -1.0f;
    // Each s x 2^53 is exact in float; truncated, it is exact too unless s is below 2^-30.
    const long long units = (1LL << 52) - static_cast<long long>(__fmul_rn(sx, 0x1p53f)) -
                            static_cast<long long>(__fmul_rn(sy, 0x1p53f)) -
                            static_cast<long long>(__fmul_rn(sz, 0x1p53f));
    // Squares below 2^-30 are common (while the ripples stand still the time axis is 0, and
    // many offsets along it are 0 or near 2e-7): only sums near a float midpoint need the
    // double's own roundings.
    const float smallerXY = sx < sy ? sx : sy;
    if ((smallerXY < sz ? smallerXY : sz) < 0x1p-30f && !clearOfFloatMidpoints(units)) {
        return cornerFalloffRoundedLikeDouble(sx, sy, sz);
    }
    return __fmul_rn(__ll2float_rn(units), 0x1p-53f);
}

// Contribution of one simplex corner: offset (cx, cy, cz) from the lattice point (lx, ly, lz).
ORVIX_NOISE_FUNCTION float orvixNoiseCorner(float cx, float cy, float cz, float lx, float ly,
                                            float lz) {
    // Falloff first: corners outside the radius cost no hashing.
    const float r = cornerFalloff(__fmul_rn(cx, cx), __fmul_rn(cy, cy), __fmul_rn(cz, cz));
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
