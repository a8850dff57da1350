/*
 * Implements the routing interfaces with plain in-memory data, so routing code can be driven
 * without audio files or a real host. FakeBeats and FakeKeys hold time lists. FakeAnalysis
 * forwards its beat queries to an embedded FakeBeats and serves channel values from a table or
 * from one time function, recording each windowed read. FakeHost answers every typed parameter
 * read from one map of doubles, throws for names listed as failing, and returns tap tracks, tap
 * states, frame rate, timeline start and clock straight from its fields.
 */
#pragma once
// A small analysis and host for routing tests: constant channel values per stem, a list of
// beats, tap tracks as key lists, parameters in a map.

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/RoutingEvaluation.h"

namespace routingtest {

// Beat times must be ascending, because beatCountAt binary-searches them.
class FakeBeats : public BeatTimeline {
public:
    explicit FakeBeats(std::vector<double> beats = {}) : beats(std::move(beats)) {}
    bool hasBeats() const override { return !beats.empty(); }
    int beatCountAt(double seconds) const override {
        // Counts beats at or before `seconds`, since upper_bound finds the first strictly later
        // time. With beats {1, 2, 3}, 2.0 gives 2 and 0.5 gives 0.
        return static_cast<int>(std::upper_bound(beats.begin(), beats.end(), seconds) - beats.begin());
    }
    // Beats are numbered from 1, so beatTime(1) is beats[0]. An n outside 1..size throws
    // std::out_of_range through at().
    double beatTime(int n) const override { return beats.at(static_cast<std::size_t>(n - 1)); }
    std::vector<double> beats;
};

class FakeKeys : public TapKeyframes {
public:
    explicit FakeKeys(std::vector<double> keys = {}) : keys(std::move(keys)) {}
    bool hasKeys() const override { return !keys.empty(); }
    // Scans every key, so the keys need not be sorted. keyTime is written only when some key lies
    // at or before limit, and is left untouched when false is returned.
    bool latestKeyAtOrBefore(double limit, double& keyTime) const override {
        bool found = false;
        for (double k : keys) {
            // The `!found` test lets the first qualifying key in before keyTime holds anything
            // meaningful; after that only a later key replaces it. Keys {40, 100, 200} with limit
            // 150 give 100.
            if (k <= limit && (!found || k > keyTime)) {
                keyTime = k;
                found = true;
            }
        }
        return found;
    }
    std::vector<double> keys;
};

// Channel c of stem s reads values[s][c] at every time (the windowed mean alike), unless a
// time-dependent function is given.
class FakeAnalysis : public RoutingAnalysis {
public:
    std::vector<std::string> stems {"mix"};
    // One row of 11 zeros for the single mix stem. A test that adds stems must add a row for each,
    // or valueAtTime throws.
    std::vector<std::vector<float>> values {std::vector<float>(11, 0.0f)};
    std::vector<std::string> channelNames {"onset_strength", "rms_energy"};
    // Reported by channelCount independently of channelNames, which only names the first two
    // channels for lookup by name.
    int channels = 11;
    FakeBeats beatList;
    float (*timeFunction)(double) = nullptr;   // replaces every value when set
    mutable std::vector<double> windowedTimes;  // times the windowed reads asked for

    bool hasBeats() const override { return beatList.hasBeats(); }
    int beatCountAt(double s) const override { return beatList.beatCountAt(s); }
    double beatTime(int n) const override { return beatList.beatTime(n); }
    int stemCount() const override { return static_cast<int>(stems.size()); }
    std::string stemName(int stem) const override { return stems.at(static_cast<std::size_t>(stem)); }
    // Stem 0 is reported as the mix whatever `stems` holds.
    int mixStem() const override { return 0; }
    int channelCount() const override { return channels; }
    // Returns -1 for any name not in channelNames.
    int channelIndex(const std::string& name) const override {
        for (std::size_t i = 0; i < channelNames.size(); ++i)
            if (channelNames[i] == name) return static_cast<int>(i);
        return -1;
    }
    float valueAtTime(int stem, double seconds, int channel) const override {
        // The time function ignores stem and channel, so every channel of every stem follows it.
        if (timeFunction != nullptr) return timeFunction(seconds);
        return values.at(static_cast<std::size_t>(stem)).at(static_cast<std::size_t>(channel));
    }
    // The window length is ignored. The asked time is recorded before the point value is returned.
    float windowedValue(int stem, double seconds, int channel, double) const override {
        windowedTimes.push_back(seconds);
        return valueAtTime(stem, seconds, channel);
    }
};

class FakeHost : public RoutingHost {
public:
    std::map<std::string, double> params;   // every kind as a double
    std::map<std::string, std::string> failing;   // reads that throw, with their message
    std::map<int, FakeKeys> taps;
    std::map<int, TapTrackState> tapStates;
    double fps = 30.0;
    double first = 0.0;
    std::int64_t now = 0;

    // A failing entry is checked first, so a name in both maps throws. A missing name returns
    // false and leaves value unchanged. The cast truncates for int, so 2.9 reads as 2.
    template <class T>
    bool read(const std::string& name, T& value) {
        auto f = failing.find(name);
        if (f != failing.end()) throw std::runtime_error(f->second);
        auto it = params.find(name);
        if (it == params.end()) return false;
        value = static_cast<T>(it->second);
        return true;
    }
    bool getInt(const std::string& name, int& value) override { return read(name, value); }
    bool getIntAtTime(const std::string& name, double, int& value) override { return read(name, value); }
    bool getDouble(const std::string& name, double& value) override { return read(name, value); }
    bool getBool(const std::string& name, bool& value) override {
        double d = 0.0;
        if (!read(name, d)) return false;
        // Any nonzero double reads as true.
        value = d != 0.0;
        return true;
    }
    // A track number absent from `taps` yields null.
    const TapKeyframes* tapTrack(int track) override {
        auto it = taps.find(track);
        return it == taps.end() ? nullptr : &it->second;
    }
    // operator[] inserts a default TapTrackState for an unknown track, so unset tracks read as the
    // default state.
    TapTrackState tapState(int track) override { return tapStates[track]; }
    double frameRate() override { return fps; }
    // Always reports success, handing back the `first` field.
    bool timelineFirst(double& value) override {
        value = first;
        return true;
    }
    // The clock only moves when a test changes `now`.
    std::int64_t steadyNowNs() override { return now; }

    // Stores the value under the name slotParameterName builds from base and slot number, so
    // per-slot parameters can be set without spelling out the names.
    void slot(int n, const char* base, double value) { params[slotParameterName(base, n)] = value; }
};

}  // namespace routingtest
