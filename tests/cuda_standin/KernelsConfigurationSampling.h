// The comparison behind the kernels' own sampler: four channels, linear filtering, clamp
// addressing has a sampler of its own, which must give the general path's bits everywhere. Shared
// by the test of each instruction-set build of the stand-in's device code.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cuda_standin/StandinFixture.h"

namespace {

inline bool sameBits(float a, float b) {
    if (a != a || b != b) return a != a && b != b;
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// The kernels' configuration (four channels, linear, clamp) has a sampler of its
// own; every sample must carry the general path's exact bits, including the sign
// of a zero, texels next to infinities and NaN, and coordinates far outside.
inline void expectKernelsConfigurationSamplesLikeTheGeneralPath() {
    constexpr int kWidth = 7, kHeight = 5;
    const float inf = INFINITY;
    std::vector<float4> texels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float n = static_cast<float>(x + kWidth * y);
            texels.push_back(make_float4(0.1f * n - 1.3f, -n / 3.0f, 1.0e-40f * n, 1.0f - 0.07f * n));
        }
    for (int i : {0, 1, kWidth, kWidth + 1}) texels[i] = make_float4(-0.0f, -0.0f, 0.0f, -0.0f);
    texels[4] = make_float4(inf, -inf, NAN, 2.5f);
    texels[3 * kWidth + 6] = make_float4(NAN, 1.0f, -inf, -0.0f);
    Float4Array array(kWidth, kHeight, texels);

    std::vector<float> coordinates = {NAN, inf, -inf, 1.0e10f, -1.0e10f, -0.0f, 0.0f, 1.0f, 0.5f};
    for (float t = -0.3f; t < 1.3f; t += 0.0137f) coordinates.push_back(t);
    for (int j = 0; j <= 512; j += 5)  // weights on and between the 1/256 steps, halves included
        coordinates.push_back((1.5f + static_cast<float>(j) / 512.0f) / kWidth);
    for (int i = 0; i < 8; ++i)  // pixel centres stepped by whole pixels, as the blur does
        for (int k = -3; k <= 3; ++k) {
            coordinates.push_back((static_cast<float>(i) + 0.5f) / kWidth + static_cast<float>(k) * (1.0f / kWidth));
            coordinates.push_back((static_cast<float>(i) + 0.5f) / kHeight + static_cast<float>(k) * (1.0f / kHeight));
        }

    for (bool normalised : {true, false}) {
        SCOPED_TRACE(normalised ? "normalised" : "texel coordinates");
        TextureObject texture(array.array, textureDesc(cudaFilterModeLinear, cudaAddressModeClamp, normalised));
        ASSERT_EQ(texture.created, cudaSuccess);
        const auto* view = reinterpret_cast<const cudaStandinTextureView*>(static_cast<uintptr_t>(texture.handle));
        ASSERT_EQ(view->state, cudaStandinTextureLinearClampFloat4) << "the comparison would be with itself";
        const float scale = normalised ? 1.0f : static_cast<float>(kWidth);
        int mismatches = 0;
        for (float u : coordinates)
            for (float v : coordinates) {
                const float x = u * scale;
                const float y = v * scale;
                const float4 got = tex2D<float4>(texture.handle, x, y);
                const float4 want = cudaStandin::device::sampleGeneral(texture.handle, x, y);
                const bool same = sameBits(got.x, want.x) && sameBits(got.y, want.y) && sameBits(got.z, want.z) &&
                                  sameBits(got.w, want.w);
                if (!same && ++mismatches <= 5)
                    ADD_FAILURE() << "at (" << x << ", " << y << "): got " << got.x << " " << got.y << " " << got.z
                                  << " " << got.w << ", want " << want.x << " " << want.y << " " << want.z << " "
                                  << want.w;
            }
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_EQ(cudaStandin::stickyError(), cudaSuccess);
}

}  // namespace
