/*
 * Evaluates one frame of audio routing against a host and an analysis reached only through
 * interfaces. evaluateRouting reads the frame rate, the timeline start and the global parameters,
 * and works out the analysis time. It then fills the visualiser record through fillMonitorRecord
 * and runs each slot in ascending order through runSlot. Each slot reads its parameters with
 * readSlot and samples a channel, beat or tap source. It shapes that value with the slot's entry
 * in the shared state table, records it, and applies it to one target in the parameter map.
 * Because slots change the map in order, two slots on one target compose.
 */
#include "audio/RoutingEvaluation.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "audio/AudioSources.h"
#include "audio/RoutingShaping.h"
#include "audio/StemNames.h"
#include "core/Logger.h"

void resetMonitorRecord(AudioMonitorParams& record, int slotCount) {
    // The memset must come before the fills: it zeroes every field, and the fills then set the
    // route source and stem arrays to -1, so routes that never run show no source.
    std::memset(&record, 0, sizeof(record));
    std::fill(std::begin(record.routeSources), std::end(record.routeSources), -1);
    std::fill(std::begin(record.routeStems), std::end(record.routeStems), -1);
    record.slotCount = slotCount;
}

std::string slotParameterName(const char* base, int slot) { return std::string(base) + "_" + std::to_string(slot); }

namespace {

// A global read that fails keeps its default; each is guarded on its own.
template <class Read>
void guarded(Read read) {
    // Any exception from the read is swallowed, so a failing host read leaves its variable at the
    // value it had before the call and the rest of the frame goes on.
    try {
        read();
    } catch (...) {
    }
}

// The frame's time as the routing sees it; 30 fps stands whenever the host gives no usable frame
// rate.
struct TimeBase {
    double fps = 30.0;
    double seconds = 0.0;   // analysis time
    double dt = 1.0 / 30.0;
};

struct Globals {
    int timelineOffset = 0;
    bool muteAll = false;
    int pulsesPerMeasure = 4;
    int beatOffset = 0;
    double tapLatency = 0.25;
};

float tapPulse(RoutingHost& host, int track, double time, double fps, double latency) {
    // The live tap state is copied first and computeTapPulse is given a pointer to that copy, so
    // it sees one snapshot; `track` counts from 1.
    const TapTrackState state = host.tapState(track);
    return computeTapPulse(host.tapTrack(track), time, fps, latency, &state, host.steadyNowNs());
}

void fillMonitorRecord(const RoutingFrame& frame, const RoutingAnalysis& analysis, RoutingHost& host,
                       const TimeBase& time, const Globals& globals, AudioMonitorParams& record) {
    resetMonitorRecord(record, frame.slotCount);

    const int stems = analysis.stemCount();
    // A negative count shows no stems, and a count above 16 shows only the first 16.
    record.stemCount = std::min(std::max(stems, 0), 16);
    const int named = analysis.channelIndex("rms_energy");
    // Levels come from the channel named rms_energy, or from column 1 when the analysis names
    // none.
    const int rmsColumn = named >= 0 ? named : 1;
    for (int i = 0; i < record.stemCount; ++i) {
        const std::string name = analysis.stemName(i);
        record.stemLevels[i] = analysis.valueAtTime(i, time.seconds, rmsColumn);
        record.stemKinds[i] = stemKindIndex(name);
        makeShortStemLabel(name, record.stemLabels[i], 5);
    }

    int selectedStem = 0;
    int selectedSource = -1;
    const int e = frame.editSlot;
    // The edit slot is 0-based but slot parameters are named from 1, hence e + 1. Source option 0
    // means none and becomes -1, while option 3 becomes source 2.
    if (e >= 0 && e < frame.slotCount) {
        guarded([&] { host.getInt(slotParameterName("audio_stem", e + 1), selectedStem); });
        int option = 0;
        guarded([&] { host.getInt(slotParameterName("audio_source", e + 1), option); });
        selectedSource = option > 0 ? option - 1 : -1;
    }
    // An out-of-range stem falls back to 0, which also happens whenever there are no stems.
    if (selectedStem < 0 || selectedStem >= record.stemCount) selectedStem = 0;
    record.selectedStem = selectedStem;
    record.selectedSource = selectedSource;
    record.editSlot = e;

    record.channelValueCount = kAudioSourceCount;
    // Channel values are taken from the selected stem; entries past the analysis's channel count
    // keep the 0 from the reset.
    const int channels = std::min(analysis.channelCount(), kChannelSourceCount);
    for (int c = 0; c < channels; ++c) record.channelValues[c] = analysis.valueAtTime(selectedStem, time.seconds, c);
    for (int s = kSourceBeatPulse; s <= kSourceLastBeat; ++s) {
        record.channelValues[s] =
            computeBeatPulse(analysis, s, time.seconds, globals.pulsesPerMeasure, globals.beatOffset);
    }
    for (int j = 0; j < kTapTrackCount; ++j) {
        record.channelValues[kSourceFirstTap + j] =
            tapPulse(host, j + 1, frame.renderTime, time.fps, globals.tapLatency);
    }
    // With no stems, selectedStem is 0, which is not below 0, so the name stays zeroed.
    if (selectedStem < stems) makeSelectedStemName(analysis.stemName(selectedStem), record.selectedStemName);

    // Each display flag changes only when its parameter exists; otherwise it keeps the 0 from the
    // reset.
    guarded([&] {
        bool value = false;
        if (host.getBool("audio_show_monitor", value)) record.shown = value ? 1 : 0;
    });
    guarded([&] {
        bool value = false;
        if (host.getBool("audio_show_dimmed_effect", value)) record.dimmed = value ? 1 : 0;
    });
}

struct SlotReading {
    int stem = 0;
    int sourceOption = 0;
    bool mute = false;
    int target = 0;
    int op = 0;
    double amplitude = 1.0;
    double offset = 0.0;
    double delay = 0.0;
    double smoothing = 0.0;
    SlotShaping shaping;
};

// Nothing here catches, so a throwing read ends the slot in evaluateRouting's handler. A missing
// parameter keeps its SlotReading default, and an unused slot (source option 0) reads only stem
// and source.
SlotReading readSlot(RoutingHost& host, int slot) {
    SlotReading r;
    auto name = [slot](const char* base) { return slotParameterName(base, slot); };
    host.getInt(name("audio_stem"), r.stem);
    host.getInt(name("audio_source"), r.sourceOption);
    if (r.sourceOption == 0) return r;
    host.getBool(name("audio_mute"), r.mute);
    host.getInt(name("audio_target"), r.target);
    host.getInt(name("audio_operator"), r.op);
    host.getDouble(name("audio_amplitude"), r.amplitude);
    host.getDouble(name("audio_offset"), r.offset);
    host.getDouble(name("audio_delay"), r.delay);
    host.getDouble(name("audio_threshold"), r.shaping.threshold);
    host.getDouble(name("audio_smoothing"), r.smoothing);
    host.getBool(name("audio_autolevel"), r.shaping.autoLevel);
    host.getDouble(name("audio_autolevel_window"), r.shaping.autoLevelWindow);
    host.getBool(name("audio_envelope"), r.shaping.envelope);
    host.getBool(name("audio_spring_enable"), r.shaping.spring);
    host.getDouble(name("audio_attack"), r.shaping.attack);
    host.getDouble(name("audio_decay"), r.shaping.decay);
    host.getDouble(name("audio_spring"), r.shaping.stiffness);
    host.getDouble(name("audio_damping"), r.shaping.damping);
    return r;
}

void runSlot(int slot, const RoutingFrame& frame, const RoutingAnalysis& analysis, RoutingHost& host,
             const TimeBase& time, const Globals& globals, std::map<std::string, ParamValue>& parameters,
             AudioSlotState* states, AudioMonitorParams& record) {
    // k is the 0-based index into the state table and into the record's route arrays.
    const int k = slot - 1;
    const SlotReading r = readSlot(host, slot);
    if (r.sourceOption == 0) return;
    // Muting only stops the target write; the value is still shaped, and the slot's state and
    // record are still updated.
    const bool mute = r.mute || globals.muteAll;
    const int s = r.sourceOption - 1;
    // Unknown source options, and channel sources the analysis lacks, leave the slot with no state
    // change, no record entry and no write.
    if (s >= kAudioSourceCount) return;
    if (isChannelSource(s) && s >= analysis.channelCount()) return;
    // Only channel sources use the slot's stem, and only when the analysis has it; every other
    // case samples the mix stem.
    const int stem = (isChannelSource(s) && r.stem >= 0 && r.stem < analysis.stemCount()) ? r.stem : analysis.mixStem();

    float v = 0.0f;
    if (isChannelSource(s)) {
        // The delay, in seconds, shifts the sampling time, and the smoothing is the half-width of
        // the averaging window.
        v = analysis.windowedValue(stem, time.seconds + r.delay, s, r.smoothing);
    } else if (isBeatSource(s)) {
        v = computeBeatPulse(analysis, s, time.seconds + r.delay, globals.pulsesPerMeasure, globals.beatOffset);
    } else {
        // The tap delay is converted to host frames: a 0.5 s delay at 30 fps moves the tap time by
        // 15 frames.
        v = tapPulse(host, s - kSourceFirstTap + 1, frame.renderTime + r.delay * time.fps, time.fps, globals.tapLatency);
    }

    // Slots beyond the state table get no dynamics state, so shaping applies the threshold only,
    // and they never appear in the record's route arrays.
    AudioSlotState* state = (k >= 0 && k < kRoutingStateSlots) ? &states[k] : nullptr;
    const double x = shapeSlotValue(static_cast<double>(v), r.shaping, state, time.seconds, time.dt);
    // Offset is the output at 0 and amplitude the output at 1: offset 0.2, amplitude 1 and x 0.5
    // give 0.6.
    const double out = routeOutput(x, r.offset, r.amplitude);

    if (k >= 0 && k < kRoutingStateSlots) {
        record.routeValues[k] = static_cast<float>(x);
        record.routeSources[k] = s;
        record.routeMuted[k] = mute ? 1 : 0;
        record.routeStems[k] = r.stem;
        // Slots run in ascending order, so this ends as the number of the highest in-table slot
        // that reached this point.
        record.routeCount = k + 1;
    }

    // r.target indexes the definition's target list. The name found there must already be in the
    // parameter map, whose entry is then replaced in place by the operator's result.
    if (mute || frame.targets == nullptr || r.target < 0 || r.target >= static_cast<int>(frame.targets->size())) return;
    auto entry = parameters.find((*frame.targets)[static_cast<std::size_t>(r.target)]);
    if (entry == parameters.end()) return;
    entry->second = ParamValue(applyRoutingOperator(entry->second.asDouble(), out, r.op));
}

}  // namespace

void evaluateRouting(const RoutingFrame& frame, const RoutingAnalysis& analysis, RoutingHost& host,
                     std::map<std::string, ParamValue>& parameters, AudioSlotState* states,
                     AudioMonitorParams& record) {
    TimeBase time;
    guarded([&] {
        const double fps = host.frameRate();
        // Only a positive rate replaces the 30 fps default; a throw or a 0 leaves it in place.
        if (fps > 0.0) time.fps = fps;
    });
    double first = 0.0;
    guarded([&] {
        // An unknown timeline start counts as frame 0.
        if (!host.timelineFirst(first)) first = 0.0;
    });

    Globals globals;
    guarded([&] { host.getInt("audio_timeline_offset", globals.timelineOffset); });
    guarded([&] { host.getBool("audio_mute_all", globals.muteAll); });
    // Pulses per measure and beat offset are read at the render time, so they can be animated; a
    // count below 1 is raised to 1.
    guarded([&] { host.getIntAtTime("audio_pulses_per_measure", frame.renderTime, globals.pulsesPerMeasure); });
    if (globals.pulsesPerMeasure < 1) globals.pulsesPerMeasure = 1;
    guarded([&] { host.getIntAtTime("audio_beat_offset", frame.renderTime, globals.beatOffset); });
    guarded([&] { host.getDouble("audio_tap_latency", globals.tapLatency); });

    // Host frames become analysis seconds: offset 10, render time 100 and first frame 0 at 25 fps
    // give (10 + 100 - 0) / 25 = 4.4 s.
    time.seconds = (globals.timelineOffset + frame.renderTime - first) / time.fps;
    time.dt = 1.0 / time.fps;

    // The record is filled before the slots run because its reset clears the route arrays that the
    // slots then write.
    fillMonitorRecord(frame, analysis, host, time, globals, record);

    for (int slot = 1; slot <= frame.slotCount; ++slot) {
        // Each slot is caught on its own, so a failure is logged and the remaining slots still
        // run; the target write is the slot's last step.
        try {
            runSlot(slot, frame, analysis, host, time, globals, parameters, states, record);
        } catch (const std::exception& e) {
            Logger::getInstance().log(LOG_ERROR, "Audio slot %d: failed to fetch params: %s", slot, e.what());
        } catch (...) {
            Logger::getInstance().log(LOG_ERROR, "Audio slot %d: failed to fetch params: %s", slot, "unknown error");
        }
    }
}
