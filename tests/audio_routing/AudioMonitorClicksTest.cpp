// The visualiser's click map and the tap debounce.
#include <gtest/gtest.h>

#include <cstdint>

#include "audio/AudioMonitorClicks.h"

namespace {

using Kind = AudioMonitorClick::Kind;

TEST(AudioMonitorClicks, BandsAndColumns) {
    // w is one column's width. The 24 columns share 0.755 of the panel's 0.8, and the three gaps
    // between the groups of 4, 7, 9 and 4 columns take 0.015 each, so TAP4's last column ends at
    // 0.9.
    const double w = 0.755 / 24.0;
    // Three stems still make six stem cells of 0.8/6, so the fourth cell answers nothing. Zero
    // stems give one cell that still answers stem 0, and eight stems give cells of 0.1.
    const struct {
        const char* label;
        double u, v;
        // Route cells split 0.8 by the slot count when there is one (4 slots: 0.2 each, so 0.6 is
        // route 2) and by the routes count otherwise (2 routes: 0.4 each, so 0.7 is route 1). More
        // than 16 slots answers nothing.
        int stems, slots, routes;
        Kind kind;
        int index;
    } cases[] = {
        {"left of the panel", 0.05, 0.1, 3, 4, 0, Kind::Nothing, -1},
        {"right of the panel", 0.95, 0.5, 3, 4, 0, Kind::Nothing, -1},
        {"first stem", 0.11, 0.1, 3, 4, 0, Kind::Stem, 0},
        {"third stem of three (six cells)", 0.1 + 2.5 * 0.8 / 6, 0.2, 3, 4, 0, Kind::Stem, 2},
        {"fourth cell of three stems", 0.1 + 3.5 * 0.8 / 6, 0.2, 3, 4, 0, Kind::Nothing, -1},
        {"no stems: one cell", 0.12, 0.1, 0, 4, 0, Kind::Stem, 0},
        {"eight stems: eight cells", 0.1 + 7.5 * 0.1, 0.1, 8, 4, 0, Kind::Stem, 7},
        {"between the stem and channel bands", 0.5, 0.25, 3, 4, 0, Kind::Nothing, -1},
        {"RMS: first column of group 1", 0.1 + 0.5 * w, 0.4, 3, 4, 0, Kind::Source, 1},
        {"ONSET: last column of group 1", 0.1 + 3.5 * w, 0.4, 3, 4, 0, Kind::Source, 0},
        {"gap after group 1", 0.233, 0.4, 3, 4, 0, Kind::Nothing, -1},
        {"SUB", 0.2408333 + 0.5 * w, 0.3, 3, 4, 0, Kind::Source, 3},
        {"BRIL", 0.2408333 + 6.5 * w, 0.3, 3, 4, 0, Kind::Source, 9},
        {"PULSE", 0.4760416 + 0.5 * w, 0.6, 3, 4, 0, Kind::Source, 11},
        {"B8", 0.4760416 + 8.5 * w, 0.6, 3, 4, 0, Kind::Source, 19},
        {"gap after group 3", 0.765, 0.6, 3, 4, 0, Kind::Nothing, -1},
        {"TAP1", 0.7741666 + 0.5 * w, 0.63, 3, 4, 0, Kind::Source, 20},
        {"TAP4 at the panel's edge", 0.9, 0.28, 3, 4, 0, Kind::Source, 23},
        {"route 3 of 4", 0.1 + 2.5 * 0.2, 0.8, 3, 4, 0, Kind::Route, 2},
        {"routes counted from the record without slots", 0.1 + 1.5 * 0.4, 0.7, 3, 0, 2, Kind::Route, 1},
        {"no routes", 0.3, 0.8, 3, 0, 0, Kind::Nothing, -1},
        {"more than 16 routes", 0.3, 0.8, 3, 17, 0, Kind::Nothing, -1},
        {"below the route band", 0.3, 0.97, 3, 4, 0, Kind::Nothing, -1},
    };
    for (const auto& c : cases) {
        const AudioMonitorClick click = audioMonitorClickAt(c.u, c.v, c.stems, c.slots, c.routes);
        EXPECT_EQ(click.kind, c.kind) << c.label;
        EXPECT_EQ(click.index, c.index) << c.label;
    }
}

// Times are in nanoseconds, so ms is 10^6 of them. A tap needs at least 150 ms after the time
// given as the last tap: 149 ms is refused and 150 ms passes.
TEST(AudioMonitorClicks, TapDebounceIsMeasuredInSixtyFourBits) {
    const std::int64_t ms = 1000000;
    EXPECT_FALSE(tapAccepted(100 * ms, 0 * ms + 1));
    EXPECT_FALSE(tapAccepted(1000 * ms + 149 * ms, 1000 * ms));
    EXPECT_TRUE(tapAccepted(1000 * ms + 150 * ms, 1000 * ms));
    // The first tap on a machine up for 30 days: its gap from "never" (0) is 2.6e9 ms, which
    // would wrap to a negative int32 and swallow the tap.
    const std::int64_t thirtyDays = 30LL * 24 * 3600 * 1000 * ms;
    EXPECT_EQ(tapGapMs(thirtyDays, 0), 30LL * 24 * 3600 * 1000);
    EXPECT_TRUE(tapAccepted(thirtyDays, 0));
}

}  // namespace
