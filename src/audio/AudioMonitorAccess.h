#pragma once
// What the overlay interact's audio handlers (visualiser clicks, tap keys) need of the effect
// instance, without knowing its class: a recent view of the visualiser, the edited slot, and
// the live tap state. Every member is safe to call on the host's main thread while renders run.

#include <cstdint>

struct AudioMonitorView {
    bool shown = false;
    std::int32_t stemCount = 0;
    std::int32_t slotCount = 0;
    std::int32_t routeCount = 0;
};

class AudioMonitorAccess {
public:
    virtual ~AudioMonitorAccess() = default;
    // The visualiser as the last render left it.
    virtual AudioMonitorView audioMonitorView() const = 0;
    virtual std::int32_t audioMonitorEditSlot() const = 0;
    virtual void setAudioMonitorEditSlot(std::int32_t slot) = 0;
    // A tap key set a keyframe on track 1 to 4 at host time `time`, at steady-clock `stampNs`.
    virtual void recordTap(int track, double time, std::int64_t stampNs) = 0;
    // Applies what renders published for the main thread (status text, stem lists); called from
    // the interact actions in which a host accepts parameter changes.
    virtual void applyPublishedAudioState() = 0;
};
