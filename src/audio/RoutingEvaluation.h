#pragma once
// One frame of audio routing: fills the visualiser record from the analysis and runs every
// routing slot (source, shaping chain, output range, operator on its target in the frame's
// parameter map). Plain C++ over two small interfaces, so the instance supplies the host and
// the analysis and tests supply fakes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/AudioRoutingState.h"
#include "audio/RoutingPulses.h"
#include "core/ParamValue.h"
#include "render/kernels/AudioMonitorParams.h"

// What the routing reads of a loaded analysis.
class RoutingAnalysis : public BeatTimeline {
public:
    virtual int stemCount() const = 0;
    virtual std::string stemName(int stem) const = 0;
    virtual int mixStem() const = 0;
    virtual int channelCount() const = 0;
    // Column of a named channel; negative when the analysis has none.
    virtual int channelIndex(const std::string& name) const = 0;
    virtual float valueAtTime(int stem, double seconds, int channel) const = 0;
    // Mean over seconds +- halfWindow.
    virtual float windowedValue(int stem, double seconds, int channel, double halfWindow) const = 0;
};

// What the routing reads of the host. Each getter returns false when the parameter does not
// exist and may throw when the host read fails.
class RoutingHost {
public:
    virtual ~RoutingHost() = default;
    virtual bool getInt(const std::string& name, int& value) = 0;           // integer or choice, current value
    virtual bool getIntAtTime(const std::string& name, double time, int& value) = 0;
    virtual bool getDouble(const std::string& name, double& value) = 0;
    virtual bool getBool(const std::string& name, bool& value) = 0;
    // The keyframes of a tap track (1 to 4); null when its parameter does not exist.
    virtual const TapKeyframes* tapTrack(int track) = 0;
    // A copy of the live tap state of track 1 to 4, taken under the owner's lock.
    virtual TapTrackState tapState(int track) = 0;
    // Host frame rate; may throw or give 0 when unknown.
    virtual double frameRate() = 0;
    // First frame of the time line; false when the host cannot tell.
    virtual bool timelineFirst(double& first) = 0;
    virtual std::int64_t steadyNowNs() = 0;
};

struct RoutingFrame {
    double renderTime = 0.0;          // host frames
    int slotCount = 0;                // the definition's slot count
    int editSlot = 0;                 // the slot the visualiser edits (0-based)
    const std::vector<std::string>* targets = nullptr;  // the definition's audio-reactive targets
};

constexpr int kRoutingStateSlots = 16;

// Runs the frame; `states` holds kRoutingStateSlots entries. Never throws: a slot that fails
// is logged and skipped.
void evaluateRouting(const RoutingFrame& frame, const RoutingAnalysis& analysis, RoutingHost& host,
                     std::map<std::string, ParamValue>& parameters, AudioSlotState* states,
                     AudioMonitorParams& record);

// The record as it stands before any analysis value is entered: every field 0, no route source
// or stem (-1), the definition's slot count.
void resetMonitorRecord(AudioMonitorParams& record, int slotCount);

// The name of slot N's parameter: base + "_" + N.
std::string slotParameterName(const char* base, int slot);
