// The shaping chain of one slot and the operators on its target.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/RoutingShaping.h"

namespace {

// One frame at 30 fps. It is the step passed to shapeSlotValue and spaces the case times one or
// three frames apart.
constexpr double kDt = 1.0 / 30.0;

// Starts from a default SlotShaping and lets a captureless lambda, converted to a function
// pointer, switch on the stages a case needs.
SlotShaping with(void (*set)(SlotShaping&)) {
    SlotShaping s;
    set(s);
    return s;
}

// The threshold cases fit (x - t) / (1 - t) floored at 0: 0.75 with t = 0.5 gives 0.5. An envelope
// with attack 0.1 closes 1 - exp(-(1/30)/0.1) = 1 - exp(-1/3) of the gap in one frame.
TEST(Shaping, OneStepOfTheChain) {
    AudioSlotState mid;   // an envelope and spring that were at 0.2 one frame ago
    mid.position = 0.2;
    mid.envelope = 0.2;
    // With lastTime 1.0, a call at 1.0 + kDt is a one-frame step. A call at 1.0 + 3 kDt, or before
    // 1.0, is a seek that resets the dynamics to the input.
    mid.lastTime = 1.0;
    const struct {
        const char* label;
        SlotShaping shaping;
        AudioSlotState state;
        double x;
        double t;
        double expected;
    } cases[] = {
        {"threshold 0.5 maps 0.75 to 0.5", with([](SlotShaping& s) { s.threshold = 0.5; }), {}, 0.75, 0.0, 0.5},
        {"threshold 0.5 maps 0.4 to 0", with([](SlotShaping& s) { s.threshold = 0.5; }), {}, 0.4, 0.0, 0.0},
        {"threshold 0 leaves the value", {}, {}, 0.4, 0.0, 0.4},
        {"auto-level from fresh state gives 1", with([](SlotShaping& s) { s.autoLevel = true; }), {}, 0.5, 0.0, 1.0},
        {"envelope rise: 1 - exp(-1/3) with attack 0.1",
         with([](SlotShaping& s) { s.envelope = true; s.attack = 0.1; }), {}, 1.0, 0.0, 1.0 - std::exp(-1.0 / 3.0)},
        {"envelope fall uses the decay", with([](SlotShaping& s) { s.envelope = true; s.decay = 0.1; }), mid, 0.0,
         1.0 + kDt, 0.2 * std::exp(-1.0 / 3.0)},
        // force 850, velocity (0 + 850/30) x 0.9^2 = 22.95, position 22.95/30.
        {"spring from rest", with([](SlotShaping& s) { s.spring = true; }), {}, 1.0, 0.0, 0.765},
        {"one frame forward does not reset", with([](SlotShaping& s) { s.envelope = true; s.attack = 0.1; }), mid,
         1.0, 1.0 + kDt, 0.2 + 0.8 * (1.0 - std::exp(-1.0 / 3.0))},
        {"three frames forward is a seek: reset to the value",
         with([](SlotShaping& s) { s.envelope = true; s.attack = 0.1; }), mid, 1.0, 1.0 + 3 * kDt, 1.0},
        {"a seek backwards resets too", with([](SlotShaping& s) { s.spring = true; }), mid, 0.7, 0.5, 0.7},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps one case's state from reaching the next.
        AudioSlotState state = c.state;
        EXPECT_NEAR(shapeSlotValue(c.x, c.shaping, &state, c.t, kDt), c.expected, 1e-9) << c.label;
    }
}

TEST(Shaping, DynamicsKeepTheirStateAndASlotWithoutStateOnlyThresholds) {
    SlotShaping spring;
    spring.spring = true;
    AudioSlotState state;
    // One frame from rest with the default spring settings, giving the same 22.95 and 0.765 as the
    // chain test.
    shapeSlotValue(1.0, spring, &state, 0.0, kDt);
    EXPECT_NEAR(state.velocity, 22.95, 1e-9);
    EXPECT_NEAR(state.position, 0.765, 1e-9);
    EXPECT_EQ(state.envelope, 1.0);   // stored even with the envelope off
    // lastTime takes the time of the call, here 0.
    EXPECT_EQ(state.lastTime, 0.0);

    SlotShaping everything;
    everything.threshold = 0.5;
    everything.autoLevel = everything.envelope = everything.spring = true;
    // With a null state the result is just the thresholded 0.5. A fresh auto-level alone would
    // have given 1.
    EXPECT_NEAR(shapeSlotValue(0.75, everything, nullptr, 0.0, kDt), 0.5, 1e-12);

    // Nothing enabled: the state is not touched.
    AudioSlotState untouched;
    shapeSlotValue(0.3, SlotShaping {}, &untouched, 5.0, kDt);
    // -1 is the lastTime a fresh AudioSlotState starts with.
    EXPECT_EQ(untouched.lastTime, -1.0);
}

TEST(Shaping, AutoLevelOfAConstantSettlesToTheValue) {
    SlotShaping level;
    level.autoLevel = true;
    AudioSlotState state;
    double x = 0.0;
    // The same 0.5 for 1000 frames, about 33 s.
    for (int frame = 0; frame < 1000; ++frame) x = shapeSlotValue(0.5, level, &state, frame * kDt, kDt);
    // The floor follower has risen to within 0.001 of the peak: the value passes unchanged.
    EXPECT_EQ(x, 0.5);
    // The peak holds the constant exactly, while the floor only approaches it from below.
    EXPECT_EQ(state.peak, 0.5);
    EXPECT_GT(state.floor, 0.499);
}

// routeOutput maps shaped 0..1 onto low..high and applyRoutingOperator combines that with the
// target. Add: 2 + 0.5 = 2.5. Multiply: 3 x (0.5 x 2) = 3. Replace: 0.3 on 0..2 is 0.6. Shaped 0
// on -0.5..4 adds -0.5 to 1. Operator 3 is none of the three and keeps the target.
TEST(Shaping, OutputRangeAndOperators) {
    const struct {
        const char* label;
        double current;
        double shaped;
        double low;
        double high;
        int op;
        double expected;
    } cases[] = {
        {"add", 2.0, 0.5, 0.0, 1.0, kOperatorAdd, 2.5},
        {"multiply with range 1..1 leaves the target", 3.0, 0.8, 1.0, 1.0, kOperatorMultiply, 3.0},
        {"multiply", 3.0, 0.5, 0.0, 2.0, kOperatorMultiply, 3.0},
        {"replace with 0..2 gives twice the shaped value", 7.0, 0.3, 0.0, 2.0, kOperatorReplace, 0.6},
        {"range low at shaped 0", 1.0, 0.0, -0.5, 4.0, kOperatorAdd, 0.5},
        {"unknown operator keeps the target", 4.0, 1.0, 0.0, 1.0, 3, 4.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(applyRoutingOperator(c.current, routeOutput(c.shaped, c.low, c.high), c.op), c.expected, 1e-12)
            << c.label;
}

}  // namespace
