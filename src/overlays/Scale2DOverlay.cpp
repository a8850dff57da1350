/*
 * Draws a box centered on the center parameter, with a cross at the center and handles at the
 * right edge, the far vertical edge and their shared corner, and lets the user drag them. The 2D
 * scale parameter gives the box's half-extents as fractions of the project width and height.
 * penDown records which handle was hit through grab, and penMotion rewrites only the axes that
 * handle controls, writing the other axis back unchanged.
 */
#include <cmath>

#include "overlays/OverlayGeometry.h"
#include "overlays/OverlayKinds.h"

namespace OFX {

using namespace overlay_geometry;

void Scale2DOverlay::draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event)
{
    if (!prepareEvent(event.time)) {
        return;
    }
    const OverlayPoint c = paramPixels(center_, event.time);
    double sx = 0.2;
    double sy = 0.2;
    size2D(event.time, 0.2, sx, sy);
    // Half-extents in pixels: sx 0.2 on a 1920-wide project puts each vertical edge 384 pixels
    // from the center.
    const double ox = sx * projectWidth();
    const double oy = sy * projectHeight();
    applyDrawColor(surface);
    surface.setLineWidth(1.5f);
    const OverlayPoint a{c.x - ox, c.y - oy};
    const OverlayPoint b{c.x + ox, c.y - oy};
    const OverlayPoint d{c.x + ox, c.y + oy};
    const OverlayPoint e{c.x - ox, c.y + oy};
    const OverlayPoint box[8] = {a, b, b, d, d, e, e, a};
    surface.drawLines(box, 8);
    // Handle size uses pixelScaleX for both axes.
    const double half = 8.0 * event.pixelScaleX;
    auto square = [&](double x, double y) { surface.drawRectangle({x - half, y - half}, {x + half, y + half}); };
    square(c.x + ox, c.y);
    square(c.x, c.y + oy);
    square(c.x + ox, c.y + oy);
    const double cross = 5.0 * event.pixelScaleX;
    const OverlayPoint mark[4] = {{c.x - cross, c.y}, {c.x + cross, c.y}, {c.x, c.y - cross}, {c.x, c.y + cross}};
    surface.drawLines(mark, 4);
    drawLabel(surface, c.x, c.y + oy + 15.0 * event.pixelScaleY);
}

bool Scale2DOverlay::penDown(const OverlayPenEvent& event)
{
    if (paramHost_ == nullptr || !prepareEvent(event.time)) {
        return false;
    }
    double sx = 0.0;
    double sy = 0.0;
    if (!paramHost_->getDouble2D(param_, event.time, sx, sy)) {
        return false;
    }
    const OverlayPoint c = paramPixels(center_, event.time);
    const double ox = sx * projectWidth();
    const double oy = sy * projectHeight();
    // The corner is tested first, so it wins wherever it overlaps an edge handle.
    if (hitTest(event, {c.x + ox, c.y + oy}, kHitTolerance)) {
        grab(kCorner, "Drag scale corner");
    } else if (hitTest(event, {c.x + ox, c.y}, kHitTolerance)) {
        grab(kX, "Drag scale X");
    } else if (hitTest(event, {c.x, c.y + oy}, kHitTolerance)) {
        grab(kY, "Drag scale Y");
    } else {
        return false;
    }
    return true;
}

bool Scale2DOverlay::penMotion(const OverlayPenEvent& event)
{
    // Besides the shared drag check, a drag needs a recorded handle.
    if (!dragContinues(event.time) || grabbed_ == kNoHandle) {
        return false;
    }
    const OverlayPoint c = paramPixels(center_, event.time);
    double sx = 0.2;
    double sy = 0.2;
    size2D(event.time, 0.2, sx, sy);
    const double width = projectWidth();
    const double height = projectHeight();
    if ((grabbed_ == kX || grabbed_ == kCorner) && width > 0.0) {
        // fabs makes a drag across the center mirror the box instead of going negative. A pen 480
        // pixels from the center on a 1920 width gives 0.25, and the result is clamped to 0.01..1.
        sx = clampTo(std::fabs(event.x - c.x) / width, 0.01, 1.0);
    }
    if ((grabbed_ == kY || grabbed_ == kCorner) && height > 0.0) {
        sy = clampTo(std::fabs(event.y - c.y) / height, 0.01, 1.0);
    }
    // Both axes are always written; an axis that was not dragged keeps the value size2D read.
    paramHost_->setDouble2D(param_, sx, sy);
    return true;
}

}  // namespace OFX
