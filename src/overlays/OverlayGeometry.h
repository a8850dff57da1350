#pragma once
// Small geometry shared by the overlay kinds.

#include <algorithm>
#include <cmath>

#include "overlays/OverlayEvents.h"

namespace OFX {
namespace overlay_geometry {

// How far from a handle, in canonical pixels, a pen still grabs it.
constexpr double kHitTolerance = 25.0;
constexpr double kPi = 3.14159265358979323846;

inline double radians(double degrees) { return degrees * kPi / 180.0; }
inline double degrees(double radians) { return radians * 180.0 / kPi; }
inline double clampTo(double value, double low, double high) { return std::min(high, std::max(low, value)); }
inline double distance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

// Distance from p to the segment a-b; to a when the segment has (almost) no length.
inline double distanceToSegment(const OverlayPoint& p, const OverlayPoint& a, const OverlayPoint& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared < 0.0001) {
        return distance(p.x, p.y, a.x, a.y);
    }
    const double t = clampTo(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    return distance(p.x, p.y, a.x + t * dx, a.y + t * dy);
}

}  // namespace overlay_geometry
}  // namespace OFX
