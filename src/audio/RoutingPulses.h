#pragma once
// Beat and tap pulses: sources 11 to 23 of the routing, each a decaying 1 at its event.

#include <cstdint>

#include "audio/AudioRoutingState.h"

// The beats of a loaded analysis, as the beat pulse reads them.
class BeatTimeline {
public:
    virtual ~BeatTimeline() = default;
    virtual bool hasBeats() const = 0;
    // Number of beats at or before `seconds`.
    virtual int beatCountAt(double seconds) const = 0;
    // Time of beat n (1-based, 1 <= n <= the count) in seconds.
    virtual double beatTime(int n) const = 0;
};

// The keyframes of one tap track ("audio_tap_track_N").
class TapKeyframes {
public:
    virtual ~TapKeyframes() = default;
    virtual bool hasKeys() const = 0;
    // The latest keyframe time at or before `limit` (host frames); false when there is none.
    virtual bool latestKeyAtOrBefore(double limit, double& keyTime) const = 0;
};

// Source 11: exp(-(t - last beat)/0.1 s) at every beat; 12 to 19: the same, only for the beat
// at position source - 12 of a measure of `pulsesPerMeasure` beats rotated by `beatOffset`.
float computeBeatPulse(const BeatTimeline& analysis, int source, double seconds, int pulsesPerMeasure,
                       int beatOffset);

// exp(-(seconds since the latest key)/tau) at `time` + latency, in host frames at `fps`. tau is
// 0.1 s, or 0.3 s while the key is a live tap pressed less than 500 ms before `nowNs`.
float computeTapPulse(const TapKeyframes* track, double time, double fps, double latencySeconds,
                      const TapTrackState* state, std::int64_t nowNs);
