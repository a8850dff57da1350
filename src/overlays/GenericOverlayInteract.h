#pragma once
// The interacts the host creates per viewer and effect instance, and their descriptors.
// GenericOverlayInteract shows the overlays of the active effect's definition (or, with none,
// serves the audio visualiser's clicks and the tap keys); PointOverlayInteract edits a lone 2-D
// parameter "center".

#include <memory>

#include "ofxsInteract.h"
#include "overlays/OverlayEvents.h"

class OverlayManager;

namespace OFX {

class OfxOverlayParamHost;

class GenericOverlayInteract : public OverlayInteract {
public:
    GenericOverlayInteract(OfxInteractHandle handle, ImageEffect* effect);
    // Ends a drag still in progress (closing its undo block) before the manager goes.
    ~GenericOverlayInteract() override;

    bool draw(const DrawArgs& args) override;
    bool penMotion(const PenArgs& args) override;
    bool penDown(const PenArgs& args) override;
    bool penUp(const PenArgs& args) override;
    bool keyDown(const KeyArgs& args) override;
    bool keyUp(const KeyArgs& args) override;
    bool keyRepeat(const KeyArgs& args) override;
    // A drag that loses the focus ends there.
    void loseFocus(const FocusArgs& args) override;

    OverlayManager* getManager() const { return manager_.get(); }

private:
    OverlayPenEvent penEvent(const PenArgs& args) const;

    std::unique_ptr<OfxOverlayParamHost> paramHost_;
    std::unique_ptr<OverlayManager> manager_;  // declared after the host: destroyed before it
};

class PointOverlayInteract : public OverlayInteract {
public:
    PointOverlayInteract(OfxInteractHandle handle, ImageEffect* effect);

    bool draw(const DrawArgs& args) override;
    bool penMotion(const PenArgs& args) override;
    bool penDown(const PenArgs& args) override;
    bool penUp(const PenArgs& args) override;
    void gainFocus(const FocusArgs& args) override;
    void loseFocus(const FocusArgs& args) override;

    bool isDragging() const { return dragging_; }

private:
    bool readCenter(double time, double& x, double& y);
    void refreshSourceSize(double time);

    class Double2DParam* center_ = nullptr;
    bool centerFetched_ = false;
    bool dragging_ = false;
    bool drawn_ = false;  // the last draw drew the handle: only a visible handle takes a drag
    double originX_ = 0.0;
    double originY_ = 0.0;
    double sourceWidth_ = 1920.0;
    double sourceHeight_ = 1080.0;
};

// Applies what the effect's renders published for the main thread (status, stem lists): called at
// every interact action in which hosts take parameter writes (pen, key, focus loss).
void applyPublishedEffectState(ImageEffect* effect);

class GenericOverlayDescriptor : public DefaultEffectOverlayDescriptor<GenericOverlayDescriptor, GenericOverlayInteract> {
};

class PointOverlayDescriptor : public DefaultEffectOverlayDescriptor<PointOverlayDescriptor, PointOverlayInteract> {
};

}  // namespace OFX
