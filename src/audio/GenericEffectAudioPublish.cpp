// What renders hand to the main thread: a status text, a re-render request and new stem lists,
// applied by the next action in which the host accepts parameter changes. No lock of the
// instance is held while the host is called.

#include "render/GenericEffect.h"

#include "audio/AudioDataCache.h"
#include "core/Logger.h"

void GenericEffect::publishAudioStatus(const std::string& text) {
    std::lock_guard<std::mutex> lock(audioMutex);
    publishedStatus = text;
    statusPending = true;
}

void GenericEffect::requestMonitorNudge() { monitorNudgePending = true; }

void GenericEffect::applyPublishedAudioState() {
    if (definition.audioReactive.slots < 1) return;
    std::string status;
    bool hasStatus = false;
    {
        std::lock_guard<std::mutex> lock(audioMutex);
        if (statusPending) {
            status.swap(publishedStatus);
            statusPending = false;
            hasStatus = true;
        }
    }
    try {
        if (hasStatus && getParamType("audio_status") == OFX::eStringParam) {
            fetchStringParam("audio_status")->setValue(status);
        }
        if (stemDropdownsPending.exchange(false)) {
            const std::shared_ptr<AudioDataCache> analysis = currentAudioData();
            if (analysis && analysis->isLoaded()) rebuildStemDropdowns();
        }
        // Toggling the visualiser and back makes the host render again, so a frame shows the
        // analysis that was just loaded or started.
        if (monitorNudgePending.exchange(false) && getParamType("audio_show_monitor") == OFX::eBooleanParam) {
            OFX::BooleanParam* monitor = fetchBooleanParam("audio_show_monitor");
            const bool shown = monitor->getValue();
            monitor->setValue(!shown);
            monitor->setValue(shown);
        }
    } catch (const std::exception& error) {
        Logger::getInstance().log(LOG_ERROR, "Audio state could not be applied: %s", error.what());
    } catch (...) {
        Logger::getInstance().log(LOG_ERROR, "Audio state could not be applied");
    }
}

AudioMonitorView GenericEffect::audioMonitorView() const {
    AudioMonitorView view;
    view.shown = monitorShown.load(std::memory_order_relaxed) != 0;
    view.stemCount = monitorStemCount.load(std::memory_order_relaxed);
    view.slotCount = definition.audioReactive.slots;
    view.routeCount = monitorRouteCount.load(std::memory_order_relaxed);
    return view;
}

std::int32_t GenericEffect::audioMonitorEditSlot() const { return monitorEditSlot.load(std::memory_order_relaxed); }

void GenericEffect::setAudioMonitorEditSlot(std::int32_t slot) { monitorEditSlot.store(slot, std::memory_order_relaxed); }

void GenericEffect::recordTap(int track, double time, std::int64_t stampNs) {
    if (track < 1 || track > 4) return;
    std::lock_guard<std::mutex> lock(tapMutex);
    TapTrackState& state = tapTrackStates[static_cast<std::size_t>(track - 1)];
    state.lastTapTime = time;
    state.tapStamp = stampNs;
}
