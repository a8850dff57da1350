// The interact suite and a draw suite that records every call.
#include "host/HostCore.h"
#include "host/OverlayInteract.h"

namespace orvix::testhost {

namespace {

// A null result from handleCast is treated by every interact suite function as a bad handle.
Interact* interactOf(OfxInteractHandle h) { return handleCast<Interact>(h, HandleTag::Interact); }

// Only counts the request; tests read the count back through OverlayInteract::swapBuffersCalls.
OfxStatus swapBuffers(OfxInteractHandle h) {
  Interact* i = interactOf(h);
  if (!i) return kOfxStatErrBadHandle;
  ++i->swapBuffersCalls;
  return kOfxStatOK;
}
// Only counts the request; OverlayInteract::redrawRequests reports the count, and no draw action
// is triggered here.
OfxStatus redraw(OfxInteractHandle h) {
  Interact* i = interactOf(h);
  if (!i) return kOfxStatErrBadHandle;
  ++i->redrawCalls;
  return kOfxStatOK;
}
// Hands out the instance's own property set, on which OverlayInteract::fillCommon refreshes pixel
// scale and background colour before each pen, draw and focus action.
OfxStatus getPropertySet(OfxInteractHandle h, OfxPropertySetHandle* out) {
  Interact* i = interactOf(h);
  if (!i || !out) return kOfxStatErrBadHandle;
  *out = i->props.handle();
  return kOfxStatOK;
}
const OfxInteractSuiteV1 kInteract = {swapBuffers, redraw, getPropertySet};

DrawCall callOf(DrawCall::Kind kind) {
  DrawCall call;
  call.kind = kind;
  return call;
}

// Returns the active context, or null after reporting a call outside the draw action.
DrawContextState* drawing(OfxDrawContextHandle h, const char* what) {
  // A bad handle carries no core of its own, so the report goes to whichever HostCore is active;
  // with none active it goes unreported.
  auto* context = handleCast<DrawContextState>(h, HandleTag::DrawContext);
  if (!context) {
    if (HostCore* core = HostCore::active())
      core->violations.add(ViolationKind::BadHandle, std::string(what) + " with a bad draw context");
    return nullptr;
  }
  // active is true only while OverlayInteract::draw is inside the plug-in's draw action, so a
  // handle kept and used later is reported and refused.
  if (!context->active) {
    context->core->violations.add(ViolationKind::DrawOutsideDraw, what);
    return nullptr;
  }
  return context;
}

OfxStatus getColour(OfxDrawContextHandle h, OfxStandardColour which, OfxRGBAColourF* colour) {
  DrawContextState* c = drawing(h, "getColour");
  if (!c) return kOfxStatFailed;
  // Values outside the background-to-text range, or a null output, are refused before anything is
  // recorded, so calls is left unchanged.
  if (!colour || which < kOfxStandardColourOverlayBackground || which > kOfxStandardColourOverlayText)
    return kOfxStatErrValue;
  static const OfxRGBAColourF table[] = {{0, 0, 0, 1},       {1, 1, 0, 1},   {1, 0.5f, 0, 1}, {0.7f, 0.7f, 0.7f, 1},
                                         {1, 1, 1, 1},       {0, 0, 0, 0.5f}, {1, 1, 1, 1}};
  *colour = table[which];
  // The answer is recorded along with the request, though rasteriseDrawCalls skips GetColour
  // entries; only setColour moves the pen.
  DrawCall call = callOf(DrawCall::Kind::GetColour);
  call.standardColour = which;
  call.colour = *colour;
  c->calls->push_back(call);
  return kOfxStatOK;
}

OfxStatus setColour(OfxDrawContextHandle h, const OfxRGBAColourF* colour) {
  DrawContextState* c = drawing(h, "setColour");
  if (!c) return kOfxStatFailed;
  if (!colour) return kOfxStatErrValue;
  DrawCall call = callOf(DrawCall::Kind::SetColour);
  call.colour = *colour;
  c->calls->push_back(call);
  return kOfxStatOK;
}

OfxStatus setLineWidth(OfxDrawContextHandle h, float width) {
  DrawContextState* c = drawing(h, "setLineWidth");
  if (!c) return kOfxStatFailed;
  // Zero is accepted; the rasteriser still draws at least one pixel wide, since it never uses a
  // half-width below 0.5.
  if (width < 0) return kOfxStatErrValue;
  DrawCall call = callOf(DrawCall::Kind::SetLineWidth);
  call.lineWidth = width;
  c->calls->push_back(call);
  return kOfxStatOK;
}

OfxStatus setLineStipple(OfxDrawContextHandle h, OfxDrawLineStipplePattern pattern) {
  DrawContextState* c = drawing(h, "setLineStipple");
  if (!c) return kOfxStatFailed;
  if (pattern < kOfxDrawLineStipplePatternSolid || pattern > kOfxDrawLineStipplePatternDotDash)
    return kOfxStatErrValue;
  DrawCall call = callOf(DrawCall::Kind::SetLineStipple);
  call.stipple = pattern;
  c->calls->push_back(call);
  return kOfxStatOK;
}

// Checks the point count against the primitive, e.g. Lines with 5 points fails because pairs are
// needed; Rectangle and Ellipse take exactly two corners; an unlisted primitive gives false.
bool validPointCount(OfxDrawPrimitive primitive, int count) {
  switch (primitive) {
    case kOfxDrawPrimitiveLines: return count >= 2 && count % 2 == 0;
    case kOfxDrawPrimitiveLineStrip: return count >= 2;
    case kOfxDrawPrimitiveLineLoop: return count >= 2;
    case kOfxDrawPrimitiveRectangle: return count == 2;
    case kOfxDrawPrimitivePolygon: return count >= 3;
    case kOfxDrawPrimitiveEllipse: return count == 2;
  }
  return false;
}

OfxStatus draw(OfxDrawContextHandle h, OfxDrawPrimitive primitive, const OfxPointD* points, int count) {
  DrawContextState* c = drawing(h, "draw");
  if (!c) return kOfxStatFailed;
  if (!points || !validPointCount(primitive, count)) return kOfxStatErrValue;
  DrawCall call = callOf(DrawCall::Kind::Draw);
  call.primitive = primitive;
  // The points are copied, so the plug-in may reuse its array once the call returns.
  call.points.assign(points, points + count);
  c->calls->push_back(call);
  return kOfxStatOK;
}

OfxStatus drawText(OfxDrawContextHandle h, const char* text, const OfxPointD* pos, int alignment) {
  DrawContextState* c = drawing(h, "drawText");
  if (!c) return kOfxStatFailed;
  if (!text || !pos) return kOfxStatErrValue;
  DrawCall call = callOf(DrawCall::Kind::DrawText);
  call.text = text;
  call.points.push_back(*pos);
  // Alignment is stored for tests to inspect; the rasteriser ignores it and always draws a bar
  // below the anchor.
  call.alignment = alignment;
  c->calls->push_back(call);
  return kOfxStatOK;
}

const OfxDrawSuiteV1 kDraw = {getColour, setColour, setLineWidth, setLineStipple, draw, drawText};

}  // namespace

// Both tables are static constants, so the returned pointers stay valid for the whole run.
const void* interactSuite() { return &kInteract; }
const void* drawSuite() { return &kDraw; }

}  // namespace orvix::testhost
