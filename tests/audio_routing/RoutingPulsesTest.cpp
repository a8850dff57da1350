// Beat and tap pulses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "RoutingFakes.h"
#include "audio/RoutingPulses.h"

namespace {

using routingtest::FakeBeats;
using routingtest::FakeKeys;

// Each case picks a source number, a time, pulses per measure and a beat offset. Per the labels,
// source 11 pulses on every beat, 12 on the downbeat and 13 on beat 2 of the measure.
TEST(BeatPulse, DecaysFromTheLastBeatAndFollowsTheMeasure) {
    const FakeBeats beats({1.0, 2.0, 3.0, 4.0, 5.0});
    const struct {
        const char* label;
        int source;
        double t;
        int ppm;
        int offset;
        double expected;
    } cases[] = {
        {"before the first beat", 11, 0.5, 4, 0, 0.0},
        {"on a beat", 11, 1.0, 4, 0, 1.0},
        {"0.1 s after the second beat", 11, 2.1, 4, 0, std::exp(-1.0)},
        {"first beat is the downbeat", 12, 1.0, 4, 0, 1.0},
        {"first beat is not beat 2", 13, 1.0, 4, 0, 0.0},
        {"second beat lights beat 2", 13, 2.0, 4, 0, 1.0},
        {"fifth beat is a downbeat again", 12, 5.0, 4, 0, 1.0},
        {"offset 1 moves the downbeat to the fourth beat", 12, 4.0, 4, 1, 1.0},
        {"offset 1: the first beat is beat 2", 13, 1.0, 4, 1, 1.0},
        {"offset -1: the first beat has position 3", 15, 1.0, 4, -1, 1.0},
        {"offset -1: no downbeat on the first beat", 12, 1.0, 4, -1, 0.0},
        {"a measure below 1 counts as 1: every beat is a downbeat", 12, 3.0, 0, 0, 1.0},
        {"a large negative offset still wraps", 12, 1.0, 3, -9, 1.0},
    };
    // Case three implies a decay constant of 0.1 s: 0.1 s after the beat at 2.0 gives exp(-1). In
    // the last case, 3 per measure with offset -9 still puts the downbeat on the first beat, since
    // -9 is a multiple of 3.
    for (const auto& c : cases)
        EXPECT_NEAR(computeBeatPulse(beats, c.source, c.t, c.ppm, c.offset), c.expected, 1e-6) << c.label;
    // An empty beat list yields exactly 0, not a decayed value.
    EXPECT_EQ(computeBeatPulse(FakeBeats(std::vector<double>{}), 11, 2.0, 4, 0), 0.0f);
}

// Times count frames and are turned into seconds with fps. The pulse decays from the latest key at
// or before the time plus latency. A recent live tap on that same key time decays more slowly.
TEST(TapPulse, DecaysFromTheLatestKeyAndSlowerForALiveTap) {
    const FakeKeys keys({40.0, 100.0, 200.0});
    // Weeks of uptime: stamps in nanoseconds do not fit in 32 bits.
    const std::int64_t now = 3'000'000LL * 1'000'000'000LL;
    TapTrackState fresh;
    fresh.lastTapTime = 100.0;
    fresh.tapStamp = now - 100'000'000;   // 100 ms ago
    TapTrackState stale = fresh;
    stale.tapStamp = now - 600'000'000;
    TapTrackState elsewhere = fresh;
    // The live tap sits at 101 while the key found is 100, so the slow decay must not apply.
    elsewhere.lastTapTime = 101.0;
    const struct {
        const char* label;
        const TapKeyframes* track;
        double time;
        double fps;
        double latency;
        const TapTrackState* state;
        double expected;
    } cases[] = {
        {"on the key", &keys, 100.0, 30.0, 0.0, nullptr, 1.0},
        {"three frames later at 30 fps", &keys, 103.0, 30.0, 0.0, nullptr, std::exp(-1.0)},
        {"latency looks ahead", &keys, 98.0, 30.0, 0.1, nullptr, std::exp(-(1.0 / 30.0) / 0.1)},
        {"live tap 100 ms ago decays with tau 0.3", &keys, 103.0, 30.0, 0.0, &fresh, std::exp(-1.0 / 3.0)},
        {"tap 600 ms ago decays normally", &keys, 103.0, 30.0, 0.0, &stale, std::exp(-1.0)},
        {"tap on another key time decays normally", &keys, 103.0, 30.0, 0.0, &elsewhere, std::exp(-1.0)},
        {"before every key", &keys, 10.0, 30.0, 0.0, nullptr, 0.0},
        {"no track", nullptr, 100.0, 30.0, 0.0, nullptr, 0.0},
        {"no frame rate", &keys, 100.0, 0.0, 0.0, nullptr, 0.0},
    };
    // 103 is 3 frames after key 100; at 30 fps that is 0.1 s, giving exp(-1). Latency 0.1 s moves
    // frame 98 forward by 3 frames to 101, one frame past the key. A live tap 0.1 s ago at tau 0.3
    // gives exp(-1/3).
    for (const auto& c : cases)
        EXPECT_NEAR(computeTapPulse(c.track, c.time, c.fps, c.latency, c.state, now), c.expected, 1e-6) << c.label;
    const FakeKeys none;
    // A track without keys gives exactly 0.
    EXPECT_EQ(computeTapPulse(&none, 100.0, 30.0, 0.0, nullptr, now), 0.0f);
}

}  // namespace
