// The plug-in record and the action dispatch, driven through the exported C
// entry points exactly as a host calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "FakeHost.h"
#include "LogCapture.h"
#include "TestPlugin.h"
#include "ofxsImageEffect.h"

namespace {

// Before each test, resets the test plug-in's controls, gives the fake host a name and CUDA render
// support, and binds the single exported plug-in to that host. Each test therefore starts from an
// unloaded plug-in.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controls are a process-wide singleton, so hooks and recorded render arguments from an
    // earlier test would carry over without this reset.
    TestPluginControls::get() = TestPluginControls();
    host.hostProps.values[kOfxPropName] = {fakehost::Value(std::string("com.example.host"))};
    host.hostProps.values[kOfxImageEffectPropCudaRenderSupported] = {fakehost::Value(std::string("true"))};
    // A failed ASSERT in SetUp skips the test body, so no test runs with a null plugin.
    ASSERT_EQ(OfxGetNumberOfPlugins(), 1);
    plugin = OfxGetPlugin(0);
    ASSERT_NE(plugin, nullptr);
    plugin->setHost(host.ofxHost());
  }
  void TearDown() override {
    // Unloads only if the test left the plug-in loaded; tests that unload themselves clear the
    // flag so the action is not sent twice.
    if (loaded) call(kOfxActionUnload, nullptr);
  }

  // The in and out arguments default to null for actions that carry none.
  OfxStatus call(const char* action, const void* handle, OfxPropertySetHandle in = nullptr,
                 OfxPropertySetHandle out = nullptr) {
    return plugin->mainEntry(action, handle, in, out);
  }
  void load() {
    ASSERT_EQ(call(kOfxActionLoad, nullptr), kOfxStatOK);
    loaded = true;
  }
  // Stores the transition context on the instance's properties before create-instance is sent.
  OfxStatus createInstance() {
    instance.props.values[kOfxImageEffectPropContext] = {
        fakehost::Value(std::string(kOfxImageEffectContextTransition))};
    return call(kOfxActionCreateInstance, host.handle(instance));
  }
  // Returns null when the instance data property is absent or empty; a first value that is not a
  // pointer makes std::get throw.
  void* instanceData() {
    auto& v = instance.props.values[kOfxPropInstanceData];
    return v.empty() ? nullptr : std::get<void*>(v[0]);
  }
  // Time 7.0 and the window 0,0 to 8,4 (so x2 is 8) are what the render tests compare with the
  // arguments the plug-in recorded.
  OfxStatus render() {
    renderArgs.values[kOfxPropTime] = {fakehost::Value(7.0)};
    renderArgs.values[kOfxImageEffectPropRenderWindow] = {fakehost::Value(0), fakehost::Value(0),
                                                          fakehost::Value(8), fakehost::Value(4)};
    return call(kOfxImageEffectActionRender, host.handle(instance), host.handle(renderArgs));
  }

  fakehost::Host host;
  fakehost::Effect instance;
  fakehost::PropertySet renderArgs;
  OfxPlugin* plugin = nullptr;
  bool loaded = false;
};

TEST_F(DispatchTest, PluginRecordCarriesIdentityAndIsStable) {
  EXPECT_STREQ(plugin->pluginApi, "OfxImageEffectPluginAPI");
  EXPECT_EQ(plugin->apiVersion, 1);
  EXPECT_STREQ(plugin->pluginIdentifier, "com.example.support_test");
  EXPECT_EQ(plugin->pluginVersionMajor, 1u);
  EXPECT_EQ(plugin->pluginVersionMinor, 2u);
  EXPECT_EQ(OfxGetPlugin(0), plugin);
  LogCapture log;
  // Indices past the single plug-in, in either direction, give null and log an error that names
  // OfxGetPlugin.
  EXPECT_EQ(OfxGetPlugin(1), nullptr);
  EXPECT_EQ(OfxGetPlugin(-1), nullptr);
  EXPECT_TRUE(log.hasError("OfxGetPlugin"));
}

TEST_F(DispatchTest, HostDescriptionExistsOnlyWhileLoaded) {
  EXPECT_EQ(OFX::getImageEffectHostDescription(), nullptr);
  load();
  const OFX::ImageEffectHostDescription* d = OFX::getImageEffectHostDescription();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->hostName, "com.example.host");
  EXPECT_TRUE(d->supportsCudaRender);
  EXPECT_EQ(d->APIVersionMajor, 1);  // absent API version reads as 1.0
  EXPECT_EQ(call(kOfxActionUnload, nullptr), kOfxStatOK);
  // Cleared so TearDown does not send unload a second time.
  loaded = false;
  EXPECT_EQ(OFX::getImageEffectHostDescription(), nullptr);
}

TEST_F(DispatchTest, LoadWithoutAMandatorySuiteFailsCleanly) {
  host.missingSuites.insert(kOfxParameterSuite);
  LogCapture log;
  // A missing mandatory suite makes load fail with missing-host-feature, log the suite's name and
  // leave no host description behind.
  EXPECT_EQ(call(kOfxActionLoad, nullptr), kOfxStatErrMissingHostFeature);
  EXPECT_TRUE(log.hasError(kOfxParameterSuite));
  EXPECT_EQ(OFX::getImageEffectHostDescription(), nullptr);
  host.missingSuites.clear();
  load();  // a later load starts from scratch
}

TEST_F(DispatchTest, DescribeWritesTypedPropertiesAndMapsFailures) {
  load();
  fakehost::Effect descriptor;
  ASSERT_EQ(call(kOfxActionDescribe, host.handle(descriptor)), kOfxStatOK);
  auto& values = descriptor.props.values;
  EXPECT_EQ(std::get<std::string>(values[kOfxPropLabel][0]), "Support Test");
  // Describe defines no parameters, so a host without a parameter set there is no failure.
  fakehost::Effect bare;
  // With this flag set, getParamSet on this descriptor fails with unsupported.
  bare.refuseParamSet = true;
  EXPECT_EQ(call(kOfxActionDescribe, host.handle(bare)), kOfxStatOK);
  // These checks read the first descriptor again: the values were written as an int and as a
  // string, each read back with its own type.
  EXPECT_EQ(std::get<int>(values[kOfxImageEffectInstancePropSequentialRender][0]), 2);
  EXPECT_EQ(std::get<std::string>(values[kOfxImageEffectPropCudaRenderSupported][0]), "true");

  // Each case makes the describe hook raise one exception kind. The dispatch must answer the
  // matching status and log an error naming the describe action, instead of letting the exception
  // reach the host.
  struct Failure {
    std::function<void()> raise;
    OfxStatus expected;
  } failures[] = {
      {[] { throw std::bad_alloc(); }, kOfxStatErrMemory},
      {[] { throw OFX::Exception::Suite(kOfxStatErrUnsupported); }, kOfxStatErrUnsupported},
      {[] { throw std::runtime_error("broken definition"); }, kOfxStatFailed},
  };
  for (const Failure& f : failures) {
    TestPluginControls::get().onDescribe = f.raise;
    LogCapture log;
    EXPECT_EQ(call(kOfxActionDescribe, host.handle(descriptor)), f.expected);
    EXPECT_TRUE(log.hasError(kOfxActionDescribe));
  }
}

TEST_F(DispatchTest, DescribeInContextRedefinitionRules) {
  load();
  fakehost::Effect descriptor;
  fakehost::PropertySet in;
  in.values[kOfxImageEffectPropContext] = {fakehost::Value(std::string(kOfxImageEffectContextTransition))};
  ASSERT_EQ(call(kOfxImageEffectActionDescribeInContext, host.handle(descriptor), host.handle(in)), kOfxStatOK);
  const TestPluginControls& c = TestPluginControls::get();
  ASSERT_NE(c.firstDefinition, nullptr);
  // Defining the same name again with the same type gives back the first definition, and with
  // another type gives null. Either way only one parameter reaches the host.
  EXPECT_EQ(c.sameTypeAgain, c.firstDefinition);
  EXPECT_EQ(c.otherTypeAgain, nullptr);
  EXPECT_EQ(descriptor.params.size(), 1u);

  // An unrecognised context string is rejected with unsupported.
  in.values[kOfxImageEffectPropContext] = {fakehost::Value(std::string("OfxImageEffectContextNonsense"))};
  EXPECT_EQ(call(kOfxImageEffectActionDescribeInContext, host.handle(descriptor), host.handle(in)),
            kOfxStatErrUnsupported);
}

TEST_F(DispatchTest, RenderExceptionsBecomeStatuses) {
  load();
  ASSERT_EQ(createInstance(), kOfxStatOK);
  ASSERT_NE(instanceData(), nullptr);

  EXPECT_EQ(render(), kOfxStatOK);
  EXPECT_EQ(TestPluginControls::get().lastRender.time, 7.0);
  EXPECT_EQ(TestPluginControls::get().lastRender.renderWindow.x2, 8);
  // Even though the host advertises CUDA support, the render stays off CUDA because the render
  // arguments do not enable it.
  EXPECT_FALSE(TestPluginControls::get().lastRender.isEnabledCudaRender);

  TestPluginControls::get().onRender = [](const OFX::RenderArguments&) {
    // The failing status is turned into an exception inside the hook, and the dispatch turns it
    // back into the same status.
    OFX::throwSuiteStatusException(kOfxStatErrValue);
  };
  EXPECT_EQ(render(), kOfxStatErrValue);
  TestPluginControls::get().onRender = [](const OFX::RenderArguments&) { throw std::bad_alloc(); };
  EXPECT_EQ(render(), kOfxStatErrMemory);
}

TEST_F(DispatchTest, RenderReadsTheCudaStreamOnlyWhenEnabled) {
  load();
  ASSERT_EQ(createInstance(), kOfxStatOK);
  int stream = 0;
  // The stream is present but CUDA is not enabled, so the plug-in must not see the stream.
  renderArgs.values[kOfxImageEffectPropCudaStream] = {fakehost::Value(static_cast<void*>(&stream))};
  EXPECT_EQ(render(), kOfxStatOK);
  EXPECT_EQ(TestPluginControls::get().lastRender.pCudaStream, nullptr);
  renderArgs.values[kOfxImageEffectPropCudaEnabled] = {fakehost::Value(1)};
  EXPECT_EQ(render(), kOfxStatOK);
  EXPECT_TRUE(TestPluginControls::get().lastRender.isEnabledCudaRender);
  EXPECT_EQ(TestPluginControls::get().lastRender.pCudaStream, &stream);
}

TEST_F(DispatchTest, DestroyedInstanceIsNeverReachedAgain) {
  load();
  ASSERT_EQ(createInstance(), kOfxStatOK);
  // Kept so it can be handed back later as a host reusing an old pointer would.
  void* stale = instanceData();
  ASSERT_EQ(call(kOfxActionDestroyInstance, host.handle(instance)), kOfxStatOK);
  EXPECT_EQ(instanceData(), nullptr);
  EXPECT_EQ(render(), kOfxStatErrBadHandle);
  // A host that hands back an old pointer gets an error, not a use after free.
  instance.props.values[kOfxPropInstanceData] = {fakehost::Value(stale)};
  EXPECT_EQ(render(), kOfxStatErrBadHandle);
  // A second destroy is rejected too, rather than freeing the instance twice.
  EXPECT_EQ(call(kOfxActionDestroyInstance, host.handle(instance)), kOfxStatErrBadHandle);
}

TEST_F(DispatchTest, IdentityWithoutClipAndUnknownActionsAnswerDefault) {
  load();
  ASSERT_EQ(createInstance(), kOfxStatOK);
  // With this hook set, is-identity must reply default and leave out untouched.
  TestPluginControls::get().identityWithoutClip = true;
  fakehost::PropertySet in, out;
  in.values[kOfxPropTime] = {fakehost::Value(3.0)};
  in.values[kOfxImageEffectPropRenderWindow] = {fakehost::Value(0), fakehost::Value(0), fakehost::Value(1),
                                                fakehost::Value(1)};
  EXPECT_EQ(call(kOfxImageEffectActionIsIdentity, host.handle(instance), host.handle(in), host.handle(out)),
            kOfxStatReplyDefault);
  EXPECT_TRUE(out.values.empty());
  // An action the plug-in does not recognise gets reply default rather than an error.
  EXPECT_EQ(call("OfxActionSomethingNew", host.handle(instance)), kOfxStatReplyDefault);
  EXPECT_EQ(call(kOfxImageEffectActionGetClipPreferences, host.handle(instance), nullptr, host.handle(out)),
            kOfxStatReplyDefault);
  // A null action name is a value error.
  EXPECT_EQ(call(nullptr, nullptr), kOfxStatErrValue);
  EXPECT_EQ(call(kOfxActionDestroyInstance, host.handle(instance)), kOfxStatOK);
}

}  // namespace
