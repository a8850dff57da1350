/*
 * Draws a crosshair, a circle and a "center" label at the effect's 2D "center" parameter, and lets
 * the user drag that point. The parameter holds a position normalized to the image region.
 * refreshSourceSize caches the region's origin and size, and readCenter fetches the parameter
 * lazily and reads it. draw and penDown map the normalized value into canonical coordinates, and
 * penMotion maps the pen back the other way. penDown can only grab after a draw has succeeded
 * (drawn_), and dragging_ carries the grab from penDown through penMotion to penUp while also
 * turning the drawing green.
 */
#include <cmath>

#include "ofxsImageEffect.h"
#include "overlays/GenericOverlayInteract.h"
#include "overlays/OfxDrawSurface.h"
#include "overlays/OfxOverlayParamHost.h"

namespace OFX {

namespace {
// The legacy handle is small: it grabs within 15 canonical pixels.
constexpr double kPointTolerance = 15.0;
}

PointOverlayInteract::PointOverlayInteract(OfxInteractHandle handle, ImageEffect* effect)
    : OverlayInteract(handle, effect)
{
}

void PointOverlayInteract::refreshSourceSize(double time)
{
    OverlayRegion region;
    // When there is no effect or the region cannot be read, the previously cached origin and size
    // stay in use.
    if (_effect != nullptr && overlayImageRegion(*_effect, time, region)) {
        originX_ = region.x1;
        originY_ = region.y1;
        sourceWidth_ = region.x2 - region.x1;
        sourceHeight_ = region.y2 - region.y1;
    }
}

bool PointOverlayInteract::readCenter(double time, double& x, double& y)
{
    // The fetch is tried only once per instance. If it throws, center_ stays null for good, and
    // every later call returns false at once.
    if (!centerFetched_ && _effect != nullptr) {
        centerFetched_ = true;
        try {
            center_ = _effect->fetchDouble2DParam("center");
        } catch (...) {
            center_ = nullptr;
        }
    }
    if (center_ == nullptr) {
        return false;
    }
    try {
        center_->getValueAtTime(time, x, y);
        return true;
    } catch (...) {
        return false;
    }
}

bool PointOverlayInteract::draw(const DrawArgs& args)
{
    // Cleared first so that a draw that bails out also stops penDown from hit testing.
    drawn_ = false;
    if (getDrawSuite() == nullptr || args.drawContext == nullptr) {
        return false;
    }
    refreshSourceSize(args.time);
    double cx = 0.5;
    double cy = 0.5;
    // Falls back to the middle of the region. For example, with a 0..1920 by 0..1080 region and
    // center (0.25, 0.5), p is (480, 540).
    if (!readCenter(args.time, cx, cy)) {
        cx = 0.5;
        cy = 0.5;
    }
    const OverlayPoint p{originX_ + cx * sourceWidth_, originY_ + cy * sourceHeight_};
    const double psx = args.pixelScale.x;
    const double psy = args.pixelScale.y;
    OfxDrawSurface surface(args.drawContext);
    if (dragging_) {
        surface.setColor(0.0f, 1.0f, 0.0f, 1.0f);
    } else {
        surface.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    surface.setLineWidth(2.0f);
    // Arm lengths are multiplied by the pixel scale so the cross keeps the same on-screen size at
    // any zoom.
    const OverlayPoint cross[4] = {
        {p.x - 15.0 * psx, p.y}, {p.x + 15.0 * psx, p.y}, {p.x, p.y - 15.0 * psy}, {p.x, p.y + 15.0 * psy}};
    surface.drawLines(cross, 4);
    surface.drawEllipse({p.x - 10.5 * psx, p.y - 10.5 * psy}, {p.x + 10.5 * psx, p.y + 10.5 * psy});
    surface.drawText("center", {p.x, p.y - 22.5 * psy});
    drawn_ = true;
    return true;
}

bool PointOverlayInteract::penDown(const PenArgs& args)
{
    applyPublishedEffectState(_effect);
    if (!drawn_) {
        return false;
    }
    refreshSourceSize(args.time);
    double cx = 0.5;
    double cy = 0.5;
    if (!readCenter(args.time, cx, cy)) {
        cx = 0.5;
        cy = 0.5;
    }
    const double px = originX_ + cx * sourceWidth_;
    const double py = originY_ + cy * sourceHeight_;
    // The grab area is a square of ±15 canonical units around the point and is not scaled by
    // pixelScale. For a point at (480, 540), the pen grabs at (490, 530) but not at (496, 540).
    if (std::fabs(args.penPosition.x - px) > kPointTolerance || std::fabs(args.penPosition.y - py) > kPointTolerance) {
        return false;
    }
    dragging_ = true;
    return true;
}

bool PointOverlayInteract::penMotion(const PenArgs& args)
{
    applyPublishedEffectState(_effect);
    if (!dragging_) {
        return false;
    }
    refreshSourceSize(args.time);
    // This is the inverse of the draw mapping: pen x 960 on a 1920-wide region at origin 0 gives
    // 0.5. The result is not clamped, so dragging past the edge gives values outside 0..1. A
    // zero-width region gives 0.5.
    const double x = sourceWidth_ > 0.0 ? (args.penPosition.x - originX_) / sourceWidth_ : 0.5;
    const double y = sourceHeight_ > 0.0 ? (args.penPosition.y - originY_) / sourceHeight_ : 0.5;
    double unusedX = 0.0;
    double unusedY = 0.0;
    // Called only so that center_ is fetched before setValue; the values it reads are discarded.
    if (readCenter(args.time, unusedX, unusedY)) {
        center_->setValue(x, y);
    }
    // The redraw is requested even when no parameter was written.
    requestRedraw();
    return true;
}

bool PointOverlayInteract::penUp(const PenArgs& /*args*/)
{
    applyPublishedEffectState(_effect);
    if (!dragging_) {
        return false;
    }
    dragging_ = false;
    requestRedraw();
    return true;
}

void PointOverlayInteract::gainFocus(const FocusArgs& /*args*/) { requestRedraw(); }

void PointOverlayInteract::loseFocus(const FocusArgs& /*args*/)
{
    applyPublishedEffectState(_effect);
    requestRedraw();
}

}  // namespace OFX
