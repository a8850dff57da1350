#pragma once
// Overlay interacts: objects drawn in the host's viewer that react to pen and
// keys. A plug-in derives from OverlayInteract and names it through a
// DefaultEffectOverlayDescriptor given to ImageEffectDescriptor::setOverlayInteractDescriptor.

#include <string>

#include "ofxDrawSuite.h"
#include "ofxInteract.h"
#include "ofxKeySyms.h"
#include "ofxsCore.h"
#include "ofxsHost.h"
#include "ofxsPropertySet.h"

namespace OFX {

class ImageEffect;

struct InteractArgs {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
};

struct DrawArgs : InteractArgs {
  OfxPointD pixelScale{1.0, 1.0};
  OfxRGBColourD backgroundColour{0.0, 0.0, 0.0};
  OfxRGBColourD backGroundColour{0.0, 0.0, 0.0};  // same value; classic spelling
  // Draw-suite context of this draw (OpenFX 1.5); null on hosts drawing through OpenGL.
  OfxDrawContextHandle drawContext = nullptr;
};

struct PenArgs : InteractArgs {
  OfxPointD pixelScale{1.0, 1.0};
  OfxRGBColourD backgroundColour{0.0, 0.0, 0.0};
  OfxPointD penPosition{0.0, 0.0};     // canonical coordinates
  OfxPointI penViewportPosition{0, 0};  // viewport pixels, origin bottom-left
  double penPressure = 0.0;
};

struct KeyArgs : InteractArgs {
  int keySymbol = 0;  // a kOfxKey_* value
  std::string keyString;
};

struct FocusArgs : InteractArgs {
  OfxPointD pixelScale{1.0, 1.0};
  OfxRGBColourD backgroundColour{0.0, 0.0, 0.0};
};

class Interact {
 public:
  explicit Interact(OfxInteractHandle handle);
  virtual ~Interact();
  Interact(const Interact&) = delete;
  Interact& operator=(const Interact&) = delete;

  OfxInteractHandle getHandle() const { return handle_; }
  PropertySet& getProperties() { return props_; }

  void requestRedraw() const;
  void swapBuffers() const;
  OfxRGBColourD getSuggestedColour(const OfxRGBColourD& fallback) const;

  // Return true when the event was used (the host then keeps it from others).
  virtual bool draw(const DrawArgs& args);
  virtual bool penMotion(const PenArgs& args);
  virtual bool penDown(const PenArgs& args);
  virtual bool penUp(const PenArgs& args);
  virtual bool keyDown(const KeyArgs& args);
  virtual bool keyUp(const KeyArgs& args);
  virtual bool keyRepeat(const KeyArgs& args);
  virtual void gainFocus(const FocusArgs& args);
  virtual void loseFocus(const FocusArgs& args);

 protected:
  OfxInteractHandle handle_;
  PropertySet props_;
};

class OverlayInteract : public Interact {
 public:
  OverlayInteract(OfxInteractHandle handle, ImageEffect* effect);
  ImageEffect* getEffect() const { return _effect; }

 protected:
  ImageEffect* _effect;
};

class InteractDescriptor {
 public:
  virtual ~InteractDescriptor() = default;
  virtual OfxPluginEntryPoint* getMainEntry() = 0;
  // Called on the interact describe action with the descriptor's properties.
  virtual void describe(PropertySet& /*interactProperties*/) {}
};

class EffectOverlayDescriptor : public InteractDescriptor {
 public:
  virtual Interact* createInstance(OfxInteractHandle handle, ImageEffect* effect) = 0;
};

namespace Private {
// Dispatches the host's interact actions to `descriptor` and the interacts it
// made. Never throws: exceptions are logged and answered with a status.
OfxStatus interactMainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs, EffectOverlayDescriptor& descriptor) noexcept;
// The descriptor of class DESC, made on first use; nullptr if it cannot be made.
template <class DESC>
DESC* overlayDescriptorSingleton() noexcept {
  try {
    static DESC descriptor;
    return &descriptor;
  } catch (...) {
    return nullptr;
  }
}
OfxStatus missingOverlayDescriptor(const char* action) noexcept;
}  // namespace Private

template <class DESC, class INTERACT>
class DefaultEffectOverlayDescriptor : public EffectOverlayDescriptor {
 public:
  Interact* createInstance(OfxInteractHandle handle, ImageEffect* effect) override {
    return new INTERACT(handle, effect);
  }
  OfxPluginEntryPoint* getMainEntry() override { return &overlayInteractMainEntry; }

  static OfxStatus overlayInteractMainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                            OfxPropertySetHandle outArgs) {
    DESC* descriptor = Private::overlayDescriptorSingleton<DESC>();
    if (descriptor == nullptr) return Private::missingOverlayDescriptor(action);
    return Private::interactMainEntry(action, handle, inArgs, outArgs, *descriptor);
  }
};

}  // namespace OFX
