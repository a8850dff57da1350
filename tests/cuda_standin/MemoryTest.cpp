// Memory, copies and pointer queries: out-of-range copies fail without touching
// memory, pointers are classified like the real runtime, and the test controls
// (memory limit, injected failures, counters) do what the render tests rely on.
#include <cstring>

#include "cuda_standin/StandinFixture.h"

namespace {

using MemoryTest = StandinTest;

// Builds one pointer of each kind the runtime tells apart: a device allocation, host memory
// registered with cudaHostRegister, a cudaMallocHost allocation and a plain vector. It then checks
// how each is classified, how registration ends, and how the older runtime's refusal of plain host
// memory is reproduced.
TEST_F(MemoryTest, PointerAttributesClassifyEveryKindOfMemory) {
    DeviceBuffer<unsigned char> device(1000);
    std::vector<unsigned char> registered(8192);
    ASSERT_EQ(cudaHostRegister(registered.data(), registered.size(), cudaHostRegisterDefault), cudaSuccess);
    void* pinned = nullptr;
    ASSERT_EQ(cudaMallocHost(&pinned, 256), cudaSuccess);
    std::vector<unsigned char> pageable(64);

    struct Case {
        const char* what;
        const void* pointer;
        cudaMemoryType type;
    };
    // A pointer inside an allocation takes that allocation's kind. device.data + 1000 is one past
    // the 1000-byte buffer, so the range is half-open and that address counts as unregistered.
    const Case cases[] = {
        {"device allocation", device.data, cudaMemoryTypeDevice},
        {"inside a device allocation", device.data + 999, cudaMemoryTypeDevice},
        {"registered host memory", registered.data(), cudaMemoryTypeHost},
        {"inside registered host memory", registered.data() + 4000, cudaMemoryTypeHost},
        {"pinned host allocation", pinned, cudaMemoryTypeHost},
        {"pageable host memory", pageable.data(), cudaMemoryTypeUnregistered},
        {"just past a device allocation", device.data + 1000, cudaMemoryTypeUnregistered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cudaPointerAttributes attributes{};
        ASSERT_EQ(cudaPointerGetAttributes(&attributes, c.pointer), cudaSuccess);
        EXPECT_EQ(attributes.type, c.type);
        // Device memory is reported through devicePointer and host memory through hostPointer.
        // Each must equal the queried address itself, so an interior pointer is not rounded down
        // to its allocation's start.
        if (c.type == cudaMemoryTypeDevice) {
            EXPECT_EQ(attributes.devicePointer, c.pointer);
        } else {
            EXPECT_EQ(attributes.hostPointer, c.pointer);
        }
    }

    void* mapped = nullptr;
    // Registered host memory maps to a device pointer equal to its host address.
    EXPECT_EQ(cudaHostGetDevicePointer(&mapped, registered.data(), 0), cudaSuccess);
    EXPECT_EQ(mapped, registered.data());
    // Registering ten bytes inside the registered range is refused. The following cudaGetLastError
    // clears that error, so the check after the second unregister sees only its own.
    EXPECT_EQ(cudaHostRegister(registered.data() + 100, 10, 0), cudaErrorHostMemoryAlreadyRegistered);
    cudaGetLastError();

    ASSERT_EQ(cudaHostUnregister(registered.data()), cudaSuccess);
    cudaPointerAttributes after{};
    ASSERT_EQ(cudaPointerGetAttributes(&after, registered.data()), cudaSuccess);
    // Once unregistered, the vector is plain pageable memory again. A second unregister fails and
    // also becomes the last error.
    EXPECT_EQ(after.type, cudaMemoryTypeUnregistered);
    EXPECT_EQ(cudaHostUnregister(registered.data()), cudaErrorHostMemoryNotRegistered);
    EXPECT_EQ(cudaGetLastError(), cudaErrorHostMemoryNotRegistered);

    // Runtimes before CUDA 11 refuse plain host memory; callers must cope with both.
    cudaStandin::setLegacyPointerAttributes(true);
    // With the legacy switch on, the query on pageable memory fails and records the error. The
    // switch is turned off again before the test ends.
    EXPECT_EQ(cudaPointerGetAttributes(&after, pageable.data()), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    cudaStandin::setLegacyPointerAttributes(false);
    EXPECT_EQ(cudaFreeHost(pinned), cudaSuccess);
}

// Each case's copy runs while the cases array is built, in order, before any check. Every failure
// has therefore happened by the loop, and neighbour's 0x5A fill then shows that no refused copy
// wrote into the device buffer beside image.
TEST_F(MemoryTest, CopiesThatDoNotFitFailAndLeaveMemoryAlone) {
    constexpr size_t kPitch = 64;
    DeviceBuffer<unsigned char> image(kPitch * 4);
    DeviceBuffer<unsigned char> neighbour(kPitch * 4);
    ASSERT_EQ(cudaMemset(neighbour.data, 0x5A, kPitch * 4), cudaSuccess);
    std::vector<unsigned char> host(kPitch * 8, 0xEE);
    Float4Array array(4, 4, {});
    unsigned char* pinned = nullptr;  // page-locked staging smaller than the image
    ASSERT_EQ(cudaMallocHost(&pinned, kPitch), cudaSuccess);

    struct Case {
        const char* what;
        cudaError_t expected;
        cudaError_t got;
    };
    // Worked sizes: image is 4 rows of 64 bytes, so 5 rows need 320 bytes, and 8 plus 256 passes
    // its end. The 4 by 4 float4 array has 64-byte rows, so row 1 plus 4 rows, column byte 16 plus
    // 64, and row 2 plus 3 rows each overflow. pinned holds 64 bytes, so moving 128 bytes, or 64
    // from offset 16, passes it.
    const Case cases[] = {
        {"one row too many", cudaErrorInvalidValue,
         cudaMemcpy2D(image.data, kPitch, host.data(), kPitch, kPitch, 5, cudaMemcpyHostToDevice)},
        {"row wider than the destination pitch", cudaErrorInvalidPitchValue,
         cudaMemcpy2D(image.data, 32, host.data(), kPitch, 48, 2, cudaMemcpyHostToDevice)},
        {"row wider than the source pitch", cudaErrorInvalidPitchValue,
         cudaMemcpy2DAsync(host.data(), kPitch, image.data, 32, 48, 2, cudaMemcpyDeviceToHost, 0)},
        {"linear copy past the end", cudaErrorInvalidValue,
         cudaMemcpy(image.data + 8, host.data(), kPitch * 4, cudaMemcpyHostToDevice)},
        {"device pointer given as the host side", cudaErrorInvalidValue,
         cudaMemcpy(image.data, neighbour.data, 16, cudaMemcpyHostToDevice)},
        {"host pointer given as the device side", cudaErrorInvalidValue,
         cudaMemcpy(host.data(), host.data() + 64, 16, cudaMemcpyDeviceToDevice)},
        {"array rows overflow", cudaErrorInvalidValue,
         cudaMemcpy2DToArray(array.array, 0, 1, host.data(), 64, 64, 4, cudaMemcpyHostToDevice)},
        {"array columns overflow", cudaErrorInvalidValue,
         cudaMemcpy2DToArray(array.array, 16, 0, host.data(), 64, 64, 1, cudaMemcpyHostToDevice)},
        {"array source pitch below the row", cudaErrorInvalidPitchValue,
         cudaMemcpy2DToArrayAsync(array.array, 0, 0, host.data(), 32, 64, 1, cudaMemcpyHostToDevice, 0)},
        {"read back past the array", cudaErrorInvalidValue,
         cudaMemcpy2DFromArray(host.data(), 64, array.array, 0, 2, 64, 3, cudaMemcpyDeviceToHost)},
        {"copy to the host in the wrong direction", cudaErrorInvalidMemcpyDirection,
         cudaMemcpy2DFromArray(host.data(), 64, array.array, 0, 0, 64, 1, cudaMemcpyHostToDevice)},
        {"unknown copy kind", cudaErrorInvalidMemcpyDirection,
         cudaMemcpy(image.data, host.data(), 16, static_cast<cudaMemcpyKind>(9))},
        {"upload reading past a pinned buffer", cudaErrorInvalidValue,
         cudaMemcpyAsync(image.data, pinned, kPitch * 2, cudaMemcpyHostToDevice, 0)},
        {"download writing past a pinned buffer", cudaErrorInvalidValue,
         cudaMemcpy2D(pinned, kPitch, neighbour.data, kPitch, kPitch, 2, cudaMemcpyDeviceToHost)},
        {"array read back past a pinned buffer", cudaErrorInvalidValue,
         cudaMemcpy2DFromArray(pinned + 16, 64, array.array, 0, 0, 64, 1, cudaMemcpyDeviceToHost)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_NE(cudaGetLastError(), cudaSuccess);
    for (unsigned char b : neighbour.read()) ASSERT_EQ(b, 0x5A);

    // What fits, copies: a block into the array's lower right corner and back.
    const std::vector<float4> block = {make_float4(1, 2, 3, 4), make_float4(5, 6, 7, 8)};
    // The column offset is in bytes: 2 * sizeof(float4) is column 2, so the two texels land at (2,
    // 3) and (3, 3), row-major indices 14 and 15. Index 15's w is the second texel's 8 and index
    // 14's x is the first texel's 1.
    ASSERT_EQ(cudaMemcpy2DToArray(array.array, 2 * sizeof(float4), 3, block.data(), 2 * sizeof(float4),
                                  2 * sizeof(float4), 1, cudaMemcpyHostToDevice),
              cudaSuccess);
    const std::vector<float4> back = array.read();
    EXPECT_EQ(back[3 * 4 + 3].w, 8.0f);
    EXPECT_EQ(back[3 * 4 + 2].x, 1.0f);
    // The 64-byte pinned buffer takes exactly a 64-byte download, the boundary the earlier pinned
    // cases cross.
    EXPECT_EQ(cudaMemcpy(pinned, neighbour.data, kPitch, cudaMemcpyDeviceToHost), cudaSuccess) << "exactly fits";
    EXPECT_EQ(pinned[kPitch - 1], 0x5A);
    EXPECT_EQ(cudaFreeHost(pinned), cudaSuccess);
}

// A GPU pads pitched rows far beyond texturePitchAlignment; code that takes the
// pitch for the row width only shows its fault when the two differ.
TEST_F(MemoryTest, PitchedAllocationsPadRowsLikeAGpu) {
    struct Case {
        size_t widthBytes;
        size_t pitch;
    };
    // Pitches round the row width up to a multiple of 512, with 512 as the least. 513 becomes
    // 1024, 1920 * 16 = 30720 is already 60 * 512, and 1921 * 16 = 30736 becomes 61 * 512 = 31232.
    const Case cases[] = {{1, 512}, {48, 512}, {512, 512}, {513, 1024}, {1920 * 16, 1920 * 16}, {1921 * 16, 31232}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.widthBytes << " bytes a row");
        void* p = nullptr;
        size_t pitch = 0;
        ASSERT_EQ(cudaMallocPitch(&p, &pitch, c.widthBytes, 3), cudaSuccess);
        EXPECT_EQ(pitch, c.pitch);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 512, 0u);
        // Every row of the pitch belongs to the allocation.
        EXPECT_EQ(cudaMemset(p, 0, pitch * 3), cudaSuccess);
        EXPECT_EQ(cudaFree(p), cudaSuccess);
    }

    // A width whose rounding would wrap around fails instead of dividing by zero.
    void* p = reinterpret_cast<void*>(1);
    size_t pitch = 1;
    EXPECT_EQ(cudaMallocPitch(&p, &pitch, SIZE_MAX - 5, 1), cudaErrorMemoryAllocation);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(pitch, 0u);
    EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
}

TEST_F(MemoryTest, CountersMeasureBytesMovedInEachDirection) {
    cudaStandin::resetCounters();
    DeviceBuffer<float> a(256);
    DeviceBuffer<float> b(256);
    std::vector<float> host(256, 1.0f);
    ASSERT_EQ(cudaMemcpy(a.data, host.data(), 1024, cudaMemcpyHostToDevice), cudaSuccess);
    // A pitched copy counts width times height, 32 * 4 = 128 bytes, not pitch times height. The
    // cudaMemcpyDefault copy below goes from a device buffer to host memory and is counted as
    // device to host.
    ASSERT_EQ(cudaMemcpy2D(b.data, 64, a.data, 64, 32, 4, cudaMemcpyDeviceToDevice), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(host.data(), b.data, 512, cudaMemcpyDefault), cudaSuccess);
    EXPECT_EQ(cudaStandin::bytesCopiedHostToDevice(), 1024u);
    EXPECT_EQ(cudaStandin::bytesCopiedDeviceToDevice(), 128u);
    EXPECT_EQ(cudaStandin::bytesCopiedDeviceToHost(), 512u);
}

TEST_F(MemoryTest, MemoryLimitRefusesAllocationsBeyondIt) {
    const size_t previous = cudaStandin::deviceMemoryLimit();
    // The limit leaves 1 MiB above current use. A 2 MiB cudaMalloc and a 512 by 256 float4 array
    // (512 * 256 * 16 = 2 MiB) are refused. A 512 KiB buffer then fits, and cudaMemGetInfo reports
    // the remaining 512 KiB as free.
    cudaStandin::setDeviceMemoryLimit(cudaStandin::deviceBytesInUse() + (1u << 20));

    void* big = nullptr;
    EXPECT_EQ(cudaMalloc(&big, 2u << 20), cudaErrorMemoryAllocation);
    EXPECT_EQ(big, nullptr);
    EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
    cudaArray_t array = nullptr;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    EXPECT_EQ(cudaMallocArray(&array, &desc, 512, 256, cudaArraySurfaceLoadStore), cudaErrorMemoryAllocation);

    DeviceBuffer<unsigned char> fits(512u << 10);
    size_t freeBytes = 0, totalBytes = 0;
    ASSERT_EQ(cudaMemGetInfo(&freeBytes, &totalBytes), cudaSuccess);
    EXPECT_EQ(freeBytes, 512u << 10);
    cudaStandin::setDeviceMemoryLimit(previous);
}

TEST_F(MemoryTest, InjectedFailuresHitTheChosenCallsOnly) {
    // Skips one call and fails the next two. The four mallocs, evaluated left to right in the
    // braced list, give success, failure, failure, success, which is why only p[0] and p[3] are
    // freed below.
    cudaStandin::injectFailure("cudaMalloc", cudaErrorMemoryAllocation, /*afterNCalls=*/1, /*times=*/2);
    void* p[4] = {};
    const cudaError_t results[4] = {cudaMalloc(&p[0], 64), cudaMalloc(&p[1], 64), cudaMalloc(&p[2], 64),
                                    cudaMalloc(&p[3], 64)};
    EXPECT_EQ(results[0], cudaSuccess);
    EXPECT_EQ(results[1], cudaErrorMemoryAllocation);
    EXPECT_EQ(results[2], cudaErrorMemoryAllocation);
    EXPECT_EQ(results[3], cudaSuccess);
    EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);

    // A release that is made to fail releases nothing; the next one does.
    cudaStandin::injectFailure("cudaFree", cudaErrorInvalidValue);
    // Without the count arguments only one cudaFree fails. That is why the second free of p[0]
    // succeeds and the fixture's leak check can pass.
    EXPECT_EQ(cudaFree(p[0]), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFree(p[0]), cudaSuccess);
    EXPECT_EQ(cudaFree(p[3]), cudaSuccess);

    // With offset 0 and times -1, every cudaMemcpy2DToArrayAsync fails from the first call on,
    // shown by three in a row. The read-back still finding 1 shows none of them wrote the zero
    // texel.
    cudaStandin::injectFailure("cudaMemcpy2DToArrayAsync", cudaErrorIllegalAddress, 0, -1);
    Float4Array array(1, 1, {make_float4(1, 1, 1, 1)});  // the synchronous copy is not hit
    float4 texel = make_float4(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cudaMemcpy2DToArrayAsync(array.array, 0, 0, &texel, 16, 16, 1, cudaMemcpyHostToDevice, 0),
                  cudaErrorIllegalAddress);
    EXPECT_EQ(cudaStandin::stickyError(), cudaSuccess) << "an injected failure is not a trap";
    EXPECT_EQ(array.read()[0].x, 1.0f);
}

// cudaMalloc returns 256-byte aligned pointers. Freeing null succeeds, while a pointer 16 bytes
// inside the allocation and a second free of the same pointer are refused with
// cudaErrorInvalidValue.
TEST_F(MemoryTest, DoubleFreeIsRefused) {
    void* p = nullptr;
    ASSERT_EQ(cudaMalloc(&p, 1024), cudaSuccess);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
    EXPECT_EQ(cudaFree(nullptr), cudaSuccess);
    EXPECT_EQ(cudaFree(static_cast<char*>(p) + 16), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFree(p), cudaSuccess);
    EXPECT_EQ(cudaFree(p), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

}  // namespace
