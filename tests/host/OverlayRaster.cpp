/*
 * Replays recorded draw-suite calls into a HostImage, treating canonical coordinates as pixel
 * coordinates. A Pen carries the current colour and width through the list in order, so SetColour
 * and SetLineWidth affect only what comes after them, while GetColour and stipple change nothing.
 * Line primitives and polygon outlines become thick segments, rectangles are filled, ellipses are
 * 64-segment outlines, and text becomes a bar. Each covered pixel is blended over the
 * premultiplied image, and pixels outside the image bounds are dropped.
 */
#include "host/OverlayRaster.h"

#include <algorithm>
#include <cmath>

namespace orvix::testhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pen {
  OfxRGBAColourF colour{1, 1, 1, 1};
  double width = 1.0;
};

// Blends one pixel source-over. For example, c=(1,0,0,0.5) over p=(0,0,1,1) gives (0.5,0,0.5,1).
void blend(HostImage& image, int x, int y, const OfxRGBAColourF& c) {
  const OfxRectI b = image.bounds();
  if (x < b.x1 || x >= b.x2 || y < b.y1 || y >= b.y2) return;
  RGBA& p = image.at(x, y);
  // Alpha is clamped to [0,1] so the (1 - a) weights stay non-negative.
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  // Images are premultiplied.
  p.r = c.r * a + p.r * (1 - a);
  p.g = c.g * a + p.g * (1 - a);
  p.b = c.b * a + p.b * (1 - a);
  p.a = a + p.a * (1 - a);
}

void segment(HostImage& image, const Pen& pen, OfxPointD a, OfxPointD b) {
  // The half-width never drops below 0.5, so zero or thin widths still cover the pixels the line
  // passes through; width 4 gives half 2.
  const double half = std::max(0.5, pen.width / 2.0);
  const OfxRectI bounds = image.bounds();
  // The loop is limited to the segment's box grown by half on each side and clamped to the image.
  const int x0 = std::max(bounds.x1, static_cast<int>(std::floor(std::min(a.x, b.x) - half)));
  const int x1 = std::min(bounds.x2 - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + half)));
  const int y0 = std::max(bounds.y1, static_cast<int>(std::floor(std::min(a.y, b.y) - half)));
  const int y1 = std::min(bounds.y2 - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + half)));
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // t projects the pixel centre onto the segment and is clamped to [0,1], so the ends are
      // round caps; a zero-length segment keeps t at 0 and draws a disc around a.
      double t = lengthSquared > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / lengthSquared : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      // Segments joined in a strip share endpoints, so pixels at a joint are blended twice and a
      // translucent colour looks darker there.
      if (std::hypot(px - (a.x + t * dx), py - (a.y + t * dy)) <= half) blend(image, x, y, pen.colour);
    }
  }
}

// The draw suite's rectangle primitive is filled: every pixel whose centre lies within the
// corners' box, in whichever order the corners come.
void filledRectangle(HostImage& image, const Pen& pen, OfxPointD c1, OfxPointD c2) {
  if (!std::isfinite(c1.x) || !std::isfinite(c1.y) || !std::isfinite(c2.x) || !std::isfinite(c2.y)) return;
  const OfxRectI b = image.bounds();
  // Clamped to the image before the conversion, so far-off corners stay well defined.
  auto first = [](double edge, int low, int high) {
    // first gives the lowest pixel whose centre x+0.5 is at or past the edge: edge 2.3 gives
    // ceil(1.8)=2, centre 2.5. last gives the highest pixel whose centre is at or before the edge:
    // edge 5.0 gives floor(4.5)=4, centre 4.5.
    return static_cast<int>(std::clamp(std::ceil(edge - 0.5), double(low), double(high)));
  };
  auto last = [](double edge, int low, int high) {
    // last may clamp to one below low, so a box lying wholly below or left of the image yields
    // last < first and an empty loop.
    return static_cast<int>(std::clamp(std::floor(edge - 0.5), double(low) - 1.0, double(high)));
  };
  const int x0 = first(std::min(c1.x, c2.x), b.x1, b.x2);
  const int x1 = last(std::max(c1.x, c2.x), b.x1, b.x2 - 1);
  const int y0 = first(std::min(c1.y, c2.y), b.y1, b.y2);
  const int y1 = last(std::max(c1.y, c2.y), b.y1, b.y2 - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) blend(image, x, y, pen.colour);
}

void ellipse(HostImage& image, const Pen& pen, OfxPointD c1, OfxPointD c2) {
  const double cx = (c1.x + c2.x) / 2, cy = (c1.y + c2.y) / 2;
  // fabs makes the radii independent of corner order.
  const double rx = std::fabs(c2.x - c1.x) / 2, ry = std::fabs(c2.y - c1.y) / 2;
  const int steps = 64;
  for (int k = 0; k < steps; ++k) {
    const double t0 = 2 * kPi * k / steps, t1 = 2 * kPi * (k + 1) / steps;
    segment(image, pen, {cx + rx * std::cos(t0), cy + ry * std::sin(t0)},
            {cx + rx * std::cos(t1), cy + ry * std::sin(t1)});
  }
}

}  // namespace

void rasteriseDrawCalls(HostImage& image, const std::vector<DrawCall>& calls) {
  Pen pen;
  for (const DrawCall& call : calls) {
    switch (call.kind) {
      case DrawCall::Kind::SetColour: pen.colour = call.colour; break;
      case DrawCall::Kind::SetLineWidth: pen.width = call.lineWidth; break;
      case DrawCall::Kind::GetColour:
      case DrawCall::Kind::SetLineStipple: break;
      case DrawCall::Kind::DrawText: {
        // Top-aligned text hangs below its anchor: a bar the width of the text stands in for it.
        if (call.points.empty()) break;
        const OfxPointD at = call.points[0];
        // The bar runs 3 px each side of the anchor per character, so "ab" spans x-6 to x+6, 4 px
        // below the anchor and 3 px thick.
        const double half = 3.0 * static_cast<double>(call.text.size());
        Pen bar = pen;
        bar.width = 3.0;
        segment(image, bar, {at.x - half, at.y - 4}, {at.x + half, at.y - 4});
        break;
      }
      case DrawCall::Kind::Draw: {
        const auto& p = call.points;
        switch (call.primitive) {
          case kOfxDrawPrimitiveLines:
            // Points are taken in pairs, and any odd point left over is ignored.
            for (std::size_t i = 0; i + 1 < p.size(); i += 2) segment(image, pen, p[i], p[i + 1]);
            break;
          case kOfxDrawPrimitiveLineStrip:
          case kOfxDrawPrimitiveLineLoop:
          case kOfxDrawPrimitivePolygon:
            for (std::size_t i = 0; i + 1 < p.size(); ++i) segment(image, pen, p[i], p[i + 1]);
            // LineLoop and Polygon are closed back to the first point only when there are more
            // than two points; a polygon is drawn as an outline, not filled.
            if (call.primitive != kOfxDrawPrimitiveLineStrip && p.size() > 2) segment(image, pen, p.back(), p.front());
            break;
          case kOfxDrawPrimitiveRectangle:
            // The size checks keep a malformed list from indexing past its points.
            if (p.size() == 2) filledRectangle(image, pen, p[0], p[1]);
            break;
          case kOfxDrawPrimitiveEllipse:
            if (p.size() == 2) ellipse(image, pen, p[0], p[1]);
            break;
        }
        break;
      }
    }
  }
}

}  // namespace orvix::testhost
