// A second, deliberately plain evaluation of the transition, written from the formulas alone:
// scalar floats and doubles with ordinary operators, images as vectors, its own bilinear
// sampler. The kernel tests compare the device code against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    Pixel& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Pixel& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct TransitionParameters {
    float refractionStrength = 500.0f;
    float rippleSize = 0.5f;
    float rippleSpeed = 5.0f;
    float blurStrength = 5.0f;
    float dissolveDelay = 0.25f;
    float rippleScaleX = 3.0f;
    float rippleScaleY = 1.0f;
    float rippleOffsetX = 0.0f;
    float rippleOffsetY = 0.0f;
    float effectCurve = 2.0f;
    int rippleOctaves = 3;
};

struct FrameState {
    float progress = 0.5f;
    float time = 12.0f;       // frames
    float frameRate = 24.0f;
};

float hash(float x, float y, float z);
float simplex(float x, float y, float z);
float fractal(float x, float y, float z, int octaves);
float curve(float progress, float exponent);
float mirror(float t);
float dissolve(float progress, float delay);

// exp(-(6i/255)^2) rounded to eight decimals.
float gaussianTableEntry(int i);

// Texture fetch as the hardware does it: normalised coordinates, texel centres at +0.5, clamp
// addressing, bilinear weights rounded to 1/256.
Pixel sample(const Image& image, float u, float v);

Image refractAndDissolve(const Image& from, const Image& to, const TransitionParameters& params,
                         const FrameState& frame);
Image blur(const Image& input, const TransitionParameters& params, const FrameState& frame,
           bool horizontal);
Image copy(const Image& input);

// All four passes.
Image transition(const Image& from, const Image& to, const TransitionParameters& params,
                 const FrameState& frame);

}  // namespace reference
