/*
 * Routes the host's interact actions to Interact objects. interactMainEntry hands the action name
 * to dispatch, which matches it by string comparison and reads the in-args into DrawArgs, PenArgs,
 * KeyArgs or FocusArgs. It then calls the matching virtual on the Interact found through the
 * handle's instance-data property. Each Interact stores itself in that property when constructed
 * and clears it when destroyed, so lookups succeed only between those two points. A virtual
 * returning true answers kOfxStatOK and false answers kOfxStatReplyDefault, while exceptions are
 * turned into a status at the entry point.
 */
#include "ofxsInteract.h"

#include <cstring>

#include "ofxsImageEffect.h"
#include "ofxsLog.h"

namespace OFX {
namespace {

const OfxInteractSuiteV1* interactSuite() { return suites().interact; }

// Throws when the host has no interact suite. An OK status with a null property set is reported as
// kOfxStatErrBadHandle.
OfxPropertySetHandle interactProperties(OfxInteractHandle handle) {
  const OfxInteractSuiteV1* suite = interactSuite();
  if (suite == nullptr) throwHostMissingSuiteException(kOfxInteractSuite);
  OfxPropertySetHandle props = nullptr;
  const OfxStatus status = suite->interactGetPropertySet(handle, &props);
  if (status != kOfxStatOK || props == nullptr)
    throw Exception::Suite(status == kOfxStatOK ? kOfxStatErrBadHandle : status, "interact properties");
  return props;
}

// A property with fewer than two values yields fallback; for example, a missing pixel scale gives
// {1, 1}.
OfxPointD readPoint(const PropertySet& in, const char* property, OfxPointD fallback) {
  if (in.propGetDimension(property, false) < 2) return fallback;
  return OfxPointD{in.propGetDouble(property, 0, false), in.propGetDouble(property, 1, false)};
}

// Fewer than three background colour values gives black.
OfxRGBColourD readColour(const PropertySet& in) {
  if (in.propGetDimension(kOfxInteractPropBackgroundColour, false) < 3) return OfxRGBColourD{0.0, 0.0, 0.0};
  return OfxRGBColourD{in.propGetDouble(kOfxInteractPropBackgroundColour, 0, false),
                       in.propGetDouble(kOfxInteractPropBackgroundColour, 1, false),
                       in.propGetDouble(kOfxInteractPropBackgroundColour, 2, false)};
}

void readCommon(const PropertySet& in, InteractArgs& args) {
  args.time = in.propGetDouble(kOfxPropTime, 0, false);
  args.renderScale = readPoint(in, kOfxImageEffectPropRenderScale, OfxPointD{1.0, 1.0});
}

// Throws kOfxStatErrBadHandle for a null handle and for a handle whose instance-data pointer is
// null, as it is after the Interact destructor has cleared it.
Interact* retrieveInteract(const void* handle) {
  auto* interactHandle = static_cast<OfxInteractHandle>(const_cast<void*>(handle));
  if (interactHandle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no interact handle");
  PropertySet props(interactProperties(interactHandle));
  auto* interact = static_cast<Interact*>(props.propGetPointer(kOfxPropInstanceData));
  if (interact == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no interact behind this handle");
  return interact;
}

// A true result means the interact consumed the event (kOfxStatOK); false lets the host apply its
// default.
OfxStatus handled(bool trapped) { return trapped ? kOfxStatOK : kOfxStatReplyDefault; }

OfxStatus dispatch(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                   EffectOverlayDescriptor& descriptor) {
  // Actions are compared by content rather than by pointer, so any copy of the action string
  // matches.
  auto is = [action](const char* name) { return std::strcmp(action, name) == 0; };
  const PropertySet in(inArgs);
  auto* interactHandle = static_cast<OfxInteractHandle>(const_cast<void*>(handle));

  if (is(kOfxInteractActionDraw)) {
    DrawArgs args;
    readCommon(in, args);
    args.pixelScale = readPoint(in, kOfxInteractPropPixelScale, OfxPointD{1.0, 1.0});
    args.backgroundColour = readColour(in);
    // Both spellings of the background colour field receive the same value.
    args.backGroundColour = args.backgroundColour;
    args.drawContext = static_cast<OfxDrawContextHandle>(in.propGetPointer(kOfxInteractPropDrawContext, 0, false));
    return handled(retrieveInteract(handle)->draw(args));
  }
  const bool penMotion = is(kOfxInteractActionPenMotion);
  const bool penDown = is(kOfxInteractActionPenDown);
  const bool penUp = is(kOfxInteractActionPenUp);
  // The three pen actions share one argument record; only the virtual that is called differs.
  if (penMotion || penDown || penUp) {
    PenArgs args;
    readCommon(in, args);
    args.pixelScale = readPoint(in, kOfxInteractPropPixelScale, OfxPointD{1.0, 1.0});
    args.backgroundColour = readColour(in);
    args.penPosition = readPoint(in, kOfxInteractPropPenPosition, OfxPointD{0.0, 0.0});
    args.penViewportPosition = OfxPointI{in.propGetInt(kOfxInteractPropPenViewportPosition, 0, false),
                                         in.propGetInt(kOfxInteractPropPenViewportPosition, 1, false)};
    args.penPressure = in.propGetDouble(kOfxInteractPropPenPressure, 0, false);
    Interact* interact = retrieveInteract(handle);
    if (penMotion) return handled(interact->penMotion(args));
    if (penDown) return handled(interact->penDown(args));
    return handled(interact->penUp(args));
  }
  const bool keyDown = is(kOfxInteractActionKeyDown);
  const bool keyUp = is(kOfxInteractActionKeyUp);
  const bool keyRepeat = is(kOfxInteractActionKeyRepeat);
  if (keyDown || keyUp || keyRepeat) {
    KeyArgs args;
    readCommon(in, args);
    args.keySymbol = in.propGetInt(kOfxPropKeySym, 0, false);
    args.keyString = in.propGetString(kOfxPropKeyString, 0, false);
    Interact* interact = retrieveInteract(handle);
    if (keyDown) return handled(interact->keyDown(args));
    if (keyUp) return handled(interact->keyUp(args));
    return handled(interact->keyRepeat(args));
  }
  const bool gainFocus = is(kOfxInteractActionGainFocus);
  // The focus virtuals return void and report nothing consumed, so both focus actions always
  // answer kOfxStatOK.
  if (gainFocus || is(kOfxInteractActionLoseFocus)) {
    FocusArgs args;
    readCommon(in, args);
    args.pixelScale = readPoint(in, kOfxInteractPropPixelScale, OfxPointD{1.0, 1.0});
    args.backgroundColour = readColour(in);
    Interact* interact = retrieveInteract(handle);
    if (gainFocus)
      interact->gainFocus(args);
    else
      interact->loseFocus(args);
    return kOfxStatOK;
  }
  // The effect handle comes from the interact's own properties, not from inArgs, and
  // retrieveImageEffectPointer throws when no ImageEffect stands behind it. The returned pointer
  // is not kept here: later actions find the object through the instance-data property that the
  // Interact constructor sets. A null result answers kOfxStatFailed.
  if (is(kOfxActionCreateInstanceInteract)) {
    PropertySet props(interactProperties(interactHandle));
    auto effectHandle = static_cast<OfxImageEffectHandle>(props.propGetPointer(kOfxPropEffectInstance));
    ImageEffect* effect = Private::retrieveImageEffectPointer(effectHandle);
    Interact* interact = descriptor.createInstance(interactHandle, effect);
    if (interact == nullptr) return kOfxStatFailed;
    return kOfxStatOK;
  }
  if (is(kOfxActionDestroyInstanceInteract)) {
    // Deleting runs the Interact destructor, which clears the instance-data property. Later
    // actions on this handle then throw kOfxStatErrBadHandle in retrieveInteract.
    delete retrieveInteract(handle);
    return kOfxStatOK;
  }
  if (is(kOfxActionDescribeInteract)) {
    // Describe is skipped without a handle or an interact suite, yet still answers kOfxStatOK.
    if (interactHandle != nullptr && interactSuite() != nullptr) {
      PropertySet props(interactProperties(interactHandle));
      descriptor.describe(props);
    }
    return kOfxStatOK;
  }
  // Any action not matched above answers kOfxStatReplyDefault.
  return kOfxStatReplyDefault;
}

}  // namespace

// Stores this in kOfxPropInstanceData so that retrieveInteract can map the host handle back to the
// object. Construction throws when the interact suite or its property set is missing.
Interact::Interact(OfxInteractHandle handle) : handle_(handle), props_(interactProperties(handle)) {
  props_.propSetPointer(kOfxPropInstanceData, this);
}

// Clears the pointer so the handle no longer resolves to this object.
Interact::~Interact() { props_.propSetPointer(kOfxPropInstanceData, nullptr, false); }

// Both redraw and swapBuffers do nothing without an interact suite, and both ignore the returned
// status.
void Interact::requestRedraw() const {
  const OfxInteractSuiteV1* suite = interactSuite();
  if (suite != nullptr) suite->interactRedraw(handle_);
}

void Interact::swapBuffers() const {
  const OfxInteractSuiteV1* suite = interactSuite();
  if (suite != nullptr) suite->interactSwapBuffers(handle_);
}

OfxRGBColourD Interact::getSuggestedColour(const OfxRGBColourD& fallback) const {
  // Fewer than three suggested-colour values returns fallback unchanged.
  if (props_.propGetDimension(kOfxInteractPropSuggestedColour, false) < 3) return fallback;
  return OfxRGBColourD{props_.propGetDouble(kOfxInteractPropSuggestedColour, 0, false),
                       props_.propGetDouble(kOfxInteractPropSuggestedColour, 1, false),
                       props_.propGetDouble(kOfxInteractPropSuggestedColour, 2, false)};
}

// The defaults report the event as not consumed, so the host handles it itself.
bool Interact::draw(const DrawArgs&) { return false; }
bool Interact::penMotion(const PenArgs&) { return false; }
bool Interact::penDown(const PenArgs&) { return false; }
bool Interact::penUp(const PenArgs&) { return false; }
bool Interact::keyDown(const KeyArgs&) { return false; }
bool Interact::keyUp(const KeyArgs&) { return false; }
bool Interact::keyRepeat(const KeyArgs&) { return false; }
void Interact::gainFocus(const FocusArgs&) {}
void Interact::loseFocus(const FocusArgs&) {}

// The effect pointer is stored as given, null included.
OverlayInteract::OverlayInteract(OfxInteractHandle handle, ImageEffect* effect) : Interact(handle), _effect(effect) {}

namespace Private {

// A null action returns kOfxStatErrValue before dispatch. Every exception from dispatch, including
// the Suite exceptions thrown for bad handles, becomes a status through statusForCurrentException,
// so none leaves this noexcept function.
OfxStatus interactMainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle /*outArgs*/, EffectOverlayDescriptor& descriptor) noexcept {
  if (action == nullptr) return kOfxStatErrValue;
  try {
    return dispatch(action, handle, inArgs, descriptor);
  } catch (...) {
    return Exception::statusForCurrentException(action);
  }
}

// A null action is logged as an empty name, and the function always answers kOfxStatFailed.
OfxStatus missingOverlayDescriptor(const char* action) noexcept {
  Log::error("Overlay action %s: the overlay descriptor could not be created", action != nullptr ? action : "");
  return kOfxStatFailed;
}

}  // namespace Private
}  // namespace OFX
