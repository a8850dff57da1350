/*
 * Runs one slot's shaping chain in a fixed order, keeping its dynamics in the slot's
 * AudioSlotState between frames, then combines the routed output with the target's current value.
 */
#include "audio/RoutingShaping.h"

#include <algorithm>
#include <cmath>

double shapeSlotValue(double x, const SlotShaping& shaping, AudioSlotState* state, double seconds, double dt) {
    if (shaping.threshold > 0.0) {
        // Remaps the part above the threshold onto 0..1: threshold 0.5 and x 0.75 give 0.5.
        x = x > shaping.threshold ? (x - shaping.threshold) / (1.0 - shaping.threshold) : 0.0;
    }
    if (state == nullptr) return x;
    AudioSlotState& s = *state;
    if (shaping.autoLevel) {
        // A one-pole follower with a window of at least 0.1 s. At 30 fps with a 4 s window, c is
        // about 0.0083, so peak and floor jump to new extremes at once and drift back slowly.
        const double a = std::exp(-dt / std::max(shaping.autoLevelWindow, 0.1));
        const double c = 1.0 - a;
        if (x > s.peak) s.peak = x; else s.peak += (x - s.peak) * c;
        if (x < s.floor) s.floor = x; else s.floor += (x - s.floor) * c;
        // Rescales only when peak and floor are more than 0.001 apart, so the division never uses
        // a near-zero span.
        if (s.peak - s.floor > 0.001) x = std::min(1.0, std::max(0.0, (x - s.floor) / (s.peak - s.floor)));
    }
    if (shaping.envelope || shaping.spring) {
        // A jump of more than two frames is a seek: start the dynamics at the current value
        // instead of sweeping over from wherever the last frame left them.
        if (s.lastTime >= 0.0 && std::fabs(seconds - s.lastTime) > 2.0 * dt) {
            s.position = x;
            s.envelope = x;
            s.peak = x;
            s.floor = x;
            s.velocity = 0.0;
        }
        s.lastTime = seconds;
        if (shaping.envelope) {
            // Rising values follow attack and falling ones follow decay, each at least 1 ms:
            // attack 0.01 s at 30 fps covers 1 - exp(-3.33), about 96% of the gap.
            const double tau = x > s.envelope ? std::max(shaping.attack, 0.001) : std::max(shaping.decay, 0.001);
            x = s.envelope + (x - s.envelope) * (1.0 - std::exp(-dt / tau));
        }
        // Stored even while the envelope is off, so turning it on later starts from the last
        // value.
        s.envelope = x;
        if (shaping.spring) {
            const double force = (x - s.position) * shaping.stiffness;
            // Damping is defined per 1/60 s and raised to dt * 60, so it acts alike at any frame
            // rate.
            s.velocity = (s.velocity + force * dt) * std::pow(1.0 - shaping.damping, dt * 60.0);
            x = s.position + s.velocity * dt;
        }
        s.position = x;
    }
    return x;
}

double applyRoutingOperator(double current, double output, int op) {
    switch (op) {
        case kOperatorAdd: return current + output;
        case kOperatorMultiply: return current * output;
        case kOperatorReplace: return output;
        default: return current;
    }
}
