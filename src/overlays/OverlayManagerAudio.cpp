// Where the overlay manager meets the audio visualiser and the tap tracks. These entry points are
// in place for the audio routing, which fills them in; until then the visualiser is never shown,
// takes no clicks, and tap keys set nothing.
#include "overlays/OverlayManager.h"

bool OverlayManager::handleAudioMonitorClick(const OFX::OverlayPenEvent& /*event*/) { return false; }

bool OverlayManager::isAudioMonitorShown() const { return false; }

bool OverlayManager::keyDown(const OFX::OverlayKeyEvent& /*event*/) { return false; }
