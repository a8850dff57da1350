/*
 * Runs plug-in actions for one test host and tracks the image handles it gives out. callEntry
 * pushes a thread-local ActionScope, calls the entry point under an exception guard, then checks
 * lock balance and unreleased images and logs the action. Image records sit in a map keyed by the
 * address of their property set and guarded by imageMutex_. A process-wide active core serves
 * fetchSuite, which refuses host handles other than the one handed out.
 */
#include "host/HostCore.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "host/OverlayInteract.h"
#include "host/PropertySchemas.h"

namespace orvix::testhost {

namespace {
// Each thread has its own chain of scopes; nested actions link through outer.
thread_local ActionScope* tCurrentScope = nullptr;
std::atomic<HostCore*> gActiveCore{nullptr};

// The first argument must be the host member of the OfxHost the plug-in was given;
// a strict host answers anything else with no suite.
const void* fetchSuiteEntry(OfxPropertySetHandle host, const char* name, int version) {
  HostCore* core = HostCore::active();
  // With no active core, the handle goes unchecked and fetchSuiteFor receives a null core.
  if (core && host != core->ofxHost.host) {
    core->violations.add(ViolationKind::BadHandle, std::string("fetchSuite(") + (name ? name : "(null)") +
                                                       ") with a handle other than OfxHost::host");
    return nullptr;
  }
  return fetchSuiteFor(core, name, version);
}

// The actions a render thread may receive; setting values inside them is refused.
bool isRenderThreadAction(const std::string& action) {
  // callEntry reclassifies a Main-kind call of any of these actions as Render.
  return action == kOfxImageEffectActionRender || action == kOfxImageEffectActionBeginSequenceRender ||
         action == kOfxImageEffectActionEndSequenceRender || action == kOfxImageEffectActionIsIdentity ||
         action == kOfxImageEffectActionGetFramesNeeded || action == kOfxImageEffectActionGetRegionOfDefinition ||
         action == kOfxImageEffectActionGetRegionsOfInterest;
}
}  // namespace

ActionScope* ActionScope::current() { return tCurrentScope; }

// The member order config, violations, hostProps, ofxHost matters: hostProps needs &violations,
// and declareHostProps reads config.
HostCore::HostCore(HostConfig cfg) : config(std::move(cfg)), hostProps("host", &violations) {
  declareHostProps(hostProps, config);
  ofxHost.host = config.provideHostDescription ? hostProps.handle() : nullptr;
  ofxHost.fetchSuite = &fetchSuiteEntry;
}

HostCore::~HostCore() {
  HostCore* self = this;
  // compare_exchange clears the global only if it still points here, so destroying an older core
  // leaves a newer active one in place.
  gActiveCore.compare_exchange_strong(self, nullptr);
  std::lock_guard<std::mutex> lock(imageMutex_);
  for (auto& [props, record] : images_) deviceFree(record->deviceCopy, record->uploadStream);
}

HostCore* HostCore::active() { return gActiveCore.load(); }
void HostCore::makeActive() { gActiveCore.store(this); }

OfxStatus HostCore::callEntry(OfxPluginEntryPoint* entry, const char* action, const void* handle,
                              PropertySet* inArgs, PropertySet* outArgs, Effect* effect, ActionKind kind,
                              RenderContext* render) {
  if (!entry) return kOfxStatErrMissingHostFeature;
  ActionScope scope;
  scope.core = this;
  scope.effect = effect;
  scope.action = action;
  // For example, the render action sent with ActionKind::Main runs as ActionKind::Render.
  scope.kind = (kind == ActionKind::Main && isRenderThreadAction(action)) ? ActionKind::Render : kind;
  scope.render = render;
  scope.outer = tCurrentScope;
  tCurrentScope = &scope;

  // Taken before the call, so a nested action is judged only by its own change in the lock count.
  const int locksHeldBefore = hostLocksHeldByThisThread();
  // Stays fatal when the plug-in throws.
  OfxStatus status = kOfxStatErrFatal;
  try {
    status = entry(action, handle, inArgs ? inArgs->handle() : nullptr, outArgs ? outArgs->handle() : nullptr);
  } catch (const std::exception& e) {
    violations.add(ViolationKind::ExceptionEscaped, std::string(action) + ": " + e.what());
  } catch (...) {
    violations.add(ViolationKind::ExceptionEscaped, std::string(action) + ": unknown exception");
  }
  // The scope is popped before the image loop, so releaseImage edits only enclosing scopes' lists,
  // never the list being iterated. For the same reason, a leftover device copy is deferred only
  // when an enclosing scope has a render context.
  tCurrentScope = scope.outer;
  if (hostLocksHeldByThisThread() > locksHeldBefore) {
    violations.add(ViolationKind::UnbalancedLock, std::string("a host mutex was still locked when ") + action +
                                                      " returned");
  }

  for (PropertySet* image : scope.images) {
    std::string clip;
    // Skips handles already released, e.g. from another thread.
    if (!liveImageClip(image, clip)) continue;  // released from another thread
    violations.add(ViolationKind::ImageNotReleased,
                   "image of clip " + clip + " fetched in " + action + " was not released");
    releaseImage(image);
  }
  {
    // Actions can run on several threads, so the shared log is locked.
    std::lock_guard<std::mutex> lock(recordMutex);
    actions.push_back({action, handle, status});
  }
  return status;
}

OfxStatus HostCore::callMain(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs,
                             Effect* effect, ActionKind kind, RenderContext* render) {
  if (!plugin) return kOfxStatErrBadHandle;
  return callEntry(plugin->mainEntry, action, handle, inArgs, outArgs, effect, kind, render);
}

OfxStatus HostCore::sendInstanceChanged(Effect* effect, const std::string& type, const std::string& name,
                                        const std::string& reason, double time) {
  PropertySet begin("BeginInstanceChanged inArgs", &violations);
  begin.defineString(kOfxPropChangeReason, {reason}, 1, false);
  PropertySet change("InstanceChanged inArgs", &violations);
  change.defineString(kOfxPropType, {type}, 1, false);
  change.defineString(kOfxPropName, {name}, 1, false);
  change.defineString(kOfxPropChangeReason, {reason}, 1, false);
  change.defineDouble(kOfxPropTime, {time}, 1, false);
  change.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0}, 2, false);
  PropertySet end("EndInstanceChanged inArgs", &violations);
  end.defineString(kOfxPropChangeReason, {reason}, 1, false);
  const void* h = effect->handle();
  // The Begin and End statuses are ignored; only the InstanceChanged status is returned.
  callMain(kOfxActionBeginInstanceChanged, h, &begin, nullptr, effect, ActionKind::InstanceChange);
  const OfxStatus status =
      callMain(kOfxActionInstanceChanged, h, &change, nullptr, effect, ActionKind::InstanceChange);
  callMain(kOfxActionEndInstanceChanged, h, &end, nullptr, effect, ActionKind::InstanceChange);
  return status;
}

ImageRecord* HostCore::addImage(std::unique_ptr<ImageRecord> record) {
  ImageRecord* raw = record.get();
  {
    std::lock_guard<std::mutex> lock(imageMutex_);
    // The key is the address of props inside the heap-held record, so it stays valid while the
    // record lives.
    images_[&raw->props] = std::move(record);
  }
  // Registering with the current action lets callEntry report the handle if the action never
  // releases it.
  if (ActionScope* scope = ActionScope::current()) scope->images.push_back(&raw->props);
  return raw;
}

bool HostCore::liveImageClip(PropertySet* props, std::string& clip) {
  std::lock_guard<std::mutex> lock(imageMutex_);
  auto it = images_.find(props);
  if (it == images_.end()) return false;
  clip = it->second->clip;
  return true;
}

bool HostCore::releaseImage(PropertySet* props) {
  std::unique_ptr<ImageRecord> record;
  {
    std::lock_guard<std::mutex> lock(imageMutex_);
    auto it = images_.find(props);
    if (it == images_.end()) return false;
    // The record is moved out under the lock, so the work after it runs unlocked.
    record = std::move(it->second);
    images_.erase(it);
  }
  // This thread's whole scope chain is walked, because an image may be released in an action
  // nested below the one that fetched it.
  for (ActionScope* scope = ActionScope::current(); scope; scope = scope->outer) {
    auto& list = scope->images;
    list.erase(std::remove(list.begin(), list.end(), props), list.end());
  }
  ActionScope* current = ActionScope::current();
  // During a render the device copy is kept in releasedDeviceImages instead of being freed,
  // because a free waits for the whole device and would hide a plug-in that returns with work in
  // flight.
  if (record->deviceCopy && current && current->render) {
    current->render->releasedDeviceImages.emplace_back(record->deviceCopy, record->uploadStream);
    return true;
  }
  deviceFree(record->deviceCopy, record->uploadStream);
  return true;
}

void HostCore::addMessage(Message message) {
  std::lock_guard<std::mutex> lock(recordMutex);
  messages.push_back(std::move(message));
}

}  // namespace orvix::testhost
