/*
 * OFX interact that hosts the generic overlays. On its first successful draw it finds the active
 * effect's overlay definitions in the registry and builds a parameter-host adapter and an
 * OverlayManager. After that, pen, key and focus events are converted into overlay events and
 * forwarded to the manager. Before each input event, the effect may apply its published audio
 * state. Until a manager exists, every event returns false.
 */
#include "overlays/GenericOverlayInteract.h"

#include "audio/AudioMonitorAccess.h"
#include "core/Logger.h"
#include "ofxsImageEffect.h"
#include "overlays/OfxDrawSurface.h"
#include "overlays/OfxOverlayParamHost.h"
#include "overlays/OverlayManager.h"
#include "overlays/OverlayRegistry.h"

namespace OFX {

void applyPublishedEffectState(ImageEffect* effect)
{
    // Effects that do not implement AudioMonitorAccess, and a null effect, are left untouched.
    if (auto* access = dynamic_cast<AudioMonitorAccess*>(effect)) access->applyPublishedAudioState();
}

GenericOverlayInteract::GenericOverlayInteract(OfxInteractHandle handle, ImageEffect* effect)
    : OverlayInteract(handle, effect)
{
    Logger::getInstance().log(LOG_INFO, "GenericOverlayInteract constructor");
}

GenericOverlayInteract::~GenericOverlayInteract()
{
    Logger::getInstance().log(LOG_INFO, "GenericOverlayInteract destructor");
    manager_.reset();  // closes an open drag through the host while the host adapter still exists
    paramHost_.reset();
}

bool GenericOverlayInteract::draw(const DrawArgs& args)
{
    Logger& log = Logger::getInstance();
    // The manager is built lazily, and only once. If the registry has no entry, manager_ stays
    // null and the lookup is tried again on the next draw.
    if (manager_ == nullptr && _effect != nullptr) {
        OverlayRegistry& registry = OverlayRegistry::instance();
        const std::string active = registry.getActiveEffect();
        OverlayRegistry::Entry entry;
        if (registry.find(active, entry)) {
            // The manager keeps a raw pointer to paramHost_, which is why the destructor resets
            // manager_ before paramHost_.
            paramHost_ = std::make_unique<OfxOverlayParamHost>(_effect);
            manager_ = std::make_unique<OverlayManager>(paramHost_.get(), entry.definitions, entry.coordinates);
            manager_->setEffect(_effect);
            log.log(LOG_INFO, "Created OverlayManager with %zu overlay definitions (coordSystem=%d)",
                    entry.definitions.size(), static_cast<int>(entry.coordinates));
        } else {
            log.log(LOG_INFO, "No overlay definitions found for effect '%s'", active.c_str());
        }
    }
    if (manager_ == nullptr) {
        return false;
    }
    if (getDrawSuite() == nullptr || args.drawContext == nullptr) {
        // The host draws overlays some other way, where these do not show.
        manager_->drawSkipped();
        return false;
    }
    OfxDrawSurface surface(args.drawContext);
    // Passing the pixel scale lets overlays size their marks and hit areas in screen pixels.
    const OverlayDrawEvent event{args.time, args.pixelScale.x, args.pixelScale.y};
    return manager_->draw(surface, event);
}

OverlayPenEvent GenericOverlayInteract::penEvent(const PenArgs& args) const
{
    return OverlayPenEvent{args.time, args.penPosition.x, args.penPosition.y, args.pixelScale.x, args.pixelScale.y};
}

bool GenericOverlayInteract::penDown(const PenArgs& args)
{
    applyPublishedEffectState(_effect);
    // Input events never create the manager, so any event before the first successful draw returns
    // false.
    return manager_ != nullptr && manager_->penDown(penEvent(args));
}

bool GenericOverlayInteract::penMotion(const PenArgs& args)
{
    applyPublishedEffectState(_effect);
    return manager_ != nullptr && manager_->penMotion(penEvent(args));
}

bool GenericOverlayInteract::penUp(const PenArgs& args)
{
    applyPublishedEffectState(_effect);
    return manager_ != nullptr && manager_->penUp(penEvent(args));
}

bool GenericOverlayInteract::keyDown(const KeyArgs& args)
{
    applyPublishedEffectState(_effect);
    return manager_ != nullptr && manager_->keyDown(OverlayKeyEvent{args.time, args.keySymbol});
}

bool GenericOverlayInteract::keyUp(const KeyArgs& args)
{
    applyPublishedEffectState(_effect);
    return manager_ != nullptr && manager_->keyUp(OverlayKeyEvent{args.time, args.keySymbol});
}

bool GenericOverlayInteract::keyRepeat(const KeyArgs& args)
{
    applyPublishedEffectState(_effect);
    return manager_ != nullptr && manager_->keyUp(OverlayKeyEvent{args.time, args.keySymbol});
}

void GenericOverlayInteract::loseFocus(const FocusArgs& /*args*/)
{
    applyPublishedEffectState(_effect);
    if (manager_ != nullptr) {
        // Losing focus closes any drag in progress, so no drag stays open once the pen events
        // stop.
        manager_->endActiveDrag();
    }
}

}  // namespace OFX
