/*
 * Draws an ellipse around a center parameter, with radii taken from a 2D size parameter, and lets
 * the pen drag the X or Y radius. Radii are fractions of the shorter project side in pixels. draw
 * outlines the ellipse and marks both handles. penDown records the grabbed handle in grabbed_.
 * penMotion uses that handle to write back one new radius.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "overlays/OverlayGeometry.h"
#include "overlays/OverlayKinds.h"

namespace OFX {

using namespace overlay_geometry;

namespace {
// Each segment is pushed as its own pair of endpoints for drawLines, so the outline holds 96
// points.
constexpr int kOutlineSegments = 48;
}

void EllipseOverlay::draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event)
{
    if (!prepareEvent(event.time)) {
        return;
    }
    const OverlayPoint c = paramPixels(center_, event.time);
    double rx = 0.1;
    double ry = 0.1;
    size2D(event.time, 0.1, rx, ry);
    // Both radii scale by the shorter side, so equal radii draw a circle; in a 1920x1080 project,
    // rx = 0.1 gives ax = 108 pixels.
    const double side = std::min(projectWidth(), projectHeight());
    const double ax = rx * side;
    const double ay = ry * side;
    applyDrawColor(surface);
    surface.setLineWidth(1.5f);
    std::vector<OverlayPoint> outline;
    outline.reserve(2 * kOutlineSegments);
    for (int k = 0; k < kOutlineSegments; ++k) {
        const double t0 = k * 2.0 * kPi / kOutlineSegments;
        const double t1 = (k + 1) * 2.0 * kPi / kOutlineSegments;
        outline.push_back({c.x + ax * std::cos(t0), c.y + ay * std::sin(t0)});
        outline.push_back({c.x + ax * std::cos(t1), c.y + ay * std::sin(t1)});
    }
    surface.drawLines(outline.data(), static_cast<int>(outline.size()));
    surface.setLineWidth(2.5f);
    const double psx = event.pixelScaleX;
    const double psy = event.pixelScaleY;
    // These are two short handle lines at the end of the X radius and the end of the Y radius.
    // Their lengths are multiplied by the pixel scale so they keep a fixed screen size.
    const OverlayPoint marks[4] = {{c.x + ax - 3.6 * psx, c.y},
                                   {c.x + ax + 12.0 * psx, c.y},
                                   {c.x, c.y + ay - 3.6 * psy},
                                   {c.x, c.y + ay + 12.0 * psy}};
    surface.drawLines(marks, 4);
    drawLabel(surface, c.x, c.y - ay - 15.0 * psy);
}

bool EllipseOverlay::penDown(const OverlayPenEvent& event)
{
    if (paramHost_ == nullptr || !prepareEvent(event.time)) {
        return false;
    }
    bool centerRead = false;
    const OverlayPoint c = paramPixels(center_, event.time, &centerRead);
    double rx = 0.0;
    double ry = 0.0;
    // Unlike draw, pen-down uses no fallback: if either read fails, no handle is grabbed at a
    // default position.
    if (!centerRead || !paramHost_->getDouble2D(param_, event.time, rx, ry)) {
        return false;
    }
    const double side = std::min(projectWidth(), projectHeight());
    // The X handle is tested first, so when both handles lie within tolerance, X wins.
    if (hitTest(event, {c.x + rx * side, c.y}, kHitTolerance)) {
        grab(kX, "Drag ellipse X");
    } else if (hitTest(event, {c.x, c.y + ry * side}, kHitTolerance)) {
        grab(kY, "Drag ellipse Y");
    } else {
        return false;
    }
    return true;
}

bool EllipseOverlay::penMotion(const OverlayPenEvent& event)
{
    if (!dragContinues(event.time) || grabbed_ == kNoHandle) {
        return false;
    }
    const OverlayPoint c = paramPixels(center_, event.time);
    double rx = 0.1;
    double ry = 0.1;
    size2D(event.time, 0.1, rx, ry);
    const double side = std::min(projectWidth(), projectHeight());
    // When side is 0, the radii read above are written back unchanged.
    if (side > 0.0) {
        if (grabbed_ == kX) {
            // The new radius is the pen's distance from the center along that axis as a fraction
            // of side. For example, a pen 216 pixels from the center with a side of 1080 gives
            // 0.2, clamped to [0.01, 1]. The other radius keeps its current value.
            rx = clampTo(std::fabs(event.x - c.x) / side, 0.01, 1.0);
        } else {
            ry = clampTo(std::fabs(event.y - c.y) / side, 0.01, 1.0);
        }
    }
    paramHost_->setDouble2D(param_, rx, ry);
    return true;
}

}  // namespace OFX
