// The image-effect suite: effect and clip property sets, clips, images and image memory.
#include <atomic>
#include <cstdlib>
#include <new>

#include "host/HostCore.h"
#include "os/AlignedMemory.h"
#include "host/PropertySchemas.h"

namespace orvix::testhost {

namespace {

// The tag lets handleCast reject handles of another kind. locks is only counted up and down;
// imageMemoryFree deletes the block whatever its value.
struct ImageMemory {
  HandleTag tag_ = HandleTag::ImageMemory;
  void* data = nullptr;
  int locks = 0;
  ~ImageMemory() {
    tag_ = HandleTag::Dead;
    orvix::os::alignedFree(data);
  }
};

// Atomic so that concurrent clipGetImage calls never hand out the same serial.
std::atomic<unsigned long long> gImageSerial{0};

Effect* effectOf(OfxImageEffectHandle h) { return handleCast<Effect>(h, HandleTag::Effect); }
Clip* clipOf(OfxImageClipHandle h) { return handleCast<Clip>(h, HandleTag::Clip); }

// Without a core, nothing is recorded.
void reportWrongAction(HostCore* core, const std::string& text) {
  if (core) core->violations.add(ViolationKind::WrongAction, text);
}

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* out) {
  Effect* e = effectOf(h);
  if (!e || !out) return kOfxStatErrBadHandle;
  *out = e->props.handle();
  return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* out) {
  Effect* e = effectOf(h);
  if (!e || !out) return kOfxStatErrBadHandle;
  *out = reinterpret_cast<OfxParamSetHandle>(&e->params);
  return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* out) {
  Effect* e = effectOf(h);
  if (!e || !name) return kOfxStatErrBadHandle;
  ActionScope* scope = ActionScope::current();
  // Allowed only on a descriptor while a describe-in-context action is running; any other call is
  // recorded as a violation.
  if (!e->isDescriptor || !scope || scope->kind != ActionKind::DescribeInContext) {
    reportWrongAction(e->core, std::string("clipDefine(") + name + ") outside describe in context");
    return kOfxStatErrUnsupported;
  }
  // A duplicate name returns kOfxStatErrExists and leaves the existing clip untouched.
  if (e->findClip(name)) return kOfxStatErrExists;
  try {
    auto clip = std::make_unique<Clip>(e, name, true);
    clip->props.setOwner(std::string("clip descriptor ") + name);
    clip->props.setViolations(&e->core->violations);
    clip->props.setStrict(e->core->config.strictProperties);
    declareClipDescriptorProps(clip->props, name);
    if (out) *out = clip->props.handle();
    // The clip is appended only after its properties are built, so a throw earlier in the block
    // leaves clips unchanged.
    e->clips.push_back(std::move(clip));
    return kOfxStatOK;
  } catch (...) {
    return kOfxStatErrMemory;
  }
}

OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
  Effect* e = effectOf(h);
  if (!e || !name || !clip) return kOfxStatErrBadHandle;
  // Instance-only call: a descriptor handle is recorded as a violation. An unknown name gives
  // kOfxStatErrUnknown, and the props out-pointer is optional.
  if (e->isDescriptor) {
    reportWrongAction(e->core, std::string("clipGetHandle(") + name + ") on a descriptor");
    return kOfxStatErrBadHandle;
  }
  Clip* c = e->findClip(name);
  if (!c) return kOfxStatErrUnknown;
  *clip = reinterpret_cast<OfxImageClipHandle>(c);
  if (props) *props = c->props.handle();
  return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle* out) {
  Clip* c = clipOf(h);
  if (!c || !out) return kOfxStatErrBadHandle;
  *out = c->props.handle();
  return kOfxStatOK;
}

// The lower corner truncates and the upper corner adds 0.5 before truncating. Example:
// {3,0,1919,1080} at scale 0.5 becomes {1,0,960,540}.
OfxRectI scaledBounds(const OfxRectI& b, double sx, double sy) {
  return OfxRectI{int(b.x1 * sx), int(b.y1 * sy), int(b.x2 * sx + 0.5), int(b.y2 * sy + 0.5)};
}

// The requested region is unused; the whole image is handed out. The output image comes from the
// running render, or the device output for CUDA renders, and outside a render the call fails. An
// input needs a connected clip and an image for that time; keepAlive holds that image until
// release.
OfxStatus clipGetImage(OfxImageClipHandle h, OfxTime time, const OfxRectD*, OfxPropertySetHandle* out) {
  Clip* c = clipOf(h);
  if (!c || !out) return kOfxStatErrBadHandle;
  if (c->isDescriptor) return kOfxStatErrBadHandle;
  HostCore* core = c->owner->core;
  ActionScope* scope = ActionScope::current();
  RenderContext* render = scope ? scope->render : nullptr;
  const bool isOutput = c->name == kOfxImageEffectOutputClipName;
  try {
    auto record = std::make_unique<ImageRecord>();
    record->clip = c->name;
    HostImage* image = nullptr;
    void* data = nullptr;
    if (isOutput) {
      if (!render || !render->output) return kOfxStatFailed;
      image = render->output;
      data = render->cuda ? render->deviceOutput : image->data();
    } else {
      if (!c->props.getInt(kOfxImageClipPropConnected)) return kOfxStatFailed;
      record->keepAlive = c->images.at(time);
      if (!record->keepAlive) return kOfxStatFailed;
      image = record->keepAlive.get();
      data = image->data();
      if (render && render->cuda) {
        // Legacy-stream uploads take priority over the render's stream. An inputDevice of zero or
        // more overrides the render's device.
        void* uploadStream = render->lateLegacyUploads ? legacyStream() : render->cudaStream;
        const bool late = render->lateUploads || render->lateLegacyUploads;
        record->deviceCopy =
            deviceCopyOf(*image, uploadStream, late, render->inputDevice >= 0 ? render->inputDevice : render->cudaDevice,
                         core->config.deviceImageOffset);
        // Recorded only when the upload may still be pending. Non-late uploads have already
        // completed on a private stream that the copy waited for.
        if (late) record->uploadStream = uploadStream;
        if (!record->deviceCopy) return kOfxStatErrMemory;
        data = record->deviceCopy;
      }
    }
    PropertySet& p = record->props;
    p.setOwner("image of clip " + c->name);
    p.setViolations(&core->violations);
    // Outside a render, the scale is 1 in both directions.
    const double sx = render ? render->scaleX : 1.0, sy = render ? render->scaleY : 1.0;
    p.defineString(kOfxPropType, {kOfxTypeImage}, 1, false);
    p.defineString(kOfxImageEffectPropPixelDepth, {c->props.getString(kOfxImageEffectPropPixelDepth)}, 1, false);
    p.defineString(kOfxImageEffectPropComponents, {c->props.getString(kOfxImageEffectPropComponents)}, 1, false);
    p.defineString(kOfxImageEffectPropPreMultiplication,
                   {c->props.getString(kOfxImageEffectPropPreMultiplication)}, 1, false);
    p.defineDouble(kOfxImageEffectPropRenderScale, {sx, sy}, 2, false);
    p.defineDouble(kOfxImagePropPixelAspectRatio, {c->props.getDouble(kOfxImagePropPixelAspectRatio)}, 1, false);
    p.definePointer(kOfxImagePropData, {data}, 1, false);
    const OfxRectI b = image->bounds();
    p.defineInt(kOfxImagePropBounds, {b.x1, b.y1, b.x2, b.y2}, 4, false);
    // The output reports the effect's frame bounds at render scale as its region of definition;
    // inputs report their own bounds.
    const OfxRectI rod = isOutput ? scaledBounds(c->owner->frameBounds, sx, sy) : b;
    p.defineInt(kOfxImagePropRegionOfDefinition, {rod.x1, rod.y1, rod.x2, rod.y2}, 4, false);
    p.defineInt(kOfxImagePropRowBytes, {image->rowBytes()}, 1, false);
    p.defineString(kOfxImagePropField, {render ? render->field : std::string(kOfxImageFieldNone)}, 1, false);
    // Pre-increment, so the first image is numbered 1; a clip named Source would first get
    // "Source#1".
    p.defineString(kOfxImagePropUniqueIdentifier, {c->name + "#" + std::to_string(++gImageSerial)}, 1, false);
    *out = core->addImage(std::move(record))->props.handle();
    return kOfxStatOK;
  } catch (const std::bad_alloc&) {
    return kOfxStatErrMemory;
  } catch (...) {
    return kOfxStatFailed;
  }
}

OfxStatus clipReleaseImage(OfxPropertySetHandle h) {
  PropertySet* props = PropertySet::fromHandle(h);
  // The core comes from the current action if one is running, otherwise from the active host. A
  // null or unknown handle is recorded as a violation.
  HostCore* core = ActionScope::current() ? ActionScope::current()->core : HostCore::active();
  if (props && core && core->releaseImage(props)) return kOfxStatOK;
  if (core) core->violations.add(ViolationKind::BadHandle, "clipReleaseImage with a handle that is not a live image");
  return kOfxStatErrBadHandle;
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle h, OfxTime time, OfxRectD* bounds) {
  Clip* c = clipOf(h);
  if (!c || !bounds || c->isDescriptor) return kOfxStatErrBadHandle;
  // The output clip always counts as connected. A region override wins, but an unconnected input
  // still reports an empty rectangle.
  const bool connected = c->name == kOfxImageEffectOutputClipName || c->props.getInt(kOfxImageClipPropConnected);
  if (c->hasRegionOverride) {
    *bounds = connected ? c->regionOverride : OfxRectD{0, 0, 0, 0};
    return kOfxStatOK;
  }
  OfxRectI r = c->owner->frameBounds;
  if (c->name != kOfxImageEffectOutputClipName) {
    auto image = c->images.at(time);
    if (!image || !c->props.getInt(kOfxImageClipPropConnected)) {
      *bounds = OfxRectD{0, 0, 0, 0};
      return kOfxStatOK;
    }
    r = image->bounds();
  }
  // Only x is scaled by the pixel aspect ratio. For example, {0,0,720,576} with a ratio of 2 gives
  // {0,0,1440,576}. The output uses the frame bounds without render scale.
  const double par = c->props.getDouble(kOfxImagePropPixelAspectRatio);
  *bounds = OfxRectD{r.x1 * par, double(r.y1), r.x2 * par, double(r.y2)};
  return kOfxStatOK;
}

// Returns 1 only for a valid effect handle whose abort has been requested.
int abortRender(OfxImageEffectHandle h) {
  Effect* e = effectOf(h);
  return e && e->abortRequested ? 1 : 0;
}

// The effect handle is not used. Sizes within 16 of SIZE_MAX are refused before the added 16 bytes
// could overflow, and a request for zero bytes still allocates 16.
OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t bytes, OfxImageMemoryHandle* out) {
  if (!out) return kOfxStatErrBadHandle;
  auto* memory = new (std::nothrow) ImageMemory;
  if (!memory) return kOfxStatErrMemory;
  memory->data = bytes > SIZE_MAX - 16 ? nullptr : orvix::os::alignedAlloc(16, bytes + 16);
  if (!memory->data) {
    delete memory;
    return kOfxStatErrMemory;
  }
  *out = reinterpret_cast<OfxImageMemoryHandle>(memory);
  return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle h) {
  auto* memory = handleCast<ImageMemory>(h, HandleTag::ImageMemory);
  if (!memory) return kOfxStatErrBadHandle;
  delete memory;
  return kOfxStatOK;
}

// Each lock raises the count and returns the same pointer.
OfxStatus imageMemoryLock(OfxImageMemoryHandle h, void** out) {
  auto* memory = handleCast<ImageMemory>(h, HandleTag::ImageMemory);
  if (!memory || !out) return kOfxStatErrBadHandle;
  ++memory->locks;
  *out = memory->data;
  return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle h) {
  auto* memory = handleCast<ImageMemory>(h, HandleTag::ImageMemory);
  if (!memory) return kOfxStatErrBadHandle;
  // Unlocking a block that is not locked keeps the count at zero and still returns OK.
  if (memory->locks > 0) --memory->locks;
  return kOfxStatOK;
}

// Positional initialisation, so the entries must follow the field order of OfxImageEffectSuiteV1.
const OfxImageEffectSuiteV1 kSuite = {getPropertySet,  getParamSet,      clipDefine,       clipGetHandle,
                                      clipGetPropertySet, clipGetImage, clipReleaseImage, clipGetRegionOfDefinition,
                                      abortRender,     imageMemoryAlloc, imageMemoryFree,  imageMemoryLock,
                                      imageMemoryUnlock};

}  // namespace

// The table has static storage, so the pointer stays valid for the whole program.
const OfxImageEffectSuiteV1* imageEffectSuite() { return &kSuite; }

}  // namespace orvix::testhost
