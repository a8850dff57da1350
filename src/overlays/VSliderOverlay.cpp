/*
 * Draws a vertical slider at a fixed fraction of the project width. Its track spans 10% to 90% of
 * the project height, and the thumb sits at the parameter's value in 0..1 along it. penDown grabs
 * anywhere along the track within tolerance, and penMotion sets the value from the pen's absolute
 * height, so the thumb jumps to the pen.
 */
#include <cmath>

#include "overlays/OverlayGeometry.h"
#include "overlays/OverlayKinds.h"

namespace OFX {

using namespace overlay_geometry;

namespace {

// The slider's x position and its track ends, with y0 for value 0 and y1 for value 1, in project
// pixels.
struct Track {
    double x;
    double y0;
    double y1;
};

Track trackOf(const OverlayRegion& region, double fixedX)
{
    const double width = region.x2 - region.x1;
    const double height = region.y2 - region.y1;
    // For a 0..1920 by 0..1080 region and fixedX 0.9, the track is at x = 1728 from y0 = 108 to y1
    // = 972.
    return Track{region.x1 + fixedX * width, region.y1 + 0.1 * height, region.y1 + 0.9 * height};
}

}  // namespace

VSliderOverlay::VSliderOverlay(OverlayParamHost* host, std::string param, double fixedX)
    : OverlayBase(host), param_(std::move(param)), fixedX_(fixedX)
{
}

void VSliderOverlay::draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event)
{
    if (!prepareEvent(event.time)) {
        return;
    }
    const Track t = trackOf(projectRegion(), fixedX_);
    double v = 0.5;
    if (paramHost_ == nullptr || !paramHost_->getDouble(param_, event.time, v)) {
        v = 0.5;
    }
    // Clamped so an out-of-range value still draws the thumb on the track.
    v = clampTo(v, 0.0, 1.0);
    const double psx = event.pixelScaleX;
    const double psy = event.pixelScaleY;
    const double mid = (t.y0 + t.y1) / 2.0;
    applyDrawColor(surface);
    surface.setLineWidth(2.0f);
    const OverlayPoint lines[8] = {{t.x, t.y0},            {t.x, t.y1},            {t.x - 8.0 * psx, t.y0},
                                   {t.x + 8.0 * psx, t.y0}, {t.x - 8.0 * psx, t.y1}, {t.x + 8.0 * psx, t.y1},
                                   {t.x - 5.6 * psx, mid},  {t.x + 5.6 * psx, mid}};
    surface.drawLines(lines, 8);
    // Value 0 is at y0 and 1 at y1. Mid-track, 0.5 in the example above is y = 540.
    const double thumbY = t.y0 + v * (t.y1 - t.y0);
    surface.drawRectangle({t.x - 12.0 * psx, thumbY - 6.0 * psy}, {t.x + 12.0 * psx, thumbY + 6.0 * psy});
    drawLabel(surface, t.x, t.y1 + 15.0 * psy);
}

bool VSliderOverlay::penDown(const OverlayPenEvent& event)
{
    if (!prepareEvent(event.time)) {
        return false;
    }
    const Track t = trackOf(projectRegion(), fixedX_);
    // The hit area is kHitTolerance either side of the track, extending the same distance past
    // both ends.
    if (std::fabs(event.x - t.x) > kHitTolerance || event.y < t.y0 - kHitTolerance ||
        event.y > t.y1 + kHitTolerance) {
        return false;
    }
    beginDrag("Drag slider");
    return true;
}

bool VSliderOverlay::penMotion(const OverlayPenEvent& event)
{
    if (!dragContinues(event.time)) {
        return false;
    }
    const Track t = trackOf(projectRegion(), fixedX_);
    const double span = t.y1 - t.y0;
    // With the example track, pen y 540 gives (540 − 108) / 864 = 0.5. Positions beyond the ends
    // clamp, and a zero-height track writes 0.
    const double v = span > 0.0 ? clampTo((event.y - t.y0) / span, 0.0, 1.0) : 0.0;
    paramHost_->setDouble(param_, v);
    return true;
}

}  // namespace OFX
