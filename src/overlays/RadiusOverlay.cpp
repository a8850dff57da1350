/*
 * Draws a circle around the center parameter with a square handle at its rightmost point, and lets
 * the user drag the radius. The radius parameter is a fraction of the shorter project side.
 * penDown grabs only when the pen is near the rim. penMotion then writes back the pen's distance
 * from the center divided by the shorter side, clamped to 0.001..1.
 */
#include <algorithm>

#include "overlays/OverlayGeometry.h"
#include "overlays/OverlayKinds.h"

namespace OFX {

using namespace overlay_geometry;

void RadiusOverlay::draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event)
{
    if (!prepareEvent(event.time)) {
        return;
    }
    const OverlayPoint c = paramPixels(center_, event.time);
    // For example, a value of 0.1 on a 1920x1080 project gives a radius of 108 pixels.
    const double radius = size(event.time, 0.1) * std::min(projectWidth(), projectHeight());
    applyDrawColor(surface);
    surface.setLineWidth(2.0f);
    surface.drawEllipse({c.x - radius, c.y - radius}, {c.x + radius, c.y + radius});
    const double half = 4.0 * event.pixelScaleX;
    surface.drawRectangle({c.x + radius - half, c.y - half}, {c.x + radius + half, c.y + half});
    drawLabel(surface, c.x, c.y + radius + 20.0 * event.pixelScaleY);
}

bool RadiusOverlay::penDown(const OverlayPenEvent& event)
{
    if (paramHost_ == nullptr || !prepareEvent(event.time)) {
        return false;
    }
    double r = 0.0;
    if (!paramHost_->getDouble(param_, event.time, r)) {
        return false;
    }
    const OverlayPoint c = paramPixels(center_, event.time);
    const double radius = r * std::min(projectWidth(), projectHeight());
    // Only the rim grabs, not the inside. With radius 108, a pen 100 pixels from the center is off
    // by 8, and 8 is compared with kHitTolerance.
    if (std::fabs(distance(event.x, event.y, c.x, c.y) - radius) > kHitTolerance) {
        return false;
    }
    beginDrag("Drag radius");
    return true;
}

bool RadiusOverlay::penMotion(const OverlayPenEvent& event)
{
    if (!dragContinues(event.time)) {
        return false;
    }
    const OverlayPoint c = paramPixels(center_, event.time);
    const double side = std::min(projectWidth(), projectHeight());
    // A pen 216 pixels from the center on a 1080 shorter side gives 0.2. A degenerate project
    // writes the minimum.
    const double r = side > 0.0 ? distance(event.x, event.y, c.x, c.y) / side : 0.001;
    paramHost_->setDouble(param_, clampTo(r, 0.001, 1.0));
    return true;
}

}  // namespace OFX
