// The visualiser drawn by the final-processing kernel over a 400 x 300 image, probed at single
// pixels. Surface row 0 is the bottom of the image: a probe at normalised height ny (0 at the
// top) reads row y = H x (1 - ny).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "orvix_cuda.h"
#include "render/FinalProcessing.h"
#include "render/PinnedCache.h"
#include "render/kernels/final_processing_device.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

struct Rgba {
    float r, g, b, a;
};

// A frame in host memory, filled with one colour, run through final processing.
class MonitorFrame {
public:
    explicit MonitorFrame(Rgba fill = {0.8f, 0.6f, 0.4f, 0.5f}) : pixels(kWidth * kHeight, fill) {}
    bool process(const AudioMonitorParams& monitor, bool premultiply = false) {
        SystemParameters system {};
        system.width = kWidth;
        system.height = kHeight;
        system.globalBlend = 1.0f;
        system.premultiply = premultiply ? 1 : 0;
        PinnedCache::FrameScope scope;
        return applyFinalProcessing(nullptr, system, nullptr, pixels.data(), kWidth, kHeight, kWidth * 16, &monitor);
    }
    const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
    // The pixel at normalised position (nx from the left, ny from the top).
    const Rgba& atN(float nx, float ny) const {
        return at(static_cast<int>(nx * kWidth), static_cast<int>(kHeight * (1.0f - ny)));
    }
    std::vector<Rgba> pixels;
};

AudioMonitorParams shownMonitor() {
    AudioMonitorParams m {};
    m.shown = 1;
    m.channelValueCount = 24;
    m.selectedSource = -1;
    for (int k = 0; k < 16; ++k) {
        m.routeSources[k] = -1;
        m.routeStems[k] = -1;
    }
    return m;
}

void expectColour(const Rgba& p, float r, float g, float b, const char* what) {
    EXPECT_NEAR(p.r, r, 1e-5) << what;
    EXPECT_NEAR(p.g, g, 1e-5) << what;
    EXPECT_NEAR(p.b, b, 1e-5) << what;
    EXPECT_EQ(p.a, 1.0f) << what;
}

TEST(AudioMonitorKernel, BackdropIsBlackOrTheDimmedImageAndAlphaIsOpaqueEverywhere) {
    MonitorFrame black;
    ASSERT_TRUE(black.process(shownMonitor()));
    expectColour(black.atN(0.975f, 0.5f), 0.0f, 0.0f, 0.0f, "black backdrop beside the panels");
    for (const Rgba& p : black.pixels) ASSERT_EQ(p.a, 1.0f);

    AudioMonitorParams dimmed = shownMonitor();
    dimmed.dimmed = 1;
    MonitorFrame dim;
    ASSERT_TRUE(dim.process(dimmed));
    expectColour(dim.atN(0.975f, 0.5f), 0.8f * 0.18f, 0.6f * 0.18f, 0.4f * 0.18f, "dimmed backdrop");
    // The separators lie over both backdrops.
    expectColour(dim.atN(0.5f, 0.235f), 0.18f, 0.18f, 0.18f, "upper separator");
    expectColour(black.atN(0.5f, 0.655f), 0.18f, 0.18f, 0.18f, "lower separator");
}

// Premultiplication must not reach into what the visualiser and the progress panel draw: their
// colours stay whole and opaque whatever alpha the image had, including an output buffer nothing
// wrote (the effect is skipped under a black backdrop). Only the dimmed image keeps its alpha.
TEST(AudioMonitorKernel, PremultiplicationLeavesWhatTheDrawingStagesDrawWhole) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        Rgba fill;
        bool dimmed;
    } cases[] = {
        {"opaque, dimmed", {0.8f, 0.6f, 0.4f, 1.0f}, true},
        {"opaque, black backdrop", {0.8f, 0.6f, 0.4f, 1.0f}, false},
        {"part transparent, dimmed", {0.8f, 0.6f, 0.4f, 0.4f}, true},
        {"part transparent, black backdrop", {0.8f, 0.6f, 0.4f, 0.4f}, false},
        {"unwritten buffer, black backdrop", {nan, nan, nan, nan}, false},
        {"transparent buffer, black backdrop", {0.0f, 0.0f, 0.0f, 0.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioMonitorParams m = shownMonitor();
        m.dimmed = c.dimmed ? 1 : 0;
        m.stemCount = 1;
        m.stemLevels[0] = 1.0f;
        m.analysisRunning = 1;
        m.progressCurrent = 3;
        m.progressTotal = 10;
        MonitorFrame frame(c.fill);
        ASSERT_TRUE(frame.process(m, true));
        expectColour(frame.atN(0.5f, 0.235f), 0.18f, 0.18f, 0.18f, "separator");
        expectColour(frame.atN(0.12f, 0.15f), 0.65f, 0.65f, 0.65f, "selected stem's bar");
        expectColour(frame.at(163, 34), 0.3f, 0.8f, 0.4f, "progress bar, filled");
        const float dim = c.dimmed ? 0.18f * c.fill.a : 0.0f;
        expectColour(frame.atN(0.975f, 0.5f), 0.8f * dim, 0.6f * dim, 0.4f * dim, "backdrop");
        for (const Rgba& p : frame.pixels) ASSERT_EQ(p.a, 1.0f);
    }
}

TEST(AudioMonitorKernel, StemStripFromTheTopOfTheImage) {
    AudioMonitorParams m = shownMonitor();
    m.stemCount = 3;
    m.selectedStem = 0;
    m.stemKinds[0] = 0;
    m.stemKinds[1] = 2;   // bass
    m.stemLevels[0] = 0.5f;
    m.stemLevels[1] = 1.0f;
    m.stemLevels[3] = 1.0f;   // beyond the stem count: never drawn
    MonitorFrame frame;
    ASSERT_TRUE(frame.process(m));
    // Cells are 0.8/6 wide (three stems still make six cells). Row y = H - 31 is ny 0.103,
    // near the top: the selected cell's grey, above its bar (which starts at 0.19 - 0.07).
    expectColour(frame.at(60, kHeight - 31), 0.18f, 0.18f, 0.18f, "selected cell near the top");
    expectColour(frame.atN(0.15f, 0.15f), 0.65f, 0.65f, 0.65f, "selected bar highlighted");
    expectColour(frame.atN(0.3f, 0.1f), 0.13f * 0.7f, 0.38f * 0.7f, 0.88f * 0.7f, "other bar dimmed");
    expectColour(frame.atN(0.55f, 0.1f), 0.0f, 0.0f, 0.0f, "fourth cell empty");
    // The same column near the bottom is the route band's space, empty here.
    expectColour(frame.at(60, 31), 0.0f, 0.0f, 0.0f, "no routes");
}

TEST(AudioMonitorKernel, SourceColumnsHighlightTheSelectedSource) {
    AudioMonitorParams m = shownMonitor();
    m.selectedSource = 1;   // RMS: first column of the first group
    m.channelValues[1] = 0.5f;
    m.channelValues[2] = 0.5f;
    m.channelValues[3] = 1.0f;
    MonitorFrame frame;
    ASSERT_TRUE(frame.process(m));
    expectColour(frame.atN(0.11f, 0.5f), 1.0f, 0.195f, 0.195f, "selected column's bar, highlighted");
    expectColour(frame.atN(0.11f, 0.3f), 0.18f, 0.18f, 0.18f, "selected column above its bar");
    expectColour(frame.atN(0.145f, 0.5f), 0.7f, 0.595f, 0.14f, "BEAT bar dimmed");
    expectColour(frame.atN(0.145f, 0.3f), 0.0f, 0.0f, 0.0f, "BEAT column above its bar");
    // SUB, the first band of the gradient: t = 0, (1, 0, 0) softened and dimmed.
    expectColour(frame.atN(0.25f, 0.3f), 0.95f * 0.7f, 0.45f * 0.95f * 0.7f, 0.45f * 0.95f * 0.7f, "SUB bar");
    expectColour(frame.atN(0.0955f, 0.4f), 0.25f, 0.25f, 0.25f, "first group's frame");
}

TEST(AudioMonitorKernel, RoutesShowStemAndSourceColoursAndTheEditedSlot) {
    AudioMonitorParams m = shownMonitor();
    m.slotCount = 4;
    m.routeCount = 3;
    m.editSlot = 1;
    m.stemKinds[1] = 1;   // drums
    m.routeSources[0] = 1;
    m.routeStems[0] = 1;
    m.routeValues[0] = 1.0f;
    m.routeSources[1] = 11;   // pulse, edited
    m.routeValues[1] = 1.0f;
    m.routeSources[2] = 1;
    m.routeStems[2] = 1;
    m.routeValues[2] = 1.0f;
    m.routeMuted[2] = 1;
    MonitorFrame frame;
    ASSERT_TRUE(frame.process(m));
    // Four cells of 0.2; route i covers 0.1 + 0.2 i to that + 0.17.
    expectColour(frame.atN(0.15f, 0.8f), 0.88f * 0.7f, 0.31f * 0.7f, 0.13f * 0.7f, "stem colour on the left");
    expectColour(frame.atN(0.26f, 0.8f), 0.85f * 0.7f, 0.15f * 0.7f, 0.15f * 0.7f, "source colour on the right");
    expectColour(frame.atN(0.35f, 0.8f), 1.0f, 0.715f, 0.13f, "edited pulse route highlighted");
    expectColour(frame.atN(0.55f, 0.8f), 0.88f * 0.25f, 0.31f * 0.25f, 0.13f * 0.25f, "muted route");
    expectColour(frame.atN(0.75f, 0.8f), 0.0f, 0.0f, 0.0f, "route without a source");
}

TEST(AudioMonitorKernel, ProgressBarFillsToTheCurrentShareOfTheWidth) {
    AudioMonitorParams m {};
    m.analysisRunning = 1;
    m.progressCurrent = 3;
    m.progressTotal = 10;
    MonitorFrame frame;
    ASSERT_TRUE(frame.process(m));
    // 3/10 fills up to nx 0.27 + 0.46 x 0.3 = 0.408 (x 163.2): pixel 163 is green, 164 grey.
    const int y = 34;   // ny 0.887, inside the bar's border
    expectColour(frame.at(163, y), 0.3f, 0.8f, 0.4f, "filled");
    expectColour(frame.at(164, y), 0.12f, 0.12f, 0.12f, "to be filled");
    expectColour(frame.at(108, y), 0.4f, 0.4f, 0.4f, "left border");
    // Outside the panel the image is left alone (the visualiser is hidden).
    const Rgba& outside = frame.atN(0.5f, 0.5f);
    EXPECT_EQ(outside.r, 0.8f);
    EXPECT_EQ(outside.a, 0.5f);
    // The panel itself darkens the image.
    expectColour(frame.atN(0.26f, 0.9f), 0.8f * 0.3f, 0.6f * 0.3f, 0.4f * 0.3f, "panel");

    // "3 10" in 10-row text centred on x 200: 7-pixel advance, 27 wide from x 187, rows 19 to
    // 28.
    auto greyIn = [&](int left) {
        int count = 0;
        for (int yy = 19; yy <= 28; ++yy)
            for (int x = left; x < left + 6; ++x)
                if (std::fabs(frame.at(x, yy).r - 0.6f) < 1e-6f) ++count;
        return count;
    };
    EXPECT_GT(greyIn(187), 0) << "3";
    EXPECT_EQ(greyIn(194), 0) << "blank";
    EXPECT_GT(greyIn(201), 0) << "1";
    EXPECT_GT(greyIn(208), 0) << "0";
}

// The progress numbers hang from ny 0.905 in rows of at least 0.022 of the height: the panel's
// darkening must reach below them at every size, so that no row of a digit is cut off.
TEST(AudioMonitorKernel, TheProgressPanelHoldsItsNumbersWhole) {
    const float4 image = make_float4(0.8f, 0.6f, 0.4f, 0.5f);
    for (const int height : {200, 300, 720, 1080, 2160}) {
        SCOPED_TRACE(height);
        const int width = height * 16 / 9;
        AudioMonitorParams m {};
        m.analysisRunning = 1;
        m.progressCurrent = 42;
        m.progressTotal = 87;
        const int titleRows = std::max(static_cast<int>(static_cast<float>(height) * 0.03f), 14);
        const MonitorTextSize numbers = monitorTextSize(std::max(3 * titleRows / 4, 10));
        const int topRow = static_cast<int>(static_cast<float>(height) * (1.0f - 0.905f));
        int digitPixels = 0;
        int lowestDigitRow = topRow;
        for (int y = topRow - numbers.rows + 1; y <= topRow; ++y) {
            for (int x = width / 4 + 1; x < width * 3 / 4; ++x) {
                const float4 out = finalProcessPixel(image, false, image, 0, 1.0f, x, y, width, height, m);
                ASSERT_EQ(out.w, 1.0f) << x << "," << y << ": outside the panel";
                if (monitorTextHit("42 87", 5, 0.5f, 0.905f, numbers, x, y, width, height)) {
                    ASSERT_EQ(out.x, 0.6f) << x << "," << y;
                    ++digitPixels;
                    lowestDigitRow = std::min(lowestDigitRow, y);
                } else {
                    ASSERT_EQ(out.x, 0.8f * 0.3f) << x << "," << y;
                }
            }
        }
        EXPECT_GT(digitPixels, 0);
        // The digits' lowest drawn row is their glyphs' row 10 of 12.
        EXPECT_LE(topRow - lowestDigitRow, numbers.rows * 11 / 12);
        EXPECT_GE(topRow - lowestDigitRow, numbers.rows * 10 / 12 - 1);
        // Nothing else moved: above the panel and beside it the image is untouched.
        const float4 above = finalProcessPixel(image, false, image, 0, 1.0f, width / 2, height * 19 / 100, width, height, m);
        EXPECT_EQ(above.w, 0.5f);
        const float4 beside = finalProcessPixel(image, false, image, 0, 1.0f, width / 5, topRow, width, height, m);
        EXPECT_EQ(beside.w, 0.5f);
    }
}

TEST(AudioMonitorKernel, NothingShownAndNothingRunningLeavesEveryBitAlone) {
    const AudioMonitorParams zero {};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f, -0.0f, 1.0f, 0.25f, -3.5f, 1e-40f, 7.0e30f, nan,
                            std::numeric_limits<float>::infinity()};
    for (int y = 0; y < kHeight; y += 7) {
        for (int x = 0; x < kWidth; x += 3) {
            const float4 in = make_float4(values[(x + y) % 9], values[(x * 3 + y) % 9], values[(x + 5 * y) % 9],
                                          values[(7 * x + y) % 9]);
            const float4 out = finalProcessPixel(in, false, in, 0, 1.0f, x, y, kWidth, kHeight, zero);
            ASSERT_EQ(std::memcmp(&in, &out, sizeof(float4)), 0) << x << "," << y;
        }
    }
}

TEST(AudioMonitorKernel, TextUsesTheBlockFont) {
    // 'A' as given, read through the text test at the font's own size (12 rows, 8 columns).
    const unsigned char a[12] = {0x18, 0x3C, 0x24, 0x66, 0x42, 0x42, 0x7E, 0xFF, 0xC3, 0xC3, 0xC3, 0x00};
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(monitorGlyphBit('A', row, column, 12, 8), (a[row] & (0x80 >> column)) != 0) << row << "," << column;
    EXPECT_FALSE(monitorGlyphBit('_', 5, 4, 12, 8));
    int lit = 0;
    for (int g = 0; g < 36; ++g)
        for (int row = 0; row < 12; ++row) lit += FONT_8x12[g * 12 + row] != 0;
    EXPECT_GT(lit, 36 * 8);   // every letter and digit has shape
    for (int row = 0; row < 12; ++row) EXPECT_EQ(FONT_8x12[36 * 12 + row], 0);
}

}  // namespace
