/*
 * Implements the state every overlay shares. beginDrag or grab moves to kDragging and opens one
 * undo block, and endDrag returns to idle and closes that block only once, whoever calls it. Each
 * draw or pen-down starts with prepareEvent and each pen-motion with dragContinues; both check the
 * visibility condition and refresh the image region that the coordinate conversions use. Positions
 * pass from parameter space through normalised space to canonical pixels and back, according to
 * the coordinate mode.
 */
#include "overlays/OverlayBase.h"

#include <algorithm>
#include <cmath>

namespace OFX {

OverlayBase::OverlayBase(OverlayParamHost* paramHost) : paramHost_(paramHost) {}

OverlayBase::~OverlayBase() { endDrag(); }

void OverlayBase::cancelDrag() { endDrag(); }

void OverlayBase::beginDrag(const std::string& label)
{
    // A drag that never saw its pen-up must not leave its block open under the new one.
    endDrag();
    state_ = kDragging;
    // editOpen_ is set only when there is a host to take beginEdit, so endDrag never calls endEdit
    // for a block that was never opened.
    if (paramHost_ != nullptr) {
        paramHost_->beginEdit(label);
        editOpen_ = true;
    }
}

void OverlayBase::grab(int handle, const std::string& label)
{
    beginDrag(label);
    grabbed_ = handle;
}

void OverlayBase::endDrag()
{
    state_ = kIdle;
    grabbed_ = kNoHandle;
    // Clearing the flag before endEdit means that repeated ends close the block only once.
    if (editOpen_) {
        editOpen_ = false;
        if (paramHost_ != nullptr) {
            paramHost_->endEdit();
        }
    }
}

bool OverlayBase::prepareEvent(double time)
{
    if (!isVisible(time)) {
        return false;
    }
    refreshProjectSize(time);
    return true;
}

bool OverlayBase::dragContinues(double time)
{
    if (!isDragging() || paramHost_ == nullptr) {
        return false;
    }
    if (!isVisible(time)) {
        // Hiding the overlay mid-drag ends the drag here, so the undo block does not stay open
        // until some later pen-up.
        endDrag();
        return false;
    }
    refreshProjectSize(time);
    return true;
}

bool OverlayBase::penUp(const OverlayPenEvent& /*event*/)
{
    if (!isDragging()) {
        return false;
    }
    endDrag();
    return true;
}

void OverlayBase::setColor(const OverlayColor& color)
{
    colorR_ = color.r;
    colorG_ = color.g;
    colorB_ = color.b;
    customColor_ = color.specified;
}

bool OverlayBase::getParamPosition(const std::string& name, double time, double& nx, double& ny) const
{
    double x = 0.0;
    double y = 0.0;
    if (paramHost_ == nullptr || !paramHost_->getDouble2D(name, time, x, y)) {
        nx = 0.5;
        ny = 0.5;
        return false;
    }
    const double width = projectWidth();
    const double height = projectHeight();
    // In CenteredAspect mode x is divided by the aspect ratio: on a 1920x1080 region, x = 0.889
    // divides by 1.778 to 0.5 and gives nx = 1.0, the right edge; a zero-size region falls back to
    // the Centered rule.
    switch (coordinateMode_) {
        case OverlayCoordinates::UV:
            nx = x;
            ny = y;
            break;
        case OverlayCoordinates::Centered:
            nx = x + 0.5;
            ny = y + 0.5;
            break;
        case OverlayCoordinates::CenteredAspect:
            nx = (width > 0.0 && height > 0.0) ? x / (width / height) + 0.5 : x + 0.5;
            ny = y + 0.5;
            break;
    }
    return true;
}

bool OverlayBase::setParamPosition(const std::string& name, double /*time*/, double nx, double ny)
{
    const double width = projectWidth();
    const double height = projectHeight();
    double x = nx;
    double y = ny;
    switch (coordinateMode_) {
        case OverlayCoordinates::UV: break;
        case OverlayCoordinates::Centered:
            x = nx - 0.5;
            y = ny - 0.5;
            break;
        case OverlayCoordinates::CenteredAspect:
            // This inverts getParamPosition: nx = 1.0 on a 1920x1080 region gives x = 1.778 * 0.5
            // = 0.889.
            x = (width > 0.0 && height > 0.0) ? (width / height) * (nx - 0.5) : nx - 0.5;
            y = ny - 0.5;
            break;
    }
    return setParam2D(name, x, y);
}

OverlayPoint OverlayBase::paramPixels(const std::string& name, double time, bool* read) const
{
    double nx = 0.5;
    double ny = 0.5;
    const bool found = getParamPosition(name, time, nx, ny);
    if (read != nullptr) {
        *read = found;
    }
    return toPixels(nx, ny);
}

bool OverlayBase::setParam2D(const std::string& name, double x, double y)
{
    return paramHost_ != nullptr && paramHost_->setDouble2D(name, x, y);
}

OverlayPoint OverlayBase::toPixels(double nx, double ny) const
{
    // Normalised 0 to 1 spans the region, offset by its lower-left corner: (0.5, 0.5) on 0,0 to
    // 1920,1080 gives (960, 540).
    return OverlayPoint{region_.x1 + nx * projectWidth(), region_.y1 + ny * projectHeight()};
}

OverlayPoint OverlayBase::toNormalized(double px, double py) const
{
    const double width = projectWidth();
    const double height = projectHeight();
    // A zero-size region maps every pixel to the centre, 0.5, instead of dividing by zero.
    return OverlayPoint{width > 0.0 ? (px - region_.x1) / width : 0.5, height > 0.0 ? (py - region_.y1) / height : 0.5};
}

bool OverlayBase::hitTest(const OverlayPenEvent& pen, const OverlayPoint& point, double tolerance)
{
    // The distance is checked on each axis separately, so the hit area is a square rather than a
    // circle.
    return std::fabs(pen.x - point.x) <= tolerance && std::fabs(pen.y - point.y) <= tolerance;
}

void OverlayBase::refreshProjectSize(double time)
{
    OverlayRegion region;
    if (paramHost_ != nullptr && paramHost_->getSourceRegion(time, region)) {
        region_ = region;
    }
}

void OverlayBase::drawColor(float& r, float& g, float& b) const
{
    r = customColor_ ? colorR_ : 1.0f;
    g = customColor_ ? colorG_ : 1.0f;
    b = customColor_ ? colorB_ : 1.0f;
    // Hover and drag shift the colour according to its brightness: default white averages 1.0 and
    // darkens to a grey of 0.7, while black averages 0 and becomes 0.2, 0.4, 0.2.
    if (state_ == kHovered || state_ == kDragging) {
        const float brightness = (r + g + b) / 3.0f;
        if (brightness > 0.7f) {
            r = std::max(0.0f, r - 0.3f);
            g = std::max(0.0f, g - 0.3f);
            b = std::max(0.0f, b - 0.3f);
        } else {
            r = std::min(1.0f, r + 0.2f);
            g = std::min(1.0f, g + 0.4f);
            b = std::min(1.0f, b + 0.2f);
        }
    }
}

void OverlayBase::applyDrawColor(OverlayDrawSurface& surface) const
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    drawColor(r, g, b);
    surface.setColor(r, g, b, 1.0f);
}

void OverlayBase::drawHandle(OverlayDrawSurface& surface, double cx, double cy, double size,
                             const OverlayDrawEvent& event) const
{
    // The size is multiplied by the pixel scale on each axis, so the handle keeps the same size in
    // screen pixels at any zoom.
    surface.drawEllipse(OverlayPoint{cx - size * event.pixelScaleX, cy - size * event.pixelScaleY},
                        OverlayPoint{cx + size * event.pixelScaleX, cy + size * event.pixelScaleY});
}

void OverlayBase::drawLabel(OverlayDrawSurface& surface, double x, double y) const
{
    if (!label_.empty()) {
        surface.drawText(label_, OverlayPoint{x, y});
    }
}

bool OverlayBase::isVisible(double time) const
{
    // Without a host, the overlay always shows.
    return paramHost_ == nullptr || condition_.isVisible(*paramHost_, time);
}

}  // namespace OFX
