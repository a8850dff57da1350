// A host's process may hold a CUDA runtime of its own: fake/FakeCudaRuntime.c stands for it,
// linked into this program ahead of every other library, as a host linked with the runtime
// has it. ELF symbol lookup searches the process's global scope first, so a plug-in that took
// the runtime's names from outside itself would be handed the host's runtime: on a machine
// without a suitable driver every frame would fail, and with one host memory would go to a GPU.
#include <gtest/gtest.h>

#include "core/TempFolder.h"
#include "host/TestHost.h"
#include "support/TestEnvironment.h"

extern "C" int fakeCudaRuntimeCalls(void);

using namespace orvix::testhost;

TEST(GuestProcess, ThePluginRendersOnItsOwnRuntimeBesideTheHostsCudaRuntime) {
    testing_support::TempFolder logFolder;
    const testing_support::ScopedEnv logTo("ORVIX_PUBLIC_DIR", logFolder.path);
    TestHost host(HostConfig::resolve());
    std::string error;
    ASSERT_TRUE(host.loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
    ASSERT_EQ(host.describeAll(), kOfxStatOK);
    auto instance = host.createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setInputImage(kOfxImageEffectTransitionSourceFromClipName, gradientCheckerPattern(48, 32));
    instance->setInputImage(kOfxImageEffectTransitionSourceToClipName, radialStripePattern(48, 32));
    instance->setValue(kOfxImageEffectTransitionParamName, 0.5);

    EXPECT_EQ(instance->renderFrame({}), kOfxStatOK);
    EXPECT_EQ(fakeCudaRuntimeCalls(), 0) << "the plug-in called the CUDA runtime of the host's process";

    instance.reset();
    host.unloadBinary();
    EXPECT_TRUE(host.violations().empty()) << host.violations().describe();
}
