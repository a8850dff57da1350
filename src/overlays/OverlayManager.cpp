/*
 * Builds one overlay per usable definition and routes the interact's events to them. Draw paints
 * every overlay and records in overlaysDrawn_ whether they were drawn. Pen events reach overlays
 * only while that flag is set and "show_overlays" reads true; otherwise any open drag is ended.
 * The overlay that accepts a pen-down becomes activeOverlay_, which gets motion and pen-up until
 * endActiveDrag clears it, and the audio visualiser is consulted before the overlays on pen-down
 * and hides them on draw.
 */
#include "overlays/OverlayManager.h"

#include "core/Logger.h"
#include "ofxKeySyms.h"
#include "overlays/OverlayKinds.h"

using OFX::OverlayBase;

OverlayManager::OverlayManager(OFX::OverlayParamHost* paramHost, const std::vector<OverlayDefinition>& definitions,
                               OverlayCoordinates coordinateMode)
    : paramHost_(paramHost), coordinateMode_(coordinateMode)
{
    // Definitions that give no overlay are skipped, so an overlay's index in overlays_ can differ
    // from its definition's: with definitions Point, Qualifier, Line, the Line is overlay(1).
    for (const OverlayDefinition& definition : definitions) {
        std::unique_ptr<OverlayBase> overlay = createOverlay(definition);
        if (overlay != nullptr) {
            overlays_.push_back(std::move(overlay));
        }
    }
    Logger::getInstance().log(LOG_INFO, "OverlayManager created with %zu overlays", overlays_.size());
}

// Ends a drag still open so its undo block does not outlive the overlays.
OverlayManager::~OverlayManager() { endActiveDrag(); }

std::unique_ptr<OverlayBase> OverlayManager::createOverlay(const OverlayDefinition& definition) const
{
    Logger& log = Logger::getInstance();
    std::unique_ptr<OverlayBase> overlay;
    // Each kind reads only the definition fields it uses: Vector and Line ignore param, and
    // VSlider ignores center.
    switch (definition.type) {
        case OverlayType::Point:
            overlay = std::make_unique<OFX::PointOverlay>(paramHost_, definition.param,
                                                          OFX::parsePointStyle(definition.style));
            log.log(LOG_INFO, "Created PointOverlay for param '%s' with style '%s'", definition.param.c_str(),
                    definition.style.c_str());
            break;
        case OverlayType::Radius:
            overlay = std::make_unique<OFX::RadiusOverlay>(paramHost_, definition.param, definition.center);
            log.log(LOG_INFO, "Created RadiusOverlay for param '%s' with center '%s'", definition.param.c_str(),
                    definition.center.c_str());
            break;
        case OverlayType::Scale2D:
            overlay = std::make_unique<OFX::Scale2DOverlay>(paramHost_, definition.param, definition.center);
            log.log(LOG_INFO, "Created Scale2DOverlay for param '%s' with center '%s'", definition.param.c_str(),
                    definition.center.c_str());
            break;
        case OverlayType::VSlider:
            overlay = std::make_unique<OFX::VSliderOverlay>(paramHost_, definition.param, definition.fixedX);
            log.log(LOG_INFO, "Created VSliderOverlay for param '%s' at x=%.2f", definition.param.c_str(),
                    static_cast<double>(definition.fixedX));
            break;
        case OverlayType::Vector:
            overlay = std::make_unique<OFX::VectorOverlay>(paramHost_, definition.direction, definition.center,
                                                           definition.magnitude, definition.fixedMagnitude);
            log.log(LOG_INFO, "Created VectorOverlay for direction '%s' from center '%s'",
                    definition.direction.c_str(), definition.center.c_str());
            break;
        case OverlayType::Ellipse:
            overlay = std::make_unique<OFX::EllipseOverlay>(paramHost_, definition.param, definition.center);
            log.log(LOG_INFO, "Created EllipseOverlay for param '%s' with center '%s'", definition.param.c_str(),
                    definition.center.c_str());
            break;
        case OverlayType::Line:
            overlay = std::make_unique<OFX::LineOverlay>(paramHost_, definition.center, definition.angle);
            log.log(LOG_INFO, "Created LineOverlay for center '%s' with angle '%s'", definition.center.c_str(),
                    definition.angle.c_str());
            break;
        case OverlayType::Qualifier:
            log.log(LOG_INFO, "QualifierOverlay not yet implemented for param '%s'", definition.param.c_str());
            return nullptr;
    }
    // Also catches a type the switch does not list, which leaves overlay null.
    if (overlay == nullptr) {
        return nullptr;
    }
    // Coordinate mode and colour go to every built overlay; label and condition only when the
    // definition gives text, so empty text leaves them unset here.
    overlay->setCoordinateMode(coordinateMode_);
    overlay->setColor(definition.color);
    if (!definition.label.empty()) {
        overlay->setLabel(definition.label);
    }
    if (!definition.visibleWhen.empty()) {
        overlay->setCondition(definition.visibleWhen);
    }
    return overlay;
}

bool OverlayManager::overlaysVisible(double time)
{
    // Starts as shown, and the early return skips it when the read fails, so shown is only used
    // after a successful read.
    bool shown = true;
    if (paramHost_ == nullptr || !paramHost_->getBool("show_overlays", time, shown)) {
        return true;
    }
    return shown;
}

void OverlayManager::endActiveDrag()
{
    if (activeOverlay_ != nullptr) {
        activeOverlay_->cancelDrag();
        activeOverlay_ = nullptr;
    }
}

bool OverlayManager::draw(OFX::OverlayDrawSurface& surface, const OFX::OverlayDrawEvent& event)
{
    // Cleared before every early return, so a draw that shows nothing also stops pens from
    // grabbing handles left from an earlier draw.
    overlaysDrawn_ = false;
    // An open drag is not ended here; the next pen event finds overlaysDrawn_ false and ends it.
    if (isAudioMonitorShown()) {
        return false;
    }
    if (!overlaysVisible(event.time)) {
        // Switched off mid-drag: the drag is over, and so is its undo block.
        endActiveDrag();
        return false;
    }
    if (overlays_.empty()) {
        return false;
    }
    // Drawn in definition order, so later overlays paint over earlier ones.
    for (const auto& overlay : overlays_) {
        overlay->draw(surface, event);
    }
    overlaysDrawn_ = true;
    return true;
}

void OverlayManager::drawSkipped() { overlaysDrawn_ = false; }

bool OverlayManager::penDown(const OFX::OverlayPenEvent& event)
{
    // The visualiser gets the pen first; only when it declines are the overlays considered.
    if (handleAudioMonitorClick(event)) {
        return true;
    }
    // Undrawn or switched-off overlays cannot be grabbed, and any drag still open is closed.
    if (!overlaysDrawn_ || !overlaysVisible(event.time)) {
        endActiveDrag();
        return false;
    }
    // A pen-down while a drag is open means its pen-up never came: close that drag first.
    if (activeOverlay_ != nullptr && activeOverlay_->isDragging()) {
        endActiveDrag();
    }
    // Tried last to first, the reverse of draw order, so the overlay painted on top wins where
    // handles overlap; the first to accept becomes the active overlay.
    for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it) {
        if ((*it)->penDown(event)) {
            activeOverlay_ = it->get();
            return true;
        }
    }
    return false;
}

bool OverlayManager::penMotion(const OFX::OverlayPenEvent& event)
{
    if (activeOverlay_ == nullptr) {
        return false;
    }
    // Motion reaches the active overlay only while overlays are drawn, shown and it is still
    // dragging; if any of these fails the drag is ended below.
    if (overlaysDrawn_ && overlaysVisible(event.time) && activeOverlay_->isDragging()) {
        if (activeOverlay_->penMotion(event)) {
            return true;
        }
        // The overlay hid itself mid-drag and has ended it.
        if (!activeOverlay_->isDragging()) {
            // An overlay that answered false but is still dragging stays active for the next
            // motion.
            activeOverlay_ = nullptr;
        }
        return false;
    }
    endActiveDrag();
    return false;
}

bool OverlayManager::penUp(const OFX::OverlayPenEvent& event)
{
    if (!overlaysDrawn_ || !overlaysVisible(event.time)) {
        endActiveDrag();
        return false;
    }
    if (activeOverlay_ == nullptr) {
        return false;
    }
    // The result is whatever the overlay reports; the active overlay is cleared either way.
    const bool handled = activeOverlay_->penUp(event);
    endActiveDrag();  // closes nothing after a normal pen-up; covers an overlay that answered false
    return handled;
}

int OverlayManager::tapTrackOfKey(int keySymbol)
{
    // Maps '1' to '4' to tracks 1 to 4, and F1 to F4 by their distance from kOfxKey_F1, e.g.
    // kOfxKey_F3 gives 3; this range test relies on F1 to F4 having consecutive symbols.
    if (keySymbol >= '1' && keySymbol <= '4') {
        return keySymbol - '0';
    }
    if (keySymbol >= kOfxKey_F1 && keySymbol <= kOfxKey_F4) {
        return keySymbol - kOfxKey_F1 + 1;
    }
    return 0;
}

// Tap keys are reported as handled without acting on them; keyframes are set only on key-down.
bool OverlayManager::keyUp(const OFX::OverlayKeyEvent& event) { return tapTrackOfKey(event.keySymbol) != 0; }
