// The instance's textures: one cached texture per named input image, the three 1x1 default
// textures unconnected inputs show, and the definition's resource textures.

#include <utility>

#include "core/Logger.h"
#include "render/GenericEffect.h"
#include "render/PinnedCache.h"
#include "render/Textures.h"

namespace {

// Shorthand for the process-wide Logger singleton that every function in this file writes to.
Logger& logger() { return Logger::getInstance(); }

// A memory kind query whose error never lingers. `known` is false when the query failed.
// Clears an error left by earlier work so that it cannot fail the coming copy.
void clearStaleError(const char* format, const std::string& name) {
    // cudaGetLastError both returns and resets the runtime's last error, so reading it here is
    // what clears it; the message is logged only when an error was actually pending, with the
    // texture name and the error text filling the format.
    const cudaError_t stale = cudaGetLastError();
    if (stale != cudaSuccess) logger().log(LOG_DEBUG, format, name.c_str(), cudaGetErrorString(stale));
}

// Copies width x height float4 from `data` (rows `pitch` apart) into `array`, and waits for it:
// the passes may run on another stream, and none of them may sample a half-uploaded texture.
cudaError_t uploadToArray(cudaArray_t array, const void* data, std::int32_t pitch, std::int32_t width,
                          std::int32_t height, cudaMemcpyKind kind, cudaStream_t stream) {
    // The destination starts at the array's origin, and each row copies width * kBytesPerPixel
    // bytes. The source pitch may be larger than that when the host pads its rows, and the copy
    // skips the padding.
    cudaError_t status = cudaMemcpy2DToArrayAsync(array, 0, 0, data, static_cast<std::size_t>(pitch),
                                                  static_cast<std::size_t>(width) * kBytesPerPixel,
                                                  static_cast<std::size_t>(height), kind, stream);
    // The stream is synchronised only if the copy was queued. A failure of the copy itself can
    // also surface here, so either error reaches the caller.
    if (status == cudaSuccess) status = cudaStreamSynchronize(stream);
    // On failure the runtime's last error is reset, so later CUDA calls do not report this one
    // again. The status is still returned so the caller can log it.
    if (status != cudaSuccess) cudaGetLastError();
    return status;
}

// Only CUDA entries are touched. For a linear entry the texture views the host's own buffer, so
// only the texture object is destroyed. The handles are zeroed so that releasing the same entry
// again does nothing.
void releaseCachedTexture(CachedTexture& entry) {
    if (entry.platform != "cuda") return;
    if (entry.texture != 0) cudaDestroyTextureObject(entry.texture);
    if (!entry.linear && entry.array != nullptr) cudaFreeArray(entry.array);
    entry.texture = 0;
    entry.array = nullptr;
}

}  // namespace

// Takes textureMutex for the whole call and replaces any entry under `name`. On every false return
// `name` has no entry left, because the old one is already released by then.
bool GenericEffect::createTexture(const std::string& name, std::int32_t width, std::int32_t height, const void* data,
                                  std::int32_t rowPitchBytes) {
    std::lock_guard<std::mutex> lock(textureMutex);
    logger().log(LOG_DEBUG, "createTexture: %s (%dx%d, pitch=%d bytes)", name.c_str(), width, height, rowPitchBytes);

    // The old entry leaves the cache; its node is kept for the new one, so hosts that hand a
    // new input buffer every frame do not allocate for the cache each time.
    auto reused = textureCache.extract(name);
    // The old CUDA objects are freed before the new image is validated. An invalid image therefore
    // leaves no stale texture for `name`.
    if (!reused.empty()) releaseCachedTexture(reused.mapped());
    // The row pitch must cover a full packed row. If kBytesPerPixel is 16, a 1920-wide image needs
    // at least 30720 bytes per row.
    if (data == nullptr || width < 1 || height < 1 || rowPitchBytes < width * kBytesPerPixel) {
        logger().log(LOG_ERROR, "createTexture: invalid image for '%s' (%p, %dx%d, row bytes %d)", name.c_str(), data,
                     width, height, rowPitchBytes);
        return false;
    }

    // When the pointer's memory kind cannot be determined, the call gives up before any
    // allocation.
    const MemoryLocation location = locateMemory(data);
    if (!location.known) return false;
    const bool device = location.device;

    // entry.data keeps the caller's pointer. The caller's buffer is not owned by the cache.
    CachedTexture entry;
    entry.data = data;
    entry.width = width;
    entry.height = height;
    entry.platform = "cuda";

    // A view over the host's memory needs memory of the frame's device and a pitch the texture
    // unit accepts; otherwise the image is copied into an array straight away.
    if (zeroCopyViewAllowed(location) && isTexturePitchAligned(static_cast<std::size_t>(rowPitchBytes))) {
        logger().log(LOG_DEBUG, "Creating ZERO-COPY pitch2D texture for '%s' (device memory, pitch=%d)", name.c_str(),
                     rowPitchBytes);
        // The pitch2D texture samples the host's buffer in place, so no copy is made.
        const cudaError_t status =
            createPitch2DTexture(data, width, height, static_cast<std::size_t>(rowPitchBytes), &entry.texture);
        if (status == cudaSuccess) {
            // The linear flag marks the entry as a view. Updates then rebuild the view instead of
            // copying, and cleanup never frees an array for it.
            entry.linear = true;
        } else {
            logger().log(LOG_DEBUG, "Zero-copy pitch2D failed (%s), falling back to cudaArray copy",
                         cudaGetErrorString(status));
            // The error is reset so that the array fallback below does not inherit it. The texture
            // handle is zeroed so that the fallback starts with no texture object.
            cudaGetLastError();
            entry.texture = 0;
        }
    }

    // This path runs when a view was not allowed, or when creating the view failed.
    if (!entry.linear) {
        logger().log(LOG_DEBUG, "Creating cudaArray texture for '%s' (%s memory)", name.c_str(), device ? "device" : "host");
        // The array stays held by UniqueArray until release() below, which runs only after both
        // the upload and the texture object have succeeded.
        UniqueArray array;
        cudaError_t status = allocateFloat4Array(array.out(), width, height, false);
        if (status != cudaSuccess) {
            cudaGetLastError();
            logger().log(LOG_ERROR, "cudaMallocArray failed: %s", cudaGetErrorString(status));
            return false;
        }
        // Device memory is copied device-to-device; anything else is treated as host memory.
        const cudaMemcpyKind kind = device ? cudaMemcpyDeviceToDevice : cudaMemcpyHostToDevice;
        const char* kindName = device ? "DeviceToDevice" : "HostToDevice";
        clearStaleError("Cleared stale CUDA error before texture copy (%s): %s", name);
        // The copy runs on the frame's stream and is waited on, so the texture is complete before
        // it is cached.
        status = uploadToArray(array.get(), data, rowPitchBytes, width, height, kind, frameContext.stream);
        if (status != cudaSuccess) {
            logger().log(LOG_ERROR, "cudaMemcpy2DToArrayAsync failed (%s): %s", kindName, cudaGetErrorString(status));
            return false;
        }
        // The logged size is the packed size, width * height * kBytesPerPixel, not pitch * height.
        logger().log(LOG_DEBUG, "✅ cudaArray texture created (copied %d bytes using %s)", width * height * kBytesPerPixel,
                     kindName);
        status = createArrayTexture(array.get(), &entry.texture);
        if (status != cudaSuccess) {
            cudaGetLastError();
            logger().log(LOG_ERROR, "cudaCreateTextureObject failed: %s", cudaGetErrorString(status));
            return false;
        }
        // From here the entry owns the array, and releaseCachedTexture or cleanupTextures frees
        // it.
        entry.array = array.release();
    }

    const bool linear = entry.linear;
    // If an old entry existed, its extracted node, still keyed by `name`, is refilled and put
    // back, so the map does not allocate a node.
    if (reused.empty()) {
        textureCache[name] = entry;
    } else {
        reused.mapped() = entry;
        textureCache.insert(std::move(reused));
    }
    logger().log(LOG_DEBUG, "Texture cached for '%s' (linear=%d)", name.c_str(), linear ? 1 : 0);
    return true;
}

// Refreshes the pixels of an entry that already exists, keeping its cached width and height. The
// new image must have the same size, and only the pitch may differ.
bool GenericEffect::updateTextureData(const std::string& name, const void* data, std::int32_t rowPitchBytes) {
    std::lock_guard<std::mutex> lock(textureMutex);
    auto found = textureCache.find(name);
    if (found == textureCache.end()) {
        logger().log(LOG_ERROR, "No cached texture found for %s", name.c_str());
        return false;
    }
    CachedTexture& entry = found->second;
    logger().log(LOG_DEBUG, "updateTextureData: %s (pitch=%d bytes)", name.c_str(), rowPitchBytes);
    // Non-CUDA entries cannot be updated here. Entries of the "metal" platform return false
    // without logging; any other platform is logged as an error.
    if (entry.platform != "cuda") {
        if (entry.platform != "metal") {
            logger().log(LOG_ERROR, "Platform %s not implemented yet", entry.platform.c_str());
        }
        return false;
    }
    if (data == nullptr || rowPitchBytes < entry.width * kBytesPerPixel) {
        logger().log(LOG_ERROR, "updateTextureData: invalid image for '%s' (%p, row bytes %d)", name.c_str(), data,
                     rowPitchBytes);
        return false;
    }

    // An array entry is overwritten in place. Its texture object stays valid, so nothing is
    // recreated.
    if (!entry.linear) {
        // The memory kind is checked again for the new pointer, since it decides between a
        // device-to-device and a host-to-device copy.
        const MemoryLocation location = locateMemory(data);
        if (!location.known) return false;
        const bool device = location.device;
        logger().log(LOG_DEBUG, "Updating cudaArray texture for '%s' (copying from %s)", name.c_str(),
                     device ? "device" : "host");
        clearStaleError("Cleared stale CUDA error before texture update (%s): %s", name);
        const cudaMemcpyKind kind = device ? cudaMemcpyDeviceToDevice : cudaMemcpyHostToDevice;
        const char* kindName = device ? "DeviceToDevice" : "HostToDevice";
        const cudaError_t status =
            uploadToArray(entry.array, data, rowPitchBytes, entry.width, entry.height, kind, frameContext.stream);
        if (status != cudaSuccess) {
            logger().log(LOG_ERROR, "cudaMemcpy2DToArrayAsync failed (%s): %s", kindName, cudaGetErrorString(status));
            return false;
        }
        logger().log(LOG_DEBUG, "✅ cudaArray texture updated (copied %d bytes using %s)",
                     entry.width * entry.height * kBytesPerPixel, kindName);
        return true;
    }

    // A view is bound to one pointer and pitch, so a new buffer needs a new texture object.
    logger().log(LOG_DEBUG, "Updating zero-copy pitch2D texture for '%s' (recreating view)", name.c_str());
    if (entry.texture != 0) cudaDestroyTextureObject(entry.texture);
    // The handle is zeroed before the rebuild. If the rebuild fails, the entry holds 0 instead of
    // a destroyed handle.
    entry.texture = 0;
    cudaTextureObject_t view = 0;
    const cudaError_t status =
        createPitch2DTexture(data, entry.width, entry.height, static_cast<std::size_t>(rowPitchBytes), &view);
    if (status != cudaSuccess) {
        cudaGetLastError();
        logger().log(LOG_ERROR, "cudaCreateTextureObject (pitch2D update) failed: %s", cudaGetErrorString(status));
        return false;
    }
    entry.texture = view;
    logger().log(LOG_DEBUG, "✅ Zero-copy pitch2D texture view updated (no copy performed!)");
    return true;
}

// Failures are logged and the loop goes on, so every entry is still released. Afterwards
// createDefaultTextures will build the defaults again.
void GenericEffect::cleanupTextures() {
    std::lock_guard<std::mutex> lock(textureMutex);
    logger().log(LOG_DEBUG, "cleanupTextures: %d cached", static_cast<int>(textureCache.size()));
    for (auto& item : textureCache) {
        CachedTexture& entry = item.second;
        if (entry.platform != "cuda") continue;
        if (entry.texture != 0) {
            const cudaError_t status = cudaDestroyTextureObject(entry.texture);
            if (status != cudaSuccess) {
                cudaGetLastError();
                logger().log(LOG_ERROR, "cudaDestroyTextureObject failed: %s", cudaGetErrorString(status));
            }
            entry.texture = 0;
        }
        // A linear entry has no array of its own; its memory belongs to the host.
        if (entry.linear) {
            logger().log(LOG_DEBUG, "No cudaArray to free for '%s' (zero-copy linear texture)", item.first.c_str());
        } else if (entry.array != nullptr) {
            const cudaError_t status = cudaFreeArray(entry.array);
            if (status != cudaSuccess) {
                cudaGetLastError();
                logger().log(LOG_ERROR, "cudaFreeArray failed: %s", cudaGetErrorString(status));
            }
            entry.array = nullptr;
            logger().log(LOG_DEBUG, "Freed cudaArray for '%s'", item.first.c_str());
        }
    }
    textureCache.clear();
    // The defaults are reset to empty entries. An empty platform makes any later release of them a
    // no-op.
    for (CachedTexture* fallback : {&defaultBlackTexture, &defaultWhiteTexture, &defaultTransparentTexture}) {
        releaseCachedTexture(*fallback);
        *fallback = CachedTexture {};
    }
    defaultTexturesCreated = false;
}

// On success the caller owns both the returned texture and *arrayOut. On failure the result is 0
// and *arrayOut is null.
cudaTextureObject_t GenericEffect::zelkCreate1x1Texture(const float color[4], cudaArray_t* arrayOut) {
    *arrayOut = nullptr;
    UniqueArray array;
    cudaError_t status = allocateFloat4Array(array.out(), 1, 1, false);
    if (status != cudaSuccess) {
        cudaGetLastError();
        logger().log(LOG_ERROR, "zelkCreate1x1Texture: cudaMallocArray failed: %s", cudaGetErrorString(status));
        return 0;
    }
    // A single pixel means the source pitch and the row width are both kBytesPerPixel. The wait
    // below ensures the array is filled before the texture is returned.
    status = cudaMemcpy2DToArrayAsync(array.get(), 0, 0, color, kBytesPerPixel, kBytesPerPixel, 1,
                                      cudaMemcpyHostToDevice, frameContext.stream);
    if (status == cudaSuccess) status = cudaStreamSynchronize(frameContext.stream);
    if (status != cudaSuccess) {
        cudaGetLastError();
        logger().log(LOG_ERROR, "zelkCreate1x1Texture: cudaMemcpy2DToArray failed: %s", cudaGetErrorString(status));
        return 0;
    }
    cudaTextureObject_t texture = 0;
    status = createArrayTexture(array.get(), &texture);
    if (status != cudaSuccess) {
        cudaGetLastError();
        logger().log(LOG_ERROR, "zelkCreate1x1Texture: cudaCreateTextureObject failed: %s", cudaGetErrorString(status));
        return 0;
    }
    *arrayOut = array.release();
    return texture;
}

// width and height are only logged, since the defaults are always 1x1. The flag is checked under
// the lock, the textures are created without it, and the flag is checked again before they are
// stored.
bool GenericEffect::createDefaultTextures(std::int32_t width, std::int32_t height) {
    {
        std::lock_guard<std::mutex> lock(textureMutex);
        if (defaultTexturesCreated) return true;
    }
    logger().log(LOG_DEBUG, "Creating default textures (%dx%d)", width, height);

    // The rows are opaque black, opaque white and all-zero transparent. Their order matches the
    // assignments to the black, white and transparent defaults below.
    static const float kColors[3][4] = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    // All three are made before any is stored, outside the lock; a partial failure frees what
    // was made so that the next frame's attempt starts clean.
    CachedTexture made[3];
    for (int i = 0; i < 3; ++i) {
        made[i].texture = zelkCreate1x1Texture(kColors[i], &made[i].array);
        made[i].width = 1;
        made[i].height = 1;
        made[i].platform = "cuda";
        // A failed texture returns 0, which is the failure signal here. The textures made before
        // it are released.
        if (made[i].texture == 0) {
            for (int j = 0; j < i; ++j) releaseCachedTexture(made[j]);
            return false;
        }
    }

    std::lock_guard<std::mutex> lock(textureMutex);
    // Another caller stored its set in the meantime, so this set is released and the stored one is
    // kept.
    if (defaultTexturesCreated) {
        for (CachedTexture& extra : made) releaseCachedTexture(extra);
        return true;
    }
    defaultBlackTexture = made[0];
    defaultWhiteTexture = made[1];
    defaultTransparentTexture = made[2];
    defaultTexturesCreated = true;
    logger().log(LOG_DEBUG, "Created default textures (black, white, transparent)");
    return true;
}

// Returns 0 if the defaults do not exist yet or if `mode` is not one of the three NoInputMode
// values. Callers must treat 0 as no texture.
cudaTextureObject_t GenericEffect::getDefaultTexture(std::int32_t mode) {
    std::lock_guard<std::mutex> lock(textureMutex);
    if (!defaultTexturesCreated) {
        logger().log(LOG_ERROR, "Default textures not created yet");
        return 0;
    }
    switch (mode) {
        case static_cast<std::int32_t>(NoInputMode::Black): return defaultBlackTexture.texture;
        case static_cast<std::int32_t>(NoInputMode::White): return defaultWhiteTexture.texture;
        case static_cast<std::int32_t>(NoInputMode::Transparent): return defaultTransparentTexture.texture;
        default: return 0;
    }
}

bool GenericEffect::loadBundledResources(int, cudaStream_t) {
    logger().log(LOG_DEBUG, "[loadBundledResources] ENTRY");
    // The flag is set after the first attempt whatever it loaded, so later calls skip loading and
    // also return true.
    if (!resourceTexturesLoaded) {
        loadBundledResourceTextures();
        resourceTexturesLoaded = true;
        return true;
    }
    logger().log(LOG_DEBUG, "[loadBundledResources] Already loaded, returning true");
    return true;
}

namespace {
// The embedded resource store of this build holds no files.
const void* findEmbeddedResource(const std::string&) { return nullptr; }
}  // namespace

// Returns the size of resourceTextures after the pass. A resource whose key is not found is logged
// and skipped.
std::size_t GenericEffect::loadBundledResourceTextures() {
    logger().log(LOG_DEBUG, "[loadBundledResources] Getting resource definitions from XML");
    const std::vector<ResourceDefinition>& resources = definition.getResources();
    logger().log(LOG_DEBUG, "[loadBundledResources] Got %zu resource definitions", resources.size());
    if (resources.empty()) {
        logger().log(LOG_DEBUG, "No bundled resources to load");
        return 0;
    }
    logger().log(LOG_INFO, "Loading %zu bundled resources...", resources.size());
    for (const ResourceDefinition& resource : resources) {
        logger().log(LOG_DEBUG, "[loadBundledResources] Processing resource: name='%s', file='%s'", resource.name.c_str(),
                     resource.file.c_str());
        // The key drops only the last extension. "noise.png" becomes "noise", "lut.tar.gz" becomes
        // "lut.tar", and a name without a dot is used whole.
        const std::size_t dot = resource.file.find_last_of('.');
        const std::string key = dot == std::string::npos ? resource.file : resource.file.substr(0, dot);
        logger().log(LOG_DEBUG, "[loadBundledResources] Lookup key='%s'", key.c_str());
        logger().log(LOG_DEBUG, "[loadBundledResources] Calling findEmbeddedResource");
        const void* found = findEmbeddedResource(key);
        logger().log(LOG_DEBUG, "[loadBundledResources] findEmbeddedResource returned %p", found);
        if (found == nullptr) {
            logger().log(LOG_ERROR, "Bundled resource '%s' (file: %s, lookup: %s) not found in embedded data",
                         resource.name.c_str(), resource.file.c_str(), key.c_str());
            continue;
        }
    }
    // Compares the textures held against the number of definitions.
    logger().log(LOG_INFO, "Loaded %zu/%zu bundled resources successfully", resourceTextures.size(), resources.size());
    return resourceTextures.size();
}

// record.count is reset first, so the record is rebuilt from `textures` in order. The loop stops
// once record.count reaches MAX_BUNDLED_RESOURCES.
void GenericEffect::populateBundledResources(const std::vector<ResourceTexture>& textures, BundledResources& record) {
    record.count = 0;
    for (const ResourceTexture& texture : textures) {
        if (record.count >= MAX_BUNDLED_RESOURCES) break;
        addBundledResource(record, texture.texture, texture.name.c_str(), texture.width, texture.height,
                           texture.channels, texture.samplerMode, texture.wrapMode);
        logger().log(LOG_DEBUG, "Populating bundled resource '%s': samplerMode=%d, wrapMode=%d", texture.name.c_str(),
                     texture.samplerMode, texture.wrapMode);
    }
    // The warning is logged after filling, and only when `textures` is longer than the cap; the
    // extra textures are left out of the record.
    if (textures.size() > static_cast<std::size_t>(MAX_BUNDLED_RESOURCES)) {
        logger().log(LOG_ERROR, "WARNING: %zu bundled resources exceed MAX_BUNDLED_RESOURCES (%d), truncated",
                     textures.size(), MAX_BUNDLED_RESOURCES);
    }
}
