/*
 * Parses a point style name and implements the point overlay, a handle on one 2D position
 * parameter. penDown grabs the handle when the pen falls within kHitTolerance of the parameter's
 * position, records that position and opens a drag. penMotion then writes each pen position back
 * to the parameter, and draw shows the position held in dragX_ and dragY_ while dragging,
 * otherwise the one read from the parameter.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "overlays/OverlayGeometry.h"
#include "overlays/OverlayKinds.h"

namespace OFX {

using namespace overlay_geometry;

PointStyle parsePointStyle(const std::string& style)
{
    std::string lower = style;
    // Case-insensitive: "Target" and "TARGET" both give Target; the cast to unsigned char keeps
    // std::tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "target") return PointStyle::Target;
    if (lower == "cross") return PointStyle::Cross;
    if (lower == "diamond") return PointStyle::Diamond;
    if (lower == "axis") return PointStyle::Axis;
    if (lower == "dot") return PointStyle::Dot;
    if (lower == "sun") return PointStyle::Sun;
    return PointStyle::Crosshair;
}

PointOverlay::PointOverlay(OverlayParamHost* host, std::string param, PointStyle style)
    : OverlayBase(host), param_(std::move(param)), style_(style)
{
}

void PointOverlay::draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event)
{
    if (!prepareEvent(event.time)) {
        return;
    }
    double nx = dragX_;
    double ny = dragY_;
    // During a drag the last pen position is drawn rather than the parameter's value.
    if (!isDragging()) {
        getParamPosition(param_, event.time, nx, ny);
    }
    const OverlayPoint p = toPixels(nx, ny);
    const double psx = event.pixelScaleX;
    const double psy = event.pixelScaleY;
    applyDrawColor(surface);
    surface.setLineWidth(2.0f);

    auto crossLines = [&](double halfX, double halfY) {
        const OverlayPoint lines[4] = {{p.x - halfX, p.y}, {p.x + halfX, p.y}, {p.x, p.y - halfY}, {p.x, p.y + halfY}};
        surface.drawLines(lines, 4);
    };
    // Arm lengths follow the pixel scale: at scale 2 the crosshair arms reach 30 canonical pixels
    // each side.
    const double sx = 15.0 * psx;
    const double sy = 15.0 * psy;
    switch (style_) {
        case PointStyle::Crosshair:
            crossLines(sx, sy);
            drawHandle(surface, p.x, p.y, 10.5, event);
            break;
        case PointStyle::Target:
            crossLines(4.5 * psx, 4.5 * psy);
            drawHandle(surface, p.x, p.y, 7.5, event);
            drawHandle(surface, p.x, p.y, 15.0, event);
            break;
        case PointStyle::Cross:
            crossLines(sx, sy);
            break;
        case PointStyle::Diamond: {
            const OverlayPoint right{p.x + sx, p.y};
            const OverlayPoint top{p.x, p.y + sy};
            const OverlayPoint left{p.x - sx, p.y};
            const OverlayPoint bottom{p.x, p.y - sy};
            // One point pair per edge, since drawLines draws separate segments.
            const OverlayPoint edges[8] = {right, top, top, left, left, bottom, bottom, right};
            surface.drawLines(edges, 8);
            break;
        }
        case PointStyle::Axis: {
            // The axis lines cross the whole project region through the point.
            const OverlayRegion& r = projectRegion();
            const OverlayPoint lines[4] = {{r.x1, p.y}, {r.x2, p.y}, {p.x, r.y1}, {p.x, r.y2}};
            surface.drawLines(lines, 4);
            drawHandle(surface, p.x, p.y, 3.75, event);
            break;
        }
        case PointStyle::Dot:
            drawHandle(surface, p.x, p.y, 6.0, event);
            break;
        case PointStyle::Sun: {
            drawHandle(surface, p.x, p.y, 3.75, event);
            drawHandle(surface, p.x, p.y, 9.0, event);
            std::vector<OverlayPoint> rays;
            // Eight rays 45 degrees apart, each a pair running from 11.25 to 21 scaled pixels out:
            // 16 points in all.
            for (int k = 0; k < 8; ++k) {
                const double a = radians(45.0 * k);
                rays.push_back({p.x + 11.25 * std::cos(a) * psx, p.y + 11.25 * std::sin(a) * psy});
                rays.push_back({p.x + 21.0 * std::cos(a) * psx, p.y + 21.0 * std::sin(a) * psy});
            }
            surface.drawLines(rays.data(), static_cast<int>(rays.size()));
            break;
        }
    }
    // Placed 22.5 scaled pixels below the point, since y grows upward.
    drawLabel(surface, p.x, p.y - 22.5 * psy);
}

bool PointOverlay::penDown(const OverlayPenEvent& event)
{
    if (!prepareEvent(event.time)) {
        return false;
    }
    double nx = 0.5;
    double ny = 0.5;
    // A position that cannot be read cannot be grabbed.
    if (!getParamPosition(param_, event.time, nx, ny)) {
        return false;
    }
    if (!hitTest(event, toPixels(nx, ny), kHitTolerance)) {
        return false;
    }
    // Kept so draw shows the grabbed position until the first motion.
    dragX_ = nx;
    dragY_ = ny;
    // The undo label names the parameter, e.g. "Drag center".
    beginDrag("Drag " + param_);
    return true;
}

bool PointOverlay::penMotion(const OverlayPenEvent& event)
{
    if (!dragContinues(event.time)) {
        return false;
    }
    // Every motion converts the pen from canonical pixels to normalised coordinates and writes the
    // parameter at once.
    const OverlayPoint n = toNormalized(event.x, event.y);
    dragX_ = n.x;
    dragY_ = n.y;
    setParamPosition(param_, event.time, dragX_, dragY_);
    return true;
}

}  // namespace OFX
