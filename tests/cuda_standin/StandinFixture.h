// Shared set-up of the stand-in tests: every test starts on a healthy device
// and must give back every object it made.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"

// SetUp and TearDown run the same resets: device 0, device state, sticky error, injected failures
// and the last error. SetUp then records the live allocation count and bytes in use, which
// TearDown, after its own resets, expects unchanged.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        cudaSetDevice(0);
        cudaStandin::resetDevices();
        cudaStandin::clearStickyError();
        cudaStandin::clearInjectedFailures();
        // Reading the last error clears it, so a test's own last-error checks see only errors it
        // caused.
        cudaGetLastError();
        liveAtStart = cudaStandin::liveAllocations();
        bytesAtStart = cudaStandin::deviceBytesInUse();
    }
    void TearDown() override {
        cudaSetDevice(0);
        cudaStandin::resetDevices();
        cudaStandin::clearStickyError();
        cudaStandin::clearInjectedFailures();
        cudaGetLastError();
        EXPECT_EQ(cudaStandin::liveAllocations(), liveAtStart) << "device objects leaked";
        EXPECT_EQ(cudaStandin::deviceBytesInUse(), bytesAtStart) << "device bytes leaked";
    }

    size_t liveAtStart = 0;
    size_t bytesAtStart = 0;
};

// A float4 CUDA array filled from host texels, row-major.
struct Float4Array {
    cudaArray_t array = nullptr;
    int width = 0;
    int height = 0;

    // Rows are copied with a pitch of width * 16 bytes, packed with no padding, and an empty texel
    // list allocates without copying. Failures are EXPECTs, so construction finishes and the test
    // goes on.
    Float4Array(int w, int h, const std::vector<float4>& texels, unsigned flags = cudaArraySurfaceLoadStore)
        : width(w), height(h) {
        const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
        EXPECT_EQ(cudaMallocArray(&array, &desc, w, h, flags), cudaSuccess);
        if (!texels.empty()) {
            EXPECT_EQ(cudaMemcpy2DToArray(array, 0, 0, texels.data(), w * sizeof(float4), w * sizeof(float4), h,
                                          cudaMemcpyHostToDevice),
                      cudaSuccess);
        }
    }
    ~Float4Array() { cudaFreeArray(array); }
    Float4Array(const Float4Array&) = delete;
    Float4Array& operator=(const Float4Array&) = delete;

    // Copies the whole array back row-major, width * height texels, with the same packed pitch.
    std::vector<float4> read() const {
        std::vector<float4> out(static_cast<size_t>(width) * height);
        EXPECT_EQ(cudaMemcpy2DFromArray(out.data(), width * sizeof(float4), array, 0, 0, width * sizeof(float4),
                                        height, cudaMemcpyDeviceToHost),
                  cudaSuccess);
        return out;
    }
};

// One address mode serves both axes, and element-type reads return float4 samples as stored, not
// converted.
inline cudaTextureDesc textureDesc(cudaTextureFilterMode filter, cudaTextureAddressMode address, bool normalized) {
    cudaTextureDesc desc{};
    desc.addressMode[0] = address;
    desc.addressMode[1] = address;
    desc.filterMode = filter;
    desc.readMode = cudaReadModeElementType;
    desc.normalizedCoords = normalized ? 1 : 0;
    return desc;
}

struct TextureObject {
    cudaTextureObject_t handle = 0;
    cudaError_t created = cudaErrorUnknown;

    // Keeps the creation result in created instead of checking it, so each test decides how to
    // assert on it.
    TextureObject(const cudaResourceDesc& resource, const cudaTextureDesc& desc)
        : created(cudaCreateTextureObject(&handle, &resource, &desc, nullptr)) {}
    TextureObject(cudaArray_t array, const cudaTextureDesc& desc) : TextureObject(arrayResource(array), desc) {}
    ~TextureObject() { cudaDestroyTextureObject(handle); }
    TextureObject(const TextureObject&) = delete;
    TextureObject& operator=(const TextureObject&) = delete;

    // Also used by SurfaceObject to describe an array resource.
    static cudaResourceDesc arrayResource(cudaArray_t array) {
        cudaResourceDesc resource{};
        resource.resType = cudaResourceTypeArray;
        resource.res.array.array = array;
        return resource;
    }
};

struct SurfaceObject {
    cudaSurfaceObject_t handle = 0;
    explicit SurfaceObject(cudaArray_t array) {
        const cudaResourceDesc resource = TextureObject::arrayResource(array);
        EXPECT_EQ(cudaCreateSurfaceObject(&handle, &resource), cudaSuccess);
    }
    ~SurfaceObject() { cudaDestroySurfaceObject(handle); }
    SurfaceObject(const SurfaceObject&) = delete;
    SurfaceObject& operator=(const SurfaceObject&) = delete;
};

template <class T>
struct DeviceBuffer {
    T* data = nullptr;
    size_t count = 0;
    // count is in elements; both the allocation and read move count * sizeof(T) bytes.
    explicit DeviceBuffer(size_t n) : count(n) { EXPECT_EQ(cudaMalloc(&data, n * sizeof(T)), cudaSuccess); }
    ~DeviceBuffer() { cudaFree(data); }
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    std::vector<T> read() const {
        std::vector<T> out(count);
        EXPECT_EQ(cudaMemcpy(out.data(), data, count * sizeof(T), cudaMemcpyDeviceToHost), cudaSuccess);
        return out;
    }
};
