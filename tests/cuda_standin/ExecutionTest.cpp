// Kernel launches, the error model, streams and events.
#include <atomic>
#include <thread>

#include "cuda_standin/StandinFixture.h"

namespace {

// Counts the visits of every pixel; the bounds check is the kernels' own.
__global__ void countVisits(int* visits, int width, int height) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    // The z coordinate picks a layer, so grid.z slices with block.z threads each cover slices *
    // block.z copies of the image.
    const int layer = static_cast<int>(blockIdx.z * blockDim.z + threadIdx.z);
    // Grids round up to whole blocks, so edge threads return here: 37x23 with 16x16 blocks runs
    // 48x32 threads, leaving 11 columns and 9 rows idle.
    if (x >= width || y >= height) return;
    visits[(layer * height + y) * width + x] += 1;
}

__global__ void writeCoordinates(cudaSurfaceObject_t surface, int width, int height) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x >= width || y >= height) return;
    // The x argument of surf2Dwrite is a byte offset, so the column is scaled by 16, the size of a
    // float4.
    surf2Dwrite(make_float4(static_cast<float>(x), static_cast<float>(y), 0.0f, 1.0f), surface, x * 16, y);
}

// Forgets the bounds check: the threads past the edge write out of range. Each
// thread writes its own number, so a stray write shows in the wrong pixel.
float threadNumber(int x, int y) { return static_cast<float>(1 + x + 100 * y); }

__global__ void writeWithoutBoundsCheck(cudaSurfaceObject_t surface) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    // Thread (2, 1) writes 103, so any value found in a pixel names the thread that wrote it.
    const float n = threadNumber(x, y);
    surf2Dwrite(make_float4(n, n, n, n), surface, x * 16, y);
}

dim3 gridFor(int width, int height, dim3 block) {
    // Ceiling division: 37 pixels in 16-wide blocks needs (37 + 15) / 16 = 3 blocks; z keeps the
    // dim3 default of 1.
    return dim3((width + block.x - 1) / block.x, (height + block.y - 1) / block.y);
}

using ExecutionTest = StandinTest;

TEST_F(ExecutionTest, EveryPixelOfAnOddSizedGridRunsExactlyOnce) {
    struct Case {
        int width, height;
        dim3 block;
        unsigned slices;
    };
    const Case cases[] = {
        {37, 23, dim3(16, 16), 1}, {1000, 1, dim3(256, 1), 1}, {5, 7, dim3(1, 1), 1}, {17, 9, dim3(8, 4, 2), 3},
        {613, 97, dim3(1, 1), 1},  // enough blocks for the pool's claims to shrink to single blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " blocks " << c.block.x << "x"
                                          << c.block.y << "x" << c.block.z);
        // Rows cover every layer the kernel addresses: 17x9 with 3 slices and block depth 2 gives
        // 9 * 6 = 54 rows of 17 ints.
        const int rows = c.height * static_cast<int>(c.slices * c.block.z);
        DeviceBuffer<int> visits(static_cast<size_t>(c.width) * rows);
        // Starting from 0, any count other than 1 shows a pixel that was skipped or visited twice.
        ASSERT_EQ(cudaMemset(visits.data, 0, visits.count * sizeof(int)), cudaSuccess);
        dim3 grid = gridFor(c.width, c.height, c.block);
        grid.z = c.slices;
        ASSERT_EQ(cudaStandinLaunch(countVisits, grid, c.block, 0, nullptr, visits.data, c.width, c.height),
                  cudaSuccess);
        // The counts are read only after the default stream finishes the launch.
        ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
        const std::vector<int> counts = visits.read();
        for (size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(counts[i], 1) << "pixel " << i;
    }
}

TEST_F(ExecutionTest, InvalidConfigurationsFailTheLaunchLikeTheRuntime) {
    DeviceBuffer<int> visits(4);
    ASSERT_EQ(cudaMemset(visits.data, 0, 16), cudaSuccess);
    struct Case {
        const char* what;
        dim3 grid, block;
    };
    // Each case breaks one limit: 33 x 32 = 1056 threads exceeds the runtime's 1024-thread block
    // limit, a grid or block has a zero dimension, or grid y exceeds 65535.
    const Case cases[] = {
        {"1056 threads per block", dim3(1), dim3(33, 32)},
        {"empty grid", dim3(0, 1), dim3(16, 16)},
        {"empty block", dim3(1), dim3(0)},
        {"grid y beyond 65535", dim3(1, 70000), dim3(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cudaStandinLaunch(countVisits, c.grid, c.block, 0, nullptr, visits.data, 2, 2),
                  cudaErrorInvalidConfiguration);
        // The same error is also stored as this thread's last error.
        EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
        EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "a launch error is not sticky";
    }
    // No rejected launch ran: every count is still 0.
    for (int v : visits.read()) EXPECT_EQ(v, 0);

    cudaStream_t destroyed = nullptr;
    ASSERT_EQ(cudaStreamCreate(&destroyed), cudaSuccess);
    ASSERT_EQ(cudaStreamDestroy(destroyed), cudaSuccess);
    // A stream handle used after cudaStreamDestroy is rejected at launch.
    EXPECT_EQ(cudaStandinLaunch(countVisits, dim3(1), dim3(1), 0, destroyed, visits.data, 2, 2),
              cudaErrorInvalidResourceHandle);

    // The injected error is what the launch returns, and the counts below show the kernel did not
    // run.
    cudaStandin::injectFailure("cudaLaunchKernel", cudaErrorLaunchOutOfResources);
    EXPECT_EQ(cudaStandinLaunch(countVisits, dim3(1), dim3(2, 2), 0, nullptr, visits.data, 2, 2),
              cudaErrorLaunchOutOfResources);
    for (int v : visits.read()) EXPECT_EQ(v, 0);
}

TEST_F(ExecutionTest, SurfaceWritesLandAtTheirBytesOffset) {
    Float4Array target(5, 3, {});
    SurfaceObject surface(target.array);
    ASSERT_EQ(cudaStandinLaunch(writeCoordinates, gridFor(5, 3, dim3(16, 16)), dim3(16, 16), 0, nullptr,
                                surface.handle, 5, 3),
              cudaSuccess);
    const std::vector<float4> pixels = target.read();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(pixels[y * 5 + x].x, static_cast<float>(x));
            EXPECT_EQ(pixels[y * 5 + x].y, static_cast<float>(y));
        }
    // Byte offset 64 is column 4, so this reads what thread (4, 2) wrote; an in-range read sets no
    // sticky error.
    float4 read = surf2Dread<float4>(surface.handle, 4 * 16, 2);
    EXPECT_EQ(read.x, 4.0f);
    EXPECT_EQ(cudaStandin::stickyError(), cudaSuccess);
}

TEST_F(ExecutionTest, OutOfRangeSurfaceWriteTrapsWithAStickyErrorAndWritesNothing) {
    std::vector<float4> zeros(4 * 4, make_float4(0, 0, 0, 0));
    Float4Array target(4, 4, zeros);
    SurfaceObject surface(target.array);
    // 8x8 threads over a 4x4 array: the threads past column 3 would land in the
    // next row if the write were not checked.
    EXPECT_EQ(cudaStandinLaunch(writeWithoutBoundsCheck, dim3(1), dim3(8, 8), 0, nullptr, surface.handle),
              cudaSuccess);
    // The launch itself succeeds; the trap surfaces when the stream is synchronised.
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaErrorIllegalAddress);
    EXPECT_EQ(cudaGetLastError(), cudaErrorIllegalAddress);
    EXPECT_EQ(cudaGetLastError(), cudaErrorIllegalAddress) << "sticky: not reset by reading it";
    void* p = nullptr;
    // While the sticky error stands, unrelated calls such as cudaMalloc fail with it too.
    EXPECT_EQ(cudaMalloc(&p, 16), cudaErrorIllegalAddress);

    cudaStandin::clearStickyError();
    const std::vector<float4> pixels = target.read();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const float value = pixels[y * 4 + x].x;
            // A pixel may hold 0 or its own thread's number, since in-range threads may or may not
            // run before the trap; any other value means an out-of-range write landed there.
            EXPECT_TRUE(value == 0.0f || value == threadNumber(x, y)) << "stray write at " << x << "," << y;
        }

    // Offset 64 is column 4 of a 4-wide array, one past the end, so the read yields zeros and
    // traps.
    EXPECT_EQ(surf2Dread<float4>(surface.handle, 4 * 16, 0).x, 0.0f);
    EXPECT_EQ(cudaStandin::stickyError(), cudaErrorIllegalAddress) << "reads out of range trap too";
    cudaStandin::clearStickyError();
    surf2Dwrite(make_float4(1, 1, 1, 1), surface.handle, 8, 0);  // not on an element boundary
    EXPECT_EQ(cudaStandin::stickyError(), cudaErrorMisalignedAddress);
    cudaStandin::clearStickyError();
    // Clamp mode moves column 100 to the last column, 3, so pixel (3, 1) receives 5.
    surf2Dwrite(make_float4(5, 5, 5, 5), surface.handle, 100 * 16, 1, cudaBoundaryModeClamp);
    EXPECT_EQ(target.read()[1 * 4 + 3].x, 5.0f);
    // Zero mode drops the out-of-range write without setting a sticky error.
    surf2Dwrite(make_float4(6, 6, 6, 6), surface.handle, -16, 1, cudaBoundaryModeZero);
    EXPECT_EQ(cudaStandin::stickyError(), cudaSuccess);
}

TEST_F(ExecutionTest, LastErrorBelongsToTheThreadThatFailed) {
    // Passing a null pointer sets only this thread's last error, so the second thread reads
    // cudaSuccess.
    EXPECT_EQ(cudaMalloc(static_cast<void**>(nullptr), 16), cudaErrorInvalidValue);
    cudaError_t seenElsewhere = cudaErrorUnknown;
    std::thread other([&] { seenElsewhere = cudaGetLastError(); });
    other.join();
    EXPECT_EQ(seenElsewhere, cudaSuccess);
    // cudaPeekAtLastError reports the error without clearing it; the cudaGetLastError after it
    // does clear it.
    EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_STREQ(cudaGetErrorString(cudaErrorInvalidValue), "invalid argument");
    EXPECT_STREQ(cudaGetErrorName(cudaErrorIllegalAddress), "cudaErrorIllegalAddress");
}

TEST_F(ExecutionTest, StreamsAndEventsBehaveLikeTheRuntime) {
    cudaStream_t stream = nullptr;
    ASSERT_EQ(cudaStreamCreateWithFlags(&stream, cudaStreamNonBlocking), cudaSuccess);
    cudaEvent_t start = nullptr, stop = nullptr;
    ASSERT_EQ(cudaEventCreate(&start), cudaSuccess);
    ASSERT_EQ(cudaEventCreate(&stop), cudaSuccess);
    float ms = -1.0f;
    // Elapsed time needs both events recorded; the bare cudaGetLastError calls in this test
    // discard each expected error so later checks start clean.
    EXPECT_EQ(cudaEventElapsedTime(&ms, start, stop), cudaErrorInvalidResourceHandle) << "not recorded yet";
    cudaGetLastError();

    DeviceBuffer<int> visits(64 * 64);
    ASSERT_EQ(cudaMemsetAsync(visits.data, 0, visits.count * sizeof(int), stream), cudaSuccess);
    ASSERT_EQ(cudaEventRecord(start, stream), cudaSuccess);
    ASSERT_EQ(cudaStandinLaunch(countVisits, dim3(4, 4), dim3(16, 16), 0, stream, visits.data, 64, 64),
              cudaSuccess);
    ASSERT_EQ(cudaEventRecord(stop, stream), cudaSuccess);
    EXPECT_EQ(cudaEventElapsedTime(&ms, start, stop), cudaErrorNotReady) << "recorded, not reached";
    cudaGetLastError();
    // The first query sees the queued work and the second sees it done, so the test depends on the
    // stream finishing between these two calls.
    EXPECT_EQ(cudaStreamQuery(stream), cudaErrorNotReady) << "the work is still queued";
    cudaGetLastError();
    EXPECT_EQ(cudaStreamQuery(stream), cudaSuccess) << "and done a moment later";
    ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    ASSERT_EQ(cudaEventSynchronize(stop), cudaSuccess);
    ASSERT_EQ(cudaEventElapsedTime(&ms, start, stop), cudaSuccess);
    EXPECT_GE(ms, 0.0f);
    // Four operations went onto the stream: the memset, the two event records and the launch.
    EXPECT_EQ(cudaStandin::streamOperationCount(stream), 4u);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);

    EXPECT_EQ(cudaEventDestroy(start), cudaSuccess);
    EXPECT_EQ(cudaEventDestroy(stop), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    // Once destroyed, the stream's handle is rejected by later calls.
    EXPECT_EQ(cudaStreamSynchronize(stream), cudaErrorInvalidResourceHandle);
}

TEST_F(ExecutionTest, ThePoolServesLaunchesFromSeveralThreadsAtOnce) {
    const int previous = cudaStandin::threadCount();
    // Three pool threads serve four launching threads, so launches from different host threads
    // share the pool; the earlier count is restored at the end.
    cudaStandin::setThreadCount(3);
    EXPECT_EQ(cudaStandin::threadCount(), 3);
    constexpr int kThreads = 4, kLaunches = 25, kWidth = 70, kHeight = 45;
    std::atomic<int> failures{0};
    std::vector<std::thread> launchers;
    for (int t = 0; t < kThreads; ++t)
        launchers.emplace_back([&] {
            // Each launching thread owns its buffer and stream, so after 25 launches every pixel
            // of its 70x45 image must count exactly 25.
            DeviceBuffer<int> visits(kWidth * kHeight);
            cudaStream_t stream = nullptr;
            if (cudaStreamCreate(&stream) != cudaSuccess) ++failures;
            // The memset is queued on the same stream ahead of the launches, so stream order
            // clears the buffer before the first count.
            cudaMemsetAsync(visits.data, 0, visits.count * sizeof(int), stream);
            for (int i = 0; i < kLaunches; ++i)
                if (cudaStandinLaunch(countVisits, gridFor(kWidth, kHeight, dim3(8, 8)), dim3(8, 8), 0, stream,
                                      visits.data, kWidth, kHeight) != cudaSuccess)
                    ++failures;
            if (cudaStreamSynchronize(stream) != cudaSuccess) ++failures;
            for (int v : visits.read())
                if (v != kLaunches) ++failures;
            cudaStreamDestroy(stream);
        });
    for (std::thread& t : launchers) t.join();
    EXPECT_EQ(failures.load(), 0);
    cudaStandin::setThreadCount(previous);
}

TEST_F(ExecutionTest, DeviceResetReleasesEverythingAndClearsATrap) {
    // The counts checked after the reset are absolute, so nothing else may be live at the start.
    ASSERT_EQ(cudaStandin::liveAllocations(), 0u) << "this test needs an otherwise empty device";
    void* memory = nullptr;
    ASSERT_EQ(cudaMalloc(&memory, 4096), cudaSuccess);
    cudaStream_t stream = nullptr;
    ASSERT_EQ(cudaStreamCreate(&stream), cudaSuccess);
    cudaArray_t array = nullptr;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    ASSERT_EQ(cudaMallocArray(&array, &desc, 4, 4, cudaArraySurfaceLoadStore), cudaSuccess);
    // cudaStandinTrap sets the sticky error directly, so the reset must clear it as well as
    // release the memory, stream and array.
    cudaStandinTrap(cudaErrorIllegalAddress, "test", 0, 0);

    EXPECT_EQ(cudaDeviceReset(), cudaSuccess);
    EXPECT_EQ(cudaStandin::stickyError(), cudaSuccess);
    EXPECT_EQ(cudaStandin::liveAllocations(), 0u);
    EXPECT_EQ(cudaStandin::deviceBytesInUse(), 0u);
    // The pointer freed by the reset is no longer valid; the cudaGetLastError after it clears that
    // error.
    EXPECT_EQ(cudaFree(memory), cudaErrorInvalidValue) << "the reset already released it";
    cudaGetLastError();
}

TEST_F(ExecutionTest, DeviceReportsThePropertiesHostCodeReliesOn) {
    cudaDeviceProp prop{};
    ASSERT_EQ(cudaGetDeviceProperties(&prop, 0), cudaSuccess);
    EXPECT_STREQ(prop.name, "CPU stand-in");
    // The pitch alignment must read 32 both through the property struct and through
    // cudaDeviceGetAttribute.
    EXPECT_EQ(prop.texturePitchAlignment, 32u);
    int alignment = 0;
    ASSERT_EQ(cudaDeviceGetAttribute(&alignment, cudaDevAttrTexturePitchAlignment, 0), cudaSuccess);
    EXPECT_EQ(alignment, 32);
    int count = 0;
    ASSERT_EQ(cudaGetDeviceCount(&count), cudaSuccess);
    // Two devices are reported, numbered 0 and 1, so device 2 is out of range.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cudaSetDevice(2), cudaErrorInvalidDevice);
    cudaGetLastError();
}

}  // namespace
