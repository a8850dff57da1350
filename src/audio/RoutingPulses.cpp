/*
 * Computes the beat and tap pulses, each exp(-elapsed/tau) since the latest event, and 0 before
 * any event.
 */
#include "audio/RoutingPulses.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioSources.h"

float computeBeatPulse(const BeatTimeline& analysis, int source, double seconds, int pulsesPerMeasure,
                       int beatOffset) {
    if (!analysis.hasBeats()) return 0.0f;
    const int n = analysis.beatCountAt(seconds);
    if (n < 1) return 0.0f;
    // Elapsed time is clamped at 0, so a beat time after `seconds` cannot push the pulse above 1.
    const double p = std::exp(-std::max(seconds - analysis.beatTime(n), 0.0) / 0.1);
    if (source == kSourceBeatPulse) return static_cast<float>(p);
    const long long measure = pulsesPerMeasure < 1 ? 1 : pulsesPerMeasure;
    // Computed in long long so n - 1 + beatOffset cannot overflow. Since % can be negative,
    // measure is added back: n 1, offset -3 and measure 4 give -3, then 1.
    long long position = (static_cast<long long>(n) - 1 + beatOffset) % measure;
    if (position < 0) position += measure;
    return position == source - kSourceDownbeat ? static_cast<float>(p) : 0.0f;
}

float computeTapPulse(const TapKeyframes* track, double time, double fps, double latencySeconds,
                      const TapTrackState* state, std::int64_t nowNs) {
    if (track == nullptr || !(fps > 0.0) || !track->hasKeys()) return 0.0f;
    // Latency is converted to frames: time 100 with 0.25 s at 30 fps gives a limit of 107.5, and a
    // key at 104 then gives exp(-(3.5/30)/0.1) ≈ 0.31.
    const double limit = time + latencySeconds * fps;
    double key = 0.0;
    if (!track->latestKeyAtOrBefore(limit, key)) return 0.0f;
    double tau = 0.1;
    // A key just set by a tap key decays slower, so the live tap is visible while it plays.
    if (state != nullptr && state->lastTapTime > -1e17 && std::fabs(key - state->lastTapTime) < 0.5 &&
        nowNs - state->tapStamp < 500LL * 1000 * 1000) {
        tau = 0.3;
    }
    return static_cast<float>(std::exp(-((limit - key) / fps) / tau));
}
