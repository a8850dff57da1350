// The seven overlay kinds against a fake parameter host on a 1920 x 1080 image: where each is
// grabbed, what a drag writes, the undo label of each drag, and the drawn geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "FakeOverlayHost.h"
#include "overlays/OverlayKinds.h"

using namespace overlaytest;
using namespace OFX;

namespace {

using Factory = std::function<std::unique_ptr<OverlayBase>(FakeParamHost&)>;

// Puts the centre parameter "c" at the image middle, pixel (960, 540) on the 1920 x 1080 image of
// these tests; the radius, scale, vector, ellipse and line overlays all measure from it.
void centred(FakeParamHost& host) { host.doubles2D["c"] = {0.5, 0.5}; }

// A crosshair point on "pos" at the image middle, so its handle sits at (960, 540).
Factory point() { return [](FakeParamHost& h) { h.doubles2D["pos"] = {0.5, 0.5}; return std::make_unique<PointOverlay>(&h, "pos", PointStyle::Crosshair); }; }
// Each factory seeds the fake host with every parameter its overlay reads and only then builds the
// overlay, so the first pen or draw finds values; r counts image heights, so 0.25 puts the ring
// 270 px from the centre.
Factory radius(double r)
{
    return [r](FakeParamHost& h) {
        centred(h);
        h.doubles["r"] = r;
        return std::make_unique<RadiusOverlay>(&h, "r", "c");
    };
}
// sx is a fraction of the width and sy of the height: 0.1 and 0.2 put the X handle at 960 + 192
// and the Y handle at 540 + 216.
Factory scale(double sx, double sy)
{
    return [sx, sy](FakeParamHost& h) {
        centred(h);
        h.doubles2D["s"] = {sx, sy};
        return std::make_unique<Scale2DOverlay>(&h, "s", "c");
    };
}
// The track stands at half the width; the hit cases show it runs from y 108 to 972, so a value v
// sits at 108 + 864 v.
Factory slider(double value)
{
    return [value](FakeParamHost& h) {
        h.doubles["v"] = value;
        return std::make_unique<VSliderOverlay>(&h, "v", 0.5);
    };
}
// Direction is in degrees and magnitude in image heights: 90 and 0.2 put the tip at (960, 756),
// straight up. The last argument is the length used when no magnitude parameter is named, as the
// magnitude test shows.
Factory vector(double direction, double magnitude)
{
    return [direction, magnitude](FakeParamHost& h) {
        centred(h);
        h.doubles["dir"] = direction;
        h.doubles["mag"] = magnitude;
        return std::make_unique<VectorOverlay>(&h, "dir", "c", "mag", 0.1);
    };
}
// Both radii count image heights: 0.1 and 0.2 put the X handle at 960 + 108 and the Y handle at
// 540 + 216.
Factory ellipse(double rx, double ry)
{
    return [rx, ry](FakeParamHost& h) {
        centred(h);
        h.doubles2D["radii"] = {rx, ry};
        return std::make_unique<EllipseOverlay>(&h, "radii", "c");
    };
}
// The line passes through the centre at angle degrees, and its segment reaches hypot(1920, 1080)
// px each way.
Factory line(double angle)
{
    return [angle](FakeParamHost& h) {
        centred(h);
        h.doubles["a"] = angle;
        return std::make_unique<LineOverlay>(&h, "c", "a");
    };
}

}  // namespace

TEST(OverlayKinds, HitsAndMisses)
{
    struct Case {
        const char* what;
        Factory make;
        double x, y;
        const char* label;  // nullptr: a miss
    } cases[] = {
        {"point dx 20", point(), 980, 540, "Drag pos"},
        {"point dx 26", point(), 986, 540, nullptr},
        {"radius on the ring +20", radius(0.25), 960 + 290, 540, "Drag radius"},
        {"radius ring +30", radius(0.25), 960 + 300, 540, nullptr},
        {"radius ring -25", radius(0.25), 960, 540 - 245, "Drag radius"},
        {"radius centre", radius(0.25), 960, 540, nullptr},
        {"slider right edge", slider(0.5), 985, 500, "Drag slider"},
        {"slider beside", slider(0.5), 986, 500, nullptr},
        {"slider below the track", slider(0.5), 960, 108 - 25, "Drag slider"},
        {"slider further below", slider(0.5), 960, 108 - 26, nullptr},
        {"slider above the track", slider(0.5), 960, 972 + 25, "Drag slider"},
        {"vector head", vector(90, 0.2), 960 + 36, 750, "Drag vector"},
        {"vector shaft at t=0.5", vector(90, 0.2), 980, 648, "Drag vector"},
        {"vector shaft at t=0.2", vector(90, 0.2), 980, 583.2, nullptr},
        {"vector beside the shaft", vector(90, 0.2), 990, 648, nullptr},
        {"scale corner", scale(0.1, 0.2), 1152, 756, "Drag scale corner"},
        {"scale X", scale(0.1, 0.2), 1152, 540, "Drag scale X"},
        {"scale Y", scale(0.1, 0.2), 960, 756, "Drag scale Y"},
        {"scale corner before X", scale(0.1, 0.02), 1152, 545, "Drag scale corner"},
        {"scale inside the box", scale(0.1, 0.2), 1050, 640, nullptr},
        {"ellipse X", ellipse(0.1, 0.2), 1068, 540, "Drag ellipse X"},
        {"ellipse Y", ellipse(0.1, 0.2), 960, 756, "Drag ellipse Y"},
        {"ellipse X before Y", ellipse(0.02, 0.02), 970, 550, "Drag ellipse X"},
        {"ellipse outline between handles", ellipse(0.1, 0.2), 960 + 76, 540 + 153, nullptr},
        {"line centre", line(0), 970, 540, "Drag line center"},
        {"line segment", line(0), 1500, 560, "Rotate line"},
        {"line off the segment", line(0), 1500, 566, nullptr},
        {"line diagonal", line(45), 960 + 300, 540 + 300 + 20, "Rotate line"},
        // The segment reaches hypot(1920, 1080) = 2202.9 either side of the centre; its extension
        // beyond the ends grabs nothing.
        {"line near its right end", line(0), 960 + 2202.9 + 20, 540, "Rotate line"},
        {"line beyond its right end", line(0), 960 + 2202.9 + 30, 540, nullptr},
        {"line beyond its left end", line(0), 960 - 2202.9 - 30, 540, nullptr},
        {"line beyond its diagonal end", line(45), 960 + 1557.7 + 25, 540 + 1557.7 + 25, nullptr},
    };
    // Where handles overlap the cases fix a priority: with scale 0.1, 0.02 the corner sits at
    // (1152, 561.6), yet it beats the X handle at (1152, 540) for a pen at (1152, 545); with tiny
    // ellipse radii X beats Y.
    for (const Case& c : cases) {
        // A fresh host per case, so the events checked below are this case's alone.
        FakeParamHost host;
        auto overlay = c.make(host);
        const bool hit = overlay->penDown(pen(c.x, c.y));
        EXPECT_EQ(hit, c.label != nullptr) << c.what;
        // A hit must open exactly one undo block under the kind's label and leave the overlay
        // dragging; a miss must leave the host with no events at all.
        if (c.label != nullptr && hit) {
            EXPECT_EQ(host.labels(), std::vector<std::string>{c.label}) << c.what;
            EXPECT_TRUE(overlay->isDragging()) << c.what;
        } else {
            EXPECT_TRUE(host.events.empty()) << c.what;
        }
    }
}

TEST(OverlayKinds, PenDownNeedsItsParametersReadable)
{
    // The pen lands on the handle, so only the missing value can make pen-down refuse.
    struct Case {
        const char* what;
        Factory make;
        const char* removed;
        double x, y;
    } cases[] = {
        {"point", point(), "pos", 960, 540},
        {"radius", radius(0.25), "r", 960 + 270, 540},
        {"scale", scale(0.1, 0.2), "s", 1152, 756},
        {"ellipse radii", ellipse(0.1, 0.2), "radii", 1068, 540},
        {"ellipse centre", ellipse(0.1, 0.2), "c", 1068, 540},
    };
    for (const Case& c : cases) {
        FakeParamHost host;
        auto overlay = c.make(host);
        // One name is erased from both maps so scalar and 2D parameters share the table; erasing
        // an absent key does nothing.
        host.doubles.erase(c.removed);
        host.doubles2D.erase(c.removed);
        // Both ellipse parameters are needed: losing either the radii or the centre refuses the
        // grab.
        EXPECT_FALSE(overlay->penDown(pen(c.x, c.y))) << c.what;
    }
}

// One full drag per kind: the value it leaves, the undo label, and one begin/end pair.
TEST(OverlayKinds, DragResults)
{
    // The written value comes from the final pen position: radius is distance over the height
    // within 0.001..1 (2000 px gives 1.0, 0 gives 0.001, 540 gives 0.5); direction is the
    // centre-to-pen angle wrapped to 0..360 (offset (-100, -100) gives 225, a hair below the axis
    // 359.9959); scale uses |dx|/width and |dy|/height within 0.01..1.
    struct Case {
        const char* what;
        Factory make;
        double downX, downY, toX, toY;
        const char* label;
        const char* param;
        double x, y;  // expected value (y ignored for scalars)
    } cases[] = {
        {"radius to 2000 px", radius(0.25), 1230, 540, 2960, 540, "Drag radius", "r", 1.0, 0},
        {"radius to the centre", radius(0.25), 1230, 540, 960, 540, "Drag radius", "r", 0.001, 0},
        {"radius to 540 px", radius(0.25), 1230, 540, 960, 0, "Drag radius", "r", 0.5, 0},
        {"vector to the lower left", vector(90, 0.2), 960, 756, 860, 440, "Drag vector", "dir", 225, 0},
        {"vector to the right", vector(90, 0.2), 960, 756, 1100, 540, "Drag vector", "dir", 0, 0},
        {"vector just below the right", vector(90, 0.2), 960, 756, 1100, 539.99, "Drag vector", "dir", 359.9959, 0},
        {"line to the left", line(30), 970, 540, 960, 540, "Drag line center", "c", 0.5, 0.5},
        {"scale X keeps sy", scale(0.1, 0.2), 1152, 540, 960 + 384, 100, "Drag scale X", "s", 0.2, 0.2},
        {"scale corner sets both", scale(0.1, 0.2), 1152, 756, 960 + 960, 540 + 108, "Drag scale corner", "s", 0.5, 0.1},
        {"scale Y keeps sx", scale(0.1, 0.2), 960, 756, 2000, 540 - 540, "Drag scale Y", "s", 0.1, 0.5},
        {"scale limited", scale(0.1, 0.2), 1152, 756, 960, 540 + 5000, "Drag scale corner", "s", 0.01, 1.0},
        {"slider below the track", slider(0.5), 960, 540, 960, 0, "Drag slider", "v", 0, 0},
        {"slider above the track", slider(0.5), 960, 540, 960, 1080, "Drag slider", "v", 1, 0},
        {"slider middle", slider(0.2), 960, 300, 960, 540, "Drag slider", "v", 0.5, 0},
        {"ellipse X keeps ry", ellipse(0.1, 0.2), 1068, 540, 960 - 324, 900, "Drag ellipse X", "radii", 0.3, 0.2},
        {"ellipse Y limited", ellipse(0.1, 0.2), 960, 756, 0, 540 + 1, "Drag ellipse Y", "radii", 0.1, 0.01},
        {"point", point(), 960, 540, 1440, 810, "Drag pos", "pos", 0.75, 0.75},
    };
    // Ellipse radii use distance over the height with a 0.01 floor; the slider maps y through its
    // 108..972 track and clamps to 0..1; the line centre jumps to the pen itself, dropping the 10
    // px grab offset, so ending at (960, 540) gives 0.5, 0.5.
    for (const Case& c : cases) {
        FakeParamHost host;
        auto overlay = c.make(host);
        ASSERT_TRUE(overlay->penDown(pen(c.downX, c.downY))) << c.what;
        // A motion at the midpoint first checks that a second motion keeps the same drag and undo
        // block.
        EXPECT_TRUE(overlay->penMotion(pen((c.downX + c.toX) / 2, (c.downY + c.toY) / 2))) << c.what;
        EXPECT_TRUE(overlay->penMotion(pen(c.toX, c.toY))) << c.what;
        EXPECT_TRUE(overlay->penUp(pen(c.toX, c.toY))) << c.what;
        // The second pen-up finds no drag, and a motion after it is not taken either.
        EXPECT_FALSE(overlay->penUp(pen(c.toX, c.toY))) << c.what;
        EXPECT_FALSE(overlay->penMotion(pen(0, 0))) << c.what << ": no drag after the pen-up";

        EXPECT_EQ(host.labels(), std::vector<std::string>{c.label}) << c.what;
        EXPECT_EQ(host.count("end"), 1) << c.what;
        EXPECT_EQ(host.events.front(), std::string("begin:") + c.label);
        EXPECT_EQ(host.events.back(), "end") << c.what;
        // Scalars get 1e-4 because 359.9959 is rounded to four places; 2D values must match to
        // 1e-9.
        if (host.doubles.count(c.param)) {
            EXPECT_NEAR(host.doubles[c.param], c.x, 1e-4) << c.what;
        } else {
            EXPECT_NEAR(host.doubles2D[c.param].first, c.x, 1e-9) << c.what;
            EXPECT_NEAR(host.doubles2D[c.param].second, c.y, 1e-9) << c.what;
        }
    }
}

TEST(OverlayKinds, LineRotationStaysWithinPlusMinus180)
{
    // The pen grabs the horizontal segment at (1500, 540); the angle then follows the pen around
    // the centre but stays in (-180, 180]: straight left gives 180, 0.1 px below it gives
    // -179.9427, unlike the vector's 0..360.
    struct Case {
        double x, y, angle;
    } cases[] = {
        {860, 540, 180},
        {860, 539.9, -179.9427},
        {960, 440, -90},
        {1060, 640, 45},
    };
    for (const Case& c : cases) {
        FakeParamHost host;
        auto overlay = line(0)(host);
        ASSERT_TRUE(overlay->penDown(pen(1500, 540)));
        ASSERT_TRUE(overlay->penMotion(pen(c.x, c.y)));
        EXPECT_NEAR(host.doubles["a"], c.angle, 1e-3) << c.x << "," << c.y;
        // Ends each drag so its block closes before the host goes.
        overlay->penUp(pen(c.x, c.y));
    }
}

TEST(OverlayKinds, VectorMagnitudeIsWrittenOnlyWhenNamed)
{
    FakeParamHost host;
    centred(host);
    host.doubles["dir"] = 0;
    // With no magnitude parameter the fixed 0.25 sets the tip 270 px right of the centre for
    // direction 0.
    VectorOverlay fixed(&host, "dir", "c", "", 0.25);  // tip at 960 + 270
    ASSERT_TRUE(fixed.penDown(pen(1230, 540)));
    // Pulling straight up turns the direction to 90 while the length stays fixed.
    ASSERT_TRUE(fixed.penMotion(pen(960, 540 + 500)));
    fixed.penUp(pen(0, 0));
    EXPECT_NEAR(host.doubles["dir"], 90, 1e-9);
    // Only the direction is written; no magnitude is set anywhere.
    EXPECT_EQ(host.count("set:dir"), 1);
    EXPECT_EQ(host.events.size(), 3u);  // begin, set:dir, end

    FakeParamHost named;
    auto overlay = vector(0, 0.2)(named);
    // Grabbed at the tip, 216 px (0.2 x 1080) right of the centre.
    ASSERT_TRUE(overlay->penDown(pen(960 + 216, 540)));
    // 540 px from the centre gives magnitude 540 / 1080 = 0.5.
    ASSERT_TRUE(overlay->penMotion(pen(960, 540 + 540)));
    EXPECT_NEAR(named.doubles["mag"], 0.5, 1e-9);
    // 1 px gives 1/1080, below the 0.01 floor, so 0.01 is written.
    ASSERT_TRUE(overlay->penMotion(pen(960, 540 + 1)));
    EXPECT_NEAR(named.doubles["mag"], 0.01, 1e-9);
}

// In the centred modes the scale box belongs around the same centre the point, radius and
// ellipse overlays use for that parameter, not around its raw value.
TEST(OverlayKinds, ScaleBoxSitsOnTheCentreOfTheCoordinateMode)
{
    FakeParamHost host;
    // A centred value of (0, 0) is the image middle, pixel (960, 540).
    host.doubles2D["c"] = {0.0, 0.0};  // the image centre in centred coordinates
    host.doubles2D["s"] = {0.1, 0.2};
    Scale2DOverlay overlay(&host, "s", "c");
    // The mode is set before the draw and pen calls below, which both depend on it.
    overlay.setCoordinateMode(OverlayCoordinates::Centered);

    RecordingSurface surface;
    overlay.draw(surface, OverlayDrawEvent{0, 1, 1});
    // Three square handles, the first of them the X handle.
    const auto squares = surface.of(SurfaceCall::Rectangle);
    ASSERT_EQ(squares.size(), 3u);
    const auto& xHandle = squares[0]->points;
    // Its middle lies 192 px (0.1 x 1920) right of the image middle.
    EXPECT_DOUBLE_EQ((xHandle[0].x + xHandle[1].x) / 2, 960 + 192);
    EXPECT_DOUBLE_EQ((xHandle[0].y + xHandle[1].y) / 2, 540);

    // Dragging the X handle to 384 px from the middle gives 384 / 1920 = 0.2.
    ASSERT_TRUE(overlay.penDown(pen(1152, 540)));
    ASSERT_TRUE(overlay.penMotion(pen(960 + 384, 540)));
    EXPECT_NEAR(host.doubles2D["s"].first, 0.2, 1e-12);
    overlay.penUp(pen(0, 0));
    EXPECT_FALSE(overlay.penDown(pen(192, 0)));  // where the raw value would have put it
}

TEST(OverlayKinds, HiddenOverlaysDrawNothingAndTakeNoPen)
{
    FakeParamHost host;
    host.bools["show"] = false;
    // One host with "show" false serves all seven kinds, so the closing check covers them all.
    const Factory makers[] = {point(), radius(0.25), scale(0.1, 0.2), slider(0.5), vector(90, 0.2), ellipse(0.1, 0.2), line(0)};
    for (const Factory& make : makers) {
        auto overlay = make(host);
        // The condition names a boolean parameter; while it is false the overlay neither draws nor
        // grabs.
        overlay->setCondition("show");
        RecordingSurface surface;
        overlay->draw(surface, OverlayDrawEvent{});
        EXPECT_TRUE(surface.calls.empty());
        // These are where the handles would be at y 540: point, scale X, radius ring and ellipse
        // X.
        for (double x : {960.0, 1152.0, 1230.0, 1068.0})
            EXPECT_FALSE(overlay->penDown(pen(x, 540)));
    }
    EXPECT_TRUE(host.events.empty());
}

TEST(OverlayGeometry, RadiusEllipseVectorAndLabels)
{
    FakeParamHost host;
    {
        auto overlay = radius(0.25)(host);
        overlay->setLabel("R");
        RecordingSurface surface;
        // Pixel scale 2: the ring stays 270 image px out, but screen-sized parts double.
        overlay->draw(surface, OverlayDrawEvent{0, 2, 2});
        const auto circles = surface.of(SurfaceCall::Ellipse);
        ASSERT_EQ(circles.size(), 1u);
        // The circle is given by its bounding box: the first corner 270 left of the centre, the
        // second 270 above.
        EXPECT_DOUBLE_EQ(circles[0]->points[0].x, 960 - 270);
        EXPECT_DOUBLE_EQ(circles[0]->points[1].y, 540 + 270);
        const auto handle = surface.of(SurfaceCall::Rectangle);
        ASSERT_EQ(handle.size(), 1u);
        EXPECT_DOUBLE_EQ(handle[0]->points[0].x, 960 + 270 - 8);  // half-size 4 x pixel scale 2
        ASSERT_NE(surface.text("R"), nullptr);
        // The label sits 40 px above the ring at this scale.
        EXPECT_DOUBLE_EQ(surface.text("R")->points[0].y, 540 + 270 + 40);
    }
    {
        auto overlay = ellipse(0.1, 0.2)(host);
        overlay->setLabel("E");
        RecordingSurface surface;
        overlay->draw(surface, OverlayDrawEvent{0, 1, 1});
        const auto lines = surface.of(SurfaceCall::Lines);
        ASSERT_EQ(lines.size(), 2u);
        // 96 points make 48 segments; the outline starts on the X axis at 960 + 108.
        ASSERT_EQ(lines[0]->points.size(), 96u);
        EXPECT_NEAR(lines[0]->points[0].x, 960 + 108, 1e-9);
        EXPECT_NEAR(lines[0]->points[95].y, 540, 1e-9);  // the outline closes
        const auto widths = surface.of(SurfaceCall::LineWidth);
        ASSERT_EQ(widths.size(), 2u);
        // The two strokes are drawn at different widths, 1.5 first and then 2.5.
        EXPECT_EQ(widths[0]->values[0], 1.5f);
        EXPECT_EQ(widths[1]->values[0], 2.5f);
        // The label sits 15 px below the bottom of the 216 px Y radius.
        EXPECT_DOUBLE_EQ(surface.text("E")->points[0].y, 540 - 216 - 15);
    }
    {
        auto overlay = vector(90, 0.2)(host);
        RecordingSurface surface;
        overlay->draw(surface, OverlayDrawEvent{0, 1, 1});
        const auto lines = surface.of(SurfaceCall::Lines);
        ASSERT_EQ(lines.size(), 1u);
        // Six points make three segments, the shaft and two head strokes; point 1 is the tip.
        ASSERT_EQ(lines[0]->points.size(), 6u);
        EXPECT_NEAR(lines[0]->points[1].x, 960, 1e-9);
        EXPECT_NEAR(lines[0]->points[1].y, 540 + 216, 1e-9);  // the tip, 216 px above the centre
        // The arrow-head strokes run back down from the tip, 25 degrees either side.
        EXPECT_NEAR(lines[0]->points[3].y, 756 - 12 * std::cos(0.43633), 1e-6);
        EXPECT_NEAR(lines[0]->points[5].y, 756 - 12 * std::cos(0.43633), 1e-6);
    }
    {
        FakeParamHost labelled;
        auto overlay = point()(labelled);
        overlay->setLabel("P");
        RecordingSurface surface;
        overlay->draw(surface, OverlayDrawEvent{0, 1, 0.5});
        // With y pixel scale 0.5 the label sits 11.25 px below the point.
        EXPECT_DOUBLE_EQ(surface.text("P")->points[0].y, 540 - 11.25);
        auto noLabel = point()(labelled);
        RecordingSurface quiet;
        // Without setLabel nothing is written as text.
        noLabel->draw(quiet, OverlayDrawEvent{});
        EXPECT_TRUE(quiet.of(SurfaceCall::Text).empty());
    }
}

TEST(OverlayGeometry, PointStyles)
{
    struct Case {
        const char* style;
        PointStyle parsed;
        std::size_t handles;
        std::size_t linePoints;
    } cases[] = {
        {"crosshair", PointStyle::Crosshair, 1, 4}, {"TARGET", PointStyle::Target, 2, 4},
        {"cross", PointStyle::Cross, 0, 4},         {"Diamond", PointStyle::Diamond, 0, 8},
        {"axis", PointStyle::Axis, 1, 4},           {"dot", PointStyle::Dot, 1, 0},
        {"sun", PointStyle::Sun, 2, 16},            {"", PointStyle::Crosshair, 1, 4},
        {"star", PointStyle::Crosshair, 1, 4},
    };
    for (const Case& c : cases) {
        // Parsing ignores case, and an empty or unknown name falls back to the crosshair.
        EXPECT_EQ(parsePointStyle(c.style), c.parsed) << c.style;
        FakeParamHost host;
        host.doubles2D["pos"] = {0.25, 0.5};
        // (0.25, 0.5) puts the point at (480, 540).
        PointOverlay overlay(&host, "pos", parsePointStyle(c.style));
        RecordingSurface surface;
        overlay.draw(surface, OverlayDrawEvent{});
        // Ellipse calls count the round handles; line points are summed over every Lines call.
        EXPECT_EQ(surface.of(SurfaceCall::Ellipse).size(), c.handles) << c.style;
        std::size_t points = 0;
        for (const auto* lines : surface.of(SurfaceCall::Lines)) points += lines->points.size();
        EXPECT_EQ(points, c.linePoints) << c.style;
    }
    FakeParamHost host;
    host.doubles2D["pos"] = {0.25, 0.5};
    PointOverlay axis(&host, "pos", PointStyle::Axis);
    RecordingSurface surface;
    axis.draw(surface, OverlayDrawEvent{});
    const auto lines = surface.of(SurfaceCall::Lines);
    // The axis style's first Lines call crosses the whole width at the point, then stands
    // vertically at x 480.
    EXPECT_DOUBLE_EQ(lines[0]->points[0].x, 0);
    EXPECT_DOUBLE_EQ(lines[0]->points[1].x, 1920);
    EXPECT_DOUBLE_EQ(lines[0]->points[2].x, 480);
}
