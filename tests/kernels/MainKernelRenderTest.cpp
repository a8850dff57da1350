// The main kernel run through its exported launcher on the CPU stand-in, pass by pass as the
// processor runs it (ping-pong between two frames), against the plain reference evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>

#include "DeviceFrame.h"
#include "ReferenceTransition.h"
#include "render/kernels/KernelIsa.h"
#include "render/kernels/KernelLaunch.h"

namespace {

using reference::FrameState;
using reference::Image;
using reference::Pixel;
using reference::TransitionParameters;

// Smooth, distinct clips: neighbouring texels differ by a few hundredths, so that the hardware's
// 1/256 weight steps stay small next to the tolerance, while every channel still varies.
Image smoothClip(int width, int height, float phase) {
    // Each channel follows a sine, a cosine or the product of x/width and y/height, which both run
    // over [0, 1), so red and green stay in [0.1, 0.9], blue in [0, 1) and alpha in [0.3, 0.9]; a
    // different phase gives a second clip that differs everywhere.
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float fx = static_cast<float>(x) / width;
            const float fy = static_cast<float>(y) / height;
            image.at(x, y) = Pixel{0.5f + 0.4f * std::sin(6.0f * fx + phase),
                                   0.5f + 0.4f * std::cos(5.0f * fy - phase),
                                   fx * fy,
                                   0.6f + 0.3f * std::sin(3.0f * (fx + fy) + phase)};
        }
    }
    return image;
}

// Every texel unrelated to its neighbours: exactness cannot hide behind smoothness.
Image noisyClip(int width, int height, unsigned seed) {
    Image image(width, height);
    // A fixed seed gives the same image on every run, and different seeds give unrelated clips.
    unsigned state = seed;
    auto next = [&state] {
        // Unsigned arithmetic wraps modulo 2^32, so this step is well defined for every state.
        state = state * 1664525u + 1013904223u;
        // Keeping the top 24 bits and dividing by 2^24 gives exactly representable floats in [0,
        // 1): the largest, 16777215, becomes 16777215/16777216, just under 1.
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    // Braced initialisers are evaluated left to right, so r, g, b and a always take four
    // consecutive values in that order and an image depends only on its seed.
    for (Pixel& p : image.pixels) p = Pixel{next(), next(), next(), next()};
    return image;
}

Image uniformClip(int width, int height, Pixel colour) {
    Image image(width, height);
    for (Pixel& p : image.pixels) p = colour;
    return image;
}

// The ten floats are appended in exactly this order, with the integer octave count last;
// reordering the list moves a value into a different parameter slot.
AnimatedParameters pack(const TransitionParameters& p) {
    AnimatedParameters animated{};
    for (float value : {p.refractionStrength, p.rippleSize, p.rippleSpeed, p.blurStrength,
                        p.dissolveDelay, p.rippleScaleX, p.rippleScaleY, p.rippleOffsetX,
                        p.rippleOffsetY, p.effectCurve}) {
        appendFloat(animated, value);
    }
    appendInt(animated, p.rippleOctaves);
    return animated;
}

// Runs the given passes of one frame and returns what the last of them wrote.
class TransitionRun {
public:
    // width_ and height_ are declared before a_ and b_, so they are set before the two pass
    // targets are built from them; reordering the fields would size the targets from uninitialised
    // values. from_ and to_ upload the clips once and are reused by every run.
    TransitionRun(const Image& from, const Image& to)
        : width_(from.width), height_(from.height), from_(from), to_(to),
          a_(width_, height_), b_(width_, height_) {
        // The outgoing clip is registered first and the incoming one second, each under its own
        // name.
        addSourceConnection(sources_, from_.texture(), true, "SourceFrom");
        addSourceConnection(sources_, to_.texture(), true, "SourceTo");
    }

    // Passes run from firstPass to lastPass. Even passes write a_ and odd passes write b_, and
    // each pass reads the texture the previous one wrote. Pass firstPass reads firstInput, which
    // defaults to 0 (no texture), so a test can start in the middle by passing its own texture.
    // The buffers are handed unchanged to every pass.
    Image run(const TransitionParameters& params, const FrameState& frame, int firstPass = 0,
              int lastPass = 3, unsigned long long firstInput = 0,
              const DeviceBuffers& buffers = DeviceBuffers{}) {
        // The same SystemParameters value is reused across passes; only the pass and execution
        // indices change inside the loop.
        SystemParameters system = makeSystemParameters(width_, height_);
        system.time = frame.time;
        system.frameRate = frame.frameRate;
        system.transitionProgress = frame.progress;
        system.isTransition = 1;
        // The frame is described as four passes, matching the loop's default range of 0 to 3.
        system.totalKernelExecutions = 4;
        system.totalPasses = 4;
        const PipelineParameters pipeline = makePipelineParameters("test effect");
        const AnimatedParameters animated = pack(params);
        const BundledResources bundled{};

        // After each pass this becomes the texture that was just written, which is the ping-pong
        // chain between a_ and b_.
        unsigned long long input = firstInput;
        DeviceFrame* written = nullptr;
        for (int pass = firstPass; pass <= lastPass; ++pass) {
            system.currentKernelExecution = pass;
            system.currentPass = pass;
            DeviceFrame& target = pass % 2 == 0 ? a_ : b_;
            // The launch goes to the default (null) stream, and a return value of 0 counts as
            // success.
            const int launched = call_orvix_main_kernel_Pass(nullptr, &system, &pipeline, &sources_,
                                                             &animated, &bundled, &buffers,
                                                             "orvix_main.cu", input, target.surface());
            EXPECT_EQ(launched, 0) << "pass " << pass;
            // Synchronising before the next pass or the download makes sure the target has been
            // fully written before it is read.
            EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess) << "pass " << pass;
            input = target.texture();
            written = &target;
        }
        // This is the frame written by lastPass; earlier targets keep their own results.
        return written->download();
    }

    // This uses the same parity rule as run, so a test can download or sample a target before or
    // after a run.
    DeviceFrame& target(int pass) { return pass % 2 == 0 ? a_ : b_; }

private:
    int width_, height_;
    DeviceFrame from_, to_;
    DeviceFrame a_, b_;
    SourceConnections sources_{};
};

// x and y stay at -1 when no channel differs, because a zero difference never passes the update
// test.
struct Difference {
    float largest = 0.0f;
    int x = -1, y = -1;
};

Difference largestDifference(const Image& a, const Image& b) {
    Difference d;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const Pixel& p = a.at(x, y);
            const Pixel& q = b.at(x, y);
            for (float delta : {p.r - q.r, p.g - q.g, p.b - q.b, p.a - q.a}) {
                // The comparison is negated so that a NaN difference also records a location
                // rather than being skipped. A difference equal to the current largest keeps the
                // earlier location.
                if (!(std::fabs(delta) <= d.largest)) {
                    d.largest = std::fabs(delta);
                    d.x = x;
                    d.y = y;
                }
            }
        }
    }
    return d;
}

// Only a's pixel count is used, so both images must have the same size. Comparing with != treats
// +0 and -0 as equal, and a NaN channel never matches.
bool identical(const Image& a, const Image& b) {
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const Pixel& p = a.pixels[i];
        const Pixel& q = b.pixels[i];
        if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
    }
    return true;
}

constexpr int kWidth = 37;   // odd sizes: partial blocks at the right and bottom edges
constexpr int kHeight = 23;

// With default parameters and progress 0, every pass must reproduce the outgoing clip bit for bit.
TEST(MainKernelRender, StartOfTransitionIsTheOutgoingClipExactly) {
    const Image from = noisyClip(kWidth, kHeight, 1);
    const Image to = noisyClip(kWidth, kHeight, 2);
    TransitionRun run(from, to);
    FrameState frame;
    frame.progress = 0.0f;
    EXPECT_TRUE(identical(run.run(TransitionParameters{}, frame), from));
}

// At progress 1 the curve gives 0, so refraction and blur vanish and the dissolve weight is 1. The
// same run is reused for each curve, which also shows that nothing carries over between frames.
TEST(MainKernelRender, EndOfTransitionIsTheIncomingClipExactlyForAnyCurve) {
    const Image from = noisyClip(kWidth, kHeight, 3);
    const Image to = noisyClip(kWidth, kHeight, 4);
    TransitionRun run(from, to);
    FrameState frame;
    frame.progress = 1.0f;
    for (float curve : {2.0f, 2.5f, 0.5f}) {
        TransitionParameters params;
        params.effectCurve = curve;
        EXPECT_TRUE(identical(run.run(params, frame), to)) << "effect curve " << curve;
    }
}

// Both clips are uniform, so refraction and blur can only return the same colour, and what is left
// is the dissolve weight. For example, at p = 0.5 with delay 0.25, t = 0.25/0.5 = 0.5 and
// smoothstep gives 0.5, so red becomes 0.2 + 0.6 × 0.5 = 0.5.
TEST(MainKernelRender, DissolveDelayHoldsEachClipAndMixesHalfWay) {
    const Image from = uniformClip(kWidth, kHeight, Pixel{0.2f, 0.4f, 0.6f, 1.0f});
    const Image to = uniformClip(kWidth, kHeight, Pixel{0.8f, 0.0f, 1.0f, 0.0f});
    TransitionRun run(from, to);
    TransitionParameters params;
    params.dissolveDelay = 0.25f;
    struct Case {
        float progress, weight;
    } cases[] = {{0.1f, 0.0f}, {0.25f, 0.0f}, {0.5f, 0.5f}, {0.75f, 1.0f}, {0.9f, 1.0f}};
    for (const Case& c : cases) {
        FrameState frame;
        frame.progress = c.progress;
        const Image out = run.run(params, frame);
        for (const Pixel& p : out.pixels) {
            ASSERT_NEAR(p.r, 0.2f + 0.6f * c.weight, 1e-6f) << "p=" << c.progress;
            ASSERT_NEAR(p.g, 0.4f - 0.4f * c.weight, 1e-6f) << "p=" << c.progress;
            ASSERT_NEAR(p.a, 1.0f - c.weight, 1e-6f) << "p=" << c.progress;
        }
    }
}

// With zero octaves the fractal is the constant 0.5, so both gradients are exactly 0 and even a
// strength of 2000 moves nothing. Only pass 0 is run and compared.
TEST(MainKernelRender, NoOctavesMeansNoRefraction) {
    const Image from = noisyClip(kWidth, kHeight, 5);
    const Image to = noisyClip(kWidth, kHeight, 6);
    TransitionRun run(from, to);
    TransitionParameters flat;
    flat.rippleOctaves = 0;
    flat.refractionStrength = 2000.0f;
    flat.blurStrength = 0.0f;
    TransitionParameters still = flat;
    still.refractionStrength = 0.0f;
    FrameState frame;
    frame.progress = 0.4f;
    EXPECT_TRUE(identical(run.run(flat, frame, 0, 0), run.run(still, frame, 0, 0)));
}

// A whole frame in mid-transition, pixel by pixel. The noise, the tap offsets and the sampling
// follow the same roundings in both evaluations; the tolerance only lets the sampler and the
// blend regroup their arithmetic.
TEST(MainKernelRender, MidTransitionMatchesTheReferenceEvaluation) {
    // The cases cover defaults, a scale under the reciprocal guard (0.005 becomes a reciprocal of
    // 100), a sharper curve with a strong blur, and a frame rate of 0, for which the reference
    // takes 0 seconds and the noise stops moving.
    struct Case {
        const char* name;
        TransitionParameters params;
        FrameState frame;
    };
    TransitionParameters varied;
    varied.rippleScaleX = 0.005f;  // below the reciprocal guard
    varied.rippleOffsetX = 12.5f;
    varied.rippleOffsetY = -40.0f;
    varied.rippleOctaves = 5;
    varied.rippleSpeed = 7.0f;
    TransitionParameters sharp;
    sharp.rippleSize = 1.0f;
    sharp.effectCurve = 0.5f;
    sharp.dissolveDelay = 0.0f;
    sharp.blurStrength = 20.0f;
    const Case cases[] = {
        {"defaults", TransitionParameters{}, FrameState{0.5f, 12.0f, 24.0f}},
        {"varied", varied, FrameState{0.3f, 100.0f, 25.0f}},
        {"sharp", sharp, FrameState{0.62f, 7.0f, 30.0f}},
        {"no frame rate", TransitionParameters{}, FrameState{0.45f, 12.0f, 0.0f}},
    };
    const Image from = smoothClip(kWidth, kHeight, 0.0f);
    const Image to = smoothClip(kWidth, kHeight, 2.0f);
    TransitionRun run(from, to);
    for (const Case& c : cases) {
        const Image expected = reference::transition(from, to, c.params, c.frame);
        const Image actual = run.run(c.params, c.frame);
        const Difference d = largestDifference(actual, expected);
        EXPECT_LE(d.largest, 1e-6f) << c.name << " at (" << d.x << ", " << d.y << ")";
        // The refraction must actually have moved something for the comparison to mean much.
        const Image unrefracted = [&] {
            TransitionParameters still = c.params;
            still.refractionStrength = 0.0f;
            return reference::transition(from, to, still, c.frame);
        }();
        EXPECT_GT(largestDifference(expected, unrefracted).largest, 0.01f) << c.name;
    }
}

// Worked radius: curve(0.5) is 1, so r = 100 × 0.01 × 0.5 × sqrt(601² + 1) ≈ 300.5, taps =
// min(301, 200) = 200 and sigma ≈ 100.2. At k = 200 the weight is about exp(-4), far above the
// 0.0001 cut-off, so all 200 taps on each side contribute and none beyond them.
TEST(MainKernelRender, BlurIsNormalisedSymmetricAndCutAtTwoHundredTaps) {
    constexpr int width = 601;
    Image impulse(width, 1);
    impulse.at(300, 0) = Pixel{1.0f, 1.0f, 1.0f, 1.0f};
    DeviceFrame input(impulse);
    TransitionRun run(impulse, impulse);
    TransitionParameters params;
    params.blurStrength = 100.0f;  // radius about 300 px: beyond the cap
    FrameState frame;
    frame.progress = 0.5f;
    // Only pass 1 is run, fed with the impulse texture directly; the reference treats it as the
    // horizontal blur.
    const Image out = run.run(params, frame, 1, 1, input.texture());

    double total = 0.0;
    for (int x = 0; x < width; ++x) total += out.at(x, 0).r;
    EXPECT_NEAR(total, 1.0, 1e-4);
    for (int k = 1; k <= 200; ++k) {
        ASSERT_GT(out.at(300 + k, 0).r, 0.0f) << k;
        ASSERT_EQ(out.at(300 + k, 0).r, out.at(300 - k, 0).r) << k;
    }
    for (int k = 201; k <= 300; ++k) {
        ASSERT_EQ(out.at(300 + k, 0).r, 0.0f) << k;
        ASSERT_EQ(out.at(300 - k, 0).r, 0.0f) << k;
    }
    const Image expected = reference::blur(impulse, params, frame, true);
    EXPECT_LE(largestDifference(out, expected).largest, 1e-6f);
}

// The blur passes with a tap table bound give the bits of taps computed per pixel: the table is
// rebuilt for every pass (one buffer serves every case below, in both directions of frames that
// are wider than tall and taller than wide), from a copy below half a pixel up to the 200-tap cap.
TEST(MainKernelRender, BlurTapTableGivesTheSameBitsAsPerPixelTaps) {
    // One buffer, bound by name, serves every case and both pass counts, so each pass must fill it
    // again rather than reuse what an earlier case left there.
    void* table = nullptr;
    ASSERT_EQ(cudaMalloc(&table, kBlurTapTableBytes), cudaSuccess);
    DeviceBuffers withTable{};
    ASSERT_TRUE(addDeviceBuffer(withTable, reinterpret_cast<std::uintptr_t>(table), 1, kBlurTapTableBytes,
                                kBlurTapTableBufferName));
    struct Case {
        int width, height;
        float blurStrength, progress;
    };
    // For the first case, r = 5 × 0.01 × 0.5 × sqrt(67² + 41²) ≈ 1.96, so there are 2 taps. For
    // the second, r ≈ 0.196, under 0.5, so the pass is a copy.
    const Case cases[] = {
        {67, 41, 5.0f, 0.5f},     // about 2 px
        {67, 41, 0.5f, 0.5f},     // under half a pixel: a copy
        {41, 67, 30.0f, 0.3f},    // taller than wide, off the curve's peak
        {53, 29, 600.0f, 0.5f},   // beyond the cap
        {67, 41, 5.0f, 0.5f},     // the first case again, after the others filled the table
    };
    for (const Case& c : cases) {
        const Image from = noisyClip(c.width, c.height, 7u);
        const Image to = noisyClip(c.width, c.height, 8u);
        TransitionParameters params;
        params.blurStrength = c.blurStrength;
        FrameState frame;
        frame.progress = c.progress;
        // lastPass 1 compares the horizontal blur and lastPass 2 the vertical one, each after the
        // passes before it.
        for (int lastPass : {1, 2}) {
            // Separate runs each time mean the per-pixel and the tabulated results never share
            // target frames.
            TransitionRun perPixel(from, to);
            TransitionRun tabulated(from, to);
            const Image expected = perPixel.run(params, frame, 0, lastPass);
            const Image actual = tabulated.run(params, frame, 0, lastPass, 0, withTable);
            // memcmp compares raw bytes, so a sign of zero or a differently rounded last bit also
            // counts as a difference.
            ASSERT_EQ(std::memcmp(actual.pixels.data(), expected.pixels.data(),
                                  expected.pixels.size() * sizeof(Pixel)),
                      0)
                << c.width << "x" << c.height << " blur " << c.blurStrength << " pass " << lastPass;
        }
    }
    EXPECT_EQ(cudaFree(table), cudaSuccess);
}

// Each case makes one input NaN or infinite while the rest keep their defaults, and all four
// passes must still leave every channel of every pixel finite.
TEST(MainKernelRender, NonFiniteValuesNeverReachTheImage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Image from = smoothClip(kWidth, kHeight, 0.0f);
    const Image to = smoothClip(kWidth, kHeight, 1.0f);
    TransitionRun run(from, to);
    struct Case {
        const char* name;
        TransitionParameters params;
        float progress;
    };
    TransitionParameters nanRefraction, nanDelay, infiniteOffset, infiniteBlur;
    nanRefraction.refractionStrength = nan;
    nanDelay.dissolveDelay = nan;
    infiniteOffset.rippleOffsetX = inf;
    infiniteBlur.blurStrength = inf;
    const Case cases[] = {{"NaN progress", TransitionParameters{}, nan},
                          {"NaN refraction", nanRefraction, 0.5f},
                          {"NaN delay", nanDelay, 0.5f},
                          {"infinite offset", infiniteOffset, 0.5f},
                          {"infinite blur", infiniteBlur, 0.5f}};
    for (const Case& c : cases) {
        FrameState frame;
        frame.progress = c.progress;
        const Image out = run.run(c.params, frame);
        for (const Pixel& p : out.pixels) {
            ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b) && std::isfinite(p.a))
                << c.name;
        }
    }
}

// Progress 1 would show only the incoming clip. With that clip absent, every pixel must be zero in
// all four channels.
TEST(MainKernelRender, AMissingSourceReadsAsTransparentBlack) {
    const Image from = noisyClip(kWidth, kHeight, 8);
    DeviceFrame fromFrame(from);
    DeviceFrame output(kWidth, kHeight);
    SourceConnections onlyFrom{};
    addSourceConnection(onlyFrom, fromFrame.texture(), true, "SourceFrom");
    addSourceConnection(onlyFrom, 0, false, "SourceTo");  // a clip without an image
    SystemParameters system = makeSystemParameters(kWidth, kHeight);
    system.transitionProgress = 1.0f;
    const PipelineParameters pipeline = makePipelineParameters("test effect");
    const AnimatedParameters animated = pack(TransitionParameters{});
    const BundledResources bundled{};
    const DeviceBuffers buffers{};
    // With count 2 the incoming entry is present but has a null handle; with count 1 it is not
    // listed at all.
    for (int count : {2, 1}) {  // a null handle, then no entry at all
        onlyFrom.count = count;
        ASSERT_EQ(call_orvix_main_kernel_Pass(nullptr, &system, &pipeline, &onlyFrom, &animated, &bundled,
                                              &buffers, "orvix_main.cu", 0, output.surface()),
                  0);
        ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess) << count << " sources";
        for (const Pixel& p : output.download().pixels) {
            ASSERT_TRUE(p.r == 0.0f && p.g == 0.0f && p.b == 0.0f && p.a == 0.0f) << count << " sources";
        }
    }
}

// Pass 4 writes into target(4), which is a_. It reads b_'s texture, and a_ must come out
// unchanged, since the frame is described as having only passes 0 to 3.
TEST(MainKernelRender, AnUnknownPassWritesNothing) {
    const Image from = noisyClip(8, 8, 7);
    TransitionRun run(from, from);
    const Image before = run.target(4).download();
    FrameState frame;
    const Image after = run.run(TransitionParameters{}, frame, 4, 4, run.target(1).texture());
    EXPECT_TRUE(identical(before, after));
}

// The kernel built for x86-64-v3 and the baseline build must agree to the bit on every pass:
// contraction is off in both, so the wider instruction set may only change speed.
TEST(MainKernelRender, EveryInstructionSetBuildWritesTheSameBits) {
    // The active build is saved here and restored after the loop so later tests run on it.
    if (!kernelIsaAvailable(KernelIsa::X86_64_V3)) GTEST_SKIP() << "no x86-64-v3 build or CPU";
    const KernelIsa previous = activeKernelIsa();
    struct Case {
        const char* name;
        TransitionParameters params;
        FrameState frame;
    };
    TransitionParameters rough;
    rough.rippleOctaves = 8;
    rough.blurStrength = 20.0f;
    rough.rippleSize = 0.05f;
    TransitionParameters shifted;
    shifted.rippleOffsetX = 0.37f;
    shifted.rippleOffsetY = -1.25f;
    shifted.rippleScaleX = 0.004f;  // under the reciprocal's guard
    shifted.effectCurve = 0.5f;
    const Case cases[] = {
        {"defaults", TransitionParameters{}, FrameState{}},
        {"8 octaves, widest blur", rough, FrameState{0.45f, 1000.0f, 30.0f}},
        {"offset and guarded scale", shifted, FrameState{0.2f, 3.0f, 25.0f}},
    };
    const Image from = noisyClip(70, 45, 11);
    const Image to = smoothClip(70, 45, 1.0f);
    TransitionRun run(from, to);
    for (const Case& c : cases) {
        // Running passes 0 to lastPass for each lastPass compares the output of every single pass,
        // not only the final image.
        for (int lastPass = 0; lastPass < 4; ++lastPass) {
            ASSERT_TRUE(setActiveKernelIsa(KernelIsa::Baseline));
            const Image baseline = run.run(c.params, c.frame, 0, lastPass);
            ASSERT_TRUE(setActiveKernelIsa(KernelIsa::X86_64_V3));
            const Image wide = run.run(c.params, c.frame, 0, lastPass);
            EXPECT_EQ(std::memcmp(baseline.pixels.data(), wide.pixels.data(), baseline.pixels.size() * sizeof(Pixel)),
                      0)
                << c.name << ", passes 0-" << lastPass;
        }
    }
    // This puts back the build that was active before the test.
    setActiveKernelIsa(previous);
}

}  // namespace
