#pragma once
// An overlay interact instance on an effect instance, driven like a host viewer.

#include <string>
#include <vector>

#include "host/HostObjects.h"
#include "host/PropertySet.h"
#include "ofxDrawSuite.h"
#include "ofxInteract.h"

namespace orvix::testhost {

class HostCore;

// One call the plug-in made on the draw suite during a draw action.
struct DrawCall {
  enum class Kind { GetColour, SetColour, SetLineWidth, SetLineStipple, Draw, DrawText };
  Kind kind = Kind::Draw;
  OfxRGBAColourF colour{0, 0, 0, 0};
  int standardColour = 0;
  float lineWidth = 0;
  int stipple = 0;
  int primitive = 0;
  std::vector<OfxPointD> points;
  std::string text;
  int alignment = 0;
};

// The context handed to the plug-in in the draw action; inactive outside it.
struct DrawContextState {
  HandleTag tag_ = HandleTag::DrawContext;
  HostCore* core = nullptr;
  bool active = false;
  std::vector<DrawCall>* calls = nullptr;
  ~DrawContextState() { tag_ = HandleTag::Dead; }
};

struct ViewState {
  double time = 0;
  double scaleX = 1, scaleY = 1;
  double pixelScaleX = 1, pixelScaleY = 1;
  double background[3] = {0, 0, 0};
};

class Interact {
 public:
  Interact(HostCore* core, Effect* effect, bool isDescriptor);
  ~Interact() { tag_ = HandleTag::Dead; }
  HandleTag tag_ = HandleTag::Interact;
  HostCore* core;
  Effect* effect;
  const bool isDescriptor;
  PropertySet props;
  int swapBuffersCalls = 0;
  int redrawCalls = 0;
  OfxInteractHandle handle() { return reinterpret_cast<OfxInteractHandle>(this); }
};

class OverlayInteract {
 public:
  OverlayInteract(HostCore& core, Effect& effect, OfxPluginEntryPoint* entry, bool v2);
  ~OverlayInteract();  // kOfxActionDestroyInstance
  OverlayInteract(const OverlayInteract&) = delete;
  OverlayInteract& operator=(const OverlayInteract&) = delete;

  OfxStatus createStatus() const { return createStatus_; }
  ViewState& view() { return view_; }
  PropertySet& props() { return interact_.props; }
  OfxInteractHandle handle() { return interact_.handle(); }

  // Each returns the plug-in's status: kOfxStatOK when it trapped the event.
  OfxStatus draw();  // the recorded calls of this draw replace drawCalls()
  OfxStatus penDown(double x, double y, double pressure = 1.0);
  OfxStatus penMotion(double x, double y, double pressure = 1.0);
  OfxStatus penUp(double x, double y, double pressure = 0.0);
  OfxStatus keyDown(int keySym, const std::string& keyString = "");
  OfxStatus keyUp(int keySym, const std::string& keyString = "");
  OfxStatus keyRepeat(int keySym, const std::string& keyString = "");
  OfxStatus gainFocus();
  OfxStatus loseFocus();

  const std::vector<DrawCall>& drawCalls() const { return drawCalls_; }
  int swapBuffersCalls() const { return interact_.swapBuffersCalls; }
  int redrawRequests() const { return interact_.redrawCalls; }

 private:
  OfxStatus pen(const char* action, double x, double y, double pressure);
  OfxStatus key(const char* action, int keySym, const std::string& keyString);
  OfxStatus focus(const char* action);
  void fillCommon(PropertySet& args);

  HostCore& core_;
  Effect& effect_;
  OfxPluginEntryPoint* entry_;
  bool v2_;
  Interact interact_;
  ViewState view_;
  std::vector<DrawCall> drawCalls_;
  DrawContextState drawContext_;
  OfxStatus createStatus_ = kOfxStatOK;
};

}  // namespace orvix::testhost
