// Texture and surface objects. A handle is the address of a pooled view that
// tex2D and surf2D* read directly; the pool never returns memory, so a stale
// handle is caught instead of reading freed memory.
#include <cstdio>

#include "DeviceState.h"
#include "standin/standin_runtime_api.h"

namespace cudaStandin::detail {
namespace {

// The view fields every texture resource provides.
struct TexelSource {
    const unsigned char* base = nullptr;
    size_t pitch = 0;
    size_t width = 0;
    size_t height = 0;
    cudaChannelFormatDesc format{};
    // Either the cudaArray or the start address of the allocation that holds the pitched memory.
    const void* owner = nullptr;
    int device = 0;
};

// Only 32-bit float formats with 1, 2 or 4 channels count. Example: x=32, y=32, z=w=0 gives 2.
// Three channels or other widths give 0.
int floatChannels(const cudaChannelFormatDesc& f) {
    if (f.f != cudaChannelFormatKindFloat || f.x != 32) return 0;
    if (f.y == 0 && f.z == 0 && f.w == 0) return 1;
    if (f.y == 32 && f.z == 0 && f.w == 0) return 2;
    if (f.y == 32 && f.z == 32 && f.w == 32) return 4;
    return 0;
}

// Turns either resource form into one TexelSource, or an error. Arrays must be known to
// state.arrays.
cudaError_t resolveResource(DeviceState& state, const cudaResourceDesc& res, TexelSource& out) {
    switch (res.resType) {
        case cudaResourceTypeArray: {
            cudaArray* array = res.res.array.array;
            if (array == nullptr || state.arrays.count(array) == 0) return cudaErrorInvalidResourceHandle;
            out = TexelSource{array->data, array->pitch, array->width, array->rows, array->desc, array, array->device};
            return cudaSuccess;
        }
        case cudaResourceTypePitch2D: {
            const auto& p = res.res.pitch2D;
            const int channels = floatChannels(p.desc);
            // Formats other than the supported float ones are sized at 16 bytes per element for
            // these checks. createTexture rejects them afterwards anyway.
            const size_t element = channels == 0 ? 16 : static_cast<size_t>(channels) * 4;
            // The hardware rules for textures over pitched memory.
            if (p.devPtr == nullptr || reinterpret_cast<uintptr_t>(p.devPtr) % kTextureAlignment != 0)
                return cudaErrorInvalidValue;
            if (p.pitchInBytes % kTexturePitchAlignment != 0 || p.pitchInBytes > size_t(kMaxTexture2DLinearPitch))
                return cudaErrorInvalidValue;
            if (p.width == 0 || p.height == 0 || p.width > size_t(kMaxTexture2DLinearWidth) ||
                p.height > size_t(kMaxTexture2DLinearHeight))
                return cudaErrorInvalidValue;
            // A row must fit in the pitch. Example: 100 float2 texels need 800 bytes, so pitch 512
            // fails and 1024 passes.
            if (p.pitchInBytes < p.width * element) return cudaErrorInvalidValue;
            // The last row needs only width * element bytes: height 4, pitch 1024, 800-byte rows
            // gives 3 * 1024 + 800 = 3872.
            if (!state.deviceRange(p.devPtr, (p.height - 1) * p.pitchInBytes + p.width * element))
                return cudaErrorInvalidValue;
            const auto* allocation = state.findAllocation(p.devPtr);
            out = TexelSource{static_cast<const unsigned char*>(p.devPtr), p.pitchInBytes, p.width, p.height, p.desc,
                              reinterpret_cast<const void*>(allocation->first), allocation->second.device};
            return cudaSuccess;
        }
        default:
            std::fprintf(stderr, "[cuda stand-in] texture resource type %d is not supported\n",
                         static_cast<int>(res.resType));
            return cudaErrorNotSupported;
    }
}

// Relies on Wrap through Border being consecutive enumerators.
bool validAddressMode(int mode) { return mode >= cudaAddressModeWrap && mode <= cudaAddressModeBorder; }

// *handle is zeroed before any check after the null test, so a failure leaves handle 0. Resource
// views are refused.
cudaError_t createTexture(cudaTextureObject_t* handle, const cudaResourceDesc* res, const cudaTextureDesc* tex,
                          const cudaResourceViewDesc* view) {
    if (handle == nullptr || res == nullptr || tex == nullptr) return cudaErrorInvalidValue;
    *handle = 0;
    if (view != nullptr) return cudaErrorNotSupported;
    if (!validAddressMode(tex->addressMode[0]) || !validAddressMode(tex->addressMode[1]) ||
        (tex->filterMode != cudaFilterModePoint && tex->filterMode != cudaFilterModeLinear) ||
        (tex->readMode != cudaReadModeElementType && tex->readMode != cudaReadModeNormalizedFloat))
        return cudaErrorInvalidValue;

    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    TexelSource source;
    if (cudaError_t e = resolveResource(state, *res, source)) return e;
    // A texture reads memory of the device it is made on.
    if (source.device != currentDevice()) return cudaErrorInvalidValue;
    const int channels = floatChannels(source.format);
    if (channels == 0) {
        // Non-float data with linear filtering and element reads gets the runtime's filter error.
        // Other non-float cases are simply unsupported.
        if (tex->filterMode == cudaFilterModeLinear && tex->readMode == cudaReadModeElementType)
            return cudaErrorInvalidFilterSetting;
        std::fprintf(stderr, "[cuda stand-in] textures sample 32-bit float channels only\n");
        return cudaErrorNotSupported;
    }

    TextureObject* object;
    // Freed objects are reused first. Only when none are free does the pool grow, so handles point
    // into memory that stays mapped.
    if (!state.freeTextures.empty()) {
        object = state.freeTextures.back();
        state.freeTextures.pop_back();
    } else {
        object = &state.texturePool.emplace_back();
    }
    cudaStandinTextureView& v = object->view;
    v.base = source.base;
    v.pitch = source.pitch;
    v.width = static_cast<int>(source.width);
    v.height = static_cast<int>(source.height);
    v.channels = channels;
    for (int axis = 0; axis < 2; ++axis) {
        // Example: an unnormalised texture asking for wrap on x ends up clamping on x.
        int mode = tex->addressMode[axis];
        // Wrap and mirror exist for normalised coordinates only; otherwise the unit clamps.
        if (!tex->normalizedCoords && (mode == cudaAddressModeWrap || mode == cudaAddressModeMirror))
            mode = cudaAddressModeClamp;
        v.addressMode[axis] = mode;
    }
    v.filterMode = tex->filterMode;
    v.normalizedCoords = tex->normalizedCoords != 0 ? 1 : 0;
    for (int c = 0; c < 4; ++c) v.borderColor[c] = tex->borderColor[c];
    // With normalised coordinates the fetch scales by the size: width 640 and u = 0.5 give texel
    // 320.
    v.coordinateScale[0] = v.normalizedCoords ? static_cast<float>(v.width) : 1.0f;
    v.coordinateScale[1] = v.normalizedCoords ? static_cast<float>(v.height) : 1.0f;
    // Marks the one combination read through the dedicated four-channel linear-clamp state.
    // Everything else uses the general state.
    const bool linearClampFloat4 = channels == 4 && v.filterMode == cudaFilterModeLinear &&
                                   v.addressMode[0] == cudaAddressModeClamp &&
                                   v.addressMode[1] == cudaAddressModeClamp && v.width > 0 && v.height > 0;
    // The descriptors are copied so the getter calls can return them later.
    object->resource = *res;
    object->texture = *tex;
    object->owner = source.owner;
    object->device = source.device;
    // Stored last with release ordering, so a reader that sees a live state also sees every view
    // field set above.
    __atomic_store_n(&v.state, linearClampFloat4 ? cudaStandinTextureLinearClampFloat4 : cudaStandinTextureGeneral,
                     __ATOMIC_RELEASE);
    // Launch checks and liveTexture look up handles in this set.
    state.liveTextures.insert(object);
    *handle = static_cast<cudaTextureObject_t>(reinterpret_cast<uintptr_t>(&object->view));
    return cudaSuccess;
}

// Surfaces exist only over arrays made with cudaArraySurfaceLoadStore on the current device.
// Anything else is an invalid value.
cudaError_t createSurface(cudaSurfaceObject_t* handle, const cudaResourceDesc* res) {
    if (handle == nullptr || res == nullptr) return cudaErrorInvalidValue;
    *handle = 0;
    if (res->resType != cudaResourceTypeArray) return cudaErrorInvalidValue;
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    cudaArray* array = res->res.array.array;
    if (array == nullptr || state.arrays.count(array) == 0) return cudaErrorInvalidResourceHandle;
    if ((array->flags & cudaArraySurfaceLoadStore) == 0) return cudaErrorInvalidValue;
    if (array->device != currentDevice()) return cudaErrorInvalidValue;

    // Same reuse rule as textures: free objects first, otherwise the pool grows.
    SurfaceObject* object;
    if (!state.freeSurfaces.empty()) {
        object = state.freeSurfaces.back();
        state.freeSurfaces.pop_back();
    } else {
        object = &state.surfacePool.emplace_back();
    }
    cudaStandinSurfaceView& v = object->view;
    v.base = array->data;
    v.pitch = array->pitch;
    v.width = static_cast<int>(array->width);
    v.height = static_cast<int>(array->rows);
    v.elementSize = static_cast<int>(array->elementSize);
    object->resource = *res;
    object->owner = array;
    object->device = array->device;
    // Set last with release ordering, after the view fields are filled in.
    __atomic_store_n(&v.alive, 1, __ATOMIC_RELEASE);
    state.liveSurfaces.insert(object);
    *handle = static_cast<cudaSurfaceObject_t>(reinterpret_cast<uintptr_t>(&object->view));
    return cudaSuccess;
}

}  // namespace
}  // namespace cudaStandin::detail

using namespace cudaStandin::detail;

extern "C" {

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* texObject, const struct cudaResourceDesc* resDesc,
                                    const struct cudaTextureDesc* texDesc,
                                    const struct cudaResourceViewDesc* resViewDesc) {
    if (cudaError_t e = beginCall("cudaCreateTextureObject")) return e;
    return finishCall(createTexture(texObject, resDesc, texDesc, resViewDesc));
}

// Handle 0 succeeds. Issued kernels are drained before the handle is checked. A stale handle gives
// cudaErrorInvalidValue. A texture from another device gives cudaErrorInvalidResourceHandle and
// stays live.
cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject) {
    cudaError_t sticky;
    if (cudaError_t e = beginRelease("cudaDestroyTextureObject", sticky)) return e;
    if (texObject == 0) return finishRelease(cudaSuccess, sticky);
    // Kernels already issued may still read it.
    completeAllWork();
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    TextureObject* object = state.liveTexture(texObject);
    if (object == nullptr) return finishRelease(cudaErrorInvalidValue, sticky);
    if (object->device != currentDevice()) return finishRelease(cudaErrorInvalidResourceHandle, sticky);
    state.releaseTexture(object);
    return finishRelease(cudaSuccess, sticky);
}

// Returns the descriptor copied at creation. No device check is made here.
cudaError_t cudaGetTextureObjectResourceDesc(struct cudaResourceDesc* resDesc, cudaTextureObject_t texObject) {
    if (cudaError_t e = beginCall("cudaGetTextureObjectResourceDesc")) return e;
    if (resDesc == nullptr) return failCall(cudaErrorInvalidValue);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    TextureObject* object = state.liveTexture(texObject);
    if (object == nullptr) return failCall(cudaErrorInvalidValue);
    *resDesc = object->resource;
    return cudaSuccess;
}

// Returns the texture descriptor as it was passed in, before unnormalised wrap or mirror was
// turned into clamp.
cudaError_t cudaGetTextureObjectTextureDesc(struct cudaTextureDesc* texDesc, cudaTextureObject_t texObject) {
    if (cudaError_t e = beginCall("cudaGetTextureObjectTextureDesc")) return e;
    if (texDesc == nullptr) return failCall(cudaErrorInvalidValue);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    TextureObject* object = state.liveTexture(texObject);
    if (object == nullptr) return failCall(cudaErrorInvalidValue);
    *texDesc = object->texture;
    return cudaSuccess;
}

cudaError_t cudaCreateSurfaceObject(cudaSurfaceObject_t* surfObject, const struct cudaResourceDesc* resDesc) {
    if (cudaError_t e = beginCall("cudaCreateSurfaceObject")) return e;
    return finishCall(createSurface(surfObject, resDesc));
}

// Same order as texture destruction: drain the work, check the handle is live, check the device,
// then release.
cudaError_t cudaDestroySurfaceObject(cudaSurfaceObject_t surfObject) {
    cudaError_t sticky;
    if (cudaError_t e = beginRelease("cudaDestroySurfaceObject", sticky)) return e;
    if (surfObject == 0) return finishRelease(cudaSuccess, sticky);
    // Kernels already issued may still read it.
    completeAllWork();
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    SurfaceObject* object = state.liveSurface(surfObject);
    if (object == nullptr) return finishRelease(cudaErrorInvalidValue, sticky);
    if (object->device != currentDevice()) return finishRelease(cudaErrorInvalidResourceHandle, sticky);
    state.releaseSurface(object);
    return finishRelease(cudaSuccess, sticky);
}

// Returns the resource descriptor copied at creation. A stale or zero handle is an invalid value.
cudaError_t cudaGetSurfaceObjectResourceDesc(struct cudaResourceDesc* resDesc, cudaSurfaceObject_t surfObject) {
    if (cudaError_t e = beginCall("cudaGetSurfaceObjectResourceDesc")) return e;
    if (resDesc == nullptr) return failCall(cudaErrorInvalidValue);
    auto& state = DeviceState::instance();
    std::lock_guard<std::mutex> lock(state.registry);
    SurfaceObject* object = state.liveSurface(surfObject);
    if (object == nullptr) return failCall(cudaErrorInvalidValue);
    *resDesc = object->resource;
    return cudaSuccess;
}

}  // extern "C"
