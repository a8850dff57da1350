// The kernel pool's size and lifetime: sized from the processors the process may use, its
// workers ended on request (a plug-in's unload) and started again by the next launch.
#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>

#include "cuda_standin/StandinFixture.h"
#include "orvix_cuda_standin_release.h"
#include "support/ProcessThreads.h"
#include "support/TestEnvironment.h"

namespace {

__global__ void fill(int* values, int count) {
    const int i = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (i < count) values[i] = i;
}

// Runs a grid of many blocks, so every worker has a share, and checks what it wrote.
void launchAndCheck() {
    constexpr int kCount = 64 * 200;
    DeviceBuffer<int> values(kCount);
    ASSERT_EQ(cudaStandinLaunch(fill, dim3(kCount / 64), dim3(64), 0, nullptr, values.data, kCount), cudaSuccess);
    ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    const std::vector<int> read = values.read();
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(read[i], i);
}

// Narrows the processors the test (and the threads it starts) may run on to two, and restores
// them. `applied` is false where the system refuses or has fewer than two.
class TwoProcessors {
public:
    TwoProcessors() {
#if defined(_WIN32)
        DWORD_PTR system = 0;
        if (!::GetProcessAffinityMask(::GetCurrentProcess(), &saved_, &system)) return;
        DWORD_PTR two = 0;
        int taken = 0;
        for (int bit = 0; bit < static_cast<int>(sizeof(DWORD_PTR) * 8) && taken < 2; ++bit)
            if (saved_ & (DWORD_PTR{1} << bit)) {
                two |= DWORD_PTR{1} << bit;
                ++taken;
            }
        applied = taken == 2 && ::SetProcessAffinityMask(::GetCurrentProcess(), two) != 0;
#else
        if (::sched_getaffinity(0, sizeof(saved_), &saved_) != 0 || CPU_COUNT(&saved_) < 2) return;
        cpu_set_t two;
        CPU_ZERO(&two);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        applied = ::sched_setaffinity(0, sizeof(two), &two) == 0;
#endif
    }
    ~TwoProcessors() {
        if (!applied) return;
#if defined(_WIN32)
        ::SetProcessAffinityMask(::GetCurrentProcess(), saved_);
#else
        ::sched_setaffinity(0, sizeof(saved_), &saved_);
#endif
    }
    TwoProcessors(const TwoProcessors&) = delete;
    TwoProcessors& operator=(const TwoProcessors&) = delete;

    bool applied = false;

private:
#if defined(_WIN32)
    DWORD_PTR saved_ = 0;
#else
    cpu_set_t saved_;
#endif
};

// Each test sizes the pool from scratch and leaves it so.
class PoolTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        if (const char* text = std::getenv("ORVIX_CUDA_STANDIN_THREADS")) savedThreads = std::string(text);
        testing_support::unsetEnv("ORVIX_CUDA_STANDIN_THREADS");
        cudaStandin::setThreadCount(0);
        cudaStandinRelease();
    }
    void TearDown() override {
        if (savedThreads) testing_support::setEnv("ORVIX_CUDA_STANDIN_THREADS", *savedThreads);
        else testing_support::unsetEnv("ORVIX_CUDA_STANDIN_THREADS");
        cudaStandin::setThreadCount(0);
        cudaStandinRelease();
        StandinTest::TearDown();
    }

    std::optional<std::string> savedThreads;
};

}  // namespace

// A render farm's taskset or a host's thread budget leaves the process fewer processors than the
// machine has: the pool runs no more threads than it may use, unless the variable says otherwise.
TEST_F(PoolTest, IsSizedFromTheProcessorsTheProcessMayUse) {
    TwoProcessors narrowed;
    if (!narrowed.applied) GTEST_SKIP() << "this system has fewer than two processors or refuses a narrower affinity";
    EXPECT_EQ(cudaStandin::threadCount(), 2);
    const std::size_t before = testing_support::threadsInProcess();
    launchAndCheck();
    EXPECT_EQ(testing_support::threadsInProcess(), before + 1) << "one worker beside the launching thread";
    cudaDeviceProp properties{};
    ASSERT_EQ(cudaGetDeviceProperties(&properties, 0), cudaSuccess);
    EXPECT_EQ(properties.multiProcessorCount, 2);

    cudaStandinRelease();
    testing_support::setEnv("ORVIX_CUDA_STANDIN_THREADS", "5");
    EXPECT_EQ(cudaStandin::threadCount(), 5);
    launchAndCheck();
    EXPECT_EQ(testing_support::threadsInProcess(), before + 4);
}

// A plug-in ends the workers when the host unloads it, which may unmap the code they run; the
// stand-in shared by test programs starts them again at the next launch.
TEST_F(PoolTest, ReleasedWorkersEndAndTheNextLaunchStartsThemAgain) {
    cudaStandin::setThreadCount(4);
    const std::size_t before = testing_support::threadsInProcess();
    launchAndCheck();
    EXPECT_EQ(testing_support::threadsInProcess(), before + 3);

    cudaStandinRelease();
    EXPECT_EQ(testing_support::threadsInProcessOnceEnded(before), before);
    EXPECT_EQ(cudaStandin::threadCount(), 4) << "the count set stays";
    cudaStandinRelease();  // nothing left to end

    launchAndCheck();
    EXPECT_EQ(testing_support::threadsInProcess(), before + 3);
}
