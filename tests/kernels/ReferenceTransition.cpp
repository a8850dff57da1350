// Compiled with -ffp-contract=off: every operator below rounds on its own.
#include "ReferenceTransition.h"

#include <algorithm>
#include <cmath>

namespace reference {
namespace {

// For finite s the result lies in [0, 1), for example fract(-0.25) = 0.75. For a tiny negative s,
// the subtraction can round to exactly 1.0f.
float fract(float s) { return s - std::floor(s); }

struct V3 {
    float x, y, z;
};

// This is one corner's share of the noise. The falloff r is formed in double and rounded once, and
// a corner with r < 0 adds nothing. The gradient comes from three hashes of the lattice point at
// slightly different scales, each mapped to [-1, 1) and normalised unless its length is zero. The
// result is r⁴ times the dot product of the gradient with the corner offset.
float corner(V3 c, V3 lattice) {
    const float sx = c.x * c.x;
    const float sy = c.y * c.y;
    const float sz = c.z * c.z;
    const float r = static_cast<float>(0.5 - static_cast<double>(sx) - static_cast<double>(sy) -
                                       static_cast<double>(sz));
    if (r < 0.0f) return 0.0f;
    V3 g{2.0f * hash(lattice.x, lattice.y, lattice.z) - 1.0f,
         2.0f * hash(2.01f * lattice.x, 2.01f * lattice.y, 2.01f * lattice.z) - 1.0f,
         2.0f * hash(2.02f * lattice.x, 2.02f * lattice.y, 2.02f * lattice.z) - 1.0f};
    const float length2 = g.x * g.x + g.y * g.y + g.z * g.z;
    if (length2 > 0.0f) {
        const float length = std::sqrt(length2);
        g = V3{g.x / length, g.y / length, g.z / length};
    }
    const float r4 = (r * r) * (r * r);
    return r4 * (g.x * c.x + g.y * c.y + g.z * c.z);
}

// Worked values: a size of 0 gives exp(-2.30258512) ≈ 0.1, and a size of 1 gives exp(2.56494952) ≈
// 13.
float noiseScale(float rippleSize) { return std::exp(rippleSize * 4.86753464f - 2.30258512f); }

// The bound is exclusive, so 0.01, 0, negative values and NaN all give 100.
float reciprocalOrHundred(float v) { return v > 0.01f ? 1.0f / v : 100.0f; }

}  // namespace

// Each input is scaled and reduced to [0, 1) before mixing, and the final fract keeps the result
// in [0, 1). The grouping is written out so that every addition rounds in this order.
float hash(float x, float y, float z) {
    const float a = fract(x * 0.1031f);
    const float b = fract(y * 0.1030f);
    const float c = fract(z * 0.0973f);
    const float e = a * (b + 33.33f) + b * (c + 33.33f) + c * (a + 33.33f);
    return fract(((a + e) + (b + e)) * (c + e));
}

// The coordinates are skewed to find the integer cell, and the cell origin is unskewed back to
// give c0, the offset from the first corner.
float simplex(float x, float y, float z) {
    const float s = (x + y + z) * 0.33333331f;
    const int i = static_cast<int>(std::floor(x + s));
    const int j = static_cast<int>(std::floor(y + s));
    const int k = static_cast<int>(std::floor(z + s));
    const float t = static_cast<float>(i + j + k) * 0.16666670f;
    const V3 c0{x - (static_cast<float>(i) - t), y - (static_cast<float>(j) - t),
                z - (static_cast<float>(k) - t)};

    int o1[3], o2[3];
    auto set = [](int* o, int a, int b, int c) { o[0] = a; o[1] = b; o[2] = c; };
    // The components of c0 are ranked, and the largest takes the first unit step. For example, c0
    // = (0.3, 0.2, 0.1) gives o1 = (1, 0, 0) and o2 = (1, 1, 0).
    if (c0.x >= c0.y) {
        if (c0.y >= c0.z) { set(o1, 1, 0, 0); set(o2, 1, 1, 0); }
        else if (c0.x >= c0.z) { set(o1, 1, 0, 0); set(o2, 1, 0, 1); }
        else { set(o1, 0, 0, 1); set(o2, 1, 0, 1); }
    } else {
        if (c0.y < c0.z) { set(o1, 0, 0, 1); set(o2, 0, 1, 1); }
        else if (c0.x < c0.z) { set(o1, 0, 1, 0); set(o2, 0, 1, 1); }
        else { set(o1, 0, 1, 0); set(o2, 1, 1, 0); }
    }
    const V3 c1{c0.x - o1[0] + 0.16666670f, c0.y - o1[1] + 0.16666670f, c0.z - o1[2] + 0.16666670f};
    const V3 c2{c0.x - o2[0] + 0.33333340f, c0.y - o2[1] + 0.33333340f, c0.z - o2[2] + 0.33333340f};
    // This subtracts 1 and adds the offset in double with a single rounding to float.
    auto last = [](float c) { return static_cast<float>((static_cast<double>(c) - 1.0) + 0.5000001043); };
    const V3 c3{last(c0.x), last(c0.y), last(c0.z)};

    auto lattice = [&](int di, int dj, int dk) {
        return V3{static_cast<float>(i + di), static_cast<float>(j + dj), static_cast<float>(k + dk)};
    };
    const float sum = corner(c0, lattice(0, 0, 0)) + corner(c1, lattice(o1[0], o1[1], o1[2])) +
                      corner(c2, lattice(o2[0], o2[1], o2[2])) + corner(c3, lattice(1, 1, 1));
    return 96.0f * sum;
}

// With fewer than one octave the result is the constant 0.5. Otherwise each octave doubles the
// frequency and halves the amplitude, starting at 0.5, and the final 0.5 + 0.5 × sum is formed in
// double.
float fractal(float x, float y, float z, int octaves) {
    if (octaves < 1) return 0.5f;
    float sum = 0.0f;
    float amplitude = 0.5f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * simplex(x, y, z);
        x *= 2.0f;
        y *= 2.0f;
        z *= 2.0f;
        amplitude *= 0.5f;
    }
    return static_cast<float>(0.5 + 0.5 * static_cast<double>(sum));
}

// Testing base > 0 turns sin(pi × 1) to 0 (in float it is slightly negative), and turns a NaN base
// to 0 as well, before any fractional power could give NaN.
float curve(float progress, float exponent) {
    const float base = std::sin(3.14159274f * progress);
    return base > 0.0f ? std::pow(base, exponent) : 0.0f;
}

// This is a triangle wave with period 2 that folds any t into [0, 1]. For example, 1.2 gives
// fract(0.6) = 0.6, then |0.2| = 0.2, so 0.8.
float mirror(float t) { return 1.0f - std::fabs(2.0f * fract(t * 0.5f) - 1.0f); }

// Worked values: p = 0.5 with d = 0.25 gives t = 0.25/0.5 = 0.5, and smoothstep gives 0.5. When d
// ≥ 0.5 the two holds meet, so p = 0.51 with d = 0.5 jumps straight to 1.
float dissolve(float p, float d) {
    float t;
    if (p <= d) t = 0.0f;
    else if (1.0f - d <= p) t = 1.0f;
    else t = (p - d) / ((1.0f - d) - d);
    return t * t * (3.0f - 2.0f * t);
}

// Entry i samples exp(-x²) at x = 6i/255, rounded to 8 decimals. Entries from 186 on round to 0.
float gaussianTableEntry(int i) {
    const double x = 6.0 * i / 255.0;
    return static_cast<float>(std::round(std::exp(-x * x) * 1e8) / 1e8);
}

// Texel centres sit at half-integers, the bilinear fractions are rounded to steps of 1/256, and
// coordinates outside the image are clamped to the edge texel.
Pixel sample(const Image& image, float u, float v) {
    const float x = u * static_cast<float>(image.width) - 0.5f;
    const float y = v * static_cast<float>(image.height) - 0.5f;
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const float a = std::round((x - fx) * 256.0f) / 256.0f;
    const float b = std::round((y - fy) * 256.0f) / 256.0f;
    const int x0 = static_cast<int>(fx);
    const int y0 = static_cast<int>(fy);
    auto texel = [&](int tx, int ty) -> const Pixel& {
        return image.at(std::clamp(tx, 0, image.width - 1), std::clamp(ty, 0, image.height - 1));
    };
    const Pixel& p00 = texel(x0, y0);
    const Pixel& p10 = texel(x0 + 1, y0);
    const Pixel& p01 = texel(x0, y0 + 1);
    const Pixel& p11 = texel(x0 + 1, y0 + 1);
    auto mix = [&](float Pixel::*channel) {
        return (1 - a) * (1 - b) * (p00.*channel) + a * (1 - b) * (p10.*channel) +
               (1 - a) * b * (p01.*channel) + a * b * (p11.*channel);
    };
    return Pixel{mix(&Pixel::r), mix(&Pixel::g), mix(&Pixel::b), mix(&Pixel::a)};
}

// Each pixel takes central differences of the fractal one pixel to either side. The gradient,
// scaled by R × S × 0.1, moves the sample point, which is then mirrored into [0, 1]. Both clips
// are read at that same point and mixed by one dissolve weight shared by the whole image.
Image refractAndDissolve(const Image& from, const Image& to, const TransitionParameters& params,
                         const FrameState& frame) {
    const int w = from.width;
    const int h = from.height;
    const float p = frame.progress;
    const float R = params.refractionStrength * curve(p, params.effectCurve);
    const float S = noiseScale(params.rippleSize);
    const float iS = reciprocalOrHundred(S);
    const float iX = reciprocalOrHundred(params.rippleScaleX);
    const float iY = reciprocalOrHundred(params.rippleScaleY);
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    // Multiplying by the aspect ratio makes the horizontal step 1/h, the same length as the
    // vertical step in these coordinates.
    const float dx = (1.0f / static_cast<float>(w)) * aspect;
    const float dy = 1.0f / static_cast<float>(h);
    // A frame rate of 0 or less gives 0 seconds, so Z is 0 and the noise stands still.
    const float seconds = frame.frameRate > 0.0f ? frame.time / frame.frameRate : 0.0f;
    const float Z = (params.rippleSize + 0.5f) * (params.rippleSpeed * seconds * 0.1f);
    auto F = [&](float qx, float qy) {
        const float X = qx * iS * iX + params.rippleOffsetX * S;
        const float Y = qy * iS * iY + params.rippleOffsetY * S;
        return fractal(X, Y, Z, params.rippleOctaves);
    };
    const float weight = dissolve(p, params.dissolveDelay);

    Image out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / static_cast<float>(w);
            const float v = (y + 0.5f) / static_cast<float>(h);
            const float px = (u - 0.5f) * aspect;
            const float py = v - 0.5f;
            const float gx = (F(px + dx, py) - F(px - dx, py)) * 0.5f;
            const float gy = (F(px, py + dy) - F(px, py - dy)) * 0.5f;
            const float k = R * S;
            const float su = mirror(u + (k * gx) * 0.1f);
            const float sv = mirror(v + (k * gy) * 0.1f);
            const Pixel A = sample(from, su, sv);
            const Pixel B = sample(to, su, sv);
            out.at(x, y) = Pixel{A.r * (1 - weight) + B.r * weight, A.g * (1 - weight) + B.g * weight,
                                 A.b * (1 - weight) + B.b * weight, A.a * (1 - weight) + B.a * weight};
        }
    }
    return out;
}

// The radius is a percentage of half the diagonal. For example, at 1920×1080 with an effective
// strength of 5, r = 0.05 × 0.5 × 2202.9 ≈ 55.07, which gives 56 taps and sigma ≈ 18.36. A radius
// under 0.5 px returns a copy.
Image blur(const Image& input, const TransitionParameters& params, const FrameState& frame,
           bool horizontal) {
    const int w = input.width;
    const int h = input.height;
    const float B = params.blurStrength * curve(frame.progress, params.effectCurve);
    const float r = (B * 0.01f) * (0.5f * std::sqrt(static_cast<float>(w) * w + static_cast<float>(h) * h));
    if (r < 0.5f) return copy(input);
    const int taps = std::min(static_cast<int>(std::ceil(r)), 200);
    const float sigma = std::max(r / 3.0f, 0.001f);
    auto weightAt = [&](int k) {
        const float x = static_cast<float>(k) / sigma;
        // At 6 sigma or beyond the weight is 0. Because the table's step is 6/255, x × 42.5 is the
        // fractional index, and j > 254 is rejected so that j + 1 stays within the 256 entries.
        if (x >= 6.0f) return 0.0f;
        const int j = static_cast<int>(x * 42.5f);
        if (j > 254) return 0.0f;
        const float lo = gaussianTableEntry(j);
        const float hi = gaussianTableEntry(j + 1);
        return lo + (x * 42.5f - static_cast<float>(j)) * (hi - lo);
    };

    Image out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / static_cast<float>(w);
            const float v = (y + 0.5f) / static_cast<float>(h);
            const float w0 = weightAt(0);
            const Pixel c = sample(input, u, v);
            Pixel sum{c.r * w0, c.g * w0, c.b * w0, c.a * w0};
            float total = w0;
            for (int k = 1; k <= taps; ++k) {
                const float wk = weightAt(k);
                // The weights only fall as k grows, so once one drops under 0.0001 all the later
                // taps would too.
                if (wk < 0.0001f) break;
                Pixel plus, minus;
                if (horizontal) {
                    plus = sample(input, u + static_cast<float>(k) / static_cast<float>(w), v);
                    minus = sample(input, u - static_cast<float>(k) / static_cast<float>(w), v);
                } else {
                    plus = sample(input, u, v + static_cast<float>(k) / static_cast<float>(h));
                    minus = sample(input, u, v - static_cast<float>(k) / static_cast<float>(h));
                }
                sum.r += wk * (plus.r + minus.r);
                sum.g += wk * (plus.g + minus.g);
                sum.b += wk * (plus.b + minus.b);
                sum.a += wk * (plus.a + minus.a);
                // Each tap adds weight for both of its sides, so dividing by total normalises the
                // result, and a uniform image comes out unchanged.
                total += 2.0f * wk;
            }
            out.at(x, y) = Pixel{sum.r / total, sum.g / total, sum.b / total, sum.a / total};
        }
    }
    return out;
}

// Sampling at texel centres rounds the bilinear fractions to 0, so each pixel comes back exactly.
Image copy(const Image& input) {
    Image out(input.width, input.height);
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            out.at(x, y) = sample(input, (x + 0.5f) / static_cast<float>(input.width),
                                  (y + 0.5f) / static_cast<float>(input.height));
        }
    }
    return out;
}

// The four steps are refraction with dissolve, the horizontal blur, the vertical blur and a final
// copy, in that order.
Image transition(const Image& from, const Image& to, const TransitionParameters& params,
                 const FrameState& frame) {
    return copy(blur(blur(refractAndDissolve(from, to, params, frame), params, frame, true), params,
                     frame, false));
}

}  // namespace reference
