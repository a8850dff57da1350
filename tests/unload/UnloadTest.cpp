// A host may load and unload the plug-in many times in one process (hosts that rescan their
// plug-in folders, render processes that are reused). Each unload must leave nothing behind: no
// memory, no open log file, no thread, and no reason for the module to stay mapped, not even a
// thread that once rendered and still lives.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>
#endif

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/TempFolder.h"
#include "support/ProcessThreads.h"
#include "support/TestEnvironment.h"
#include "host/TestHost.h"
#include "HostSession.h"

using namespace orvix::testhost;

namespace {

class UnloadTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::setEnv("ORVIX_PUBLIC_DIR", logFolder.path); }

    testing_support::TempFolder logFolder;
};

std::size_t entriesIn(const char* folder) {
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder); it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

#if defined(_WIN32)
bool moduleMapped(const std::string& path) {
    HMODULE module = nullptr;
    const std::wstring full = std::filesystem::absolute(path).make_preferred().wstring();
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, full.c_str(), &module) != 0;
}
#else
bool moduleMapped(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}
#endif

}  // namespace

// A thread-local object with a destructor, once touched by a render, would keep the module
// mapped for as long as that thread lives (and run code of an unloaded module when it ends).
TEST_F(UnloadTest, ModuleIsUnmappedWhileAThreadThatRenderedLivesOn) {
    std::mutex mutex;
    std::condition_variable wake;
    bool rendered = false;
    bool released = false;
    std::thread renderThread;
    std::string binaryPath;
    unloadtest::oneHostSession(
        [&](auto render) {
            renderThread = std::thread([&, render] {
                render();
                std::unique_lock<std::mutex> lock(mutex);
                rendered = true;
                wake.notify_all();
                wake.wait(lock, [&] { return released; });
            });
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return rendered; });
        },
        &binaryPath);
    EXPECT_FALSE(moduleMapped(binaryPath));
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    wake.notify_all();
    renderThread.join();
}

TEST_F(UnloadTest, HundredCyclesWithRendersOnShortLivedThreadsLeaveNothingBehind) {
    const auto onShortLivedThread = [](auto render) { std::thread(render).join(); };
    // Every thread the plug-in starts (the kernel pool of its CUDA stand-in) ends at unload: a
    // thread left behind sits in a module that is about to be unmapped.
    const std::size_t threads = testing_support::threadsInProcess();
    unloadtest::oneHostSession(onShortLivedThread);
    EXPECT_EQ(testing_support::threadsInProcessOnceEnded(threads), threads) << "threads after the first cycle";
#if !defined(_WIN32)
    // The first cycle sets up what lives for the process (the allocator's arenas, the log folder).
    const std::size_t files = entriesIn("/proc/self/fd");
    const std::size_t heap = ::mallinfo2().uordblks;
#endif

    for (int i = 0; i < 100 && !HasFailure(); ++i) unloadtest::oneHostSession(onShortLivedThread);

    EXPECT_EQ(testing_support::threadsInProcessOnceEnded(threads), threads);
#if !defined(_WIN32)
    // Open files and the heap are counted through /proc and glibc's mallinfo2.
    EXPECT_EQ(entriesIn("/proc/self/fd"), files);
    // About 50 kB a cycle went missing when the factory and its definition were never freed;
    // what is left is allocator noise.
    const std::size_t heapAfter = ::mallinfo2().uordblks;
    EXPECT_LT(heapAfter, heap + 256 * 1024) << "heap grew from " << heap << " to " << heapAfter << " bytes";
#endif
}

// A host may send Load again after Unload without unmapping the binary: the plug-in then starts
// over (definition parsed, log session started) instead of describing an empty effect.
TEST_F(UnloadTest, ALoadAfterAnUnloadStartsOver) {
    TestHost host(HostConfig::resolve());
    std::string error;
    ASSERT_TRUE(host.loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
    ASSERT_EQ(host.describeAll(), kOfxStatOK);
    ASSERT_EQ(host.unloadPlugin(), kOfxStatOK);
    EXPECT_EQ(entriesIn(logFolder.path.c_str()), 2u) << "one session so far: the log and its lock";
    EXPECT_FALSE(std::filesystem::exists(logFolder.file("orvix_veil_plugin_log.txt.1")));

    ASSERT_EQ(host.describeAll(), kOfxStatOK);
    EXPECT_TRUE(host.hasParam("refraction_strength"));
    auto instance = host.createInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance);
    instance->setInputImage(kOfxImageEffectTransitionSourceFromClipName, gradientCheckerPattern(16, 9));
    instance->setInputImage(kOfxImageEffectTransitionSourceToClipName, radialStripePattern(16, 9));
    instance->setValue(kOfxImageEffectTransitionParamName, 0.5);
    EXPECT_EQ(instance->renderFrame({}), kOfxStatOK);
    instance.reset();
    host.unloadBinary();
    // The second load started a new session: the first one's log is now the backup.
    EXPECT_TRUE(std::filesystem::exists(logFolder.file("orvix_veil_plugin_log.txt.1")));
    EXPECT_TRUE(host.violations().empty()) << host.violations().describe();
}
