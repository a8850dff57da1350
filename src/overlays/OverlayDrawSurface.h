#pragma once
// Where overlays draw: colour, line width, line pairs, ellipses, rectangles and text, in
// canonical coordinates. OfxDrawSurface draws through the host's draw suite; tests record.

#include <string>

#include "overlays/OverlayEvents.h"

namespace OFX {

class OverlayDrawSurface {
public:
    virtual ~OverlayDrawSurface() = default;

    virtual void setColor(float r, float g, float b, float a) = 0;
    // Also makes the lines solid again.
    virtual void setLineWidth(float width) = 0;
    // Separate lines: points taken in pairs; `count` counts points.
    virtual void drawLines(const OverlayPoint* points, int count) = 0;
    // The ellipse inside the box of the two corners.
    virtual void drawEllipse(const OverlayPoint& corner1, const OverlayPoint& corner2) = 0;
    virtual void drawRectangle(const OverlayPoint& corner1, const OverlayPoint& corner2) = 0;
    // Centred horizontally on `position`, top-aligned.
    virtual void drawText(const std::string& text, const OverlayPoint& position) = 0;
};

}  // namespace OFX
