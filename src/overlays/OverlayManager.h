#pragma once
// The overlays of one interact, built from the effect's overlay definitions, and the dispatch of
// the interact's draw, pen and key events to them. Honours "show_overlays", lets the audio
// visualiser have pen-downs first, and keeps the one overlay being dragged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "definition/DefinitionRecords.h"
#include "overlays/OverlayBase.h"
#include "overlays/OverlayEvents.h"

namespace OFX {
class ImageEffect;
}

class OverlayManager {
public:
    OverlayManager(OFX::OverlayParamHost* paramHost, const std::vector<OverlayDefinition>& definitions,
                   OverlayCoordinates coordinateMode);
    // A drag still open closes its undo block.
    ~OverlayManager();
    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    void setEffect(OFX::ImageEffect* effect) { effect_ = effect; }
    OFX::ImageEffect* getEffect() const { return effect_; }
    OFX::OverlayParamHost* getParamHost() const { return paramHost_; }

    // The overlay a definition asks for, or null (qualifiers, for one).
    std::unique_ptr<OFX::OverlayBase> createOverlay(const OverlayDefinition& definition) const;

    // "show_overlays" at `time`; true when it cannot be read.
    bool overlaysVisible(double time);
    // True when anything was drawn.
    bool draw(OFX::OverlayDrawSurface& surface, const OFX::OverlayDrawEvent& event);
    // The host asked for a draw the interact could not make (no draw suite or context).
    void drawSkipped();
    // Whether the last draw drew the overlays: only then do pens reach them.
    bool overlaysDrawn() const { return overlaysDrawn_; }
    bool penDown(const OFX::OverlayPenEvent& event);
    bool penMotion(const OFX::OverlayPenEvent& event);
    bool penUp(const OFX::OverlayPenEvent& event);
    // Tap keys (1 to 4, F1 to F4) for the audio tap tracks; true when consumed.
    bool keyDown(const OFX::OverlayKeyEvent& event);
    // Key up and key repeat: tap keys are consumed, nothing else.
    bool keyUp(const OFX::OverlayKeyEvent& event);
    // Ends the drag in progress, if any, closing its undo block (focus lost, interact going away).
    void endActiveDrag();

    // ---- Audio visualiser hooks (OverlayManagerAudio.cpp) ----
    // A pen-down on the visualiser; true when it belongs to the visualiser.
    bool handleAudioMonitorClick(const OFX::OverlayPenEvent& event);
    // The visualiser is drawn over the image: overlays then stay hidden.
    bool isAudioMonitorShown() const;

    // Tap track 1 to 4 of a key symbol, 0 for any other key.
    static int tapTrackOfKey(int keySymbol);

    std::size_t overlayCount() const { return overlays_.size(); }
    OFX::OverlayBase* overlay(std::size_t index) const { return overlays_.at(index).get(); }
    OFX::OverlayBase* activeOverlay() const { return activeOverlay_; }

private:
    OFX::ImageEffect* effect_ = nullptr;
    OFX::OverlayParamHost* paramHost_;
    std::vector<std::unique_ptr<OFX::OverlayBase>> overlays_;
    OverlayCoordinates coordinateMode_;
    OFX::OverlayBase* activeOverlay_ = nullptr;
    // A handle the user cannot see must not take a drag.
    bool overlaysDrawn_ = false;
    // Steady-clock time (ns) of the last accepted tap per track, for the debounce.
    std::array<std::int64_t, 4> lastTapStamps_ {};
};
