// Coordinate mapping, visibility conditions, highlight colour and the hit edge of the overlay base.
#include <gtest/gtest.h>

#include <cmath>

#include "FakeOverlayHost.h"
#include "overlays/OverlayBase.h"

using namespace overlaytest;
using OFX::OverlayCondition;
using OFX::OverlayRegion;

namespace {

// The base alone, with the drag bracket reachable.
class Probe : public OFX::OverlayBase {
public:
    using OverlayBase::OverlayBase;
    // Every handler is inert, so only the base class's own mapping, colour and drag logic is
    // exercised.
    void draw(OFX::OverlayDrawSurface&, const OFX::OverlayDrawEvent&) override {}
    bool penMotion(const OFX::OverlayPenEvent&) override { return false; }
    bool penDown(const OFX::OverlayPenEvent&) override { return false; }
    bool penUp(const OFX::OverlayPenEvent&) override { return false; }
    // Exposes the protected beginDrag so a test can put the base into its dragging state.
    void startDrag() { beginDrag("probe"); }
};

}  // namespace

TEST(OverlayCoordinates, ParameterToNormalisedAndBackInEveryMode)
{
    // Each case stores a two-dimensional parameter, reads it as normalised, then writes that back
    // and expects the original value: a round trip. Centered adds 0.5 on each axis, so -0.25
    // becomes 0.25. CenteredAspect also divides x by width over height: on 1080 x 1920, x 0.2
    // becomes 0.2 / 0.5625 + 0.5, while y stays unscaled. An offset origin still maps 0, 0 to the
    // centre.
    struct Case {
        OverlayCoordinates mode;
        OverlayRegion region;
        double px, py;  // parameter value
        double nx, ny;  // expected normalised
    } cases[] = {
        {OverlayCoordinates::UV, {0, 0, 1920, 1080}, 0.25, 0.75, 0.25, 0.75},
        {OverlayCoordinates::Centered, {0, 0, 1920, 1080}, -0.25, 0.1, 0.25, 0.6},
        {OverlayCoordinates::CenteredAspect, {0, 0, 1920, 1080}, 0.2, 0.1, 0.2 / (1920.0 / 1080.0) + 0.5, 0.6},
        {OverlayCoordinates::CenteredAspect, {0, 0, 1080, 1920}, 0.2, -0.3, 0.2 / (1080.0 / 1920.0) + 0.5, 0.2},
        {OverlayCoordinates::CenteredAspect, {100, 50, 4000, 2250}, 0.0, 0.0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        FakeParamHost host;
        host.doubles2D["pos"] = {c.px, c.py};
        Probe overlay(&host);
        overlay.setCoordinateMode(c.mode);
        overlay.setProjectRegion(c.region);
        double nx = 0, ny = 0;
        ASSERT_TRUE(overlay.getParamPosition("pos", 0, nx, ny));
        // The mode is streamed as an int so that a failing case names its mode.
        EXPECT_NEAR(nx, c.nx, 1e-12) << static_cast<int>(c.mode);
        EXPECT_NEAR(ny, c.ny, 1e-12);
        ASSERT_TRUE(overlay.setParamPosition("pos", 0, nx, ny));
        EXPECT_NEAR(host.doubles2D["pos"].first, c.px, 1e-12);
        EXPECT_NEAR(host.doubles2D["pos"].second, c.py, 1e-12);
    }
}

// No region is set, so the default 1920 x 1080 applies: 0.2 * 1080 / 1920 + 0.5 = 0.6125, and y is
// 0.1 + 0.5 = 0.6.
TEST(OverlayCoordinates, CenteredAspectExampleAndUnreadableParameter)
{
    FakeParamHost host;
    host.doubles2D["pos"] = {0.2, 0.1};
    Probe overlay(&host);
    overlay.setCoordinateMode(OverlayCoordinates::CenteredAspect);
    double nx = 0, ny = 0;
    ASSERT_TRUE(overlay.getParamPosition("pos", 0, nx, ny));
    EXPECT_NEAR(nx, 0.6125, 1e-12);
    EXPECT_NEAR(ny, 0.6, 1e-12);

    // A parameter the host cannot read returns false and overwrites both outputs with the centre,
    // 0.5, replacing the earlier 0.6125 and 0.6.
    EXPECT_FALSE(overlay.getParamPosition("missing", 0, nx, ny));
    EXPECT_EQ(nx, 0.5);
    EXPECT_EQ(ny, 0.5);
}

TEST(OverlayCoordinates, PixelsFollowTheImageRegionAndAFailedQueryKeepsTheOldOne)
{
    FakeParamHost host;
    Probe overlay(&host);
    EXPECT_EQ(overlay.projectWidth(), 1920.0);
    EXPECT_EQ(overlay.projectHeight(), 1080.0);

    overlay.refreshProjectSize(0);  // the host knows no image: keep 1920 x 1080
    EXPECT_EQ(overlay.projectWidth(), 1920.0);

    host.hasRegion = true;
    // This region is 3840 x 2160 with its origin at 100, 50. So x 0.5 maps to 100 + 1920 and y
    // 0.25 maps to 50 + 540, and toNormalized maps them back.
    host.region = OverlayRegion{100, 50, 3940, 2210};  // UHD with an offset origin
    overlay.refreshProjectSize(0);
    const OFX::OverlayPoint p = overlay.toPixels(0.5, 0.25);
    EXPECT_DOUBLE_EQ(p.x, 100 + 1920.0);
    EXPECT_DOUBLE_EQ(p.y, 50 + 540.0);
    const OFX::OverlayPoint n = overlay.toNormalized(p.x, p.y);
    EXPECT_DOUBLE_EQ(n.x, 0.5);
    EXPECT_DOUBLE_EQ(n.y, 0.25);

    host.hasRegion = false;
    // The host reports no region again, and the width read earlier, 3840, is kept.
    overlay.refreshProjectSize(0);
    EXPECT_EQ(overlay.projectWidth(), 3840.0);

    // A zero-size region is expected to map any point to the centre rather than divide by a zero
    // width.
    overlay.setProjectRegion(OverlayRegion{0, 0, 0, 0});
    const OFX::OverlayPoint degenerate = overlay.toNormalized(10, 10);
    EXPECT_EQ(degenerate.x, 0.5);
    EXPECT_EQ(degenerate.y, 0.5);
}

// A condition names one parameter, an operator and a number. The table expects the overlay to be
// shown for an empty condition, a missing parameter, a missing side or an unreadable number. A
// boolean may stand alone or compare as 0 or 1, and an int can compare against a fraction. NaN
// equals nothing, so "!=" holds and "==" fails.
TEST(OverlayCondition, VisibilityTable)
{
    FakeParamHost host;
    host.numbers["mode"] = 2;   // a choice at option 2
    host.numbers["steps"] = 2;  // an int
    host.doubles["level"] = 0.5;
    host.doubles["nan_level"] = std::nan("");
    host.bools["on"] = true;
    host.bools["off"] = false;
    struct Case {
        const char* text;
        bool visible;
    } cases[] = {
        {"", true},
        {"mode == 2", true},
        {"mode == 1", false},
        {"mode != 2", false},
        {"steps >= 1.5", true},
        {"steps > 2", false},
        {"steps<=2", true},
        {"steps<2", false},
        {"level < 0.75", true},
        {"level > 0.75", false},
        {"\tlevel   ==   0.5 ", true},
        {"on", true},
        {"off", false},
        {"off == 0", true},  // a boolean read as a number
        {"nothere", true},   // a missing boolean shows the overlay
        {"nothere == 1", true},
        {"a = 1", true},  // a single '=' is no operator: a boolean named "a = 1", which does not exist
        {"== 1", true},   // an empty side
        {"mode ==", true},
        {"nan_level != 1", true},
        {"nan_level == 1", false},
        {"mode == 2abc", true},  // the number's prefix counts, as the standard conversion reads it
    };
    for (const Case& c : cases) {
        // parse builds the condition once; isVisible then reads the host at event 0.
        const OverlayCondition condition = OverlayCondition::parse(c.text);
        EXPECT_EQ(condition.isVisible(host, 0), c.visible) << '"' << c.text << '"';
    }
}

// The return value is the operator's index, with op and length set to match. In "a >= 1 != 2" the
// "!=" at index 7 is chosen over the ">=" that comes first, at 2. A lone '=' is no operator, so
// "x=>1" finds '>' at 2 and "x = 1" finds nothing.
TEST(OverlayCondition, OperatorIsChosenByKindNotPosition)
{
    OFX::ConditionOperator op;
    std::string::size_type length = 0;
    EXPECT_EQ(OFX::findConditionOperator("a >= 1 != 2", op, length), 7u);
    EXPECT_EQ(op, OFX::ConditionOperator::NotEqual);
    EXPECT_EQ(OFX::findConditionOperator("a<=b>c", op, length), 1u);
    EXPECT_EQ(op, OFX::ConditionOperator::LessEqual);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(OFX::findConditionOperator("a>=b<c", op, length), 1u);
    EXPECT_EQ(op, OFX::ConditionOperator::GreaterEqual);
    EXPECT_EQ(OFX::findConditionOperator("x=>1", op, length), 2u);  // '>' not followed by '='
    EXPECT_EQ(op, OFX::ConditionOperator::Greater);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(OFX::findConditionOperator("x = 1", op, length), std::string::npos);
    EXPECT_EQ(op, OFX::ConditionOperator::None);
}

// The comparison's number cannot be read: the overlay stays visible and nothing throws, at any
// event, however often it is asked.
TEST(OverlayCondition, AnUnreadableNumberIsReadOnceAndShowsTheOverlay)
{
    FakeParamHost host;
    host.numbers["mode"] = 1;
    // "1e999" overflows a double, and "mode >= " and "mode != -" have no usable number. Each must
    // parse without throwing and stay visible at events 0 to 2.
    for (const char* text : {"mode == abc", "mode == 1e999", "mode >= ", "mode != -"}) {
        OverlayCondition condition;
        ASSERT_NO_THROW(condition = OverlayCondition::parse(text));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(condition.isVisible(host, i)) << text;
    }
    // isReadable reports whether the comparison's number parsed.
    EXPECT_FALSE(OverlayCondition::parse("mode == abc").isReadable());
    EXPECT_TRUE(OverlayCondition::parse("mode == 1").isReadable());
}

// The colour fields are r, g, b and whether a colour was given. Dragging darkens white by 0.3 per
// channel and brightens 0.2 grey to 0.4, 0.6, 0.4. Mean brightness picks the direction: 0.9, 0.1,
// 0.9 (mean 0.633) brightens, and 1.1 is capped to 1. 0.2, 1, 1 (mean 0.733) darkens, and 0.2 -
// 0.3 is floored to 0.
TEST(OverlayHighlight, HoveredOrDraggedColours)
{
    FakeParamHost host;
    struct Case {
        OverlayColor color;
        bool dragging;
        float r, g, b;
    } cases[] = {
        {{1, 1, 1, false}, false, 1, 1, 1},
        {{1, 1, 1, false}, true, 0.7f, 0.7f, 0.7f},
        {{0.2f, 0.2f, 0.2f, true}, true, 0.4f, 0.6f, 0.4f},
        {{0.2f, 0.2f, 0.2f, false}, false, 1, 1, 1},  // a colour not given is white
        {{0.9f, 0.1f, 0.9f, true}, true, 1.0f, 0.5f, 1.0f},  // brightness 0.633: brighter, capped at 1
        {{0.2f, 1.0f, 1.0f, true}, true, 0.0f, 0.7f, 0.7f},  // brightness 0.73: darker, floored at 0
    };
    for (const Case& c : cases) {
        Probe overlay(&host);
        overlay.setColor(c.color);
        if (c.dragging) overlay.startDrag();
        RecordingSurface surface;
        overlay.applyDrawColor(surface);
        // Exactly one call is expected, the colour set, and its alpha is always 1.
        ASSERT_EQ(surface.calls.size(), 1u);
        EXPECT_NEAR(surface.calls[0].values[0], c.r, 1e-6);
        EXPECT_NEAR(surface.calls[0].values[1], c.g, 1e-6);
        EXPECT_NEAR(surface.calls[0].values[2], c.b, 1e-6);
        EXPECT_EQ(surface.calls[0].values[3], 1.0f);
    }
}

// The edge is square and inclusive: 25 off on both axes hits, while 25.01 off on x or 25.1 off on
// y misses. At pixel scale 4, an offset of 24 still hits.
TEST(OverlayHitTest, TheSquareEdgeIs25CanonicalPixelsWhateverThePixelScale)
{
    const OFX::OverlayPoint handle{960, 540};
    EXPECT_TRUE(OFX::OverlayBase::hitTest(pen(985, 565), handle, 25.0));
    EXPECT_TRUE(OFX::OverlayBase::hitTest(pen(935, 515), handle, 25.0));
    EXPECT_FALSE(OFX::OverlayBase::hitTest(pen(985.01, 540), handle, 25.0));
    EXPECT_FALSE(OFX::OverlayBase::hitTest(pen(960, 514.9), handle, 25.0));
    OFX::OverlayPenEvent zoomed = pen(984, 540);
    zoomed.pixelScaleX = zoomed.pixelScaleY = 4.0;
    EXPECT_TRUE(OFX::OverlayBase::hitTest(zoomed, handle, 25.0));
}

// The second cancel must not end the block again. Two begins and two ends in total are expected,
// the second end coming when the overlay is destroyed mid-drag at the closing brace.
TEST(OverlayBaseDrag, CancelClosesTheBlockOnceAndDestructionClosesAnOpenOne)
{
    FakeParamHost host;
    {
        Probe overlay(&host);
        overlay.startDrag();
        overlay.cancelDrag();
        overlay.cancelDrag();
        EXPECT_EQ(overlay.state(), OFX::OverlayBase::kIdle);
        overlay.startDrag();
    }
    EXPECT_EQ(host.beginCount(), 2);
    EXPECT_EQ(host.count("end"), 2);
    EXPECT_EQ(host.openBlocks, 0);
    EXPECT_EQ(host.unbalancedEnds, 0);
}
