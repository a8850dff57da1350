#pragma once
// One host session with the shipped bundle, as a host that loads it for a single render has it:
// load, describe, one small transition render, destroy, unload. Every step's failure is a test
// failure.

#include <gtest/gtest.h>

#include <string>

#include "host/TestHost.h"

namespace unloadtest {

// `renderOn(render)` calls `render` on whatever thread the test chooses; `binaryPath`, when given,
// receives the path of the module that was loaded.
template <class RenderOn>
void oneHostSession(RenderOn renderOn, std::string* binaryPath = nullptr) {
    using namespace orvix::testhost;
    TestHost host(HostConfig::resolve());
    std::string error;
    ASSERT_TRUE(host.loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
    ASSERT_EQ(host.describeAll(), kOfxStatOK);
    auto instance = host.createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setInputImage(kOfxImageEffectTransitionSourceFromClipName, gradientCheckerPattern(48, 32));
    instance->setInputImage(kOfxImageEffectTransitionSourceToClipName, radialStripePattern(48, 32));
    instance->setValue(kOfxImageEffectTransitionParamName, 0.5);
    OfxStatus status = kOfxStatFailed;
    renderOn([&] { status = instance->renderFrame({}); });
    EXPECT_EQ(status, kOfxStatOK);
    instance.reset();
    if (binaryPath != nullptr) *binaryPath = host.binaryPath();
    host.unloadBinary();
    EXPECT_TRUE(host.violations().empty()) << host.violations().describe();
}

}  // namespace unloadtest
