/*
 * Drives one loaded effect in the test host: each test call becomes an action sent through
 * HostCore's callMain, with the in and out property sets that action expects, and results are
 * applied back onto the effect's clips and parameters. Renders build host and device output
 * buffers, negotiate CUDA use and stream hand-over against the plug-in's describe properties, and
 * record violations such as undeclared CUDA use, legacy default-stream calls or undo blocks left
 * open. Shared effect state (undo blocks, messages, output image, host stream, handle request
 * counts) is read and written under the effect's stateMutex. The destructor sends the destroy
 * action only if instance creation succeeded.
 */
#include "host/EffectInstance.h"

#include <algorithm>
#include <stdexcept>

#include "host/HostCore.h"
#include "host/OverlayInteract.h"
#include "host/OverlayInteract.h"
#include "ofxGPURender.h"

namespace orvix::testhost {

EffectInstance::EffectInstance(HostCore& core, std::unique_ptr<Effect> effect)
    : core_(core), effect_(std::move(effect)) {}

EffectInstance::~EffectInstance() {
  // Device buffers of the reused output ring are freed first, whether or not creation succeeded.
  for (OutputSlot& slot : outputRing_) deviceFree(slot.device);
  // Local guard whose destructor destroys the host stream on every exit, including the early
  // return below, and only after the destroy action has been sent.
  struct StreamRelease {
    void*& stream;
    ~StreamRelease() { hostStreamDestroy(stream); }
  } releaseStream{hostStream_};
  // An instance whose creation failed gets neither the undo check nor the destroy action.
  if (createStatus_ != kOfxStatOK) return;
  {
    std::lock_guard<std::mutex> lock(effect_->stateMutex);
    // An undo block still open here is recorded as a violation naming the last recorded block's
    // label.
    if (effect_->openUndoDepth > 0)
      core_.violations.add(ViolationKind::UnbalancedUndoBlock,
                           "undo block \"" + effect_->undoBlocks.back().label + "\" still open at destruction");
  }
  core_.callMain(kOfxActionDestroyInstance, effect_->handle(), nullptr, nullptr, effect_.get(), ActionKind::Main);
}

// Throws std::out_of_range for an unknown clip name, so a test fails loudly rather than receiving
// null.
Clip& EffectInstance::clip(const std::string& name) {
  Clip* c = effect_->findClip(name);
  if (!c) throw std::out_of_range("no clip " + name);
  return *c;
}

namespace {
// Publishes the frame bounds as project properties: size is width and height, extent the far
// corner, offset the near corner; bounds 10,20 to 650,500 give size 640x480, extent 650,500 and
// offset 10,20.
void updateProjectSize(Effect& e) {
  const OfxRectI& b = e.frameBounds;
  e.props.setDoubles(kOfxImageEffectPropProjectSize, {double(b.x2 - b.x1), double(b.y2 - b.y1)});
  e.props.setDoubles(kOfxImageEffectPropProjectExtent, {double(b.x2), double(b.y2)});
  e.props.setDoubles(kOfxImageEffectPropProjectOffset, {double(b.x1), double(b.y1)});
}
}  // namespace

void EffectInstance::setInputImage(const std::string& name, HostImage image) {
  Clip& c = clip(name);
  // The first image given to a clip while the frame is still 0,0 to 640,480 resizes the frame to
  // that image's bounds; later images, or a frame already changed by setFrameSize, leave it alone.
  if (c.images.anyTime == nullptr && c.images.byTime.empty() && effect_->frameBounds.x2 == 640 &&
      effect_->frameBounds.y2 == 480 && effect_->frameBounds.x1 == 0 && effect_->frameBounds.y1 == 0) {
    effect_->frameBounds = image.bounds();
    updateProjectSize(*effect_);
  }
  // Stored as the clip's any-time image, replacing an earlier one.
  c.images.anyTime = std::make_shared<HostImage>(std::move(image));
}

void EffectInstance::setInputImage(const std::string& name, double time, HostImage image) {
  // Images for a given time go into a per-time map, replacing one at the same time; the frame
  // bounds are not touched.
  clip(name).images.byTime[time] = std::make_shared<HostImage>(std::move(image));
}

void EffectInstance::setClipConnected(const std::string& name, bool connected) {
  // The connection state is stored as the integer property 1 or 0.
  clip(name).props.setInt(kOfxImageClipPropConnected, connected ? 1 : 0);
}

void EffectInstance::setClipRegionOfDefinition(const std::string& name, const OfxRectD& region) {
  Clip& c = clip(name);
  // Both the flag and the rectangle are set on the clip.
  c.hasRegionOverride = true;
  c.regionOverride = region;
}

// Returns how often the named parameter's handle was requested, 0 if never, read under the state
// lock.
int EffectInstance::paramHandleRequests(const std::string& name) const {
  std::lock_guard<std::mutex> lock(effect_->stateMutex);
  const auto found = effect_->paramHandleRequests.find(name);
  return found == effect_->paramHandleRequests.end() ? 0 : found->second;
}

void EffectInstance::setFrameSize(int width, int height) {
  // Sets origin-based bounds of the given size and republishes the project properties.
  effect_->frameBounds = OfxRectI{0, 0, width, height};
  updateProjectSize(*effect_);
}

Param& EffectInstance::param(const std::string& name) {
  Param* p = effect_->findParam(name);
  if (!p) throw std::out_of_range("no parameter " + name);
  return *p;
}

// A single value is wrapped as a one-element vector.
void EffectInstance::setValue(const std::string& name, double value) { setValue(name, std::vector<double>{value}); }

void EffectInstance::setValue(const std::string& name, const std::vector<double>& values) {
  Param& p = param(name);
  // On an animated parameter the key at time 0 is overwritten as well as the static value.
  if (!p.keys().empty()) p.setKey(0, values);
  p.setNumbers(values);
}

void EffectInstance::setValue(const std::string& name, const std::string& text) { param(name).setText(text); }

void EffectInstance::setValueAtTime(const std::string& name, double time, const std::vector<double>& values) {
  Param& p = param(name);
  // Adds or replaces the key at that time and marks the parameter as animating.
  p.setKey(time, values);
  p.props.setInt(kOfxParamPropIsAnimating, 1);
}

std::vector<double> EffectInstance::values(const std::string& name, double time) const {
  Param* p = effect_->findParam(name);
  if (!p) throw std::out_of_range("no parameter " + name);
  // The parameter evaluates its own values at the given time.
  return p->numbersAt(time);
}

double EffectInstance::doubleValue(const std::string& name, double time) const {
  const auto v = values(name, time);
  // An empty value list gives 0.
  return v.empty() ? 0.0 : v[0];
}

std::string EffectInstance::stringValue(const std::string& name, double time) const {
  Param* p = effect_->findParam(name);
  if (!p) throw std::out_of_range("no parameter " + name);
  return p->textAt(time);
}

OfxStatus EffectInstance::userEdit(const std::string& name, const std::vector<double>& values, double time) {
  Param& p = param(name);
  // An animated parameter is edited by keying the edit time; one without keys gets a new static
  // value.
  if (!p.keys().empty()) p.setKey(time, values);
  else p.setNumbers(values);
  // The plug-in then learns of the user edit through the instance-changed action.
  return instanceChanged(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
}

OfxStatus EffectInstance::userEdit(const std::string& name, const std::string& text, double time) {
  param(name).setText(text);
  return instanceChanged(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
}

OfxStatus EffectInstance::pressButton(const std::string& name, double time) {
  // Called only for its throw on an unknown name; a button carries no value.
  param(name);
  return instanceChanged(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
}

OfxStatus EffectInstance::instanceChanged(const std::string& type, const std::string& name,
                                          const std::string& reason, double time) {
  return core_.sendInstanceChanged(effect_.get(), type, name, reason, time);
}

namespace {

// Both sides must have said yes: the host in its description, the plug-in in describe.
bool negotiated(const HostCore& core, const std::string& hostSays, const char* pluginProperty) {
  // The host's setting must be exactly the text true, and without a describe descriptor the
  // plug-in declared nothing.
  if (hostSays != "true" || !core.describeDescriptor) return false;
  const PropertySet& d = core.describeDescriptor->props;
  // A missing or non-string property counts as no.
  if (!d.has(pluginProperty) || d.typeOf(pluginProperty) != PropType::String) return false;
  const std::string pluginSays = d.getString(pluginProperty);
  // The plug-in may answer true or needed.
  return pluginSays == "true" || pluginSays == "needed";
}

// A real host never renders on CUDA unless both sides declared it, and hands over its
// stream only when both declared streams. A test that asks for more is told so.
void checkCudaNegotiated(HostCore& core, const RenderRequest& r, const char* action) {
  // Only records a violation; the caller still sends the action afterward.
  if (!r.cuda || negotiated(core, core.config.cudaRenderSupported, kOfxImageEffectPropCudaRenderSupported)) return;
  core.violations.add(ViolationKind::WrongAction,
                      std::string(action) + " on CUDA, which the host and the plug-in did not both declare");
}

void addGpuArgs(PropertySet& in, const RenderRequest& r, const HostCore& core) {
  // The CUDA-enabled flag is always defined, as 1 or 0.
  in.defineInt(kOfxImageEffectPropCudaEnabled, {r.cuda ? 1 : 0}, 1, false);
  // A stream is passed only for a CUDA render that has a stream and where both sides declared
  // stream support.
  if (r.cuda && r.cudaStream &&
      negotiated(core, core.config.cudaStreamSupported, kOfxImageEffectPropCudaStreamSupported))
    in.definePointer(kOfxImageEffectPropCudaStream, {r.cudaStream}, 1, false);
  // OpenGL rendering is always reported off.
  in.defineInt(kOfxImageEffectPropOpenGLEnabled, {0}, 1, false);
}

void addSequenceArgs(PropertySet& in, double first, double last, const RenderRequest& r, const HostCore& core) {
  // Sequence actions always get a frame step of 1, and the interactive flag feeds both the
  // interactive property and the interactive render status.
  in.defineDouble(kOfxImageEffectPropFrameRange, {first, last}, 2, false);
  in.defineDouble(kOfxImageEffectPropFrameStep, {1.0}, 1, false);
  in.defineInt(kOfxPropIsInteractive, {r.interactive ? 1 : 0}, 1, false);
  in.defineDouble(kOfxImageEffectPropRenderScale, {r.scaleX, r.scaleY}, 2, false);
  in.defineInt(kOfxImageEffectPropSequentialRenderStatus, {r.sequential ? 1 : 0}, 1, false);
  in.defineInt(kOfxImageEffectPropInteractiveRenderStatus, {r.interactive ? 1 : 0}, 1, false);
  addGpuArgs(in, r, core);
}

// Scales pixel bounds: the near corner truncates toward zero and the far corner rounds, so 0,0 to
// 1920,1080 at 0.5 gives 0,0 to 960,540, and at 0.333 the far x is int(639.36 + 0.5) = 639.
OfxRectI scaled(const OfxRectI& b, double sx, double sy) {
  return OfxRectI{int(b.x1 * sx), int(b.y1 * sy), int(b.x2 * sx + 0.5), int(b.y2 * sy + 0.5)};
}

}  // namespace

// Checks CUDA negotiation, then sends begin-sequence-render with the frame range, scale and GPU
// arguments.
OfxStatus EffectInstance::beginSequenceRender(double first, double last, const RenderRequest& options) {
  checkCudaNegotiated(core_, options, kOfxImageEffectActionBeginSequenceRender);
  PropertySet in("BeginSequenceRender inArgs", &core_.violations);
  addSequenceArgs(in, first, last, options, core_);
  return core_.callMain(kOfxImageEffectActionBeginSequenceRender, effect_->handle(), &in, nullptr, effect_.get(),
                        ActionKind::Render);
}

// Same arguments as beginSequenceRender, sent with the end action.
OfxStatus EffectInstance::endSequenceRender(double first, double last, const RenderRequest& options) {
  checkCudaNegotiated(core_, options, kOfxImageEffectActionEndSequenceRender);
  PropertySet in("EndSequenceRender inArgs", &core_.violations);
  addSequenceArgs(in, first, last, options, core_);
  return core_.callMain(kOfxImageEffectActionEndSequenceRender, effect_->handle(), &in, nullptr, effect_.get(),
                        ActionKind::Render);
}

OfxStatus EffectInstance::render(const RenderRequest& request) {
  // A CUDA render without an available device is refused before any arguments are built.
  if (request.cuda && !deviceAvailable()) return kOfxStatErrUnsupported;
  RenderRequest r = request;
  // With late host streams configured and no caller stream, one host stream is created lazily
  // under the state lock and reused by later renders; the destructor destroys it.
  if (r.cuda && core_.config.lateCudaHostStream && r.cudaStream == nullptr) {
    std::lock_guard<std::mutex> lock(effect_->stateMutex);
    if (hostStream_ == nullptr) hostStream_ = hostStreamCreate();
    // A failed stream creation ends the render with a memory error.
    if (hostStream_ == nullptr) return kOfxStatErrMemory;
    r.cudaStream = hostStream_;
  }
  // The stream the plug-in is handed, if any; late uploads only make sense on it.
  void* handedStream =
      r.cuda && negotiated(core_, core_.config.cudaStreamSupported, kOfxImageEffectPropCudaStreamSupported)
          ? r.cudaStream
          : nullptr;
  // Late uploads require a stream actually handed to the plug-in.
  const bool late = handedStream != nullptr && core_.config.lateCudaHostStream;
  // Without a stream to hand over, a host may leave its uploads on the legacy default stream.
  const bool lateLegacy = r.cuda && handedStream == nullptr && core_.config.lateLegacyStreamWrites;
  // Uploads go on the legacy stream in the late-legacy case, otherwise on the handed stream, which
  // may be null.
  void* uploadStream = lateLegacy ? legacyStream() : handedStream;
  // The check runs on the request after any host stream was filled in.
  checkCudaNegotiated(core_, r, kOfxImageEffectActionRender);
  // A host never asks for an image without pixels: a scale that leaves none is refused here,
  // before the plug-in would be handed an image with no buffer.
  if (!(r.scaleX > 0 && r.scaleX <= 1e6) || !(r.scaleY > 0 && r.scaleY <= 1e6)) return kOfxStatErrValue;
  const OfxRectI frame = scaled(effect_->frameBounds, r.scaleX, r.scaleY);
  // A frame one pixel wide at scale 0.1 scales to x2 = int(0.1 + 0.5) = 0 and is refused here.
  if (frame.x2 <= frame.x1 || frame.y2 <= frame.y1) return kOfxStatErrValue;
  OfxRectI window = r.window;
  // An empty or inverted window means the whole scaled frame.
  if (window.x2 <= window.x1 || window.y2 <= window.y1) window = frame;
  // A negative padding in the request falls back to the instance's own padding.
  const int padding = r.outputRowPadding >= 0 ? r.outputRowPadding : outputRowPadding_;

  PropertySet in("Render inArgs", &core_.violations);
  in.defineDouble(kOfxPropTime, {r.time}, 1, false);
  in.defineString(kOfxImageEffectPropFieldToRender, {r.field}, 1, false);
  in.defineInt(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2}, 4, false);
  in.defineDouble(kOfxImageEffectPropRenderScale, {r.scaleX, r.scaleY}, 2, false);
  in.defineInt(kOfxImageEffectPropSequentialRenderStatus, {r.sequential ? 1 : 0}, 1, false);
  in.defineInt(kOfxImageEffectPropInteractiveRenderStatus, {r.interactive ? 1 : 0}, 1, false);
  in.defineInt(kOfxImageEffectPropRenderQualityDraft, {r.draft ? 1 : 0}, 1, false);
  addGpuArgs(in, r, core_);

  // Each render gets its own output buffer, so concurrent renders of one instance do not share
  // it, unless the caller asked for a ring of reused buffers.
  OutputSlot fresh;
  OutputSlot* slot = &fresh;
  if (r.outputBufferRing > 0) {
    // A change of ring size frees every slot's device buffer and starts over with empty slots.
    if (outputRing_.size() != static_cast<std::size_t>(r.outputBufferRing)) {
      for (OutputSlot& old : outputRing_) deviceFree(old.device);
      outputRing_.assign(static_cast<std::size_t>(r.outputBufferRing), OutputSlot{});
    }
    // Slots are taken in turn: the counter grows without reset and is reduced modulo the ring
    // size.
    slot = &outputRing_[nextOutputSlot_++ % outputRing_.size()];
    const OfxRectI& b = slot->image.bounds();
    // A slot is reallocated when the scaled frame or the row length changed; rows hold 16 bytes
    // per pixel plus padding, so a 960-pixel row with 8 bytes of padding must be 15368 bytes.
    if (b.x1 != frame.x1 || b.y1 != frame.y1 || b.x2 != frame.x2 || b.y2 != frame.y2 ||
        slot->image.rowBytes() != (frame.x2 - frame.x1) * 16 + padding) {
      slot->image = HostImage(frame, padding);
      // The old device buffer matched the old image size, so it is freed and reallocated further
      // down.
      deviceFree(slot->device);
      slot->device = nullptr;
    }
  } else {
    // Without a ring, the output lives only for this call and is moved into output_ at the end.
    fresh.image = HostImage(frame, padding);
  }
  HostImage& target = slot->image;
  RenderContext context;
  context.scaleX = r.scaleX;
  context.scaleY = r.scaleY;
  context.field = r.field;
  context.cuda = r.cuda;
  context.output = &target;
  // The plug-in is given only the negotiated stream, never an unannounced host stream.
  context.cudaStream = handedStream;
  context.lateUploads = late;
  context.lateLegacyUploads = lateLegacy;
  context.cudaDevice = r.cudaDevice;
  context.inputDevice = r.inputDevice;
  if (r.cuda) {
    // A ring slot keeps its device buffer across renders; a fresh slot always allocates.
    if (slot->device == nullptr) slot->device = deviceAlloc(target.byteSize(), r.cudaDevice);
    if (slot->device == nullptr) return kOfxStatErrMemory;
    // The host image is uploaded to the device before the render, on the upload stream chosen
    // above.
    if (!deviceCopyIn(slot->device, target, uploadStream, late || lateLegacy)) {
      // On upload failure the legacy stream is settled first, and a fresh buffer is freed while a
      // ring slot keeps its own.
      if (lateLegacy) settleLegacyStream();
      if (slot == &fresh) deviceFree(fresh.device);
      return kOfxStatErrMemory;
    }
    context.deviceOutput = slot->device;
  }
  // A frame's work belongs on the frame's stream: work on the legacy default
  // stream meanwhile is flagged (the count is the device's, so any render's).
  renderStarted();
  const std::uint64_t legacyBefore = legacyStreamCallsDuringRender();
  // Pending device work is sampled before and after the action; the growth, or 0 if it shrank, is
  // stored as the work this render left in flight.
  const std::uint64_t pendingBefore = pendingDeviceWork();
  OfxStatus status = core_.callMain(kOfxImageEffectActionRender, effect_->handle(), &in, nullptr, effect_.get(),
                                    ActionKind::Render, &context);
  const std::uint64_t pendingAfter = pendingDeviceWork();
  workInFlightAfterRender_.store(pendingAfter > pendingBefore ? pendingAfter - pendingBefore : 0);
  // Device images released during the action are freed on the stream each was uploaded on.
  for (const auto& [device, uploadStream] : context.releasedDeviceImages) deviceFree(device, uploadStream);
  // Only legacy calls made between the two samples count.
  const std::uint64_t legacyCalls = legacyStreamCallsDuringRender() - legacyBefore;
  renderFinished();
  if (legacyCalls > 0)
    core_.violations.add(ViolationKind::DefaultStreamInRender,
                         std::to_string(legacyCalls) + " call(s) on the legacy default stream during a render");
  if (r.cuda) {
    // A failed copy-back turns success into a memory error but does not hide a failure status the
    // plug-in returned.
    if (!deviceCopyBack(context.deviceOutput, target, uploadStream) && status == kOfxStatOK)
      status = kOfxStatErrMemory;
    // The legacy stream is settled only after the copy-back.
    if (lateLegacy) settleLegacyStream();
    if (slot == &fresh) deviceFree(fresh.device);
  }
  // The result is published under the state lock: a fresh image is moved, a ring image copied so
  // the slot keeps its buffer.
  std::lock_guard<std::mutex> lock(effect_->stateMutex);
  if (slot == &fresh) {
    output_ = std::move(fresh.image);
  } else {
    output_ = target;
  }
  return status;
}

// Wraps one render in a one-frame sequence; a default reply to begin counts as success.
OfxStatus EffectInstance::renderFrame(const RenderRequest& request) {
  const OfxStatus begin = beginSequenceRender(request.time, request.time, request);
  if (begin != kOfxStatOK && begin != kOfxStatReplyDefault) return begin;
  const OfxStatus rendered = render(request);
  // End is sent whenever begin succeeded, even after a failed render, whose status then takes
  // precedence; a default reply to end becomes OK.
  const OfxStatus end = endSequenceRender(request.time, request.time, request);
  if (rendered != kOfxStatOK) return rendered;
  return end == kOfxStatReplyDefault ? kOfxStatOK : end;
}

OfxStatus EffectInstance::isIdentity(const RenderRequest& r, IdentityResult& result) {
  // Uses the same scaled frame and window defaulting as render.
  const OfxRectI frame = scaled(effect_->frameBounds, r.scaleX, r.scaleY);
  OfxRectI window = r.window;
  if (window.x2 <= window.x1 || window.y2 <= window.y1) window = frame;
  PropertySet in("IsIdentity inArgs", &core_.violations);
  in.defineDouble(kOfxPropTime, {r.time}, 1, false);
  in.defineString(kOfxImageEffectPropFieldToRender, {r.field}, 1, false);
  in.defineInt(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2}, 4, false);
  in.defineDouble(kOfxImageEffectPropRenderScale, {r.scaleX, r.scaleY}, 2, false);
  PropertySet out("IsIdentity outArgs", &core_.violations);
  // The out arguments start as an empty clip name and the request time, so a plug-in that leaves
  // them unset yields those values.
  out.defineString(kOfxPropName, {""});
  out.defineDouble(kOfxPropTime, {r.time});
  const OfxStatus status = core_.callMain(kOfxImageEffectActionIsIdentity, effect_->handle(), &in, &out,
                                          effect_.get(), ActionKind::Render);
  result.clip = out.getString(kOfxPropName);
  result.time = out.getDouble(kOfxPropTime);
  return status;
}

OfxStatus EffectInstance::getRegionOfDefinition(double time, OfxRectD& rod, double scaleX, double scaleY) {
  PropertySet in("GetRegionOfDefinition inArgs", &core_.violations);
  in.defineDouble(kOfxPropTime, {time}, 1, false);
  in.defineDouble(kOfxImageEffectPropRenderScale, {scaleX, scaleY}, 2, false);
  PropertySet out("GetRegionOfDefinition outArgs", &core_.violations);
  const OfxRectI& b = effect_->frameBounds;
  // The region starts as the unscaled frame bounds and comes back unchanged if the plug-in does
  // not set it.
  out.defineDouble(kOfxImageEffectPropRegionOfDefinition, {double(b.x1), double(b.y1), double(b.x2), double(b.y2)}, 4);
  const OfxStatus status = core_.callMain(kOfxImageEffectActionGetRegionOfDefinition, effect_->handle(), &in, &out,
                                          effect_.get(), ActionKind::Render);
  const auto r = out.getDoubles(kOfxImageEffectPropRegionOfDefinition);
  rod = OfxRectD{r[0], r[1], r[2], r[3]};
  return status;
}

OfxStatus EffectInstance::getClipPreferences(PropertySet& out) {
  // The caller's set is renamed and tied to the violation log before use.
  out.setOwner("GetClipPreferences outArgs");
  out.setViolations(&core_.violations);
  for (const auto& c : effect_->clips) {
    // Each clip's preference keys are the property prefix followed by the clip name, seeded with
    // the clip's current components, depth and pixel aspect ratio.
    out.defineString(kOfxImageClipPropComponents_ + c->name, {c->props.getString(kOfxImageEffectPropComponents)});
    out.defineString(kOfxImageClipPropDepth_ + c->name, {c->props.getString(kOfxImageEffectPropPixelDepth)});
    out.defineDouble(kOfxImageClipPropPAR_ + c->name, {c->props.getDouble(kOfxImagePropPixelAspectRatio)});
    // Every clip except the output gets an empty preferred colourspaces list.
    if (c->name != kOfxImageEffectOutputClipName)
      out.defineString(kOfxImageClipPropPreferredColourspaces_ + c->name, {}, 0);
  }
  // Effect-wide defaults: the host's frame rate, no field order, premultiplied, no continuous
  // samples, not frame varying.
  out.defineDouble(kOfxImageEffectPropFrameRate, {core_.config.frameRate});
  out.defineString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone});
  out.defineString(kOfxImageEffectPropPreMultiplication, {kOfxImagePreMultiplied});
  out.defineInt(kOfxImageClipPropContinuousSamples, {0});
  out.defineInt(kOfxImageEffectFrameVarying, {0});
  const OfxStatus status = core_.callMain(kOfxImageEffectActionGetClipPreferences, effect_->handle(), nullptr, &out,
                                          effect_.get(), ActionKind::Main);
  // A failure or a default reply leaves the clips unchanged.
  if (status != kOfxStatOK) return status;
  // The host applies what the plug-in asked for.
  for (const auto& c : effect_->clips) {
    c->props.setString(kOfxImageEffectPropComponents, out.getString(kOfxImageClipPropComponents_ + c->name));
    c->props.setString(kOfxImageEffectPropPixelDepth, out.getString(kOfxImageClipPropDepth_ + c->name));
    c->props.setDouble(kOfxImagePropPixelAspectRatio, out.getDouble(kOfxImageClipPropPAR_ + c->name));
  }
  // Premultiplication is applied only to the output clip, when it exists.
  if (Clip* output = effect_->findClip(kOfxImageEffectOutputClipName))
    output->props.setString(kOfxImageEffectPropPreMultiplication,
                            out.getString(kOfxImageEffectPropPreMultiplication));
  return status;
}

OfxStatus EffectInstance::getClipPreferences() {
  // For callers that do not need the out arguments.
  PropertySet out;
  return getClipPreferences(out);
}

namespace {
// Sends an action with no in or out arguments.
OfxStatus simple(HostCore& core, Effect& e, const char* action) {
  return core.callMain(action, e.handle(), nullptr, nullptr, &e, ActionKind::Main);
}
}  // namespace

OfxStatus EffectInstance::purgeCaches() { return simple(core_, *effect_, kOfxActionPurgeCaches); }
OfxStatus EffectInstance::syncPrivateData() { return simple(core_, *effect_, kOfxActionSyncPrivateData); }
OfxStatus EffectInstance::beginInstanceEdit() { return simple(core_, *effect_, kOfxActionBeginInstanceEdit); }
OfxStatus EffectInstance::endInstanceEdit() { return simple(core_, *effect_, kOfxActionEndInstanceEdit); }

std::unique_ptr<OverlayInteract> EffectInstance::createOverlay(OfxStatus* status) {
  OfxPluginEntryPoint* entry = nullptr;
  bool v2 = false;
  if (core_.describeDescriptor) {
    const PropertySet& p = core_.describeDescriptor->props;
    // A V2 overlay entry point is preferred; the V1 one is read only when no V2 pointer is set.
    void* v2Entry = p.getPointer(kOfxImageEffectPluginPropOverlayInteractV2);
    v2 = v2Entry != nullptr;
    entry = reinterpret_cast<OfxPluginEntryPoint*>(v2Entry ? v2Entry
                                                           : p.getPointer(kOfxImageEffectPluginPropOverlayInteractV1));
  }
  // Without an entry point, or with overlays turned off in the host config, the status is missing
  // host feature and no overlay is made.
  if (!entry || !core_.config.supportsOverlays) {
    if (status) *status = kOfxStatErrMissingHostFeature;
    return nullptr;
  }
  auto overlay = std::make_unique<OverlayInteract>(core_, *effect_, entry, v2);
  // The status pointer is optional; when given it receives the creation status.
  if (status) *status = overlay->createStatus();
  // Creation that returned neither OK nor a default reply destroys the overlay and returns null.
  if (overlay->createStatus() != kOfxStatOK && overlay->createStatus() != kOfxStatReplyDefault) return nullptr;
  return overlay;
}

// Returns a copy taken under the state lock, so the caller can read it while the plug-in keeps
// running.
std::vector<UndoBlock> EffectInstance::undoBlocks() const {
  std::lock_guard<std::mutex> lock(effect_->stateMutex);
  return effect_->undoBlocks;
}

int EffectInstance::openUndoBlocks() const {
  std::lock_guard<std::mutex> lock(effect_->stateMutex);
  return effect_->openUndoDepth;
}

// A copy of the persistent messages taken under the state lock.
std::vector<std::string> EffectInstance::persistentMessages() const {
  std::lock_guard<std::mutex> lock(effect_->stateMutex);
  return effect_->persistentMessages;
}

}  // namespace orvix::testhost
