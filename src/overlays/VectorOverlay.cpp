/*
 * Draws an arrow from the center parameter pointing at an angle given in degrees, and lets the
 * user drag it. Its length is the magnitude parameter, or a fixed fraction when none is named,
 * times the shorter project side. geometry() computes the center, angle, length and tip shared by
 * drawing, hit testing and dragging. Dragging sets the angle, and also the magnitude when a
 * magnitude parameter is named.
 */
#include <algorithm>
#include <cmath>

#include "overlays/OverlayGeometry.h"
#include "overlays/OverlayKinds.h"

namespace OFX {

using namespace overlay_geometry;

namespace {
// Angle in radians between the shaft and each arrowhead barb.
constexpr double kArrowSpread = 0.43633;  // 25 degrees
}

VectorOverlay::VectorOverlay(OverlayParamHost* host, std::string direction, std::string center,
                             std::string magnitude, double fixedMagnitude)
    : OverlayBase(host),
      direction_(std::move(direction)),
      center_(std::move(center)),
      magnitude_(std::move(magnitude)),
      fixedMagnitude_(fixedMagnitude)
{
}

VectorOverlay::Geometry VectorOverlay::geometry(double time) const
{
    Geometry g;
    g.center = paramPixels(center_, time);
    double degreesValue = 0.0;
    // A missing or unreadable direction points the arrow along +x.
    if (paramHost_ == nullptr || !paramHost_->getDouble(direction_, time, degreesValue)) {
        degreesValue = 0.0;
    }
    g.angle = radians(degreesValue);
    double magnitude = fixedMagnitude_;
    // An empty magnitude name always uses fixedMagnitude_, as does a failed read.
    if (magnitude_.empty() || paramHost_ == nullptr || !paramHost_->getDouble(magnitude_, time, magnitude)) {
        magnitude = fixedMagnitude_;
    }
    // A magnitude of 0.2 on 1920x1080 gives a length of 216. At 90 degrees, the tip is at center +
    // (0, 216).
    g.length = magnitude * std::min(projectWidth(), projectHeight());
    g.tip = OverlayPoint{g.center.x + g.length * std::cos(g.angle), g.center.y + g.length * std::sin(g.angle)};
    return g;
}

void VectorOverlay::draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event)
{
    if (!prepareEvent(event.time)) {
        return;
    }
    const Geometry g = geometry(event.time);
    const double head = 12.0 * event.pixelScaleX;
    // Points from the tip back along the shaft, so the barbs lean kArrowSpread to either side of
    // it.
    const double back = g.angle + kPi;
    applyDrawColor(surface);
    surface.setLineWidth(2.0f);
    const OverlayPoint lines[6] = {
        g.center,
        g.tip,
        g.tip,
        {g.tip.x + head * std::cos(back - kArrowSpread), g.tip.y + head * std::sin(back - kArrowSpread)},
        g.tip,
        {g.tip.x + head * std::cos(back + kArrowSpread), g.tip.y + head * std::sin(back + kArrowSpread)},
    };
    surface.drawLines(lines, 6);
    drawHandle(surface, g.tip.x, g.tip.y, 4.0, event);
    drawLabel(surface, g.tip.x + 10.0 * event.pixelScaleX, g.tip.y);
}

bool VectorOverlay::penDown(const OverlayPenEvent& event)
{
    if (!prepareEvent(event.time)) {
        return false;
    }
    const Geometry g = geometry(event.time);
    const double psx = event.pixelScaleX;
    // The head's grab point sits 6 pixels back from the tip, with a grab radius of kHitTolerance
    // plus 12 pixels.
    const double headX = g.tip.x - 6.0 * psx * std::cos(g.angle);
    const double headY = g.tip.y - 6.0 * psx * std::sin(g.angle);
    bool hit = distance(event.x, event.y, headX, headY) <= kHitTolerance + 12.0 * psx;
    if (!hit && g.length > 0.0) {
        const double dx = g.tip.x - g.center.x;
        const double dy = g.tip.y - g.center.y;
        // Projects the pen onto the shaft, where t = 0 is the center and t = 1 is the tip. Only
        // points beyond 30% of the shaft and within tolerance of it grab, so presses near the
        // center fall through.
        const double t =
            clampTo(((event.x - g.center.x) * dx + (event.y - g.center.y) * dy) / (g.length * g.length), 0.0, 1.0);
        hit = t > 0.3 && hitTest(event, {g.center.x + t * dx, g.center.y + t * dy}, kHitTolerance);
    }
    if (!hit) {
        return false;
    }
    beginDrag("Drag vector");
    return true;
}

bool VectorOverlay::penMotion(const OverlayPenEvent& event)
{
    if (!dragContinues(event.time)) {
        return false;
    }
    const Geometry g = geometry(event.time);
    // atan2 gives −180..180 degrees, and this normalizes it to 0..360. For example, −90 becomes
    // 270.
    double a = degrees(std::atan2(event.y - g.center.y, event.x - g.center.x));
    if (a < 0.0) {
        a += 360.0;
    }
    if (a >= 360.0) {
        a -= 360.0;
    }
    paramHost_->setDouble(direction_, a);
    if (!magnitude_.empty()) {
        const double side = std::min(projectWidth(), projectHeight());
        // Dragging sets the magnitude from the pen's distance to the center over the shorter side,
        // clamped to 0.01..1.
        const double magnitude = side > 0.0 ? distance(event.x, event.y, g.center.x, g.center.y) / side : 0.01;
        paramHost_->setDouble(magnitude_, clampTo(magnitude, 0.01, 1.0));
    }
    return true;
}

}  // namespace OFX
