#pragma once
// The state one test host shares between its public classes and the C suite
// functions the plug-in calls. Internal to the test host.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/HostConfig.h"
#include "host/HostImage.h"
#include "host/HostObjects.h"
#include "host/PluginLibrary.h"
#include "host/PropertySet.h"
#include "host/TestHost.h"
#include "host/Violations.h"
#include "ofxImageEffect.h"

namespace orvix::testhost {

class Interact;

enum class ActionKind { Main, Describe, DescribeInContext, Render, Interact, InstanceChange };

// What a render-thread action renders into and how images are handed out.
struct RenderContext {
  double scaleX = 1.0, scaleY = 1.0;
  std::string field = "OfxFieldNone";
  bool cuda = false;
  HostImage* output = nullptr;      // host-memory output for the Output clip
  void* deviceOutput = nullptr;     // device copy of the output when cuda is set
  void* cudaStream = nullptr;       // the stream handed to the plug-in, if any
  bool lateUploads = false;         // the host's uploads complete late, in that stream's order
  bool lateLegacyUploads = false;   // the host's uploads complete late, on the legacy default stream
  int cudaDevice = -1;              // the device of the host's images (-1: the thread's current one)
  int inputDevice = -1;             // the device of the input images when not cudaDevice's
  // Device copies of the images the plug-in released during the render, with the stream their
  // upload may still be pending on. A host keeps such buffers past the render (in its cache)
  // rather than free them at once: a free waits for the whole device and would hide a plug-in
  // that returns with its work in flight.
  std::vector<std::pair<void*, void*>> releasedDeviceImages;
};

// One image handle given to the plug-in.
struct ImageRecord {
  PropertySet props;
  std::shared_ptr<HostImage> keepAlive;
  void* deviceCopy = nullptr;  // owned; freed on release
  void* uploadStream = nullptr;  // where deviceCopy's upload may still be pending
  std::string clip;
};

// The action running on this thread (actions may nest on the main thread).
struct ActionScope {
  HostCore* core = nullptr;
  Effect* effect = nullptr;
  std::string action;
  ActionKind kind = ActionKind::Main;
  RenderContext* render = nullptr;
  std::vector<PropertySet*> images;  // image handles fetched in this action
  ActionScope* outer = nullptr;
  static ActionScope* current();
};

class HostCore {
 public:
  explicit HostCore(HostConfig config);
  ~HostCore();

  HostConfig config;
  Violations violations;
  PropertySet hostProps;
  OfxHost ofxHost{};

  std::unique_ptr<PluginLibrary> library;
  std::vector<OfxPlugin*> pluginPointers;
  std::vector<PluginRecord> plugins;
  int setHostStatus = -1;
  OfxPlugin* plugin = nullptr;  // the selected plug-in
  bool pluginLoaded = false;

  std::unique_ptr<Effect> describeDescriptor;
  std::map<std::string, std::unique_ptr<Effect>> contexts;
  std::string lastContext;
  std::unique_ptr<Interact> interactDescriptor;
  bool interactDescribed = false;

  mutable std::mutex recordMutex;
  std::vector<Message> messages;
  std::vector<ActionRecord> actions;

  mutable std::mutex timeMutex;
  double currentTime = 0;

  // Runs an action with bookkeeping: scope, image release check, exception guard, log.
  OfxStatus callEntry(OfxPluginEntryPoint* entry, const char* action, const void* handle, PropertySet* inArgs,
                      PropertySet* outArgs, Effect* effect, ActionKind kind, RenderContext* render = nullptr);
  OfxStatus callMain(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs,
                     Effect* effect, ActionKind kind, RenderContext* render = nullptr);

  // Begin/InstanceChanged/EndInstanceChanged for one change; returns the InstanceChanged status.
  OfxStatus sendInstanceChanged(Effect* effect, const std::string& type, const std::string& name,
                                const std::string& reason, double time);

  // Image handles.
  ImageRecord* addImage(std::unique_ptr<ImageRecord> record);
  bool releaseImage(PropertySet* props);  // false when the handle is not a live image
  bool liveImageClip(PropertySet* props, std::string& clip);

  void addMessage(Message message);

  // The most recent host that loaded a binary: serves suite requests made with a null host.
  static HostCore* active();
  void makeActive();

 private:
  std::mutex imageMutex_;
  std::map<PropertySet*, std::unique_ptr<ImageRecord>> images_;
};

// The suite tables (Suites*.cpp).
const void* fetchSuiteFor(HostCore* core, const char* name, int version);
// How many host mutex locks the calling thread holds (for the end-of-action balance check).
int hostLocksHeldByThisThread();
const OfxPropertySuiteV1* propertySuite();
const OfxImageEffectSuiteV1* imageEffectSuite();
const OfxParameterSuiteV1* parameterSuite();
const void* memorySuite();
const void* multiThreadSuite();
const void* messageSuiteV2();
const void* progressSuiteV1();
const void* progressSuiteV2();
const void* interactSuite();
const void* drawSuite();
const void* timeLineSuite();
const void* parametricSuite();

// Device memory of the CUDA stand-in (HostCuda.cpp); false when built without it.
// Uploads go on `stream` and are left to complete in its order when `late` is
// set; otherwise they are complete on return. A download first waits for
// `stream` (the one the plug-in was handed), then for its own copy.
bool deviceAvailable();
// `offset`: the image starts that many bytes into its allocation, as some hosts' images do.
void* deviceCopyOf(const HostImage& image, void* stream = nullptr, bool late = false, int device = -1,
                   std::size_t offset = 0);
void* deviceAlloc(std::size_t bytes, int device = -1);  // -1: the thread's current device
bool deviceCopyBack(void* device, HostImage& image, void* stream = nullptr);
bool deviceCopyIn(void* device, const HostImage& image, void* stream = nullptr, bool late = false);
// Waits for pendingStream first; frees with the memory's own device current.
void deviceFree(void* device, void* pendingStream = nullptr);
// The handle of the legacy default stream, for uploads left late on it (null without CUDA).
void* legacyStream();
// Lets the host's late work on the legacy default stream land and ends its lateness.
void settleLegacyStream();
// The non-blocking stream a host that owns one hands to the plug-in.
void* hostStreamCreate();
void hostStreamDestroy(void* stream);
// Marks a render action for the stand-in, which counts work issued on the
// legacy default stream while any render runs.
void renderStarted();
void renderFinished();
std::uint64_t legacyStreamCallsDuringRender();
// Device operations issued and not yet run on streams not marked late (0 without the stand-in).
std::uint64_t pendingDeviceWork();

}  // namespace orvix::testhost
