// The overlay interacts through the test host, with test plug-ins built from tests/effects/ovl_*.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "OverlayHostFixture.h"
#include "ofxKeySyms.h"

using namespace overlayhost;
using instancetest::LogWatch;

namespace {

bool has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Works on a copy, so the caller's configuration keeps overlays on.
HostConfig withoutOverlays(HostConfig config)
{
    config.supportsOverlays = false;
    return config;
}

}  // namespace

// Generic for overlays, the point interact for a lone "center", the generic one for audio slots
// only, none for the shipped transition; none at all on a host without overlays.
TEST(OverlayInteractChoice, ByDefinitionAndHostSupport)
{
    // A nullptr label means the bundle gets no interact at all. An empty "" label means an
    // interact that answers draw with the default reply and draws nothing.
    const struct {
        const char* bundle;
        bool transition;
        const char* expectLabel;  // drawn by the interact, "" for an interact that draws nothing
    } cases[] = {
        {OVL_FILTER_BUNDLE, false, "P"},
        {OVL_CENTER_BUNDLE, false, "center"},
        {OVL_AUDIO_BUNDLE, false, ""},
        {OVL_TRANSITION_BUNDLE, true, "P"},
        {ORVIX_VEIL_BUNDLE, true, nullptr},
    };
    for (const auto& c : cases) {
        {
            // Each session lives in its own braces, so it is destroyed before the next one opens.
            Session s = Session::open(c.bundle, overlayHost(), c.transition);
            if (c.expectLabel == nullptr) {
                EXPECT_EQ(s.host->overlayInteractEntry(), nullptr) << c.bundle;
                EXPECT_EQ(s.overlay, nullptr) << c.bundle;
                // continue also skips the overlays-off session below for this bundle.
                continue;
            }
            ASSERT_NE(s.overlay, nullptr) << c.bundle;
            EXPECT_TRUE(s.host->overlayIsV2()) << c.bundle;
            const OfxStatus drawn = s.overlay->draw();
            if (*c.expectLabel == '\0') {
                EXPECT_EQ(drawn, kOfxStatReplyDefault) << c.bundle;
                EXPECT_TRUE(s.overlay->drawCalls().empty()) << c.bundle;
            } else {
                EXPECT_EQ(drawn, kOfxStatOK) << c.bundle;
                EXPECT_TRUE(has(s.drawnLabels(), c.expectLabel)) << c.bundle;
            }
            // describe() turns the recorded violations into the failure message.
            EXPECT_TRUE(s.host->violations().empty()) << s.host->violations().describe();
        }
        {
            // With overlays turned off, the host is expected to get no interact entry for every
            // bundle that reaches this point.
            Session s = Session::open(c.bundle, withoutOverlays(overlayHost()), c.transition);
            EXPECT_EQ(s.host->overlayInteractEntry(), nullptr) << c.bundle;
        }
    }
}

// Before the first draw, pen and key events get the default reply. The log counts show the manager
// is built once, at the first draw, and kept through the draws made during the drag.
TEST(OverlayInteract, PenBeforeTheFirstDrawIsNotHandledAndTheManagerIsBuiltOnce)
{
    LogWatch log("ovl_filter");
    Session s = Session::open(OVL_FILTER_BUNDLE, overlayHost());
    ASSERT_NE(s.overlay, nullptr);
    EXPECT_EQ(s.overlay->penDown(400, 300), kOfxStatReplyDefault);
    EXPECT_EQ(s.overlay->keyUp('1'), kOfxStatReplyDefault);
    EXPECT_EQ(s.overlay->penUp(400, 300), kOfxStatReplyDefault);

    ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    // 400, 300 is the centre of the 800 x 600 frame, where the center handle sits.
    ASSERT_EQ(s.overlay->penDown(400, 300), kOfxStatOK);
    // Draws in the middle of the drag keep the manager, and with it the drag.
    ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    EXPECT_EQ(s.overlay->penMotion(420, 310), kOfxStatOK);
    ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    EXPECT_EQ(s.overlay->penUp(420, 310), kOfxStatOK);
    EXPECT_EQ(s.instance->openUndoBlocks(), 0);

    // The plug-in's log is flushed before its lines are counted.
    instancetest::flushPluginLog(*s.host, *s.instance);
    // The definition count and the overlay count differ by one, and the log has one
    // not-implemented message, for the qualifier parameter.
    EXPECT_EQ(log.count("Created OverlayManager with 15 overlay definitions (coordSystem=0)"), 1);
    EXPECT_EQ(log.count("OverlayManager created with 14 overlays"), 1);
    EXPECT_EQ(log.count("QualifierOverlay not yet implemented for param 'qualifier_mask'"), 1);
    // The unreadable condition was read once, for the one manager.
    EXPECT_EQ(log.count("Overlay condition 'mode == abc'"), 1);
}

// A full drag of each kind changes its parameter inside exactly one undo block.
TEST(OverlayInteract, AFullDragOfEachKindIsOneUndoStep)
{
    Session s = Session::open(OVL_FILTER_BUNDLE, overlayHost());
    ASSERT_NE(s.overlay, nullptr);
    ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    // The drags run in order on one session, so later handles sit around the centre the first drag
    // moved. The centre ends at 500 / 800 = 0.625 and 350 / 600. The scale corner at 800, 560
    // gives (800 - 500) / 800 = 0.375 and (560 - 350) / 600 = 0.35. The radius 120 / 600 = 0.2 and
    // the radii x 180 / 600 = 0.3 are both offsets from that centre divided by the height.
    const struct {
        const char* label;
        double downX, downY, toX, toY;
        const char* param;
        std::vector<double> expected;
    } drags[] = {
        {"Drag center", 400, 300, 500, 350, "center", {0.625, 350.0 / 600}},
        {"Drag radius", 560, 350, 500, 470, "radius", {0.2}},  // the ring around the moved centre
        {"Drag scale corner", 740, 530, 800, 560, "scale", {0.375, 0.35}},
        {"Drag slider", 40, 300, 40, 420, "level", {0.75}},
        {"Drag vector", 394, 244, 500, 500, "direction", {90}},
        {"Drag ellipse X", 620, 350, 680, 350, "radii", {0.3, 0.15}},
        {"Rotate line", 600, 24, 600, 224, "line_angle", {45}},
    };
    std::size_t blocks = 0;
    for (const auto& d : drags) {
        ASSERT_EQ(s.overlay->penDown(d.downX, d.downY), kOfxStatOK) << d.label;
        // The pen passes through the midpoint before reaching the target, so each drag has two
        // motion events.
        EXPECT_EQ(s.overlay->penMotion((d.downX + d.toX) / 2, (d.downY + d.toY) / 2), kOfxStatOK) << d.label;
        EXPECT_EQ(s.overlay->penMotion(d.toX, d.toY), kOfxStatOK) << d.label;
        EXPECT_EQ(s.overlay->penUp(d.toX, d.toY), kOfxStatOK) << d.label;
        ASSERT_EQ(s.overlay->draw(), kOfxStatOK);

        const auto undo = s.instance->undoBlocks();
        // Each drag adds exactly one block, which is closed, named after the drag and lists the
        // drag's parameter.
        ASSERT_EQ(undo.size(), ++blocks) << d.label;
        EXPECT_EQ(undo.back().label, d.label);
        EXPECT_TRUE(undo.back().closed) << d.label;
        EXPECT_TRUE(has(undo.back().paramsChanged, d.param)) << d.label;
        const std::vector<double> value = s.instance->values(d.param);
        ASSERT_EQ(value.size(), d.expected.size()) << d.label;
        for (std::size_t i = 0; i < value.size(); ++i) EXPECT_NEAR(value[i], d.expected[i], 1e-9) << d.label;
    }
    EXPECT_EQ(s.instance->openUndoBlocks(), 0);
    EXPECT_TRUE(s.host->violations().empty()) << s.host->violations().describe();
}

// Conditions read choice, int, boolean and double parameters from the host; a string, a missing
// parameter or an unreadable number show the overlay.
TEST(OverlayInteract, ConditionsReadTheHostsParameters)
{
    // At the initial values every labelled overlay except "Double" is drawn. After the changes,
    // "Choice", "Int" and "Bool" are hidden and "Double" is shown, while "String" and "Bad" stay.
    Session s = Session::open(OVL_FILTER_BUNDLE, overlayHost());
    ASSERT_NE(s.overlay, nullptr);
    ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    std::vector<std::string> labels = s.drawnLabels();
    for (const char* shown : {"P", "R", "S", "V", "D", "E", "L", "Choice", "Int", "Bool", "String", "Missing", "Bad"})
        EXPECT_TRUE(has(labels, shown)) << shown;
    EXPECT_FALSE(has(labels, "Double"));

    // setValue takes a double for every kind of parameter, choice and boolean included.
    s.instance->setValue("mode", 1.0);
    s.instance->setValue("count", 1.0);
    s.instance->setValue("flag", 0.0);
    s.instance->setValue("level", 0.2);
    ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    labels = s.drawnLabels();
    for (const char* hidden : {"Choice", "Int", "Bool"}) EXPECT_FALSE(has(labels, hidden)) << hidden;
    for (const char* shown : {"Double", "String", "Bad"}) EXPECT_TRUE(has(labels, shown)) << shown;
}

TEST(OverlayInteract, AMissingDoubleIsAskedForOnce)
{
    Session s = Session::open(OVL_FILTER_BUNDLE, overlayHost());
    ASSERT_NE(s.overlay, nullptr);
    // Three draws plus a pen down still ask the host for each parameter handle only once, the
    // missing one included.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    EXPECT_EQ(s.overlay->penDown(460, 300), kOfxStatOK);  // the radius ring; the missing one is asked first
    EXPECT_EQ(s.overlay->penUp(460, 300), kOfxStatOK);
    EXPECT_EQ(s.instance->paramHandleRequests("missing_radius"), 1);
    EXPECT_EQ(s.instance->paramHandleRequests("radius"), 1);
}

TEST(OverlayInteract, ShowOverlaysOffHidesAndEndsTheDrag)
{
    HostConfig flame = HostConfig::flame();  // the profile that has the toggle
    Session s = Session::open(OVL_FILTER_BUNDLE, flame);
    ASSERT_NE(s.overlay, nullptr);
    ASSERT_TRUE(s.instance->effect().findParam("show_overlays"));
    ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    // A slider drag at x 40 opens an undo block before the toggle is turned off.
    ASSERT_EQ(s.overlay->penDown(40, 300), kOfxStatOK);
    ASSERT_EQ(s.overlay->penMotion(40, 320), kOfxStatOK);

    // Hiding the overlays mid-drag ends the drag: the next motion is not handled and no block
    // stays open. The single recorded block belongs to that drag; the pen down while hidden adds
    // none.
    s.instance->setValue("show_overlays", 0.0);
    EXPECT_EQ(s.overlay->penMotion(40, 340), kOfxStatReplyDefault);
    EXPECT_EQ(s.instance->openUndoBlocks(), 0);
    EXPECT_EQ(s.overlay->penUp(40, 340), kOfxStatReplyDefault);
    EXPECT_EQ(s.overlay->draw(), kOfxStatReplyDefault);
    EXPECT_TRUE(s.overlay->drawCalls().empty());
    EXPECT_EQ(s.overlay->penDown(400, 300), kOfxStatReplyDefault);
    EXPECT_EQ(s.instance->undoBlocks().size(), 1u);

    // Turning the toggle back on brings back drawing and pen handling.
    s.instance->setValue("show_overlays", 1.0);
    EXPECT_EQ(s.overlay->draw(), kOfxStatOK);
    EXPECT_EQ(s.overlay->penDown(400, 300), kOfxStatOK);
    EXPECT_EQ(s.overlay->penUp(400, 300), kOfxStatOK);
    EXPECT_TRUE(s.host->violations().empty()) << s.host->violations().describe();
}

TEST(OverlayInteract, LostFocusOrADestroyedInteractClosesTheOpenDrag)
{
    // Runs twice: once ending the drag by lost focus and once by destroying the interact. Either
    // way, the one block must end up closed.
    for (bool destroy : {false, true}) {
        Session s = Session::open(OVL_FILTER_BUNDLE, overlayHost());
        ASSERT_NE(s.overlay, nullptr);
        ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
        ASSERT_EQ(s.overlay->penDown(40, 300), kOfxStatOK);
        ASSERT_EQ(s.overlay->penMotion(40, 320), kOfxStatOK);
        EXPECT_EQ(s.instance->openUndoBlocks(), 1);
        if (destroy) {
            // reset destroys the interact while its drag block is still open.
            s.overlay.reset();
        } else {
            EXPECT_EQ(s.overlay->loseFocus(), kOfxStatOK);
            // After focus is lost, the rest of the drag is not handled.
            EXPECT_EQ(s.overlay->penMotion(40, 340), kOfxStatReplyDefault);
            EXPECT_EQ(s.overlay->penUp(40, 340), kOfxStatReplyDefault);
        }
        EXPECT_EQ(s.instance->openUndoBlocks(), 0) << destroy;
        ASSERT_EQ(s.instance->undoBlocks().size(), 1u);
        EXPECT_TRUE(s.instance->undoBlocks()[0].closed);
        EXPECT_TRUE(s.host->violations().empty()) << s.host->violations().describe();
    }
}

// Without the draw suite nothing is drawn, but the first draw still builds the manager. Handles
// nobody can see take no drags: pens pass back to the host and nothing changes; tap keys still
// work.
TEST(OverlayInteract, AHostWithoutTheDrawSuite)
{
    // Without the draw suite, overlayIsV2 is false and draw gets the default reply with no calls.
    // Pen events on a handle pass back, and the parameter and the undo list stay unchanged.
    HostConfig config = overlayHost();
    config.offerDrawSuite = false;
    const struct {
        const char* bundle;
        const char* param;
        double x, y;  // on the handle
    } cases[] = {
        {OVL_FILTER_BUNDLE, "center", 400, 300},
        {OVL_CENTER_BUNDLE, "center", 200, 450},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        Session s = Session::open(c.bundle, config);
        ASSERT_NE(s.overlay, nullptr);
        EXPECT_FALSE(s.host->overlayIsV2());
        const std::vector<double> before = s.instance->values(c.param);
        EXPECT_EQ(s.overlay->draw(), kOfxStatReplyDefault);
        EXPECT_TRUE(s.overlay->drawCalls().empty());
        EXPECT_EQ(s.overlay->penDown(c.x, c.y), kOfxStatReplyDefault);
        EXPECT_EQ(s.overlay->penMotion(c.x + 60, c.y + 40), kOfxStatReplyDefault);
        EXPECT_EQ(s.overlay->penUp(c.x + 60, c.y + 40), kOfxStatReplyDefault);
        EXPECT_EQ(s.instance->values(c.param), before);
        EXPECT_TRUE(s.instance->undoBlocks().empty());
        EXPECT_TRUE(s.host->violations().empty()) << s.host->violations().describe();
    }
    // The audio bundle still handles the tap keys without the draw suite.
    Session audio = Session::open(OVL_AUDIO_BUNDLE, config);
    ASSERT_NE(audio.overlay, nullptr);
    EXPECT_EQ(audio.overlay->draw(), kOfxStatReplyDefault);
    EXPECT_EQ(audio.overlay->keyDown('1'), kOfxStatOK);
    EXPECT_EQ(audio.overlay->keyUp('1'), kOfxStatOK);
}

// The transition context has no "Source": the outgoing clip gives the frame, with its origin; then
// the output.
TEST(OverlayInteract, TransitionOverlaysSitOnTheOutgoingClip)
{
    Session s = Session::open(OVL_TRANSITION_BUNDLE, overlayHost(), true);
    ASSERT_NE(s.overlay, nullptr);
    // The label is expected at the handle's x and at its y minus 22.5. The expected radii 540 and
    // 150 are each a quarter of the frame height, 2160 and 600. With the origin at 100, 50, the
    // centre moves to 100 + 1920, 50 + 1080.
    const struct {
        OfxRectD from;  // empty: SourceFrom disconnected
        double cx, cy, radius;
    } cases[] = {
        {{0, 0, 3840, 2160}, 1920, 1080, 540},
        {{100, 50, 3940, 2210}, 2020, 1130, 540},
        {{0, 0, 0, 0}, 400, 300, 150},  // the 800 x 600 output
    };
    for (const auto& c : cases) {
        // A region with positive width counts as connected, so the empty case disconnects
        // SourceFrom.
        const bool connected = c.from.x2 > c.from.x1;
        s.instance->setClipConnected("SourceFrom", connected);
        s.instance->setClipRegionOfDefinition("SourceFrom", c.from);
        ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
        const DrawCall* label = s.text("P");
        ASSERT_NE(label, nullptr);
        EXPECT_NEAR(label->points[0].x, c.cx, 1e-9);
        EXPECT_NEAR(label->points[0].y, c.cy - 22.5, 1e-9);
        const auto circles = s.calls(DrawCall::Kind::Draw);
        bool ring = false;
        // An ellipse is drawn from two corner points, so a ring of this radius spans 2 * radius in
        // x.
        for (const auto& call : circles)
            if (call.primitive == kOfxDrawPrimitiveEllipse && std::fabs(call.points[1].x - call.points[0].x - 2 * c.radius) < 1e-9)
                ring = true;
        EXPECT_TRUE(ring) << c.cx;
        // And the pen finds the handle where it is drawn.
        EXPECT_EQ(s.overlay->penDown(c.cx + 10, c.cy), kOfxStatOK);
        EXPECT_EQ(s.overlay->penUp(c.cx + 10, c.cy), kOfxStatOK);
    }
    EXPECT_EQ(s.instance->openUndoBlocks(), 0);
}

TEST(PointOverlayInteract, DragsTheCenterWithoutUndoBlocks)
{
    // The label sits at 200, 450 - 22.5 with alignment 7. The first colour has red and green at 1,
    // and while dragging red drops to 0.
    Session s = Session::open(OVL_CENTER_BUNDLE, overlayHost());
    ASSERT_NE(s.overlay, nullptr);
    ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    const DrawCall* label = s.text("center");
    ASSERT_NE(label, nullptr);
    EXPECT_DOUBLE_EQ(label->points[0].x, 200);
    EXPECT_DOUBLE_EQ(label->points[0].y, 450 - 22.5);
    EXPECT_EQ(label->alignment, 7);
    const auto colours = s.calls(DrawCall::Kind::SetColour);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours[0].colour.g, 1.0f);
    EXPECT_EQ(colours[0].colour.r, 1.0f);

    EXPECT_EQ(s.overlay->penDown(216, 450), kOfxStatReplyDefault);  // 16 px off: the legacy handle is small
    // 14 px off on each axis lands on the handle.
    ASSERT_EQ(s.overlay->penDown(214, 436), kOfxStatOK);
    // The motion must ask for at least one more redraw.
    const int redraws = s.overlay->redrawRequests();
    ASSERT_EQ(s.overlay->penMotion(400, 300), kOfxStatOK);
    EXPECT_GT(s.overlay->redrawRequests(), redraws);
    ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
    EXPECT_EQ(s.calls(DrawCall::Kind::SetColour)[0].colour.r, 0.0f);  // green while dragging
    EXPECT_EQ(s.overlay->penUp(400, 300), kOfxStatOK);
    // The drag ended at 400, 300, half of 800 and half of 600, so center reads 0.5, 0.5. This
    // interact opens no undo blocks.
    EXPECT_EQ(s.instance->values("center"), (std::vector<double>{0.5, 0.5}));
    EXPECT_TRUE(s.instance->undoBlocks().empty());
    EXPECT_EQ(s.overlay->gainFocus(), kOfxStatOK);
    EXPECT_TRUE(s.host->violations().empty()) << s.host->violations().describe();
}

// With no overlays the generic interact draws nothing but still takes the tap keys.
TEST(OverlayInteract, AudioSlotsWithoutOverlays)
{
    Session s = Session::open(OVL_AUDIO_BUNDLE, overlayHost());
    ASSERT_NE(s.overlay, nullptr);
    EXPECT_EQ(s.overlay->draw(), kOfxStatReplyDefault);
    EXPECT_EQ(s.overlay->penDown(400, 300), kOfxStatReplyDefault);
    // Key '1' and a repeated F4 are handled, but '5' is not.
    EXPECT_EQ(s.overlay->keyUp('1'), kOfxStatOK);
    EXPECT_EQ(s.overlay->keyRepeat(kOfxKey_F4), kOfxStatOK);
    EXPECT_EQ(s.overlay->keyUp('5'), kOfxStatReplyDefault);
    EXPECT_TRUE(s.host->violations().empty()) << s.host->violations().describe();
}

// In the filter context the "Source" region places the handles, origin included; without one the
// output's, and with neither the first draw keeps 1920 x 1080.
TEST(OverlayInteract, FilterOverlaysFollowTheSourceRegion)
{
    // A Source from 100, 50 to 900, 650 puts the centre at 100 + 400, 50 + 300. An empty or
    // disconnected Source falls back to the 640 x 480 output, centre 320, 240. With both empty,
    // the default 1920 x 1080 gives 960, 540.
    const struct {
        bool sourceConnected;
        OfxRectD source;
        int frameWidth, frameHeight;
        double cx, cy;
    } cases[] = {
        {true, {100, 50, 900, 650}, 800, 600, 500, 350},
        {true, {0, 0, 0, 0}, 640, 480, 320, 240},     // an empty region: the output instead
        {false, {0, 0, 800, 600}, 640, 480, 320, 240},  // disconnected: the output
        {false, {0, 0, 0, 0}, 0, 0, 960, 540},
    };
    for (const auto& c : cases) {
        Session s = Session::open(OVL_FILTER_BUNDLE, overlayHost());
        ASSERT_NE(s.overlay, nullptr);
        s.instance->setClipConnected("Source", c.sourceConnected);
        s.instance->setClipRegionOfDefinition("Source", c.source);
        s.instance->setFrameSize(c.frameWidth, c.frameHeight);
        ASSERT_EQ(s.overlay->draw(), kOfxStatOK);
        const DrawCall* label = s.text("P");
        ASSERT_NE(label, nullptr);
        EXPECT_NEAR(label->points[0].x, c.cx, 1e-9) << c.cx;
        EXPECT_NEAR(label->points[0].y, c.cy - 22.5, 1e-9) << c.cy;
    }
}

// Malformed calls into the interact's entry point are answered with a status; nothing escapes.
TEST(OverlayInteract, TheEntryPointAnswersMalformedCallsWithAStatus)
{
    Session s = Session::open(OVL_FILTER_BUNDLE, overlayHost());
    ASSERT_NE(s.overlay, nullptr);
    // The interact's raw entry point is called directly, bypassing the overlay wrapper.
    OfxPluginEntryPoint* entry = s.host->overlayInteractEntry();
    ASSERT_NE(entry, nullptr);
    for (const char* action : {kOfxInteractActionDraw, kOfxInteractActionPenDown, kOfxInteractActionPenMotion,
                               kOfxInteractActionPenUp, kOfxInteractActionKeyDown, kOfxInteractActionLoseFocus,
                               kOfxActionDestroyInstanceInteract}) {
        // A null handle must get an error status, neither OK nor the default reply.
        const OfxStatus withoutHandle = entry(action, nullptr, nullptr, nullptr);
        EXPECT_NE(withoutHandle, kOfxStatOK) << action;
        EXPECT_NE(withoutHandle, kOfxStatReplyDefault) << action;
        // The interact's own handle with no arguments: read as defaults, or refused; never a crash.
        const OfxStatus withoutArgs = entry(action, s.overlay->handle(), nullptr, nullptr);
        EXPECT_TRUE(withoutArgs == kOfxStatOK || withoutArgs == kOfxStatReplyDefault || withoutArgs == kOfxStatFailed ||
                    withoutArgs == kOfxStatErrBadHandle || withoutArgs == kOfxStatErrValue)
            << action << " " << withoutArgs;
        if (std::string(action) == kOfxActionDestroyInstanceInteract) break;  // the interact is gone
    }
    // A null action sent with the interact's handle must get kOfxStatErrValue.
    EXPECT_EQ(entry(nullptr, s.overlay->handle(), nullptr, nullptr), kOfxStatErrValue);
}
