/*
 * Drives one overlay interact on an effect instance the way a host viewer would. The constructor
 * describes the interact once per HostCore and then creates the instance; the destructor destroys
 * it only if creation succeeded. Each event method builds an inArgs property set from view_, calls
 * the plug-in's entry through HostCore::callEntry as an Interact action, and returns its status.
 * draw also clears drawCalls_, hands out drawContext_ when the draw suite is offered, and marks it
 * active only for the length of the call, so the recording draw suite accepts calls then and
 * nowhere else.
 */
#include "host/OverlayInteract.h"

#include "host/HostCore.h"
#include "host/PropertySchemas.h"
#include "ofxKeySyms.h"

namespace orvix::testhost {

Interact::Interact(HostCore* core, Effect* effect, bool isDescriptor)
    : core(core), effect(effect), isDescriptor(isDescriptor) {
  props.setOwner(isDescriptor ? "interact descriptor" : "interact instance");
  props.setViolations(&core->violations);
  props.setStrict(core->config.strictProperties);
  // A descriptor is built with a null effect, so declareInteractProps gets a null effect handle
  // for it.
  declareInteractProps(props, isDescriptor, effect ? effect->handle() : nullptr);
}

OverlayInteract::OverlayInteract(HostCore& core, Effect& effect, OfxPluginEntryPoint* entry, bool v2)
    : core_(core), effect_(effect), entry_(entry), v2_(v2), interact_(&core, &effect, false) {
  // The context appends to this overlay's own drawCalls_ and reports through the shared core.
  drawContext_.core = &core;
  drawContext_.calls = &drawCalls_;
  // Described once per HostCore; later overlays reuse core.interactDescriptor. If describe fails,
  // interactDescribed stays false, so the next overlay tries again, and this one records the
  // failure and skips create.
  if (!core.interactDescribed) {
    core.interactDescriptor = std::make_unique<Interact>(&core, nullptr, true);
    const OfxStatus described = core.callEntry(entry_, kOfxActionDescribeInteract, core.interactDescriptor->handle(),
                                               nullptr, nullptr, &effect, ActionKind::Interact);
    if (described != kOfxStatOK && described != kOfxStatReplyDefault) {
      createStatus_ = described;
      return;
    }
    core.interactDescribed = true;
  }
  // Kept so the destructor knows whether a destroy is owed.
  createStatus_ = core.callEntry(entry_, kOfxActionCreateInstanceInteract, interact_.handle(), nullptr, nullptr,
                                 &effect, ActionKind::Interact);
}

OverlayInteract::~OverlayInteract() {
  // Matches the success test used for describe: kOfxStatOK or kOfxStatReplyDefault. After any
  // other status, including a failed describe, destroy is never sent.
  if (createStatus_ != kOfxStatOK && createStatus_ != kOfxStatReplyDefault) return;
  core_.callEntry(entry_, kOfxActionDestroyInstanceInteract, interact_.handle(), nullptr, nullptr, &effect_,
                  ActionKind::Interact);
}

void OverlayInteract::fillCommon(PropertySet& args) {
  args.setViolations(&core_.violations);
  args.definePointer(kOfxPropEffectInstance, {effect_.handle()}, 1, false);
  args.defineDouble(kOfxInteractPropPixelScale, {view_.pixelScaleX, view_.pixelScaleY}, 2, false);
  args.defineDouble(kOfxInteractPropBackgroundColour, {view_.background[0], view_.background[1], view_.background[2]},
                    3, false);
  args.defineDouble(kOfxPropTime, {view_.time}, 1, false);
  args.defineDouble(kOfxImageEffectPropRenderScale, {view_.scaleX, view_.scaleY}, 2, false);
  // Pixel scale and background are also copied into the instance's properties, so a plug-in
  // reading them from the interact sees the same values as in inArgs.
  interact_.props.setDoubles(kOfxInteractPropPixelScale, {view_.pixelScaleX, view_.pixelScaleY});
  interact_.props.setDoubles(kOfxInteractPropBackgroundColour,
                             {view_.background[0], view_.background[1], view_.background[2]});
}

OfxStatus OverlayInteract::draw() {
  PropertySet args("Draw inArgs");
  fillCommon(args);
  // Cleared before the call, so drawCalls() holds only this draw's calls even when the plug-in
  // fails or draws nothing.
  drawCalls_.clear();
  // Without v2 or the config option the plug-in gets a null draw context and so cannot reach the
  // recording suite.
  const bool withSuite = v2_ && core_.config.offerDrawSuite;
  args.definePointer(kOfxInteractPropDrawContext, {withSuite ? static_cast<void*>(&drawContext_) : nullptr}, 1,
                     false);
  // The flag brackets only the entry call; any draw suite call through this context before or
  // after it fails and is reported as DrawOutsideDraw.
  drawContext_.active = true;
  const OfxStatus status = core_.callEntry(entry_, kOfxInteractActionDraw, interact_.handle(), &args, nullptr,
                                           &effect_, ActionKind::Interact);
  drawContext_.active = false;
  return status;
}

OfxStatus OverlayInteract::pen(const char* action, double x, double y, double pressure) {
  PropertySet args(std::string(action) + " inArgs");
  fillCommon(args);
  args.defineDouble(kOfxInteractPropPenPosition, {x, y}, 2, false);
  // The viewport position is the canonical position divided by pixel scale and truncated toward
  // zero, with a non-positive scale taken as 1, e.g. x=7 and pixelScaleX=2 give 3, and x=-3 gives
  // -1.
  const int vx = static_cast<int>(x / (view_.pixelScaleX > 0 ? view_.pixelScaleX : 1.0));
  const int vy = static_cast<int>(y / (view_.pixelScaleY > 0 ? view_.pixelScaleY : 1.0));
  args.defineInt(kOfxInteractPropPenViewportPosition, {vx, vy}, 2, false);
  args.defineDouble(kOfxInteractPropPenPressure, {pressure}, 1, false);
  return core_.callEntry(entry_, action, interact_.handle(), &args, nullptr, &effect_, ActionKind::Interact);
}

// Key actions skip fillCommon, so they carry no pixel scale or background, and the instance's
// properties are not refreshed.
OfxStatus OverlayInteract::key(const char* action, int keySym, const std::string& keyString) {
  PropertySet args(std::string(action) + " inArgs");
  args.setViolations(&core_.violations);
  args.definePointer(kOfxPropEffectInstance, {effect_.handle()}, 1, false);
  args.defineInt(kOfxPropKeySym, {keySym}, 1, false);
  args.defineString(kOfxPropKeyString, {keyString}, 1, false);
  args.defineDouble(kOfxPropTime, {view_.time}, 1, false);
  args.defineDouble(kOfxImageEffectPropRenderScale, {view_.scaleX, view_.scaleY}, 2, false);
  return core_.callEntry(entry_, action, interact_.handle(), &args, nullptr, &effect_, ActionKind::Interact);
}

// Focus actions carry only the common arguments.
OfxStatus OverlayInteract::focus(const char* action) {
  PropertySet args(std::string(action) + " inArgs");
  fillCommon(args);
  return core_.callEntry(entry_, action, interact_.handle(), &args, nullptr, &effect_, ActionKind::Interact);
}

// The header's default pressure is 1.0 for down and motion and 0.0 for up.
OfxStatus OverlayInteract::penDown(double x, double y, double p) { return pen(kOfxInteractActionPenDown, x, y, p); }
OfxStatus OverlayInteract::penMotion(double x, double y, double p) { return pen(kOfxInteractActionPenMotion, x, y, p); }
OfxStatus OverlayInteract::penUp(double x, double y, double p) { return pen(kOfxInteractActionPenUp, x, y, p); }
OfxStatus OverlayInteract::keyDown(int k, const std::string& s) { return key(kOfxInteractActionKeyDown, k, s); }
OfxStatus OverlayInteract::keyUp(int k, const std::string& s) { return key(kOfxInteractActionKeyUp, k, s); }
OfxStatus OverlayInteract::keyRepeat(int k, const std::string& s) { return key(kOfxInteractActionKeyRepeat, k, s); }
OfxStatus OverlayInteract::gainFocus() { return focus(kOfxInteractActionGainFocus); }
OfxStatus OverlayInteract::loseFocus() { return focus(kOfxInteractActionLoseFocus); }

}  // namespace orvix::testhost
