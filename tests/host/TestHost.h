#pragma once
// An in-process OpenFX host for tests: loads a plug-in binary, serves real
// suites over in-memory objects, drives the actions like a host would, records
// what the plug-in declared and flags what a strict host would refuse.
//
//   TestHost host(HostConfig::resolve());
//   ASSERT_TRUE(host.loadBinary(path));
//   ASSERT_EQ(host.describeAll(), kOfxStatOK);
//   auto instance = host.createInstance(kOfxImageEffectContextTransition);
//   instance->setInputImage("SourceFrom", gradientCheckerPattern(64, 48));
//   instance->setInputImage("SourceTo", radialStripePattern(64, 48));
//   instance->setValue("Transition", 0.5);
//   ASSERT_EQ(instance->renderFrame({.time = 0}), kOfxStatOK);
//   const HostImage& out = instance->output();

#include <memory>
#include <string>
#include <vector>

#include "host/EffectInstance.h"
#include "host/HostConfig.h"
#include "host/HostImage.h"
#include "host/HostObjects.h"
#include "host/PropertySet.h"
#include "host/Violations.h"
#include "ofxImageEffect.h"

namespace orvix::testhost {

struct PluginRecord {
  std::string identifier;
  std::string api;
  int apiVersion = 0;
  unsigned int versionMajor = 0;
  unsigned int versionMinor = 0;
};

struct Message {
  std::string type;  // kOfxMessage* value, or "persistent:<type>"
  std::string id;
  std::string text;
  const void* handle = nullptr;
};

struct ActionRecord {
  std::string action;
  const void* handle = nullptr;
  OfxStatus status = kOfxStatOK;
};

class HostCore;

class TestHost {
 public:
  explicit TestHost(HostConfig config = HostConfig::resolve());
  ~TestHost();  // unloads the plug-in (Unload action) and the binary
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  const HostConfig& config() const;
  Violations& violations();
  const Violations& violations() const;

  // --- Binary -------------------------------------------------------------------------
  // path: the .ofx file or the .ofx.bundle directory. Calls OfxSetHost (when exported and
  // enabled), OfxGetNumberOfPlugins and OfxGetPlugin for each index. False with a message
  // when the file cannot be loaded or lacks the mandatory entry points.
  bool loadBinary(const std::string& path, std::string* error = nullptr);
  bool binaryLoaded() const;
  const std::string& binaryPath() const;
  const std::string& bundlePath() const;  // the .ofx.bundle directory, or "" when not in a bundle
  int setHostStatus() const;              // what OfxSetHost returned, or -1 when not called
  int pluginCount() const;
  const std::vector<PluginRecord>& plugins() const;
  void unloadBinary();  // Unload action first when the plug-in is loaded, then dlclose

  // --- Actions on the selected plug-in --------------------------------------------------
  OfxStatus loadPlugin(int index = 0);  // setHost + kOfxActionLoad
  OfxStatus describe();
  OfxStatus describeInContext(const std::string& context);
  // loadPlugin (when needed), describe, then describe in context for every context that
  // both the plug-in and the host support. Returns the first failure.
  OfxStatus describeAll();
  // Creates an instance from the context's description and sends kOfxActionCreateInstance.
  // Null (and *status set) when the context was not described or the action failed.
  std::unique_ptr<EffectInstance> createInstance(const std::string& context, OfxStatus* status = nullptr);
  OfxStatus unloadPlugin();
  bool pluginLoaded() const;

  // Sends any action to the plug-in's main entry (with the host's action bookkeeping).
  OfxStatus callMainEntry(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs);

  // --- What the plug-in declared -----------------------------------------------------------
  const Effect& descriptor() const;  // from the describe action
  template <class T>
  T effectProp(const std::string& name, int index = 0) const {
    return descriptor().props.get<T>(name, index);
  }
  std::vector<std::string> describedContexts() const;
  const Effect& contextDescriptor(const std::string& context) const;  // throws when not described
  // In the most recently described context, or in the given one.
  const Param& param(const std::string& name) const;
  const Param& param(const std::string& context, const std::string& name) const;
  bool hasParam(const std::string& name) const;
  const Clip& clip(const std::string& name) const;
  const Clip& clip(const std::string& context, const std::string& name) const;
  std::vector<std::string> paramNames(const std::string& context = "") const;  // definition order
  std::vector<std::string> clipNames(const std::string& context = "") const;
  // The overlay interact entry the effect declared: version 2 when set, else version 1; null when none.
  OfxPluginEntryPoint* overlayInteractEntry() const;
  bool overlayIsV2() const;

  // --- Records and host state ---------------------------------------------------------------
  std::vector<Message> messages() const;
  std::vector<ActionRecord> actionLog() const;
  void clearActionLog();
  const OfxHost* ofxHost() const;
  const void* fetchSuite(const char* name, int version) const;
  PropertySet& hostProperties();
  double currentTime() const;
  void setCurrentTime(double time);

  HostCore& core();

 private:
  std::unique_ptr<HostCore> core_;
};

}  // namespace orvix::testhost
