#pragma once
// The 24 audio sources a routing slot can take, numbered as the option index of its "Source"
// choice minus one: 0 to 10 analysis channels, 11 beat pulse, 12 downbeat, 13 to 19 beats 2 to
// 8 of the measure, 20 to 23 the tap tracks.

constexpr int kAudioSourceCount = 24;
constexpr int kChannelSourceCount = 11;   // sources 0 to 10 read an analysis column
constexpr int kSourceBeatPulse = 11;
constexpr int kSourceDownbeat = 12;
constexpr int kSourceLastBeat = 19;
constexpr int kSourceFirstTap = 20;
constexpr int kTapTrackCount = 4;

inline bool isChannelSource(int source) { return source >= 0 && source < kChannelSourceCount; }
inline bool isBeatSource(int source) { return source >= kSourceBeatPulse && source <= kSourceLastBeat; }
inline bool isTapSource(int source) { return source >= kSourceFirstTap && source < kSourceFirstTap + kTapTrackCount; }
