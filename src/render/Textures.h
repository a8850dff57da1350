#pragma once
// Textures the instance keeps for the kernels: one per named input image (or a default 1x1
// colour), and one per loaded resource texture of the definition.

#include <cstddef>
#include <cstdint>
#include <string>

#include "orvix_cuda.h"

struct CachedTexture {
    cudaArray_t array = nullptr;         // none for a zero-copy view
    cudaTextureObject_t texture = 0;
    const void* data = nullptr;          // the host or device address the texture was made from
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string platform;                // "cuda" for every texture we make
    bool linear = false;                 // zero-copy pitch-2D view over the image memory
};

struct ResourceTexture {
    cudaTextureObject_t texture = 0;
    cudaArray_t array = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    std::string name;
    std::int32_t samplerMode = 0;
    std::int32_t wrapMode = 0;
};

// Every texture and frame buffer of the render path holds one float4 (16 bytes) per pixel and is
// sampled with clamp addressing, linear filtering and normalised coordinates, element-type reads.
constexpr int kBytesPerPixel = 16;

cudaChannelFormatDesc float4ChannelDesc();
cudaTextureDesc float4TextureDesc();

// A float4 array of width x height; `surfaceLoadStore` also allows surface objects over it.
cudaError_t allocateFloat4Array(cudaArray_t* array, int width, int height, bool surfaceLoadStore);
cudaError_t createArrayTexture(cudaArray_t array, cudaTextureObject_t* texture);
cudaError_t createArraySurface(cudaArray_t array, cudaSurfaceObject_t* surface);
// A texture over pitched device memory. The pitch must be a multiple of the device's texture
// pitch alignment (see `allocateFrameBuffer`).
cudaError_t createPitch2DTexture(const void* devicePointer, int width, int height, std::size_t pitchBytes,
                                 cudaTextureObject_t* texture);

// The device's alignment rule for the pitch of textures over pitched memory (32 bytes when the
// device cannot be asked). A pitch that breaks it is refused by cudaCreateTextureObject.
std::size_t texturePitchAlignment();
bool isTexturePitchAligned(std::size_t pitchBytes);
// The device's alignment rule for the start of memory a texture reads (512 bytes when the device
// cannot be asked). A view over an image that starts elsewhere is refused.
std::size_t textureAlignment();
bool isTextureAddressAligned(const void* pointer);

// A linear frame buffer of width x height float4 whose rows start at `pitchBytes` apart, where
// the pitch is width x 16 rounded up to what textures over pitched memory require (odd widths
// would otherwise be refused).
cudaError_t allocateFrameBuffer(void** devicePointer, std::size_t* pitchBytes, int width, int height);

// Owners of one CUDA object each, for the steps that build several and must undo the earlier
// ones when a later one fails. `release()` hands the object over without destroying it.
template <class Handle, class Destroy>
class UniqueCudaHandle {
public:
    UniqueCudaHandle() = default;
    explicit UniqueCudaHandle(Handle handle) : value(handle) {}
    ~UniqueCudaHandle() { reset(); }
    UniqueCudaHandle(const UniqueCudaHandle&) = delete;
    UniqueCudaHandle& operator=(const UniqueCudaHandle&) = delete;
    UniqueCudaHandle(UniqueCudaHandle&& other) noexcept : value(other.release()) {}
    UniqueCudaHandle& operator=(UniqueCudaHandle&& other) noexcept {
        if (this != &other) {
            reset();
            value = other.release();
        }
        return *this;
    }

    Handle get() const { return value; }
    Handle* out() {
        reset();
        return &value;
    }
    Handle release() {
        Handle handed = value;
        value = Handle {};
        return handed;
    }
    void reset() {
        if (value != Handle {}) Destroy()(value);
        value = Handle {};
    }
    explicit operator bool() const { return value != Handle {}; }

private:
    Handle value {};
};

struct FreeCudaArray {
    void operator()(cudaArray_t array) const { cudaFreeArray(array); }
};
struct DestroyCudaTexture {
    void operator()(cudaTextureObject_t texture) const { cudaDestroyTextureObject(texture); }
};
struct DestroyCudaSurface {
    void operator()(cudaSurfaceObject_t surface) const { cudaDestroySurfaceObject(surface); }
};
struct FreeCudaMemory {
    void operator()(void* pointer) const { cudaFree(pointer); }
};

using UniqueArray = UniqueCudaHandle<cudaArray_t, FreeCudaArray>;
using UniqueTexture = UniqueCudaHandle<cudaTextureObject_t, DestroyCudaTexture>;
using UniqueSurface = UniqueCudaHandle<cudaSurfaceObject_t, DestroyCudaSurface>;
using UniqueDeviceMemory = UniqueCudaHandle<void*, FreeCudaMemory>;
