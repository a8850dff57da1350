#include <cmath>

#include "overlays/OverlayGeometry.h"
#include "overlays/OverlayKinds.h"

namespace OFX {

using namespace overlay_geometry;

Scale2DOverlay::Scale2DOverlay(OverlayParamHost* host, std::string param, std::string center)
    : OverlayBase(host), param_(std::move(param)), center_(std::move(center))
{
}

// The centre through the coordinate mode, as the point, radius and ellipse overlays place the
// same parameter, so the box sits where those handles do.
OverlayPoint Scale2DOverlay::centerPixels(double time) const
{
    double nx = 0.5;
    double ny = 0.5;
    getParamPosition(center_, time, nx, ny);
    return toPixels(nx, ny);
}

void Scale2DOverlay::draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event)
{
    if (!isVisible(event.time)) {
        return;
    }
    refreshProjectSize(event.time);
    const OverlayPoint c = centerPixels(event.time);
    double sx = 0.2;
    double sy = 0.2;
    if (paramHost_ == nullptr || !paramHost_->getDouble2D(param_, event.time, sx, sy)) {
        sx = 0.2;
        sy = 0.2;
    }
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
    if (!isVisible(event.time) || paramHost_ == nullptr) {
        return false;
    }
    refreshProjectSize(event.time);
    double sx = 0.0;
    double sy = 0.0;
    if (!paramHost_->getDouble2D(param_, event.time, sx, sy)) {
        return false;
    }
    const OverlayPoint c = centerPixels(event.time);
    const double ox = sx * projectWidth();
    const double oy = sy * projectHeight();
    if (hitTest(event, {c.x + ox, c.y + oy}, kHitTolerance)) {
        beginDrag("Drag scale corner");
        grabbed_ = kCorner;
    } else if (hitTest(event, {c.x + ox, c.y}, kHitTolerance)) {
        beginDrag("Drag scale X");
        grabbed_ = kX;
    } else if (hitTest(event, {c.x, c.y + oy}, kHitTolerance)) {
        beginDrag("Drag scale Y");
        grabbed_ = kY;
    } else {
        return false;
    }
    return true;
}

bool Scale2DOverlay::penMotion(const OverlayPenEvent& event)
{
    if (!dragContinues(event.time) || grabbed_ == kNone) {
        return false;
    }
    refreshProjectSize(event.time);
    const OverlayPoint c = centerPixels(event.time);
    double sx = 0.2;
    double sy = 0.2;
    if (!paramHost_->getDouble2D(param_, event.time, sx, sy)) {
        sx = 0.2;
        sy = 0.2;
    }
    const double width = projectWidth();
    const double height = projectHeight();
    if ((grabbed_ == kX || grabbed_ == kCorner) && width > 0.0) {
        sx = clampTo(std::fabs(event.x - c.x) / width, 0.01, 1.0);
    }
    if ((grabbed_ == kY || grabbed_ == kCorner) && height > 0.0) {
        sy = clampTo(std::fabs(event.y - c.y) / height, 0.01, 1.0);
    }
    paramHost_->setDouble2D(param_, sx, sy);
    return true;
}

bool Scale2DOverlay::penUp(const OverlayPenEvent& /*event*/) { return finishDrag(); }

}  // namespace OFX
