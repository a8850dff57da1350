#pragma once
// State the routing keeps in the instance between frames: the dynamics of each slot and the
// live taps of the four tap tracks. Plain records, guarded by their owner.

#include <cstdint>

// Dynamics of one audio routing slot, kept between frames.
struct AudioSlotState {
    double position = 0.0;   // output of the last frame's dynamics
    double envelope = 0.0;
    double velocity = 0.0;   // spring velocity
    double peak = 0.0;       // auto-level upper follower
    double floor = 0.0;      // auto-level lower follower
    double lastTime = -1.0;  // analysis time of the last dynamics step; negative: never
};

// Live state of one tap track (written by the tap keys, read by the routing evaluation).
struct TapTrackState {
    double lastTapTime = -1e18;  // host time in frames; -1e18 = no tap yet
    std::int64_t tapStamp = 0;   // steady-clock time of that tap, nanoseconds
};
