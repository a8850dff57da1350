// The draw-suite adapter: what reaches the host's draw suite, and nothing without a context or suite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlays/OfxDrawSurface.h"

namespace {

// Each fake suite function appends one line describing its call, so a test can clear this list and
// then compare the whole sequence the surface produced.
std::vector<std::string> gCalls;
// The fakes only compare this handle and never read through it; setColour tags a call made with
// any other context with " wrong context".
OfxDrawContextHandle const kContext = reinterpret_cast<OfxDrawContextHandle>(0x1234);

OfxStatus getColour(OfxDrawContextHandle, OfxStandardColour, OfxRGBAColourF*) { return kOfxStatOK; }
OfxStatus setColour(OfxDrawContextHandle c, const OfxRGBAColourF* colour)
{
    // Only red and alpha are recorded, each through std::to_string with six decimals, so
    // setColor(0.5, 0.25, 0, 1) becomes "colour 0.500000 1.000000".
    gCalls.push_back("colour " + std::to_string(colour->r) + " " + std::to_string(colour->a) +
                     (c == kContext ? "" : " wrong context"));
    return kOfxStatOK;
}
OfxStatus setLineWidth(OfxDrawContextHandle, float width)
{
    gCalls.push_back("width " + std::to_string(width));
    return kOfxStatOK;
}
OfxStatus setLineStipple(OfxDrawContextHandle, OfxDrawLineStipplePattern pattern)
{
    gCalls.push_back("stipple " + std::to_string(pattern));
    return kOfxStatOK;
}
OfxStatus draw(OfxDrawContextHandle, OfxDrawPrimitive primitive, const OfxPointD* points, int count)
{
    std::string call = "draw " + std::to_string(primitive) + " " + std::to_string(count);
    // Only each point's x, truncated to int, is recorded; drawEverything passes x values 1 to 4,
    // so drawLines over all four reads "1 2 3 4".
    for (int i = 0; i < count; ++i) call += " " + std::to_string(static_cast<int>(points[i].x));
    gCalls.push_back(call);
    return kOfxStatOK;
}
OfxStatus drawText(OfxDrawContextHandle, const char* text, const OfxPointD* pos, int alignment)
{
    // Records the text, the position's y and the alignment; x is left out.
    gCalls.push_back(std::string("text ") + text + " " + std::to_string(static_cast<int>(pos->y)) + " " +
                     std::to_string(alignment));
    return kOfxStatOK;
}
// Initialised in the suite struct's member order, so each fake sits in the slot of the call it
// records.
const OfxDrawSuiteV1 kSuite = {getColour, setColour, setLineWidth, setLineStipple, draw, drawText};

// Both tests share this: one call of each kind, ending with an empty text.
void drawEverything(OFX::OverlayDrawSurface& surface)
{
    const OFX::OverlayPoint points[4] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    surface.setColor(0.5f, 0.25f, 0.0f, 1.0f);
    surface.setLineWidth(2.0f);
    surface.drawLines(points, 4);
    surface.setLineWidth(1.5f);
    surface.drawEllipse(points[0], points[1]);
    surface.drawRectangle(points[2], points[3]);
    surface.drawText("label", {10, 20});
    surface.drawText("", {10, 20});
}

}  // namespace

TEST(OfxDrawSurface, CallsReachTheDrawSuite)
{
    gCalls.clear();
    OFX::OfxDrawSurface surface(kContext, &kSuite);
    drawEverything(surface);
    const std::vector<std::string> expected = {
        "colour 0.500000 1.000000",
        "width 2.000000",
        "stipple 0",  // every width change makes lines solid again
        "draw 0 4 1 2 3 4",
        "width 1.500000",
        "stipple 0",
        "draw 5 2 1 2",
        "draw 3 2 3 4",
        "text label 20 7",  // centred horizontally, top-aligned; the empty text draws nothing
    };
    EXPECT_EQ(gCalls, expected);
}

TEST(OfxDrawSurface, NothingWithoutAContextOrASuite)
{
    gCalls.clear();
    // One surface lacks the context and the other lacks the suite; an empty list afterwards shows
    // that neither reached any fake.
    OFX::OfxDrawSurface noContext(nullptr, &kSuite);
    drawEverything(noContext);
    OFX::OfxDrawSurface noSuite(kContext, nullptr);
    drawEverything(noSuite);
    EXPECT_FALSE(noContext.usable());
    EXPECT_TRUE(gCalls.empty());
}
