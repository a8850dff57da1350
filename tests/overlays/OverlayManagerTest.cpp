// Building overlays from definitions and dispatching events to them; the undo bracket of a drag
// closes exactly once however the drag ends.
#include <gtest/gtest.h>

#include <functional>

#include "FakeOverlayHost.h"
#include "ofxKeySyms.h"
#include "overlays/OverlayKinds.h"
#include "overlays/OverlayManager.h"

using namespace overlaytest;

namespace {

// The least a point definition needs: its type and parameter.
OverlayDefinition pointAt(const std::string& param)
{
    OverlayDefinition d;
    d.type = OverlayType::Point;
    d.param = param;
    return d;
}

// A slider at half the width; visibleWhen is condition text, and empty leaves it always shown.
OverlayDefinition sliderOn(const std::string& param, const std::string& visibleWhen = "")
{
    OverlayDefinition d;
    d.type = OverlayType::VSlider;
    d.param = param;
    d.fixedX = 0.5f;
    d.visibleWhen = visibleWhen;
    return d;
}

// One definition of each type, all sharing centre "c", direction "dir" and angle "ang"; Vector and
// Line get an empty param, and the Qualifier comes last so the others keep indices 0 to 6.
std::vector<OverlayDefinition> everyKind()
{
    std::vector<OverlayDefinition> list;
    auto add = [&](OverlayType type, const char* param) {
        OverlayDefinition d;
        d.type = type;
        d.param = param;
        d.center = "c";
        d.direction = "dir";
        d.angle = "ang";
        list.push_back(d);
    };
    add(OverlayType::Point, "p");
    add(OverlayType::Radius, "r");
    add(OverlayType::Scale2D, "s");
    add(OverlayType::VSlider, "v");
    add(OverlayType::Vector, "");
    add(OverlayType::Ellipse, "e");
    add(OverlayType::Line, "");
    add(OverlayType::Qualifier, "q");
    return list;
}

// What the host does before the user can point at a handle: draw it.
bool drawOnce(OverlayManager& manager)
{
    RecordingSurface surface;
    // A draw is what enables pens, so tests that click call this first; it reports false when
    // nothing could be drawn.
    return manager.draw(surface, OFX::OverlayDrawEvent{});
}

}  // namespace

TEST(OverlayManager, BuildsOneOverlayPerKindAndNoneForAQualifier)
{
    FakeParamHost host;
    std::vector<OverlayDefinition> list = everyKind();
    list[0].color = OverlayColor{0.2f, 0.2f, 0.2f, true};
    list[0].label = "Centre";
    list[0].style = "sun";
    list[3].visibleWhen = "flag";
    // Eight definitions give seven overlays in definition order, since the qualifier builds none;
    // each gets the manager's coordinate mode.
    OverlayManager manager(&host, list, OverlayCoordinates::Centered);
    ASSERT_EQ(manager.overlayCount(), 7u);
    EXPECT_NE(dynamic_cast<OFX::PointOverlay*>(manager.overlay(0)), nullptr);
    EXPECT_NE(dynamic_cast<OFX::RadiusOverlay*>(manager.overlay(1)), nullptr);
    EXPECT_NE(dynamic_cast<OFX::Scale2DOverlay*>(manager.overlay(2)), nullptr);
    EXPECT_NE(dynamic_cast<OFX::VSliderOverlay*>(manager.overlay(3)), nullptr);
    EXPECT_NE(dynamic_cast<OFX::VectorOverlay*>(manager.overlay(4)), nullptr);
    EXPECT_NE(dynamic_cast<OFX::EllipseOverlay*>(manager.overlay(5)), nullptr);
    EXPECT_NE(dynamic_cast<OFX::LineOverlay*>(manager.overlay(6)), nullptr);
    for (std::size_t i = 0; i < manager.overlayCount(); ++i)
        EXPECT_EQ(manager.overlay(i)->coordinateMode(), OverlayCoordinates::Centered);
    EXPECT_EQ(manager.overlay(0)->label(), "Centre");
    EXPECT_EQ(static_cast<OFX::PointOverlay*>(manager.overlay(0))->style(), OFX::PointStyle::Sun);
    // The definition's visibleWhen becomes the overlay's condition text.
    EXPECT_EQ(manager.overlay(3)->condition().text(), "flag");

    // The custom colour reaches the drawing.
    RecordingSurface surface;
    // The colour call is the first recorded, and its first value is the custom red.
    manager.overlay(0)->applyDrawColor(surface);
    EXPECT_FLOAT_EQ(surface.calls[0].values[0], 0.2f);
}

TEST(OverlayManager, TheLastDefinedOverlayTakesAnOverlappingPenDown)
{
    FakeParamHost host;
    // a sits at 960 and b at 0.505 x 1920 = 969.6, so a pen at 965 is within reach of both.
    host.doubles2D["a"] = {0.5, 0.5};
    host.doubles2D["b"] = {0.505, 0.5};
    OverlayManager manager(&host, {pointAt("a"), pointAt("b")}, OverlayCoordinates::UV);
    // Without a draw no pen would reach either overlay.
    ASSERT_TRUE(drawOnce(manager));
    ASSERT_TRUE(manager.penDown(pen(965, 540)));
    EXPECT_EQ(manager.activeOverlay(), manager.overlay(1));
    EXPECT_EQ(host.labels(), std::vector<std::string>{"Drag b"});
    ASSERT_TRUE(manager.penMotion(pen(970, 545)));
    ASSERT_TRUE(manager.penUp(pen(970, 545)));
    EXPECT_EQ(manager.activeOverlay(), nullptr);
    // Only the chosen overlay moved; a is untouched.
    EXPECT_EQ(host.doubles2D["a"].first, 0.5);

    // A miss leaves no active overlay and opens nothing.
    EXPECT_FALSE(manager.penDown(pen(10, 10)));
    EXPECT_FALSE(manager.penMotion(pen(20, 20)));
    EXPECT_FALSE(manager.penUp(pen(20, 20)));
    // The earlier drag is the only block ever opened.
    EXPECT_EQ(host.beginCount(), 1);
}

TEST(OverlayManager, ShowOverlaysOffHidesAndStopsHandling)
{
    FakeParamHost host;
    host.doubles2D["a"] = {0.5, 0.5};
    host.bools["show_overlays"] = false;
    OverlayManager manager(&host, {pointAt("a")}, OverlayCoordinates::UV);
    RecordingSurface surface;
    // With the toggle off the draw reports false and records nothing, and every pen call below is
    // refused.
    EXPECT_FALSE(manager.draw(surface, OFX::OverlayDrawEvent{}));
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_FALSE(manager.penDown(pen(960, 540)));
    EXPECT_FALSE(manager.penMotion(pen(960, 540)));
    EXPECT_FALSE(manager.penUp(pen(960, 540)));
    EXPECT_TRUE(host.events.empty());

    // Switched on, the draw comes first so the pen calls that follow reach the point.
    host.bools["show_overlays"] = true;
    EXPECT_TRUE(manager.draw(surface, OFX::OverlayDrawEvent{}));
    EXPECT_FALSE(surface.calls.empty());
    EXPECT_TRUE(manager.penDown(pen(960, 540)));
    EXPECT_TRUE(manager.penUp(pen(960, 540)));

    host.bools.erase("show_overlays");  // hosts without the toggle show overlays
    EXPECT_TRUE(manager.overlaysVisible(0));
}

TEST(OverlayManager, NoOverlaysDrawNothing)
{
    FakeParamHost host;
    OverlayManager manager(&host, {}, OverlayCoordinates::UV);
    RecordingSurface surface;
    EXPECT_FALSE(manager.draw(surface, OFX::OverlayDrawEvent{}));
    EXPECT_FALSE(manager.penDown(pen(960, 540)));
    EXPECT_EQ(manager.overlayCount(), 0u);
}

TEST(OverlayManager, TapKeysAreConsumedOnKeyUp)
{
    FakeParamHost host;
    OverlayManager manager(&host, {}, OverlayCoordinates::UV);
    const struct {
        int key;
        int track;
    } cases[] = {{'1', 1}, {'2', 2}, {'3', 3}, {'4', 4}, {kOfxKey_F1, 1}, {kOfxKey_F4, 4},
                 {'0', 0}, {'5', 0}, {kOfxKey_F5, 0}, {'a', 0}, {kOfxKey_F1 - 1, 0}};
    for (const auto& c : cases) {
        // '1' to '4' and F1 to F4 map to tracks 1 to 4; '0', '5', F5, the key before F1 and
        // letters give 0, and keyUp takes a key only when its track is nonzero, even with no
        // overlays.
        EXPECT_EQ(OverlayManager::tapTrackOfKey(c.key), c.track) << c.key;
        EXPECT_EQ(manager.keyUp(OFX::OverlayKeyEvent{0, c.key}), c.track != 0) << c.key;
    }
}

// Every way a drag can end closes its undo block exactly once, and a block is never opened while
// another is open.
TEST(OverlayManager, EveryWayADragEndsClosesItsUndoBlockOnce)
{
    // Each case starts a drag on a slider and ends it one way; the checks after it demand one
    // closed block whatever the way.
    struct Case {
        const char* what;
        std::function<void(OverlayManager&, FakeParamHost&)> end;
    } cases[] = {
        {"pen-up", [](OverlayManager& m, FakeParamHost&) { EXPECT_TRUE(m.penUp(pen(960, 600))); }},
        {"hidden by its own condition",
         [](OverlayManager& m, FakeParamHost&) {
             // Dragged to the top: "level < 0.9" no longer holds.
             EXPECT_TRUE(m.penMotion(pen(960, 1000)));
             // At y 1000 the level clamps to 1, so "level < 0.9" fails, the slider hides, and the
             // next motion is refused with the drag ended.
             EXPECT_FALSE(m.penMotion(pen(960, 500)));
             EXPECT_FALSE(m.penUp(pen(960, 500)));
         }},
        {"show_overlays switched off, then motion",
         [](OverlayManager& m, FakeParamHost& h) {
             h.bools["show_overlays"] = false;
             EXPECT_FALSE(m.penMotion(pen(960, 600)));
             EXPECT_FALSE(m.penUp(pen(960, 600)));
         }},
        {"show_overlays switched off, then pen-up",
         [](OverlayManager& m, FakeParamHost& h) {
             h.bools["show_overlays"] = false;
             EXPECT_FALSE(m.penUp(pen(960, 600)));
         }},
        {"show_overlays switched off, then a draw",
         [](OverlayManager& m, FakeParamHost& h) {
             h.bools["show_overlays"] = false;
             RecordingSurface surface;
             EXPECT_FALSE(m.draw(surface, OFX::OverlayDrawEvent{}));
         }},
        {"a new pen-down elsewhere",
         [](OverlayManager& m, FakeParamHost&) {
             // A miss still ends the drag in progress.
             EXPECT_FALSE(m.penDown(pen(10, 10)));
             EXPECT_FALSE(m.penUp(pen(10, 10)));
         }},
        {"a new pen-down on the same slider",
         [](OverlayManager& m, FakeParamHost&) {
             // The old block closes before the new one opens, which the maxOpenBlocks check
             // enforces.
             EXPECT_TRUE(m.penDown(pen(960, 540)));
             EXPECT_TRUE(m.penUp(pen(960, 540)));
         }},
        {"focus lost", [](OverlayManager& m, FakeParamHost&) { m.endActiveDrag(); m.endActiveDrag(); }},
        {"a draw the interact could not make, then motion",
         [](OverlayManager& m, FakeParamHost&) {
             // A skipped draw ends the drag, so pens stop reaching the slider.
             m.drawSkipped();
             EXPECT_FALSE(m.penMotion(pen(960, 600)));
             EXPECT_FALSE(m.penUp(pen(960, 600)));
         }},
    };
    for (const auto& c : cases) {
        FakeParamHost host;
        host.doubles["level"] = 0.5;
        host.bools["show_overlays"] = true;
        {
            OverlayManager manager(&host, {sliderOn("level", "level < 0.9")}, OverlayCoordinates::UV);
            ASSERT_TRUE(drawOnce(manager)) << c.what;
            ASSERT_TRUE(manager.penDown(pen(960, 540))) << c.what;
            ASSERT_TRUE(manager.penMotion(pen(960, 560))) << c.what;
            c.end(manager, host);
            EXPECT_EQ(host.openBlocks, 0) << c.what;
            EXPECT_EQ(manager.activeOverlay() == nullptr || !manager.activeOverlay()->isDragging(), true) << c.what;
        }
        // Ends must match begins, at most one block may be open at once, and no end may come
        // without a begin.
        EXPECT_EQ(host.count("end"), host.beginCount()) << c.what;
        EXPECT_EQ(host.maxOpenBlocks, 1) << c.what;
        EXPECT_EQ(host.unbalancedEnds, 0) << c.what;
    }
}

// The manager's destructor closes an open block, exactly once.
TEST(OverlayManager, DestroyingTheManagerMidDragClosesTheBlock)
{
    FakeParamHost host;
    host.doubles["level"] = 0.5;
    {
        OverlayManager manager(&host, {sliderOn("level")}, OverlayCoordinates::UV);
        ASSERT_TRUE(drawOnce(manager));
        ASSERT_TRUE(manager.penDown(pen(960, 540)));
        ASSERT_TRUE(manager.penMotion(pen(960, 560)));
        EXPECT_EQ(host.openBlocks, 1);
    }
    EXPECT_EQ(host.openBlocks, 0);
    EXPECT_EQ(host.count("end"), 1);
}

// Pens reach the overlays only after a draw that drew them: before the first draw, after a draw
// the interact could not make (a host without the draw suite), and after a draw that gave way to
// the visualiser or found the overlays switched off, a click on a handle changes nothing.
TEST(OverlayManager, PensReachOnlyOverlaysTheLastDrawDrew)
{
    FakeParamHost host;
    host.doubles["level"] = 0.5;
    host.bools["show_overlays"] = true;
    OverlayManager manager(&host, {sliderOn("level")}, OverlayCoordinates::UV);
    // All three calls run whatever the first returns, so each step's refusal is exercised.
    auto clickAndDrag = [&manager] {
        const bool down = manager.penDown(pen(960, 540));
        const bool motion = manager.penMotion(pen(960, 700));
        const bool up = manager.penUp(pen(960, 700));
        return down && motion && up;
    };
    EXPECT_FALSE(manager.overlaysDrawn());
    EXPECT_FALSE(clickAndDrag()) << "before any draw";
    ASSERT_TRUE(drawOnce(manager));
    manager.drawSkipped();
    EXPECT_FALSE(manager.overlaysDrawn());
    EXPECT_FALSE(clickAndDrag()) << "after a draw that could not be made";
    host.bools["show_overlays"] = false;
    EXPECT_FALSE(drawOnce(manager));
    host.bools["show_overlays"] = true;
    EXPECT_FALSE(clickAndDrag()) << "switched on again, not yet drawn";
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(host.doubles["level"], 0.5);

    ASSERT_TRUE(drawOnce(manager));
    EXPECT_TRUE(manager.overlaysDrawn());
    EXPECT_TRUE(clickAndDrag());
    EXPECT_NE(host.doubles["level"], 0.5);
    EXPECT_EQ(host.beginCount(), 1);
    EXPECT_EQ(host.openBlocks, 0);
}

// A long random walk of events over two overlays never unbalances the bracket.
TEST(OverlayManager, BeginAndEndStayBalancedInAnySequence)
{
    FakeParamHost host;
    host.doubles["level"] = 0.5;
    host.doubles2D["a"] = {0.5, 0.5};
    host.bools["show_overlays"] = true;
    // A fixed seed makes the walk the same on every run.
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    {
        OverlayManager manager(&host, {pointAt("a"), sliderOn("level", "level < 0.9")}, OverlayCoordinates::UV);
        for (int step = 0; step < 2000; ++step) {
            // x 960 is the column of both the point and the slider; 400 misses everything.
            const double x = next(2) ? 960 : 400;
            const double y = 100 + next(900);
            switch (next(7)) {
                case 0: manager.penDown(pen(x, y)); break;
                case 1:
                case 2: manager.penMotion(pen(x, y)); break;
                case 3: manager.penUp(pen(x, y)); break;
                // The toggle is on three times in four.
                case 4: host.bools["show_overlays"] = next(4) != 0; break;
                case 5: manager.endActiveDrag(); break;
                case 6: {
                    RecordingSurface surface;
                    manager.draw(surface, OFX::OverlayDrawEvent{});
                    break;
                }
            }
            ASSERT_LE(host.openBlocks, 1) << "step " << step;
            ASSERT_EQ(host.unbalancedEnds, 0) << "step " << step;
            // Once dragged to 0.9 or more the slider hides; resetting lets it reappear.
            if (host.doubles["level"] >= 0.9 && next(3) == 0) host.doubles["level"] = 0.5;  // let it reappear
        }
    }
    EXPECT_EQ(host.openBlocks, 0);
    // More than ten begins shows the walk really made drags.
    EXPECT_GT(host.beginCount(), 10);
    EXPECT_EQ(host.count("end"), host.beginCount());
}
