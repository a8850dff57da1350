/*
 * Draws and edits a line through the image, set by a 2-D centre parameter and an angle parameter
 * in degrees. lineGeometry rebuilds the centre, angle and two far endpoints from the current
 * parameter values at each event, so draw, penDown and penMotion all work from one geometry. A
 * pen-down on the centre handle grabs kMove and one near the line grabs kRotate; penMotion then
 * writes either the centre position or the angle, inside the undo block that grab opened.
 */
#include <cmath>

#include "overlays/OverlayGeometry.h"
#include "overlays/OverlayKinds.h"

namespace OFX {

using namespace overlay_geometry;

LineOverlay::LineOverlay(OverlayParamHost* host, std::string center, std::string angle)
    : OverlayBase(host), center_(std::move(center)), angle_(std::move(angle))
{
}

namespace {

struct LineGeometry {
    OverlayPoint center;
    double angle = 0.0;  // radians
    OverlayPoint end1;
    OverlayPoint end2;
};

}  // namespace

static LineGeometry lineGeometry(const OverlayBase& overlay, OverlayParamHost* host, const std::string& center,
                                 const std::string& angle, double time)
{
    LineGeometry g;
    g.center = overlay.paramPixels(center, time);
    double degreesValue = 0.0;
    // A missing or unreadable angle parameter draws the line horizontally.
    if (host == nullptr || !host->getDouble(angle, time, degreesValue)) {
        degreesValue = 0.0;
    }
    g.angle = radians(degreesValue);
    // Using the image diagonal as the half-length lets the line cross the whole image from any
    // centre inside it: a 1920x1080 region gives a reach of about 2203 pixels.
    const double reach = std::hypot(overlay.projectWidth(), overlay.projectHeight());
    g.end1 = {g.center.x - reach * std::cos(g.angle), g.center.y - reach * std::sin(g.angle)};
    g.end2 = {g.center.x + reach * std::cos(g.angle), g.center.y + reach * std::sin(g.angle)};
    return g;
}

void LineOverlay::draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event)
{
    if (!prepareEvent(event.time)) {
        return;
    }
    const LineGeometry g = lineGeometry(*this, paramHost_, center_, angle_, event.time);
    const double psx = event.pixelScaleX;
    const double dx = std::cos(g.angle);
    const double dy = std::sin(g.angle);
    const double nx = -dy;  // across the line
    const double ny = dx;
    applyDrawColor(surface);
    surface.setLineWidth(2.0f);
    OverlayPoint lines[6] = {g.end1, g.end2};
    int count = 2;
    // Two cross ticks, 50 screen pixels either side of the centre and 16 long, mark the line's
    // direction; with the two endpoints they fill the six points, drawn as three separate
    // segments.
    for (const double side : {-1.0, 1.0}) {
        const OverlayPoint at{g.center.x + side * 50.0 * psx * dx, g.center.y + side * 50.0 * psx * dy};
        lines[count++] = {at.x - 8.0 * psx * nx, at.y - 8.0 * psx * ny};
        lines[count++] = {at.x + 8.0 * psx * nx, at.y + 8.0 * psx * ny};
    }
    surface.drawLines(lines, count);
    drawHandle(surface, g.center.x, g.center.y, 5.0, event);
    drawLabel(surface, g.center.x + 15.0 * psx, g.center.y + 15.0 * event.pixelScaleY);
}

bool LineOverlay::penDown(const OverlayPenEvent& event)
{
    if (!prepareEvent(event.time)) {
        return false;
    }
    const LineGeometry g = lineGeometry(*this, paramHost_, center_, angle_, event.time);
    // The centre is tested first, so a click on the handle moves the line even though the line
    // also passes through that point.
    if (hitTest(event, g.center, kHitTolerance)) {
        grab(kMove, "Drag line center");
        return true;
    }
    if (distanceToSegment({event.x, event.y}, g.end1, g.end2) <= kHitTolerance) {
        grab(kRotate, "Rotate line");
        grabAngle_ = degrees(g.angle);
        return true;
    }
    return false;
}

bool LineOverlay::penMotion(const OverlayPenEvent& event)
{
    if (!dragContinues(event.time) || grabbed_ == kNoHandle) {
        return false;
    }
    if (grabbed_ == kRotate) {
        const LineGeometry g = lineGeometry(*this, paramHost_, center_, angle_, event.time);
        // The new angle is the direction from the centre to the pen: a pen straight above the
        // centre gives 90 degrees.
        double a = degrees(std::atan2(event.y - g.center.y, event.x - g.center.x));
        while (a > 180.0) a -= 360.0;
        while (a < -180.0) a += 360.0;
        paramHost_->setDouble(angle_, a);
    } else {
        // A move writes the pen position back through the overlay's coordinate mode rather than as
        // raw pixels.
        const OverlayPoint n = toNormalized(event.x, event.y);
        setParamPosition(center_, event.time, n.x, n.y);
    }
    return true;
}

}  // namespace OFX
