#pragma once
// The fixed chain that shapes one slot's source value every frame: threshold, auto-level,
// seek reset, attack/decay envelope, spring; then the output range and the operator.

#include "audio/AudioRoutingState.h"

struct SlotShaping {
    double threshold = 0.0;
    bool autoLevel = false;
    double autoLevelWindow = 4.0;   // seconds
    bool envelope = false;
    double attack = 0.01;           // seconds
    double decay = 0.3;             // seconds
    bool spring = false;
    double stiffness = 850.0;
    double damping = 0.1;
};

// The shaped value of `x` at analysis time `seconds`, one frame (`dt` seconds) after the last.
// `state` is the slot's dynamics; null (a slot beyond the state table) runs threshold only.
double shapeSlotValue(double x, const SlotShaping& shaping, AudioSlotState* state, double seconds, double dt);

// Range Low at 0, Range High at 1.
inline double routeOutput(double shaped, double rangeLow, double rangeHigh) {
    return rangeLow + (rangeHigh - rangeLow) * shaped;
}

enum RoutingOperator { kOperatorAdd = 0, kOperatorMultiply = 1, kOperatorReplace = 2 };

// The target's new value; an unknown operator leaves it as it is.
double applyRoutingOperator(double current, double output, int op);
