/*
 * Lets each test steer one effect through a single TestPluginControls returned by get() and kept
 * for the whole process, so its values stay until a test changes them. The factory calls
 * onDescribe before setting any descriptor property, so a throwing callback leaves the descriptor
 * untouched. describeInContext defines "amount" three times and keeps each returned pointer for
 * tests to compare. The effect stores each render's arguments, then runs onRender.
 */
#pragma once
// A small effect and factory whose behaviour each test steers, listed through
// the plug-in hook of this test executable.

#include <functional>
#include <string>

#include "ofxsImageEffect.h"

struct TestPluginControls {
  std::function<void()> onDescribe;  // may throw
  std::function<void(const OFX::RenderArguments&)> onRender;
  bool identityWithoutClip = false;
  OFX::ParamDescriptor* firstDefinition = nullptr;
  OFX::ParamDescriptor* sameTypeAgain = nullptr;
  OFX::ParamDescriptor* otherTypeAgain = nullptr;
  OFX::RenderArguments lastRender;

  static TestPluginControls& get() {
    static TestPluginControls controls;
    return controls;
  }
};

class TestEffect : public OFX::ImageEffect {
 public:
  using OFX::ImageEffect::ImageEffect;
  void render(const OFX::RenderArguments& args) override {
    // Stored before onRender runs, so the arguments are kept even when the callback throws.
    TestPluginControls::get().lastRender = args;
    if (TestPluginControls::get().onRender) TestPluginControls::get().onRender(args);
  }
  bool isIdentity(const OFX::IsIdentityArguments&, OFX::Clip*& clip, double&) override {
    // No source clip is ever named; only the return value comes from the controls.
    clip = nullptr;
    return TestPluginControls::get().identityWithoutClip;
  }
};

class TestFactory : public OFX::PluginFactoryHelper<TestFactory> {
 public:
  TestFactory() : OFX::PluginFactoryHelper<TestFactory>("com.example.support_test", 1, 2) {}
  void describe(OFX::ImageEffectDescriptor& desc) override {
    if (TestPluginControls::get().onDescribe) TestPluginControls::get().onDescribe();
    desc.setLabel("Support Test");
    desc.addSupportedContext(OFX::eContextTransition);
    desc.setSequentialRender(2);
    desc.setSupportsCudaRender(true);
  }
  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
    TestPluginControls& c = TestPluginControls::get();
    c.firstDefinition = desc.defineDoubleParam("amount");
    c.sameTypeAgain = desc.defineDoubleParam("amount");
    c.otherTypeAgain = desc.defineIntParam("amount");
  }
  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
    return new TestEffect(handle);
  }
};
