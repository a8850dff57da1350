// Page-locking of host buffers for the copies of one frame, and the copy direction rule.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"
#include "render/CopyTiming.h"
#include "render/PinnedCache.h"

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

class PinnedCacheTest : public ::testing::Test {
protected:
    void TearDown() override {
        PinnedCache::getInstance().clear();
        cudaStandin::clearInjectedFailures();
        cudaGetLastError();
    }
    PinnedCache& cache = PinnedCache::getInstance();
};

TEST_F(PinnedCacheTest, PinsLargeBuffersOnlyWithinTheFrameThatUsesThem) {
    std::vector<char> small(4 * MiB - 1), large(4 * MiB);
    {
        PinnedCache::FrameScope frame;
        EXPECT_FALSE(cache.registerBuffer(nullptr, 8 * MiB));
        EXPECT_FALSE(cache.registerBuffer(small.data(), small.size()));
        EXPECT_TRUE(cache.registerBuffer(large.data(), large.size()));
        EXPECT_TRUE(cache.registerBuffer(large.data(), large.size())) << "a second use of the same buffer";
        EXPECT_EQ(cache.entryCount(), 1u);
        EXPECT_EQ(cache.totalBytes(), 4 * MiB);
        cudaPointerAttributes attributes {};
        ASSERT_EQ(cudaPointerGetAttributes(&attributes, large.data()), cudaSuccess);
        EXPECT_EQ(attributes.type, cudaMemoryTypeHost);
    }
    // The host may free its image as soon as the render returns: nothing stays page-locked.
    EXPECT_EQ(cache.entryCount(), 0u);
    cudaPointerAttributes attributes {};
    ASSERT_EQ(cudaPointerGetAttributes(&attributes, large.data()), cudaSuccess);
    EXPECT_NE(attributes.type, cudaMemoryTypeHost);
}

TEST_F(PinnedCacheTest, OutsideAFrameNothingIsPinned) {
    std::vector<char> large(4 * MiB);
    EXPECT_FALSE(cache.registerBuffer(large.data(), large.size()));
    EXPECT_EQ(cache.entryCount(), 0u);
}

TEST_F(PinnedCacheTest, KeysByAddressAndSize) {
    std::vector<char> buffer(8 * MiB);
    PinnedCache::FrameScope frame;
    ASSERT_TRUE(cache.registerBuffer(buffer.data(), 4 * MiB));
    // The same address with another size is another buffer: the overlap is refused by CUDA
    // and the copy falls back to pageable memory instead of trusting the smaller pin.
    EXPECT_FALSE(cache.isPinned(buffer.data(), 8 * MiB));
    EXPECT_TRUE(cache.isPinned(buffer.data(), 4 * MiB));
}

TEST_F(PinnedCacheTest, AnotherThreadsFrameEndNeverUnpinsABufferStillInUse) {
    std::vector<char> shared(4 * MiB);
    PinnedCache::FrameScope frame;
    ASSERT_TRUE(cache.registerBuffer(shared.data(), shared.size()));
    std::thread other([&]() {
        PinnedCache::FrameScope otherFrame;
        EXPECT_TRUE(cache.registerBuffer(shared.data(), shared.size()));
    });
    other.join();
    EXPECT_TRUE(cache.isPinned(shared.data(), shared.size()));
}

TEST_F(PinnedCacheTest, KeepsWithinItsBudget) {
    PinnedCache::FrameScope frame;
    std::vector<std::vector<char>> buffers(33, std::vector<char>(4 * MiB));
    for (std::size_t i = 0; i < 32; ++i) ASSERT_TRUE(cache.registerBuffer(buffers[i].data(), 4 * MiB)) << i;
    EXPECT_FALSE(cache.registerBuffer(buffers[32].data(), 4 * MiB)) << "33rd entry";
    cache.clear();

    // Never touched: registration is bookkeeping here, so the pages need not exist.
    std::unique_ptr<char[]> big(new char[512 * MiB + 4 * MiB]);
    PinnedCache::FrameScope more;
    EXPECT_TRUE(cache.registerBuffer(big.get(), 512 * MiB)) << "exactly the budget";
    EXPECT_FALSE(cache.registerBuffer(big.get() + 512 * MiB, 4 * MiB)) << "beyond the budget";
}

TEST_F(PinnedCacheTest, FailedRegistrationLeavesNoErrorBehind) {
    std::vector<char> buffer(4 * MiB);
    cudaStandin::injectFailure("cudaHostRegister", cudaErrorMemoryAllocation);
    PinnedCache::FrameScope frame;
    EXPECT_FALSE(cache.registerBuffer(buffer.data(), buffer.size()));
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

TEST(CopyKind, FollowsTheMemoryKind) {
    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, 64), cudaSuccess);
    std::vector<char> host(64);
    struct Case {
        const void* pointer;
        bool forDeviceToHost;
        cudaMemcpyKind expected;
    };
    for (const Case c : {Case {device, false, cudaMemcpyDeviceToDevice}, Case {device, true, cudaMemcpyDeviceToDevice},
                         Case {host.data(), false, cudaMemcpyHostToDevice},
                         Case {host.data(), true, cudaMemcpyDeviceToHost}}) {
        cudaMemcpyKind kind = cudaMemcpyDefault;
        ASSERT_TRUE(chooseCopyKind(c.pointer, c.forDeviceToHost, kind));
        EXPECT_EQ(kind, c.expected);
    }
    EXPECT_TRUE(locateMemory(device).device);
    EXPECT_FALSE(locateMemory(host.data()).device);
    cudaFree(device);
}

// Neither helper guesses when the query fails: a guess of host memory has the CPU write device
// memory, a guess of device memory has a copy read the wrong side.
TEST(CopyKind, AFailedPointerQueryIsAnUnknownPlaceForEveryHelper) {
    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, 64), cudaSuccess);
    cudaStandin::injectFailure("cudaPointerGetAttributes", cudaErrorInvalidValue, 0, -1);
    EXPECT_FALSE(locateMemory(device).known);
    cudaMemcpyKind kind = cudaMemcpyDefault;
    EXPECT_FALSE(chooseCopyKind(device, true, kind));
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "the failed query's error is cleared";
    cudaStandin::clearInjectedFailures();
    cudaFree(device);
}

TEST(CopyTimingTest, ReportsTheCopysOwnResultAndRunsItOnceWithoutEvents) {
    int runs = 0;
    cudaError_t result = cudaSuccess;
    cudaStandin::injectFailure("cudaEventCreate", cudaErrorMemoryAllocation);
    const float untimed = CopyTiming::time(nullptr, [&]() { ++runs; return cudaSuccess; }, "test", &result);
    EXPECT_EQ(untimed, 0.0f);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(result, cudaSuccess);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "a failed event must not fail the caller's next check";

    const float failed = CopyTiming::time(nullptr, [&]() { ++runs; return cudaErrorInvalidValue; }, "test", &result);
    EXPECT_EQ(failed, 0.0f);
    EXPECT_EQ(result, cudaErrorInvalidValue);
    cudaStandin::clearInjectedFailures();
}

TEST(CopyTimingTest, ACopyThatFailsWhileRunningIsAFailedCopyWithOrWithoutEvents) {
    // The enqueue succeeds; the copy's failure only shows when its stream is waited for. The
    // caller must neither take it for done nor return before it is finished.
    for (const bool eventsAvailable : {true, false}) {
        if (!eventsAvailable) cudaStandin::injectFailure("cudaEventCreate", cudaErrorMemoryAllocation);
        cudaStandin::injectFailure("cudaStreamSynchronize", cudaErrorLaunchFailure);
        cudaError_t result = cudaSuccess;
        const float elapsed = CopyTiming::time(nullptr, []() { return cudaSuccess; }, "test", &result);
        cudaStandin::clearInjectedFailures();
        EXPECT_EQ(result, cudaErrorLaunchFailure) << "events available: " << eventsAvailable;
        EXPECT_EQ(elapsed, 0.0f) << "events available: " << eventsAvailable;
        EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "events available: " << eventsAvailable;
    }
}

}  // namespace
