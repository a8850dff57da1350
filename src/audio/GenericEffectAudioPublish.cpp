// What renders and the analysis workers hand to the main thread: an analysis that arrived for the
// current choice, a status text, a re-render request and new stem lists, applied by the next
// action in which the host accepts parameter changes. No lock of the
// instance is held while the host is called.

#include "render/GenericEffect.h"

#include "core/Logger.h"

void GenericEffect::publishAudioStatusFor(std::uint64_t choice, const std::string& text) {
    std::lock_guard<std::mutex> lock(audioMutex);
    if (choice != audioChoice) return;
    publishedStatus = text;
    statusPending = true;
}

void GenericEffect::requestMonitorNudge() { monitorNudgePending = true; }

// Each item is taken off the queue only once the host has accepted it: a write the host refuses
// (a render on a host that takes none, a host that is busy) is tried again at the next action.
void GenericEffect::applyPublishedAudioState() {
    if (definition.audioReactive.slots < 1) return;
    Logger& log = Logger::getInstance();
    auto refused = [&](const char* what, const char* why) {
        // Said once per refusal streak: a host that refuses every render's write would otherwise
        // fill the log.
        if (!audioStateRefusalLogged.exchange(true)) {
            log.log(LOG_ERROR, "Audio state could not be applied (%s): %s; kept for the next action", what, why);
        }
    };
    auto attempt = [&](const char* what, auto&& write) -> bool {
        try {
            write();
            return true;
        } catch (const std::exception& error) {
            refused(what, error.what());
        } catch (...) {
            refused(what, "unknown error");
        }
        return false;
    };

    // A result that arrived since the last action: the main thread's choices are read on the
    // analysis loader and published here.
    takeArrivedAnalysis();

    std::string status;
    bool hasStatus = false;
    {
        std::lock_guard<std::mutex> lock(audioMutex);
        if (statusPending) {
            status = publishedStatus;
            hasStatus = true;
        }
    }
    bool allApplied = true;
    if (hasStatus) {
        const bool written = attempt("status", [&]() {
            if (getParamType("audio_status") == OFX::eStringParam) fetchStringParam("audio_status")->setValue(status);
        });
        if (written) {
            std::lock_guard<std::mutex> lock(audioMutex);
            // A newer text published meanwhile stays queued.
            if (statusPending && publishedStatus == status) {
                statusPending = false;
                publishedStatus.clear();
            }
        }
        allApplied = allApplied && written;
    }
    if (stemDropdownsPending.exchange(false)) {
        const bool rebuilt = attempt("stem lists", [&]() { updateStemLists(); });
        if (!rebuilt) stemDropdownsPending = true;
        allApplied = allApplied && rebuilt;
    }
    // Toggling the visualiser and back makes the host render again, so a frame shows the
    // analysis that was just loaded or started.
    if (monitorNudgePending.exchange(false)) {
        const bool nudged = attempt("re-render request", [&]() {
            if (getParamType("audio_show_monitor") != OFX::eBooleanParam) return;
            OFX::BooleanParam* monitor = fetchBooleanParam("audio_show_monitor");
            const bool shown = monitor->getValue();
            const std::int32_t original = monitorNudgeRestore.load();
            if (original >= 0) {
                // An earlier nudge was left half done: putting the value back is the change that
                // makes the host render. Already back (the user set it): nothing to do.
                if (shown != (original != 0)) monitor->setValue(original != 0);
                monitorNudgeRestore = -1;
                return;
            }
            monitor->setValue(!shown);
            monitorNudgeRestore = shown ? 1 : 0;
            monitor->setValue(shown);
            monitorNudgeRestore = -1;
        });
        if (!nudged) monitorNudgePending = true;
        allApplied = allApplied && nudged;
    }
    if (allApplied) audioStateRefusalLogged = false;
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
