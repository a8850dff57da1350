/*
 * Forwards overlay drawing calls to the host's OpenFX draw suite for one draw context. Points are
 * converted to OfxPointD before each call, and every call is skipped when the context or the suite
 * is missing.
 */
#include "overlays/OfxDrawSurface.h"

#include <vector>

#include "ofxsHost.h"

namespace OFX {

namespace {
// Centred horizontally (left and right together), top-aligned.
constexpr int kLabelAlignment = kOfxDrawTextAlignmentLeft | kOfxDrawTextAlignmentRight | kOfxDrawTextAlignmentTop;
}  // namespace

OfxDrawSurface::OfxDrawSurface(OfxDrawContextHandle context) : context_(context), suite_(getDrawSuite()) {}

void OfxDrawSurface::setColor(float r, float g, float b, float a)
{
    if (!usable()) {
        return;
    }
    const OfxRGBAColourF colour{r, g, b, a};
    suite_->setColour(context_, &colour);
}

void OfxDrawSurface::setLineWidth(float width)
{
    if (!usable()) {
        return;
    }
    suite_->setLineWidth(context_, width);
    // Each width change also resets the stipple to solid, so overlay lines are solid whatever
    // stipple was set before.
    suite_->setLineStipple(context_, kOfxDrawLineStipplePatternSolid);
}

void OfxDrawSurface::drawPrimitive(OfxDrawPrimitive primitive, const OverlayPoint* points, int count)
{
    // A null or empty point list draws nothing and never reaches the suite.
    if (!usable() || points == nullptr || count <= 0) {
        return;
    }
    // The suite takes its own point type, so the points are copied into a temporary array of the
    // same count.
    std::vector<OfxPointD> converted(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        converted[static_cast<std::size_t>(i)] = OfxPointD{points[i].x, points[i].y};
    }
    suite_->draw(context_, primitive, converted.data(), count);
}

void OfxDrawSurface::drawLines(const OverlayPoint* points, int count)
{
    drawPrimitive(kOfxDrawPrimitiveLines, points, count);
}

void OfxDrawSurface::drawEllipse(const OverlayPoint& corner1, const OverlayPoint& corner2)
{
    // Ellipses and rectangles are given by the two opposite corners of their bounding box.
    const OverlayPoint corners[2] = {corner1, corner2};
    drawPrimitive(kOfxDrawPrimitiveEllipse, corners, 2);
}

void OfxDrawSurface::drawRectangle(const OverlayPoint& corner1, const OverlayPoint& corner2)
{
    const OverlayPoint corners[2] = {corner1, corner2};
    drawPrimitive(kOfxDrawPrimitiveRectangle, corners, 2);
}

void OfxDrawSurface::drawText(const std::string& text, const OverlayPoint& position)
{
    if (!usable() || text.empty()) {
        return;
    }
    const OfxPointD at{position.x, position.y};
    suite_->drawText(context_, text.c_str(), &at, kLabelAlignment);
}

}  // namespace OFX
