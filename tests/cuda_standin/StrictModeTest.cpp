// The stand-in's strict mode, where it must hold code to the GPU's rules: work
// lands only in its stream's order, the legacy default stream orders itself
// with blocking streams only, memsets are asynchronous, and memory, streams
// and kernels belong to a device.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "StandinFixture.h"

namespace {

// Each thread adds one to the element at its global index, and the `i < count` guard leaves the
// rest alone when the grid has more threads than elements. With one block of four threads and a
// count of 4, threads 0 to 3 each touch one value.
__global__ void addOne(int* values, int count) {
    const int i = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (i < count) values[i] += 1;
}

// Fixture for the strict-mode tests; every test below relies on strict mode being on.
class StrictModeTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        // The base SetUp runs first, and a failed assertion here stops the test body from running
        // at all.
        ASSERT_TRUE(cudaStandin::strictMode()) << "every test runs the stand-in strict";
    }

    // Reads device memory behind the runtime's back: what the device holds now,
    // whatever is still queued.
    static int peek(const int* device) { return *device; }
};

// A memset and a kernel are queued on a non-blocking stream. Neither one runs until an event
// recorded after them is waited on. Starting from 7, stream order gives 7, then 0, then 1; the
// other order would end at 0.
TEST_F(StrictModeTest, WorkLandsOnlyWhenSomethingWaitsForIt) {
    DeviceBuffer<int> values(4);
    cudaStream_t stream = nullptr;
    ASSERT_EQ(cudaStreamCreateWithFlags(&stream, cudaStreamNonBlocking), cudaSuccess);
    const std::vector<int> seven(4, 7);
    // The blocking copy lands at once, so 7 is the baseline that peek compares against.
    ASSERT_EQ(cudaMemcpy(values.data, seven.data(), 16, cudaMemcpyHostToDevice), cudaSuccess);
    ASSERT_EQ(cudaMemsetAsync(values.data, 0, 16, stream), cudaSuccess);
    ASSERT_EQ(cudaStandinLaunch(addOne, dim3(1), dim3(4), 0, stream, values.data, 4), cudaSuccess);
    // Strict mode holds queued stream work back, so the device still shows the copied value.
    EXPECT_EQ(peek(values.data), 7) << "neither the memset nor the kernel ran yet";
    cudaEvent_t done = nullptr;
    ASSERT_EQ(cudaEventCreate(&done), cudaSuccess);
    // The event is recorded after both operations, so waiting on it drains the stream up to and
    // including the kernel.
    ASSERT_EQ(cudaEventRecord(done, stream), cudaSuccess);
    ASSERT_EQ(cudaEventSynchronize(done), cudaSuccess);
    EXPECT_EQ(peek(values.data), 1) << "in stream order: cleared, then incremented";
    EXPECT_EQ(cudaEventDestroy(done), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
}

// A memset with no stream argument is still only queued, here on the legacy default stream. The
// blocking read behind it drains that stream.
TEST_F(StrictModeTest, MemsetIsAsynchronousEvenWithoutAStream) {
    DeviceBuffer<int> values(1);
    const int seven = 7;
    ASSERT_EQ(cudaMemcpy(values.data, &seven, 4, cudaMemcpyHostToDevice), cudaSuccess);
    ASSERT_EQ(cudaMemset(values.data, 0, 4), cudaSuccess);
    EXPECT_EQ(peek(values.data), 7);
    // 0 rather than 7 shows that the read waited for the queued memset.
    EXPECT_EQ(values.read()[0], 0) << "a blocking copy on the same stream comes after it";
}

// A legacy-stream copy waits for blocking streams, not for non-blocking ones.
TEST_F(StrictModeTest, TheLegacyStreamWaitsForBlockingStreamsOnly) {
    // Each case pairs the stream's flags with the value the legacy-stream copy should find in the
    // source.
    struct Case {
        unsigned int flags;
        int expected;
    };
    // A blocking stream's queued copy of 5 must land before the legacy copy reads the source,
    // giving 5. With a non-blocking stream the legacy copy reads the 0 set beforehand.
    for (const Case c : {Case{cudaStreamDefault, 5}, Case{cudaStreamNonBlocking, 0}}) {
        DeviceBuffer<int> source(1), target(1);
        // The source is zeroed and the device drained, so each iteration starts from a known 0 and
        // no earlier work is left pending.
        ASSERT_EQ(cudaMemset(source.data, 0, 4), cudaSuccess);
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        cudaStream_t stream = nullptr;
        ASSERT_EQ(cudaStreamCreateWithFlags(&stream, c.flags), cudaSuccess);
        const int five = 5;
        // This copy is only queued on the created stream; whether it lands before the copy below
        // depends on the stream's flags.
        ASSERT_EQ(cudaMemcpyAsync(source.data, &five, 4, cudaMemcpyHostToDevice, stream), cudaSuccess);
        // A synchronous device-to-device copy goes on the legacy default stream, and that stream's
        // ordering rules decide what it sees.
        ASSERT_EQ(cudaMemcpy(target.data, source.data, 4, cudaMemcpyDeviceToDevice), cudaSuccess);
        EXPECT_EQ(target.read()[0], c.expected) << "stream flags " << c.flags;
        EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    }
}

// Two non-blocking streams have no order between them, so only the event wait links the consumer's
// copy to the producer's write.
TEST_F(StrictModeTest, AStreamWaitsForAnEventOfAnotherStream) {
    DeviceBuffer<int> source(1), target(1);
    cudaStream_t producer = nullptr, consumer = nullptr;
    ASSERT_EQ(cudaStreamCreateWithFlags(&producer, cudaStreamNonBlocking), cudaSuccess);
    ASSERT_EQ(cudaStreamCreateWithFlags(&consumer, cudaStreamNonBlocking), cudaSuccess);
    cudaEvent_t written = nullptr;
    ASSERT_EQ(cudaEventCreateWithFlags(&written, cudaEventDisableTiming), cudaSuccess);
    const int nine = 9;
    ASSERT_EQ(cudaMemcpyAsync(source.data, &nine, 4, cudaMemcpyHostToDevice, producer), cudaSuccess);
    ASSERT_EQ(cudaEventRecord(written, producer), cudaSuccess);
    // The producer's copy has not run yet, so the event is not ready. That status is also recorded
    // as the last error, which the next line reads to clear it.
    EXPECT_EQ(cudaEventQuery(written), cudaErrorNotReady);
    cudaGetLastError();
    // From here on, anything that drains the consumer must first run the producer's work up to the
    // recorded event.
    ASSERT_EQ(cudaStreamWaitEvent(consumer, written, 0), cudaSuccess);
    ASSERT_EQ(cudaMemcpyAsync(target.data, source.data, 4, cudaMemcpyDeviceToDevice, consumer), cudaSuccess);
    // Only the consumer is synchronized. The 9 in the target shows that the producer's copy was
    // pulled forward through the event.
    ASSERT_EQ(cudaStreamSynchronize(consumer), cudaSuccess);
    EXPECT_EQ(peek(target.data), 9);
    EXPECT_EQ(cudaEventDestroy(written), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(producer), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(consumer), cudaSuccess);
}

// Records still queued on other streams when an event goes must not write into it
// when they run (the address sanitizer build sees such a write).
TEST_F(StrictModeTest, AnEventMayGoWhileRecordsOfItArePending) {
    // One event is recorded on two streams and then destroyed before either stream runs. The later
    // synchronizations run those pending records, which must not touch the destroyed event.
    cudaStream_t first = nullptr, second = nullptr;
    ASSERT_EQ(cudaStreamCreateWithFlags(&first, cudaStreamNonBlocking), cudaSuccess);
    ASSERT_EQ(cudaStreamCreateWithFlags(&second, cudaStreamNonBlocking), cudaSuccess);
    cudaEvent_t event = nullptr;
    ASSERT_EQ(cudaEventCreate(&event), cudaSuccess);
    ASSERT_EQ(cudaEventRecord(event, first), cudaSuccess);
    ASSERT_EQ(cudaEventRecord(event, second), cudaSuccess);
    EXPECT_EQ(cudaEventDestroy(event), cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(second), cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(first), cudaSuccess);

    // A timing made of an event recorded twice measures from its last record.
    cudaEvent_t start = nullptr, stop = nullptr;
    ASSERT_EQ(cudaEventCreate(&start), cudaSuccess);
    ASSERT_EQ(cudaEventCreate(&stop), cudaSuccess);
    // The first record of start completes on its own stream before start is recorded again on the
    // second stream.
    ASSERT_EQ(cudaEventRecord(start, first), cudaSuccess);
    ASSERT_EQ(cudaStreamSynchronize(first), cudaSuccess);
    ASSERT_EQ(cudaEventRecord(start, second), cudaSuccess);
    ASSERT_EQ(cudaEventRecord(stop, second), cudaSuccess);
    ASSERT_EQ(cudaEventSynchronize(stop), cudaSuccess);
    // Starting at -1 means that a call which leaves ms untouched fails the non-negative check.
    float ms = -1.0f;
    EXPECT_EQ(cudaEventElapsedTime(&ms, start, stop), cudaSuccess);
    EXPECT_GE(ms, 0.0f);
    EXPECT_EQ(cudaEventDestroy(start), cudaSuccess);
    EXPECT_EQ(cudaEventDestroy(stop), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(first), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(second), cudaSuccess);
}

// A memset and a kernel on the legacy default stream are still pending when the memory is freed.
// The free has to order itself after them and still succeed.
TEST_F(StrictModeTest, AFreeWaitsForTheWorkThatUsesTheMemory) {
    std::vector<int> host(1, 3);
    int* values = nullptr;
    ASSERT_EQ(cudaMalloc(&values, 4), cudaSuccess);
    ASSERT_EQ(cudaMemsetAsync(values, 0, 4, nullptr), cudaSuccess);
    ASSERT_EQ(cudaStandinLaunch(addOne, dim3(1), dim3(1), 0, nullptr, values, 1), cudaSuccess);
    EXPECT_EQ(cudaFree(values), cudaSuccess);
}

// Memory and streams made while device 1 is current stay tied to device 1 after the current device
// changes.
TEST_F(StrictModeTest, MemoryStreamsAndKernelsBelongToADevice) {
    int* onSecond = nullptr;
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&onSecond, 16), cudaSuccess);
    cudaStream_t secondStream = nullptr;
    ASSERT_EQ(cudaStreamCreateWithFlags(&secondStream, cudaStreamNonBlocking), cudaSuccess);
    int current = -1;
    // A new thread starts with device 0 current, even though this thread has switched to device 1.
    std::thread other([&] { cudaGetDevice(&current); });
    other.join();
    EXPECT_EQ(current, 0) << "the current device is per thread";

    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
    cudaPointerAttributes attributes{};
    // Pointer attributes report the owning device, not the current one, so the pointer still reads
    // as device 1 with device 0 current.
    ASSERT_EQ(cudaPointerGetAttributes(&attributes, onSecond), cudaSuccess);
    EXPECT_EQ(attributes.type, cudaMemoryTypeDevice);
    EXPECT_EQ(attributes.device, 1);
    // Launching onto device 1's stream while device 0 is current is refused. The following
    // cudaGetLastError clears the recorded error so it cannot surface in a later check.
    EXPECT_EQ(cudaStandinLaunch(addOne, dim3(1), dim3(4), 0, secondStream, onSecond, 4),
              cudaErrorInvalidResourceHandle)
        << "a kernel runs on the current device's streams only";
    cudaGetLastError();
    // Freeing device 1's memory with device 0 current is refused, and the memory stays allocated
    // for the cleanup below.
    EXPECT_EQ(cudaFree(onSecond), cudaErrorInvalidDevicePointer) << "freed from the wrong device";
    cudaGetLastError();

    // With device 1 current again, the same launch, destroy and free succeed. Device 0 is then
    // made current again for this thread.
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    EXPECT_EQ(cudaStandinLaunch(addOne, dim3(1), dim3(4), 0, secondStream, onSecond, 4), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(secondStream), cudaSuccess);
    EXPECT_EQ(cudaFree(onSecond), cudaSuccess);
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}

// Each case sets device 0's compute capability and the generations carried as machine code and as
// PTX. Machine code runs on the same major generation at an equal or earlier minor; PTX runs on
// its own generation or any later one. For 8.0 the first case carries 7.5, 8.6, 8.9 and 9.0 code
// and 9.0 PTX, so nothing fits; adding 8.0 machine code makes it launch.
TEST_F(StrictModeTest, ALaunchNeedsAnImageForTheDevicesGeneration) {
    struct Case {
        int capability;
        std::vector<int> machineCode;
        std::vector<int> ptx;
        cudaError_t expected;
    };
    const Case cases[] = {
        {80, {75, 86, 89, 90}, {90}, cudaErrorNoKernelImageForDevice},  // PTX runs on later generations only
        {80, {75, 80, 86, 89, 90}, {90}, cudaSuccess},
        {87, {86}, {}, cudaSuccess},                                     // same major, later minor
        {86, {89}, {}, cudaErrorNoKernelImageForDevice},
        {120, {75, 80, 86, 89, 90}, {90}, cudaSuccess},                  // through PTX
    };
    DeviceBuffer<int> values(1);
    for (const Case& c : cases) {
        // Capability and images are set per case, and the launch is checked against them.
        // cudaGetLastError then clears any launch failure before the next case.
        cudaStandin::setComputeCapability(0, c.capability);
        cudaStandin::setKernelImages(c.machineCode, c.ptx);
        EXPECT_EQ(cudaStandinLaunch(addOne, dim3(1), dim3(1), 0, nullptr, values.data, 1), c.expected)
            << "compute capability " << c.capability;
        cudaGetLastError();
    }
    // The images the build's kernels carry cover every generation a render farm may have.
    cudaStandin::resetDevices();
    for (const int capability : {75, 80, 86, 87, 89, 90, 100, 120, 121}) {
        cudaStandin::setComputeCapability(0, capability);
        EXPECT_EQ(cudaStandinLaunch(addOne, dim3(1), dim3(1), 0, nullptr, values.data, 1), cudaSuccess)
            << "compute capability " << capability;
        cudaGetLastError();
    }
}

// An injected failure makes cudaPointerGetAttributes return the given error. The second query
// succeeds, so the injection affected only the first call.
TEST_F(StrictModeTest, APointerQueryCanBeMadeToFail) {
    DeviceBuffer<int> values(1);
    cudaStandin::injectFailure("cudaPointerGetAttributes", cudaErrorInvalidValue);
    cudaPointerAttributes attributes{};
    EXPECT_EQ(cudaPointerGetAttributes(&attributes, values.data), cudaErrorInvalidValue);
    cudaGetLastError();
    EXPECT_EQ(cudaPointerGetAttributes(&attributes, values.data), cudaSuccess);
}

TEST_F(StrictModeTest, LegacyStreamWorkDuringARenderIsCountedAndFailsOnTheRendersThread) {
    DeviceBuffer<int> values(1);
    cudaStream_t stream = nullptr;
    ASSERT_EQ(cudaStreamCreateWithFlags(&stream, cudaStreamNonBlocking), cudaSuccess);
    // The counter is read as a baseline because it is not reset between tests.
    const uint64_t before = cudaStandin::legacyStreamCallsDuringRender();
    cudaStandin::renderStarted();
    // Work on a non-blocking stream during a render is neither counted nor refused.
    ASSERT_EQ(cudaMemsetAsync(values.data, 0, 4, stream), cudaSuccess);
    EXPECT_EQ(cudaStandin::legacyStreamCallsDuringRender(), before);
    // On the thread that started the render, legacy-stream work is refused with
    // cudaErrorNotPermitted, yet it is still counted.
    EXPECT_EQ(cudaMemsetAsync(values.data, 0, 4, nullptr), cudaErrorNotPermitted) << "on the render's thread";
    cudaGetLastError();
    // On another thread the same legacy-stream memset is allowed, and it is also counted. Together
    // with the refused call this gives the +2 below.
    std::thread beside([&] { EXPECT_EQ(cudaMemsetAsync(values.data, 0, 4, nullptr), cudaSuccess); });
    beside.join();
    cudaStandin::renderFinished();
    EXPECT_EQ(cudaStandin::legacyStreamCallsDuringRender(), before + 2);
    // After renderFinished, a legacy-stream memset no longer adds to the count.
    ASSERT_EQ(cudaMemset(values.data, 0, 4), cudaSuccess);
    EXPECT_EQ(cudaStandin::legacyStreamCallsDuringRender(), before + 2) << "outside a render";
    EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
}

// A host's work on the legacy default stream, marked late, lands only in that stream's order: a
// free does not pull it forward, a blocking stream is ordered after it, a non-blocking one is not.
TEST_F(StrictModeTest, LateLegacyStreamWorkLandsOnlyInItsOwnOrder) {
    // Each flag value gets a fresh buffer, zeroed and drained, so the late copy of 5 is the only
    // write pending on the legacy stream.
    for (const unsigned int flags : {cudaStreamDefault, cudaStreamNonBlocking}) {
        SCOPED_TRACE(flags);
        DeviceBuffer<int> values(1);
        ASSERT_EQ(cudaMemset(values.data, 0, 4), cudaSuccess);
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        cudaStream_t stream = nullptr;
        ASSERT_EQ(cudaStreamCreateWithFlags(&stream, flags), cudaSuccess);
        // With the legacy stream marked late, its work lands only when something ordered after it
        // is waited on.
        cudaStandin::setStreamCompletesLate(cudaStreamLegacy, true);
        const int five = 5;
        ASSERT_EQ(cudaMemcpyAsync(values.data, &five, 4, cudaMemcpyHostToDevice, cudaStreamLegacy), cudaSuccess);
        {
            // Allocating and freeing an unrelated buffer must not drain the legacy stream's
            // pending copy.
            DeviceBuffer<int> unrelated(1);
        }
        EXPECT_EQ(peek(values.data), 0) << "an unrelated free leaves it pending";
        ASSERT_EQ(cudaStandinLaunch(addOne, dim3(1), dim3(1), 0, stream, values.data, 1), cudaSuccess);
        ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
        // A blocking stream waits for the legacy copy, so the kernel adds one to 5 and gives 6. A
        // non-blocking stream does not wait, so the kernel adds one to the 0 and gives 1.
        EXPECT_EQ(peek(values.data), flags == cudaStreamDefault ? 6 : 1);
        // The legacy stream is drained before late completion is switched off, so no late work
        // carries into the next iteration or test. In the non-blocking case that drain lands the
        // copy of 5 last.
        ASSERT_EQ(cudaStreamSynchronize(cudaStreamLegacy), cudaSuccess);
        cudaStandin::setStreamCompletesLate(cudaStreamLegacy, false);
        EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    }
}

TEST_F(StrictModeTest, PendingWorkAndAllocationsAreCounted) {
    // Counters are reset first, so the allocation count covers only this test's three allocations:
    // the buffer, the pitched block and the array.
    cudaStandin::resetCounters();
    DeviceBuffer<int> values(4);
    void* pitched = nullptr;
    size_t pitch = 0;
    ASSERT_EQ(cudaMallocPitch(&pitched, &pitch, 64, 2), cudaSuccess);
    Float4Array array(2, 2, {});
    EXPECT_EQ(cudaStandin::deviceAllocations(), 3u);

    cudaStream_t stream = nullptr, late = nullptr;
    ASSERT_EQ(cudaStreamCreateWithFlags(&stream, cudaStreamNonBlocking), cudaSuccess);
    ASSERT_EQ(cudaStreamCreateWithFlags(&late, cudaStreamNonBlocking), cudaSuccess);
    // Work on this stream is held until its owner waits for it, and it does not show in the
    // pending count.
    cudaStandin::setStreamCompletesLate(late, true);
    const uint64_t before = cudaStandin::pendingOperations();
    ASSERT_EQ(cudaMemsetAsync(values.data, 0, 16, stream), cudaSuccess);
    ASSERT_EQ(cudaStandinLaunch(addOne, dim3(1), dim3(4), 0, stream, values.data, 4), cudaSuccess);
    ASSERT_EQ(cudaMemsetAsync(pitched, 0, 64, late), cudaSuccess);
    // Only the memset and the kernel on the normal stream are counted; the memset on the late
    // stream is not.
    EXPECT_EQ(cudaStandin::pendingOperations(), before + 2) << "work on a late stream is its owner's";
    ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    EXPECT_EQ(cudaStandin::pendingOperations(), before);
    ASSERT_EQ(cudaStreamSynchronize(late), cudaSuccess);
    EXPECT_EQ(cudaStandin::pendingOperations(), before);

    // Stream synchronizations do not count as device synchronizations, so the count is still 0
    // since the reset; one cudaDeviceSynchronize makes it 1.
    EXPECT_EQ(cudaStandin::deviceSynchronizations(), 0u);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    EXPECT_EQ(cudaStandin::deviceSynchronizations(), 1u);
    // Resetting zeroes the counters even while the allocations are still live.
    cudaStandin::resetCounters();
    EXPECT_EQ(cudaStandin::deviceAllocations(), 0u);
    EXPECT_EQ(cudaStandin::deviceSynchronizations(), 0u);
    EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(late), cudaSuccess);
    EXPECT_EQ(cudaFree(pitched), cudaSuccess);
}

// The kernel writes the red channel of a filtered sample at the texture's centre.
__global__ void sampleInto(cudaTextureObject_t texture, float* out) { *out = tex2D<float4>(texture, 0.5f, 0.5f).x; }

// A texture handle inside an argument record, as the kernels' source tables carry them.
struct SampledSource {
    // The slot is only carried along; the kernel reads the texture handle out of the record.
    int slot;
    cudaTextureObject_t texture;
};
__global__ void sampleRecordInto(SampledSource source, float* out) {
    *out = tex2D<float4>(source.texture, 0.5f, 0.5f).x;
}

// A texture handle means nothing in another device's context: a kernel that reads one traps,
// whether the handle is an argument of its own or sits in a record, through either launch form.
TEST_F(StrictModeTest, AKernelReadsTexturesOfItsOwnDeviceOnly) {
    // A 1x1 texture with clamping samples to 0.75 at any coordinate, so a correct read is
    // unambiguous.
    Float4Array texels(1, 1, {float4 {0.75f, 0.0f, 0.0f, 1.0f}});
    TextureObject texture(texels.array, textureDesc(cudaFilterModeLinear, cudaAddressModeClamp, true));
    ASSERT_EQ(texture.created, cudaSuccess);
    // Every launch form is tried on device 0, where the texture was made, and on device 1, where
    // its handle is foreign.
    for (const int device : {0, 1}) for (const int form : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "device " << device << ", launch form " << form);
        ASSERT_EQ(cudaSetDevice(device), cudaSuccess);
        float* out = nullptr;
        ASSERT_EQ(cudaMalloc(&out, sizeof(float)), cudaSuccess);
        ASSERT_EQ(cudaMemset(out, 0, sizeof(float)), cudaSuccess);
        const SampledSource record {3, texture.handle};
        // Form 0 passes the kernel as a function argument, form 1 as a template argument, and form
        // 2 hides the handle inside a record argument.
        const cudaError_t launched =
            form == 0   ? cudaStandinLaunch(sampleInto, dim3(1), dim3(1), 0, nullptr, texture.handle, out)
            : form == 1 ? cudaStandinLaunch<sampleInto>(dim3(1), dim3(1), 0, nullptr, texture.handle, out)
                        : cudaStandinLaunch<sampleRecordInto>(dim3(1), dim3(1), 0, nullptr, record, out);
        // The launch itself succeeds even on the wrong device; the fault only shows when the work
        // runs.
        ASSERT_EQ(launched, cudaSuccess);
        const cudaError_t finished = cudaDeviceSynchronize();
        if (device == 0) {
            EXPECT_EQ(finished, cudaSuccess);
            EXPECT_EQ(*out, 0.75f);
        } else {
            // The output keeps the 0 from the memset, so the trapped kernel wrote nothing.
            EXPECT_EQ(finished, cudaErrorIllegalAddress);
            EXPECT_EQ(*out, 0.0f);
            // The sticky error is cleared and the last error read, so the next iteration starts
            // without a pending fault.
            cudaStandin::clearStickyError();
            cudaGetLastError();
        }
        EXPECT_EQ(cudaFree(out), cudaSuccess);
    }
    // Device 0 is made current again for this thread once the loop ends.
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}

}  // namespace
