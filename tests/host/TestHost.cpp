/*
 * Drives a plug-in binary through the sequence a host uses: loadBinary lists its plug-ins,
 * loadPlugin sends Load, describe and describeInContext build descriptors, and createInstance
 * turns a context descriptor into a live instance. TestHost owns one HostCore that holds all
 * state, including the library, descriptors, message and action records, and the current time, and
 * the suite functions reach the same core. Each step needs the one before it: describeInContext
 * needs describe, createInstance needs the context to have been described. The query methods read
 * those stored descriptors and throw when a requested one is missing, while records and time are
 * copied out under the core's mutexes.
 */
#include "host/TestHost.h"

#include <algorithm>
#include <stdexcept>

#include "host/HostCore.h"
#include "host/ParamInstancePolicy.h"
#include "host/OverlayInteract.h"
#include "host/PropertySchemas.h"

namespace orvix::testhost {

TestHost::TestHost(HostConfig config) : core_(std::make_unique<HostCore>(std::move(config))) {}

// Unloading here sends Unload and drops the library before the core is freed.
TestHost::~TestHost() { unloadBinary(); }

const HostConfig& TestHost::config() const { return core_->config; }
Violations& TestHost::violations() { return core_->violations; }
const Violations& TestHost::violations() const { return core_->violations; }
HostCore& TestHost::core() { return *core_; }

bool TestHost::loadBinary(const std::string& path, std::string* error) {
  // Any earlier binary, its plug-in and its descriptors are released first, so one TestHost can
  // load several binaries in turn.
  unloadBinary();
  auto library = PluginLibrary::open(path, error);
  if (!library) return false;
  HostCore& c = *core_;
  c.library = std::move(library);
  // Makes this core the one suite calls fall back to when a call carries no effect handle and no
  // action is running.
  c.makeActive();
  // -1 means OfxSetHost was not called: either the binary does not export it or the config turns
  // it off.
  c.setHostStatus = -1;
  if (c.library->setHost && c.config.offerOpenSetHost) {
    c.setHostStatus = c.library->setHost(&c.ofxHost);
    // "Nothing for this host": the binary stays loaded but offers no plug-ins.
    if (c.setHostStatus == kOfxStatFailed) return true;
  }
  const int count = c.library->getNumberOfPlugins();
  for (int i = 0; i < count; ++i) {
    OfxPlugin* plugin = c.library->getPlugin(i);
    // Null entries are skipped, and records and pointers are pushed together, so the same index
    // selects both.
    if (!plugin) continue;
    PluginRecord record;
    record.identifier = plugin->pluginIdentifier ? plugin->pluginIdentifier : "";
    record.api = plugin->pluginApi ? plugin->pluginApi : "";
    record.apiVersion = plugin->apiVersion;
    record.versionMajor = plugin->pluginVersionMajor;
    record.versionMinor = plugin->pluginVersionMinor;
    c.plugins.push_back(record);
    c.pluginPointers.push_back(plugin);
  }
  return true;
}

bool TestHost::binaryLoaded() const { return core_->library != nullptr; }

const std::string& TestHost::binaryPath() const {
  static const std::string none;
  return core_->library ? core_->library->binaryPath() : none;
}

const std::string& TestHost::bundlePath() const {
  static const std::string none;
  return core_->library ? core_->library->bundlePath() : none;
}

int TestHost::setHostStatus() const { return core_->setHostStatus; }
int TestHost::pluginCount() const { return static_cast<int>(core_->plugins.size()); }
const std::vector<PluginRecord>& TestHost::plugins() const { return core_->plugins; }

void TestHost::unloadBinary() {
  HostCore& c = *core_;
  // Unload is sent while the library is still loaded, since its entry point lives in that code.
  if (c.pluginLoaded) unloadPlugin();
  c.contexts.clear();
  c.describeDescriptor.reset();
  c.interactDescriptor.reset();
  c.interactDescribed = false;
  c.plugin = nullptr;
  c.pluginPointers.clear();
  c.plugins.clear();
  // Resetting the library last means nothing above calls into it after the binary is closed.
  c.library.reset();
}

OfxStatus TestHost::loadPlugin(int index) {
  HostCore& c = *core_;
  // An index outside the listed plug-ins returns kOfxStatErrBadIndex before any plug-in code runs.
  if (index < 0 || index >= static_cast<int>(c.pluginPointers.size())) return kOfxStatErrBadIndex;
  OfxPlugin* plugin = c.pluginPointers[index];
  const std::string api = plugin->pluginApi ? plugin->pluginApi : "";
  // Only image-effect plug-ins of the supported API version that have both entry points can be
  // loaded; others give kOfxStatErrUnsupported.
  if (api != kOfxImageEffectPluginApi || plugin->apiVersion != kOfxImageEffectPluginApiVersion || !plugin->setHost ||
      !plugin->mainEntry)
    return kOfxStatErrUnsupported;
  c.plugin = plugin;
  // The plug-in's own setHost is called before Load so that suites can be fetched during Load.
  plugin->setHost(&c.ofxHost);
  const OfxStatus status = c.callMain(kOfxActionLoad, nullptr, nullptr, nullptr, nullptr, ActionKind::Main);
  // kOfxStatReplyDefault counts as loaded too; any other status leaves the plug-in unloaded.
  c.pluginLoaded = status == kOfxStatOK || status == kOfxStatReplyDefault;
  return status;
}

bool TestHost::pluginLoaded() const { return core_->pluginLoaded; }

OfxStatus TestHost::unloadPlugin() {
  HostCore& c = *core_;
  if (!c.pluginLoaded) return kOfxStatFailed;
  const OfxStatus status = c.callMain(kOfxActionUnload, nullptr, nullptr, nullptr, nullptr, ActionKind::Main);
  // Cleared even when Unload fails, so Unload is not sent a second time.
  c.pluginLoaded = false;
  return status;
}

OfxStatus TestHost::callMainEntry(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs) {
  // A handle that is not an effect is still sent, with no effect passed to the bookkeeping.
  Effect* effect = handleCast<Effect>(handle, HandleTag::Effect);
  return core_->callMain(action, handle, inArgs, outArgs, effect, ActionKind::Main);
}

namespace {
// Names the set, routes its violations to the core's list and applies the config's strict-property
// setting.
void prepareSet(PropertySet& props, const std::string& owner, HostCore& core) {
  props.setOwner(owner);
  props.setViolations(&core.violations);
  props.setStrict(core.config.strictProperties);
}
}  // namespace

OfxStatus TestHost::describe() {
  HostCore& c = *core_;
  if (!c.pluginLoaded) return kOfxStatErrBadHandle;
  auto descriptor = std::make_unique<Effect>(&c, true, "");
  prepareSet(descriptor->props, "effect descriptor", c);
  declareEffectDescriptorProps(descriptor->props, bundlePath());
  Effect* raw = descriptor.get();
  // Stored before the action runs, so a failed describe still replaces any earlier descriptor.
  c.describeDescriptor = std::move(descriptor);
  return c.callMain(kOfxActionDescribe, raw->handle(), nullptr, nullptr, raw, ActionKind::Describe);
}

OfxStatus TestHost::describeInContext(const std::string& context) {
  HostCore& c = *core_;
  if (!c.describeDescriptor) return kOfxStatErrBadHandle;
  auto descriptor = std::make_unique<Effect>(&c, true, context);
  // Each context descriptor starts from a copy of what describe declared, then gets its own owner
  // label.
  descriptor->props = c.describeDescriptor->props;
  prepareSet(descriptor->props, "effect descriptor (" + context + ")", c);
  PropertySet in("DescribeInContext inArgs", &c.violations);
  in.defineString(kOfxImageEffectPropContext, {context}, 1, false);
  Effect* raw = descriptor.get();
  c.contexts[context] = std::move(descriptor);
  // Recorded before the call, so the parameter and clip queries with an empty context read this
  // one even if the action fails.
  c.lastContext = context;
  return c.callMain(kOfxImageEffectActionDescribeInContext, raw->handle(), &in, nullptr, raw,
                    ActionKind::DescribeInContext);
}

OfxStatus TestHost::describeAll() {
  if (!core_->pluginLoaded) {
    const OfxStatus status = loadPlugin(0);
    // Load may answer kOfxStatOK or kOfxStatReplyDefault; describe below must return exactly
    // kOfxStatOK.
    if (status != kOfxStatOK && status != kOfxStatReplyDefault) return status;
  }
  OfxStatus status = describe();
  if (status != kOfxStatOK) return status;
  const auto& hostContexts = core_->config.supportedContexts;
  for (const auto& context : core_->describeDescriptor->props.getStrings(kOfxImageEffectPropSupportedContexts)) {
    // Only contexts both sides support are described: a plug-in offering Filter and General on a
    // host that supports only Filter gets one describeInContext.
    if (std::find(hostContexts.begin(), hostContexts.end(), context) == hostContexts.end()) continue;
    status = describeInContext(context);
    if (status != kOfxStatOK) return status;
  }
  return kOfxStatOK;
}

std::unique_ptr<EffectInstance> TestHost::createInstance(const std::string& context, OfxStatus* status) {
  HostCore& c = *core_;
  auto found = c.contexts.find(context);
  if (found == c.contexts.end()) {
    // An undescribed context gives kOfxStatErrUnknown and no CreateInstance action.
    if (status) *status = kOfxStatErrUnknown;
    return nullptr;
  }
  const Effect& d = *found->second;
  auto effect = std::make_unique<Effect>(&c, false, context);
  prepareSet(effect->props, "effect instance (" + context + ")", c);
  declareEffectInstanceProps(effect->props, d.props, context, c.describeDescriptor->handle(), c.config);
  // Every new instance starts with a 640 by 480 frame.
  effect->frameBounds = OfxRectI{0, 0, 640, 480};
  for (const auto& dp : d.params.params) {
    auto p = std::make_unique<Param>(effect.get(), dp->name, dp->type, false);
    declareParamInstanceProps(p->props, dp->props);
    prepareSet(p->props, "param " + dp->name, c);
    installParamInstancePolicy(c, *p);
    // Curves and defaults come from the context descriptor, so the instance starts at the declared
    // default values.
    p->curves = dp->curves;
    p->resetToDefault();
    effect->params.params.push_back(std::move(p));
  }
  for (const auto& dc : d.clips) {
    auto clip = std::make_unique<Clip>(effect.get(), dc->name, false);
    declareClipInstanceProps(clip->props, dc->props, c.config);
    prepareSet(clip->props, "clip " + dc->name, c);
    effect->clips.push_back(std::move(clip));
  }
  auto instance = std::make_unique<EffectInstance>(c, std::move(effect));
  Effect& e = instance->effect();
  const OfxStatus created = c.callMain(kOfxActionCreateInstance, e.handle(), nullptr, nullptr, &e, ActionKind::Main);
  if (status) *status = created;
  if (created != kOfxStatOK && created != kOfxStatReplyDefault) {
    // The instance is destroyed on return, so its destructor reads createStatus_ before doing
    // anything else.
    instance->createStatus_ = created;  // no DestroyInstance for an instance that never existed
    return nullptr;
  }
  return instance;
}

const Effect& TestHost::descriptor() const {
  if (!core_->describeDescriptor) throw std::logic_error("the plug-in has not been described");
  return *core_->describeDescriptor;
}

std::vector<std::string> TestHost::describedContexts() const {
  std::vector<std::string> out;
  for (const auto& [name, effect] : core_->contexts) out.push_back(name);
  return out;
}

const Effect& TestHost::contextDescriptor(const std::string& context) const {
  // An empty context means the most recently described one.
  const std::string& key = context.empty() ? core_->lastContext : context;
  auto it = core_->contexts.find(key);
  if (it == core_->contexts.end()) throw std::out_of_range("context not described: " + key);
  return *it->second;
}

const Param& TestHost::param(const std::string& name) const { return param("", name); }

const Param& TestHost::param(const std::string& context, const std::string& name) const {
  const Param* p = contextDescriptor(context).findParam(name);
  if (!p) throw std::out_of_range("no parameter " + name);
  return *p;
}

bool TestHost::hasParam(const std::string& name) const {
  // Without any described context this returns false instead of letting contextDescriptor throw.
  return !core_->lastContext.empty() && contextDescriptor("").findParam(name) != nullptr;
}

const Clip& TestHost::clip(const std::string& name) const { return clip("", name); }

const Clip& TestHost::clip(const std::string& context, const std::string& name) const {
  const Clip* c = contextDescriptor(context).findClip(name);
  if (!c) throw std::out_of_range("no clip " + name);
  return *c;
}

std::vector<std::string> TestHost::paramNames(const std::string& context) const {
  return contextDescriptor(context).paramNames();
}

std::vector<std::string> TestHost::clipNames(const std::string& context) const {
  return contextDescriptor(context).clipNames();
}

OfxPluginEntryPoint* TestHost::overlayInteractEntry() const {
  if (!core_->describeDescriptor) return nullptr;
  const PropertySet& p = core_->describeDescriptor->props;
  // A version 2 entry takes precedence; otherwise the version 1 pointer is returned, which is null
  // when the plug-in set none.
  if (void* v2 = p.getPointer(kOfxImageEffectPluginPropOverlayInteractV2)) return reinterpret_cast<OfxPluginEntryPoint*>(v2);
  return reinterpret_cast<OfxPluginEntryPoint*>(p.getPointer(kOfxImageEffectPluginPropOverlayInteractV1));
}

bool TestHost::overlayIsV2() const {
  return core_->describeDescriptor &&
         core_->describeDescriptor->props.getPointer(kOfxImageEffectPluginPropOverlayInteractV2) != nullptr;
}

std::vector<Message> TestHost::messages() const {
  // Copies under recordMutex, so callers get a snapshot while plug-in threads keep adding
  // messages.
  std::lock_guard<std::mutex> lock(core_->recordMutex);
  return core_->messages;
}

std::vector<ActionRecord> TestHost::actionLog() const {
  std::lock_guard<std::mutex> lock(core_->recordMutex);
  return core_->actions;
}

void TestHost::clearActionLog() {
  std::lock_guard<std::mutex> lock(core_->recordMutex);
  core_->actions.clear();
}

const OfxHost* TestHost::ofxHost() const { return &core_->ofxHost; }
const void* TestHost::fetchSuite(const char* name, int version) const {
  return fetchSuiteFor(core_.get(), name, version);
}
PropertySet& TestHost::hostProperties() { return core_->hostProps; }

double TestHost::currentTime() const {
  std::lock_guard<std::mutex> lock(core_->timeMutex);
  return core_->currentTime;
}

void TestHost::setCurrentTime(double time) {
  std::lock_guard<std::mutex> lock(core_->timeMutex);
  // Unlike gotoTime this does not check the time-line bounds.
  core_->currentTime = time;
}

}  // namespace orvix::testhost
