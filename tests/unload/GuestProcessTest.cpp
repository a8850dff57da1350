// A host's process may hold a CUDA runtime of its own: fake/FakeCudaRuntime.c stands for it,
// linked into this program ahead of every other library, as a host linked with the runtime
// has it. ELF symbol lookup searches the process's global scope first, so a plug-in that took
// the runtime's names from outside itself would be handed the host's runtime: on a machine
// without a suitable driver every frame would fail, and with one host memory would go to a GPU.
#include <gtest/gtest.h>

#include "core/TempFolder.h"
#include "HostSession.h"
#include "support/TestEnvironment.h"

extern "C" int fakeCudaRuntimeCalls(void);

TEST(GuestProcess, ThePluginRendersOnItsOwnRuntimeBesideTheHostsCudaRuntime) {
    testing_support::TempFolder logFolder;
    const testing_support::ScopedEnv logTo("ORVIX_PUBLIC_DIR", logFolder.path);
    unloadtest::oneHostSession([](const auto& render) { render(); });
    EXPECT_EQ(fakeCudaRuntimeCalls(), 0) << "the plug-in called the CUDA runtime of the host's process";
}
