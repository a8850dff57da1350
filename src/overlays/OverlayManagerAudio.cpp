// Where the overlay manager meets the audio visualiser and the tap tracks: clicks on the
// visualiser choose the edited slot's stem and source, or the edited slot; keys 1 to 4 and F1
// to F4 set tap keyframes. The effect is reached through its AudioMonitorAccess face, so the
// overlays need not know the effect class.
#include "overlays/OverlayManager.h"

#include <chrono>
#include <climits>
#include <exception>
#include <string>

#include "audio/AudioMonitorAccess.h"
#include "audio/AudioMonitorClicks.h"
#include "core/Logger.h"
#include "ofxsImageEffect.h"

namespace {

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sets a choice directly (no undo block); a parameter that does not exist is skipped.
void setChoice(OFX::ImageEffect& effect, const std::string& name, int value) {
    if (effect.getParamType(name) != OFX::eChoiceParam) return;
    effect.fetchChoiceParam(name)->setValue(value);
}

int choiceValue(OFX::ImageEffect& effect, const std::string& name) {
    if (effect.getParamType(name) != OFX::eChoiceParam) return -1;
    return effect.fetchChoiceParam(name)->getValue();
}

}  // namespace

bool OverlayManager::isAudioMonitorShown() const {
    const auto* access = dynamic_cast<const AudioMonitorAccess*>(effect_);
    return access != nullptr && access->audioMonitorView().shown;
}

bool OverlayManager::handleAudioMonitorClick(const OFX::OverlayPenEvent& event) {
    auto* access = dynamic_cast<AudioMonitorAccess*>(effect_);
    if (access == nullptr) return false;
    const AudioMonitorView view = access->audioMonitorView();
    if (!view.shown) return false;

    // The click map covers the "Source" clip's region; without that clip (a transition) the
    // visualiser cannot be pointed at, and the click goes on to the overlays.
    OfxRectD region {0.0, 0.0, 0.0, 0.0};
    try {
        OFX::Clip* source = effect_->fetchClip("Source");
        if (source == nullptr) return false;
        region = source->getRegionOfDefinition(event.time);
    } catch (...) {
        return false;
    }
    const double width = region.x2 - region.x1;
    const double height = region.y2 - region.y1;
    if (!(width > 0.0) || !(height > 0.0)) return false;
    const double u = (event.x - region.x1) / width;
    const double v = 1.0 - (event.y - region.y1) / height;

    const AudioMonitorClick click = audioMonitorClickAt(u, v, view.stemCount, view.slotCount, view.routeCount);
    try {
        const std::string slot = "_" + std::to_string(access->audioMonitorEditSlot() + 1);
        switch (click.kind) {
            case AudioMonitorClick::Stem:
                setChoice(*effect_, "audio_stem" + slot, click.index);
                // A stem chosen for a slot with no source starts it on the stem's level.
                if (choiceValue(*effect_, "audio_source" + slot) == 0) setChoice(*effect_, "audio_source" + slot, 2);
                break;
            case AudioMonitorClick::Source:
                setChoice(*effect_, "audio_source" + slot, click.index + 1);
                break;
            case AudioMonitorClick::Route: {
                access->setAudioMonitorEditSlot(click.index);
                // Setting the stem to its own value changes nothing but makes the host render
                // the visualiser with the new edited slot.
                const std::string stem = "audio_stem_" + std::to_string(click.index + 1);
                const int current = choiceValue(*effect_, stem);
                if (current >= 0) setChoice(*effect_, stem, current);
                break;
            }
            case AudioMonitorClick::Nothing:
                break;
        }
    } catch (const std::exception& error) {
        Logger::getInstance().log(LOG_ERROR, "Audio monitor click failed: %s", error.what());
    } catch (...) {
        Logger::getInstance().log(LOG_ERROR, "Audio monitor click failed");
    }
    return true;
}

bool OverlayManager::keyDown(const OFX::OverlayKeyEvent& event) {
    const int track = tapTrackOfKey(event.keySymbol);
    if (track == 0 || effect_ == nullptr) return false;
    const std::int64_t now = steadyNowNs();
    std::int64_t& last = lastTapStamps_[static_cast<std::size_t>(track - 1)];
    const std::int64_t gap = tapGapMs(now, last);
    if (!tapAccepted(now, last)) return true;
    last = now;

    const std::string name = "audio_tap_track_" + std::to_string(track);
    try {
        if (effect_->getParamType(name) == OFX::eDoubleParam) {
            {
                OFX::ScopedEditBlock block(*effect_, "Tap");
                effect_->fetchDoubleParam(name)->setValueAtTime(event.time, 1.0);
            }
            if (auto* access = dynamic_cast<AudioMonitorAccess*>(effect_)) {
                access->recordTap(track, event.time, now);
            }
            Logger::getInstance().log(LOG_ERROR, "Tap %d: keyframe at t=%.3f (gap=%dms)", track, event.time,
                                      gap > INT_MAX ? INT_MAX : static_cast<int>(gap));
        }
    } catch (const std::exception& error) {
        Logger::getInstance().log(LOG_ERROR, "Tap %d failed: %s", track, error.what());
    } catch (...) {
        Logger::getInstance().log(LOG_ERROR, "Tap %d failed", track);
    }
    return true;
}
