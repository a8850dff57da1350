#pragma once
// Where a click on the visualiser lands, and whether a tap key counts: the click map in the
// visualiser's own normalised coordinates (u from the left, v from the top of the "Source"
// region) and the tap debounce, as plain functions.

#include <cstdint>

struct AudioMonitorClick {
    enum Kind { Nothing, Stem, Source, Route };
    Kind kind = Nothing;
    int index = -1;   // stem, audio source, or route (0-based)
};

// The panel element at (u, v), by the columns the visualiser draws.
AudioMonitorClick audioMonitorClickAt(double u, double v, int stemCount, int slotCount, int routeCount);

// Tap keys closer together than this on one track are one tap.
constexpr std::int64_t kTapDebounceMs = 150;

// Milliseconds between two steady-clock stamps, in 64 bits: a stamp of 0 (no tap yet) on a
// machine up for weeks is far more than an int32 of milliseconds.
inline std::int64_t tapGapMs(std::int64_t nowNs, std::int64_t lastNs) { return (nowNs - lastNs) / 1000000; }
inline bool tapAccepted(std::int64_t nowNs, std::int64_t lastNs) { return tapGapMs(nowNs, lastNs) >= kTapDebounceMs; }
