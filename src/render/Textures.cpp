/*
 * Creates the float4 CUDA objects the render path shares: arrays that can optionally be written
 * through surfaces, texture and surface objects over those arrays, textures over pitched device
 * memory, and pitched frame buffers. Every texture uses the one description from
 * float4TextureDesc, so all of them sample alike. The two alignment queries ask the device once
 * per process and keep the answer. Callers use them to test a pitch or a start address before
 * building a view over memory they did not allocate.
 */
#include "render/Textures.h"

cudaChannelFormatDesc float4ChannelDesc() { return cudaCreateChannelDesc<float4>(); }

cudaTextureDesc float4TextureDesc() {
    // Value-initialised, so every field not set below, such as the border colour and the mipmap
    // settings, is zero.
    cudaTextureDesc description {};
    description.addressMode[0] = cudaAddressModeClamp;
    description.addressMode[1] = cudaAddressModeClamp;
    description.filterMode = cudaFilterModeLinear;
    description.readMode = cudaReadModeElementType;
    description.normalizedCoords = 1;
    return description;
}

cudaError_t allocateFloat4Array(cudaArray_t* array, int width, int height, bool surfaceLoadStore) {
    const cudaChannelFormatDesc channels = float4ChannelDesc();
    // Without cudaArraySurfaceLoadStore the array can back a texture, but cudaCreateSurfaceObject
    // over it fails.
    return cudaMallocArray(array, &channels, static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                           surfaceLoadStore ? cudaArraySurfaceLoadStore : 0u);
}

cudaError_t createArrayTexture(cudaArray_t array, cudaTextureObject_t* texture) {
    cudaResourceDesc resource {};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    const cudaTextureDesc description = float4TextureDesc();
    return cudaCreateTextureObject(texture, &resource, &description, nullptr);
}

cudaError_t createArraySurface(cudaArray_t array, cudaSurfaceObject_t* surface) {
    cudaResourceDesc resource {};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    return cudaCreateSurfaceObject(surface, &resource);
}

cudaError_t createPitch2DTexture(const void* devicePointer, int width, int height, std::size_t pitchBytes,
                                 cudaTextureObject_t* texture) {
    cudaResourceDesc resource {};
    resource.resType = cudaResourceTypePitch2D;
    // The descriptor field is non-const, but the texture object only reads through it.
    resource.res.pitch2D.devPtr = const_cast<void*>(devicePointer);
    resource.res.pitch2D.desc = float4ChannelDesc();
    resource.res.pitch2D.width = static_cast<std::size_t>(width);
    resource.res.pitch2D.height = static_cast<std::size_t>(height);
    resource.res.pitch2D.pitchInBytes = pitchBytes;
    const cudaTextureDesc description = float4TextureDesc();
    return cudaCreateTextureObject(texture, &resource, &description, nullptr);
}

cudaError_t allocateFrameBuffer(void** devicePointer, std::size_t* pitchBytes, int width, int height) {
    *devicePointer = nullptr;
    *pitchBytes = 0;
    // The outputs are cleared first, so a failed call leaves null and 0. Each row needs width x 16
    // bytes, e.g. 1001 x 16 = 16016, and the driver returns a pitch of at least that.
    return cudaMallocPitch(devicePointer, pitchBytes, static_cast<std::size_t>(width) * kBytesPerPixel,
                           static_cast<std::size_t>(height));
}

std::size_t texturePitchAlignment() {
    // Runs once, on whichever device is current at the first call. Later calls return the stored
    // value even if another device has become current.
    static const std::size_t alignment = [] {
        int device = 0;
        int value = 0;
        if (cudaGetDevice(&device) != cudaSuccess ||
            cudaDeviceGetAttribute(&value, cudaDevAttrTexturePitchAlignment, device) != cudaSuccess || value <= 0) {
            // Clears the error the failed query left, so a later, unrelated error check does not
            // report it.
            cudaGetLastError();
            return std::size_t(32);
        }
        return static_cast<std::size_t>(value);
    }();
    return alignment;
}

// With an alignment of 32, a pitch of 16016 leaves a remainder of 16 and fails the test, while
// 16032 passes.
bool isTexturePitchAligned(std::size_t pitchBytes) { return pitchBytes % texturePitchAlignment() == 0; }

std::size_t textureAlignment() {
    static const std::size_t alignment = [] {
        int device = 0;
        int value = 0;
        if (cudaGetDevice(&device) != cudaSuccess ||
            cudaDeviceGetAttribute(&value, cudaDevAttrTextureAlignment, device) != cudaSuccess || value <= 0) {
            cudaGetLastError();
            return std::size_t(512);
        }
        return static_cast<std::size_t>(value);
    }();
    return alignment;
}

bool isTextureAddressAligned(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer) % textureAlignment() == 0;
}
