// tex2D must give the GPU's numbers: the -0.5 texel offset, the address modes,
// and bilinear weights quantised to 1/256.
#include <cmath>
#include <cstring>

#include "cuda_standin/KernelsConfigurationSampling.h"
#include "cuda_standin/StandinFixture.h"

namespace {

// 2x2 texels; x carries the texel's number, the other channels follow from it
// so every channel is checked.
std::vector<float4> numberedTexels(int count) {
    // Texel i gets channels (i, 10i, -i, 1). A blend of texels with weights summing to one still
    // satisfies y = 10x, z = -x and w = 1.
    std::vector<float4> texels;
    for (int i = 0; i < count; ++i) {
        const float n = static_cast<float>(i);
        texels.push_back(make_float4(n, 10.0f * n, -n, 1.0f));
    }
    return texels;
}

// All four channels are checked against the texel-number pattern, so a channel that is wrongly
// swizzled or skipped fails.
void expectTexel(const float4& got, float number) {
    EXPECT_FLOAT_EQ(got.x, number);
    EXPECT_FLOAT_EQ(got.y, 10.0f * number);
    EXPECT_FLOAT_EQ(got.z, -number);
    EXPECT_FLOAT_EQ(got.w, 1.0f);
}

struct SampleCase {
    const char* what;
    float u, v;
    float expected;
};

using TextureSamplingTest = StandinTest;

// In a 2x2 normalised texture a coordinate u maps to texel space as 2u - 0.5, so texel centres sit
// at 0.25 and 0.75. At (0.5, 0.5) the sample is an equal blend of all four texels, (0+1+2+3)/4 =
// 1.5. At u = 0.375 the texel coordinate is 0.25, giving 0.25.
TEST_F(TextureSamplingTest, BilinearClampNormalisedMatchesHandComputedValues) {
    Float4Array texels(2, 2, numberedTexels(4));  // row 0: 0 1, row 1: 2 3
    TextureObject texture(texels.array, textureDesc(cudaFilterModeLinear, cudaAddressModeClamp, true));
    ASSERT_EQ(texture.created, cudaSuccess);

    // At (-3, 5) clamping pins x to column 0 and y to row 1, which is texel 2. At (0.5, 0) y is
    // -0.5, which clamps to row 0, while x stays half way between texels 0 and 1.
    const SampleCase cases[] = {
        {"centre of texel (0,0)", 0.25f, 0.25f, 0.0f},
        {"centre of texel (1,0)", 0.75f, 0.25f, 1.0f},
        {"centre of texel (0,1)", 0.25f, 0.75f, 2.0f},
        {"centre of texel (1,1)", 0.75f, 0.75f, 3.0f},
        {"between all four", 0.5f, 0.5f, 1.5f},
        {"between two in a row", 0.5f, 0.25f, 0.5f},
        {"a quarter of the way", 0.375f, 0.25f, 0.25f},
        {"top-left corner clamps", 0.0f, 0.0f, 0.0f},
        {"bottom-right corner clamps", 1.0f, 1.0f, 3.0f},
        {"right edge clamps", 1.0f, 0.25f, 1.0f},
        {"top edge, half way across", 0.5f, 0.0f, 0.5f},
        {"far outside clamps to the nearest texel", -3.0f, 5.0f, 2.0f},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectTexel(tex2D<float4>(texture.handle, c.u, c.v), c.expected);
    }
}

TEST_F(TextureSamplingTest, BilinearWeightsAreQuantisedToEightFractionalBits) {
    Float4Array texels(2, 1, {make_float4(0, 0, 0, 0), make_float4(1000, 1000, 1000, 1000)});
    TextureObject normalised(texels.array, textureDesc(cudaFilterModeLinear, cudaAddressModeClamp, true));
    TextureObject unnormalised(texels.array, textureDesc(cudaFilterModeLinear, cudaAddressModeClamp, false));
    ASSERT_EQ(normalised.created, cudaSuccess);
    ASSERT_EQ(unnormalised.created, cudaSuccess);

    // u = 0.4 puts the sample 0.3 of the way from texel 0 to texel 1; the
    // hardware weight is round(0.3 * 256) / 256 = 77/256, not 0.3.
    const float4 quantised = tex2D<float4>(normalised.handle, 0.4f, 0.5f);
    EXPECT_EQ(quantised.x, 1000.0f * 77.0f / 256.0f);
    // 1000 × 77/256 is about 300.78, more than 0.5 away from the unquantised 300, so an exact
    // weight would fail this check.
    EXPECT_GT(std::fabs(quantised.x - 300.0f), 0.5f);

    // A fraction of 0.999 rounds to a whole weight: the second texel alone.
    EXPECT_EQ(tex2D<float4>(unnormalised.handle, 1.499f, 0.5f).x, 1000.0f);
    // Unnormalised coordinates address texels directly; 1.0 is half way.
    EXPECT_EQ(tex2D<float4>(unnormalised.handle, 1.0f, 0.5f).x, 500.0f);
}

// Sampling exactly at texel 0's centre gives its neighbour a weight of zero, and zero times
// infinity is NaN. The exact 0.1 therefore needs the sampler to return the texel itself rather
// than a blend.
TEST_F(TextureSamplingTest, TexelCentresAreExactEvenBesideNonFiniteNeighbours) {
    const float inf = INFINITY;
    Float4Array texels(2, 1, {make_float4(0.1f, 0.2f, 0.3f, 0.4f), make_float4(inf, inf, inf, inf)});
    TextureObject texture(texels.array, textureDesc(cudaFilterModeLinear, cudaAddressModeClamp, true));
    const float4 got = tex2D<float4>(texture.handle, 0.25f, 0.5f);
    EXPECT_EQ(got.x, 0.1f);
    EXPECT_EQ(got.w, 0.4f);
}

// Point filtering takes floor(2u). 0.49 gives floor(0.98) = 0, and 0.5 gives exactly 1. At (1.5,
// -1), x clamps to column 1 and y to row 0, which is texel 1.
TEST_F(TextureSamplingTest, PointFilteringPicksTheTexelUnderTheCoordinate) {
    Float4Array texels(2, 2, numberedTexels(4));
    TextureObject texture(texels.array, textureDesc(cudaFilterModePoint, cudaAddressModeClamp, true));
    const SampleCase cases[] = {
        {"just left of the boundary", 0.49f, 0.25f, 0.0f},
        {"on the boundary", 0.5f, 0.25f, 1.0f},
        {"last texel", 0.99f, 0.99f, 3.0f},
        {"outside clamps", 1.5f, -1.0f, 1.0f},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectTexel(tex2D<float4>(texture.handle, c.u, c.v), c.expected);
    }
}

// With four texels, u = -0.125 maps to texel coordinate -1 and u = 1.125 to 4. Wrap sends -1 to 3
// and 4 to 0; mirror sends -1 to 0 and 4 to 3; clamp keeps the nearer edge.
TEST_F(TextureSamplingTest, AddressModesOutsideTheTexture) {
    Float4Array texels(4, 1, numberedTexels(4));
    struct ModeCase {
        cudaTextureAddressMode mode;
        float u;  // the centre of texel -1 or texel 4
        float expected;
    };
    const ModeCase cases[] = {
        {cudaAddressModeClamp, -0.125f, 0.0f}, {cudaAddressModeClamp, 1.125f, 3.0f},
        {cudaAddressModeWrap, -0.125f, 3.0f},  {cudaAddressModeWrap, 1.125f, 0.0f},
        {cudaAddressModeMirror, -0.125f, 0.0f}, {cudaAddressModeMirror, 1.125f, 3.0f},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " at u=" << c.u);
        TextureObject texture(texels.array, textureDesc(cudaFilterModeLinear, c.mode, true));
        expectTexel(tex2D<float4>(texture.handle, c.u, 0.5f), c.expected);
    }

    // Only the red channel of the border colour is set, so only x is checked.
    cudaTextureDesc border = textureDesc(cudaFilterModeLinear, cudaAddressModeBorder, true);
    border.borderColor[0] = 7.0f;
    TextureObject texture(texels.array, border);
    EXPECT_EQ(tex2D<float4>(texture.handle, -0.125f, 0.5f).x, 7.0f);
    // u = 0 maps to texel coordinate -0.5, half way between the border (7) and texel 0 (0), which
    // gives 3.5.
    EXPECT_EQ(tex2D<float4>(texture.handle, 0.0f, 0.5f).x, 3.5f);  // half border, half texel 0
}

// Exactly on the texture's edges, and with unnormalised coordinates, where the
// hardware switches wrap and mirror to clamp.
TEST_F(TextureSamplingTest, EdgesAndUnnormalisedAddressing) {
    Float4Array texels(4, 1, numberedTexels(4));
    constexpr float kBorder = 7.0f;
    struct EdgeCase {
        cudaTextureFilterMode filter;
        cudaTextureAddressMode mode;
        bool normalised;
        float u;
        float expected;  // texel number, or kBorder
    };
    // Point wrap at u = 1 gives 4 mod 4 = 0. Mirror at -0.3 gives floor(-1.2) = -2, which reflects
    // to texel 1. Border at -0.0001 falls just below 0 into texel -1, so it reads the border.
    // Unnormalised, 5.0 clamps to texel 3 although wrap was asked for, because wrap and mirror
    // become clamp here, while border stays border.
    const EdgeCase cases[] = {
        {cudaFilterModePoint, cudaAddressModeClamp, true, 1.0f, 3.0f},
        {cudaFilterModePoint, cudaAddressModeClamp, true, 0.0f, 0.0f},
        {cudaFilterModePoint, cudaAddressModeWrap, true, 1.0f, 0.0f},
        {cudaFilterModePoint, cudaAddressModeWrap, true, -0.125f, 3.0f},
        {cudaFilterModePoint, cudaAddressModeMirror, true, 1.0f, 3.0f},
        {cudaFilterModePoint, cudaAddressModeMirror, true, -0.3f, 1.0f},
        {cudaFilterModePoint, cudaAddressModeBorder, true, 1.0f, kBorder},
        {cudaFilterModePoint, cudaAddressModeBorder, true, -0.0001f, kBorder},
        {cudaFilterModePoint, cudaAddressModeBorder, true, 0.0f, 0.0f},
        {cudaFilterModePoint, cudaAddressModeWrap, false, 5.0f, 3.0f},
        {cudaFilterModeLinear, cudaAddressModeWrap, false, -1.5f, 0.0f},
        {cudaFilterModeLinear, cudaAddressModeMirror, false, -1.5f, 0.0f},
        {cudaFilterModeLinear, cudaAddressModeWrap, false, 4.5f, 3.0f},
        {cudaFilterModeLinear, cudaAddressModeBorder, false, 4.5f, kBorder},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "filter " << c.filter << " mode " << c.mode << " normalised "
                                          << c.normalised << " u=" << c.u);
        cudaTextureDesc desc = textureDesc(c.filter, c.mode, c.normalised);
        // Every border channel is set, so w can be checked against kBorder too.
        for (float& channel : desc.borderColor) channel = kBorder;
        TextureObject texture(texels.array, desc);
        ASSERT_EQ(texture.created, cudaSuccess);
        const float4 got = tex2D<float4>(texture.handle, c.u, 0.5f);  // row 0's centre either way
        // Border results set every channel to 7, which does not fit the texel pattern, so only x
        // and w are compared.
        if (c.expected == kBorder) {
            EXPECT_EQ(got.x, kBorder);
            EXPECT_EQ(got.w, kBorder);
        } else {
            expectTexel(got, c.expected);
        }
    }
}

TEST_F(TextureSamplingTest, PitchedTextureFollowsTheHardwareAlignmentRules) {
    void* pitched = nullptr;
    size_t pitch = 0;
    ASSERT_EQ(cudaMallocPitch(&pitched, &pitch, 3 * sizeof(float4), 2), cudaSuccess);
    // The pitch returned is a multiple of 32 bytes and at least one 48-byte row, and the base
    // address is 512-byte aligned.
    EXPECT_EQ(pitch % 32, 0u);
    EXPECT_GE(pitch, 3 * sizeof(float4));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pitched) % 512, 0u);

    void* packed = nullptr;  // rows of 3 texels packed at 48 bytes: not a multiple of 32
    ASSERT_EQ(cudaMalloc(&packed, 4096), cudaSuccess);
    std::vector<float4> hostImage(6);

    auto pitchResource = [](void* base, size_t width, size_t height, size_t rowPitch) {
        cudaResourceDesc resource{};
        resource.resType = cudaResourceTypePitch2D;
        resource.res.pitch2D.devPtr = base;
        resource.res.pitch2D.desc = cudaCreateChannelDesc<float4>();
        resource.res.pitch2D.width = width;
        resource.res.pitch2D.height = height;
        resource.res.pitch2D.pitchInBytes = rowPitch;
        return resource;
    };
    const cudaTextureDesc desc = textureDesc(cudaFilterModeLinear, cudaAddressModeClamp, true);
    struct Refused {
        const char* what;
        cudaResourceDesc resource;
    };
    // 48 is not a multiple of 32; base + 64 breaks 512-byte alignment; a pitch of 32 is below 3 ×
    // 16 bytes; 100 rows of 64 bytes overrun the 4096-byte block; and host memory is not device
    // memory.
    const Refused refused[] = {
        {"pitch not a multiple of 32", pitchResource(packed, 3, 2, 48)},
        {"base not 512-byte aligned", pitchResource(static_cast<char*>(packed) + 64, 2, 2, 64)},
        {"pitch below the row width", pitchResource(packed, 3, 2, 32)},
        {"rows beyond the allocation", pitchResource(packed, 2, 100, 64)},
        {"host memory", pitchResource(hostImage.data(), 3, 2, 64)},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        TextureObject texture(r.resource, desc);
        EXPECT_EQ(texture.created, cudaErrorInvalidValue);
        // A refused view leaves handle 0 and also records the error, which cudaGetLastError
        // returns.
        EXPECT_EQ(texture.handle, 0u);
        EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    }

    // An accepted view reads the memory as it is now, not as it was when made.
    TextureObject view(pitchResource(pitched, 3, 2, pitch), desc);
    ASSERT_EQ(view.created, cudaSuccess);
    const std::vector<float4> image = numberedTexels(6);
    // The host image has packed 48-byte rows. The 2D copy places them at the allocation's pitch
    // after the view was made, and the view still sees the new data.
    ASSERT_EQ(cudaMemcpy2D(pitched, pitch, image.data(), 3 * sizeof(float4), 3 * sizeof(float4), 2,
                           cudaMemcpyHostToDevice),
              cudaSuccess);
    // u = 5/6 maps to texel column 3 × 5/6 - 0.5 = 2, and v = 0.75 to row 1, which is texel 1 × 3
    // + 2 = 5.
    expectTexel(tex2D<float4>(view.handle, 5.0f / 6.0f, 0.75f), 5.0f);

    cudaResourceDesc readBack{};
    // The resource read back from the handle keeps the pitched type and the three-texel width it
    // was made with.
    ASSERT_EQ(cudaGetTextureObjectResourceDesc(&readBack, view.handle), cudaSuccess);
    EXPECT_EQ(readBack.resType, cudaResourceTypePitch2D);
    EXPECT_EQ(readBack.res.pitch2D.width, 3u);

    cudaFree(packed);
    cudaFree(pitched);
}


// The kernels' configuration (four channels, linear, clamp) has a sampler of its
// own; every sample must carry the general path's exact bits.
TEST_F(TextureSamplingTest, TheKernelsConfigurationSamplesBitForBitLikeEveryOther) {
    // The shared check from KernelsConfigurationSampling.h runs here in the baseline build.
    expectKernelsConfigurationSamplesLikeTheGeneralPath();
}

TEST_F(TextureSamplingTest, FetchThroughADeadTextureTrapsInsteadOfReadingFreedMemory) {
    cudaTextureObject_t handle = 0;
    {
        Float4Array texels(2, 2, numberedTexels(4));
        TextureObject texture(texels.array, textureDesc(cudaFilterModeLinear, cudaAddressModeClamp, true));
        handle = texture.handle;
        // The array goes first: the texture still exists but must not read it.
        cudaFreeArray(texels.array);
        texels.array = nullptr;
        const float4 got = tex2D<float4>(handle, 0.25f, 0.25f);
        // The fetch yields 0 and records a sticky illegal-address error instead of reading freed
        // memory.
        EXPECT_EQ(got.x, 0.0f);
        EXPECT_EQ(cudaStandin::stickyError(), cudaErrorIllegalAddress);
        cudaStandin::clearStickyError();
    }
    // Leaving the scope destroyed the texture object, so fetching through the old handle traps
    // again.
    tex2D<float4>(handle, 0.25f, 0.25f);  // destroyed handle
    EXPECT_EQ(cudaStandin::stickyError(), cudaErrorIllegalAddress);
    EXPECT_EQ(cudaDestroyTextureObject(handle), cudaErrorIllegalAddress);  // sticky, reported by every call
    cudaStandin::clearStickyError();
    // Once the sticky error is cleared, destroying the already destroyed handle reports invalid
    // value.
    EXPECT_EQ(cudaDestroyTextureObject(handle), cudaErrorInvalidValue);
}

}  // namespace
