// The first half of a frame: the concurrency guard, the output image, one-time resources, the
// GPU mode, the pooled render buffers, the pipeline, accumulation and device buffers, the input
// images and their textures, the parameter map, the audio hook and the execution count.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#include "core/Logger.h"
#include "plugin/GenericEffectFactory.h"
#include "render/DeviceScope.h"
#include "render/GenericEffect.h"
#include "render/PinnedCache.h"
#include "render/RenderBufferManager.h"
#include "render/Seams.h"
#include "render/Textures.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// Converts a byte count to mebibytes for the logs by dividing by 2^20; for example 3145728 bytes
// prints as 3.00.
double toMB(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// Hashes the thread id so log lines from different render threads can be told apart; the number
// only tags a thread within this process and is not an operating-system thread id.
unsigned long threadTag() {
    return static_cast<unsigned long>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

// Leading-digits integer conversion ("12abc" -> 12, "abc" -> 0), as C's atoi does but without
// its undefined overflow.
long leadingInteger(const std::string& text) {
    // strtol sets errno only on failure, so errno is cleared first; otherwise an ERANGE left by an
    // earlier call would turn a valid value into 0.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // A value outside the range of long yields 0 rather than LONG_MAX or LONG_MIN, so callers
    // treat an absurdly long digit string like a non-number: not above 1, and clamped to 1 later.
    return errno == ERANGE ? 0 : value;
}

// Maps a device-buffer type name to its element size in bytes; prepareDeviceBuffers multiplies the
// element count by this. Any name not listed yields 0.
std::uint32_t deviceBufferElementSize(const std::string& type) {
    if (type == "float") return 4;
    if (type == "float2") return 8;
    if (type == "float3") return 12;
    if (type == "float4") return 16;
    if (type == "int") return 4;
    if (type == "uint32") return 4;
    if (type == "uint64") return 8;
    return 0;
}

// Whether an execution count, as the definition writes it, may be above 1 in some frame.
bool countMayExceedOne(const std::string& executions) {
    // An empty count and the literal "1" both mean a single run.
    if (executions.empty() || executions == "1") return false;
    // A count read from a parameter is only known at render time, so it is taken as possibly above
    // 1.
    if (executions.rfind("param:", 0) == 0) return true;
    // For example "3" gives true, while "1x" (leading digits 1) and "abc" (0) give false.
    return leadingInteger(executions) > 1;
}

// Only a frame's last run writes the host's image; every earlier run writes a pipeline buffer
// and the feedback copy hands it on in effectOutput. A pipeline whose frames are always one run
// (one process, one execution of it and of the pipeline) writes neither, and no kernel can read
// what nobody wrote: it gets none of them.
bool pipelineWritesItsBuffers(const XMLEffectDefinition& definition) {
    // Either several processes or an effect-level count that may exceed 1 means runs hand results
    // on through the buffers. Otherwise each process's own count is checked in the loop below.
    if (definition.processes.size() > 1 || countMayExceedOne(definition.executions)) return true;
    for (const ProcessDefinition& process : definition.processes) {
        if (countMayExceedOne(process.executions)) return true;
    }
    return false;
}

// Width, height and row bytes of a host image, checked: a frame whose layout we cannot copy is
// refused rather than read out of bounds.
struct ImageLayout {
    void* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rowBytes = 0;
    // Because width must be positive, a negative row stride is refused as well; so is a row
    // shorter than width × kBytesPerPixel.
    bool usable() const { return pixels != nullptr && width > 0 && height > 0 && rowBytes >= width * kBytesPerPixel; }
};

ImageLayout layoutOf(const OFX::Image& image) {
    ImageLayout layout;
    const OfxRectI bounds = image.getBounds();
    layout.pixels = image.getPixelData();
    // OFX bounds are half-open, so x1=0 and x2=1920 give a width of 1920.
    layout.width = bounds.x2 - bounds.x1;
    layout.height = bounds.y2 - bounds.y1;
    layout.rowBytes = image.getRowBytes();
    return layout;
}

}  // namespace

// A definition without processes is judged by its flat kernel list via getKernelsForPlatform. With
// processes, only the kernels listed under them count, and one kernel for the platform is enough.
bool definitionHasKernelsFor(const XMLEffectDefinition& definition, const std::string& platform) {
    if (definition.processes.empty()) return !definition.getKernelsForPlatform(platform).empty();
    for (const ProcessDefinition& process : definition.processes) {
        for (const KernelDefinition& kernel : process.kernels) {
            if (kernel.platform == platform) return true;
        }
    }
    return false;
}

OFX::Image* GenericEffect::FrameContext::fetchImage(OFX::Clip& clip, double time) {
    // Slots persist across frames; a new one is added only when every existing slot holds an
    // image, so a steady frame shape stops allocating after its first frame.
    if (imagesHeld == imageSlots.size()) imageSlots.emplace_back();
    OFX::Image* image = clip.fetchImageInto(time, imageSlots[imagesHeld]);
    // The count advances only on success, so a failed fetch leaves its slot free for the next
    // fetch, and endFrame resets exactly the slots that hold images.
    if (image != nullptr) ++imagesHeld;
    // The host may have queued the image's upload on its stream just now.
    if (image != nullptr) orderAfterHost();
    return image;
}

// Returns a reference to the single scratch string, which the next call overwrites; callers must
// use the name before composing another, as each loop iteration below does.
const std::string& GenericEffect::FrameContext::composedName(const char* prefix, const std::string& suffix) {
    nameScratch.assign(prefix);
    nameScratch += suffix;
    return nameScratch;
}

// Resets only the per-frame scalar fields. The image, texture and connection maps were already
// emptied by the previous endFrame.
void GenericEffect::FrameContext::beginFrame() {
    outputImage = nullptr;
    destination = nullptr;
    width = 0;
    height = 0;
    rowBytes = 0;
    gpuMode.clear();
    fullScale = true;
    primarySource = nullptr;
    effectExecutions = 1;
    bypassPipeline = false;
    stream = nullptr;
    hostStream = nullptr;
    accumulationCopyFailed = false;
    accumulationWritten = false;
}

void GenericEffect::FrameContext::endFrame() {
    // Resetting the held slots hands their images back to the host; the slots themselves stay
    // allocated for reuse.
    for (std::size_t i = 0; i < imagesHeld; ++i) imageSlots[i].reset();
    imagesHeld = 0;
    outputImage = nullptr;
    primarySource = nullptr;
    imageEntries.setAside(images);
    textureEntries.setAside(textures);
    connectionEntries.setAside(inputConnected);
}

std::int32_t GenericEffect::getDynamicExecutionCount(const std::string& name, double time) {
    OFX::Param* handle = nullptr;
    {
        // The mutex guards only the lookup in fetchedParams; the handle's value is read after the
        // lock is released.
        std::lock_guard<std::mutex> lock(paramMutex);
        auto found = fetchedParams.find(name);
        if (found != fetchedParams.end()) handle = found->second;
    }
    if (handle == nullptr) {
        logger().log(LOG_ERROR, "Dynamic execution parameter not found: %s, defaulting to 1", name.c_str());
        return 1;
    }
    std::int32_t value = 1;
    // An integer parameter is read directly and a double one is converted through
    // ParamValue::asInt. Any other type falls back to one execution.
    if (auto* integer = dynamic_cast<OFX::IntParam*>(handle)) {
        value = integer->getValueAtTime(time);
    } else if (auto* real = dynamic_cast<OFX::DoubleParam*>(handle)) {
        const double raw = real->getValueAtTime(time);
        value = ParamValue(raw).asInt();
        logger().log(LOG_DEBUG, "Parameter %s is double/float (%.2f), converting to int (%d)", name.c_str(), raw, value);
    } else {
        logger().log(LOG_ERROR, "Parameter %s is not int/float/double type, defaulting to 1", name.c_str());
        return 1;
    }
    // Counts below 1 become 1, so 0 or -3 both run once. There is no upper bound here;
    // prepareFrame passes the result through unchanged.
    if (value < 1) {
        logger().log(LOG_DEBUG, "Parameter %s has value %d < 1, clamping to 1", name.c_str(), value);
        return 1;
    }
    return value;
}

void GenericEffect::setupAndProcess(const OFX::RenderArguments& args) {
    // The counter stays raised for the whole call. A value above 1 on entry means another render
    // of this instance is already inside; it is only logged, and the second render waits at
    // renderMutex below.
    ActiveRenderCount active(activeRenders);
    if (active.valueOnEntry() > 1) {
        logger().log(LOG_ERROR, "⚠️  CONCURRENT RENDER DETECTED on instance %p! active=%d thread=%lx time=%.1f",
                     static_cast<void*>(this), active.valueOnEntry(), threadTag(), args.time);
    }
    logger().log(LOG_DEBUG, "[setupAndProcess] ENTRY — CUDA=%d OpenCL=%d Metal=%d stream=%p renders=%d thread=%lx",
                 args.isEnabledCudaRender ? 1 : 0, args.isEnabledOpenCLRender ? 1 : 0, args.isEnabledMetalRender ? 1 : 0,
                 args.pCudaStream, active.valueOnEntry(), threadTag());

    // Serialises the rest of the frame per instance, because the frame context, pool selection and
    // cached GPU resources are all shared members.
    std::lock_guard<std::mutex> renderLock(renderMutex);
    // Host buffers pinned during this frame are unpinned when it ends: the host may free them.
    PinnedCache::FrameScope pinnedForThisFrame;
    // Declared outside the try, so activeBufferManager is cleared on every exit, normal or thrown.
    // This happens after the frame's images are released, and no pointer to a pooled manager that
    // a later flush or eviction might free outlives the render.
    struct ActiveManagerReset {
        RenderBufferManager*& manager;
        ~ActiveManagerReset() { manager = nullptr; }
    } activeManagerReset {activeBufferManager};

    try {
        FrameContext& frame = frameContext;
        frame.beginFrame();
        // Whatever happens, the frame's images go back to the host before the render returns.
        struct FrameEnd {
            FrameContext& frame;
            ~FrameEnd() { frame.endFrame(); }
        } frameEnd {frame};
        // Everything of the frame runs with the host's device current, and the thread gets its
        // own device back when the render returns.
        const int device = fetchOutputDevice(args, frame);
        DeviceScope onFrameDevice(device);
        if (!onFrameDevice.active()) {
            logger().log(LOG_ERROR, "Could not make device %d current for the frame", device);
            throw std::runtime_error("The frame's device could not be made current");
        }
        // GPU resources belong to the device they were made on, so a change of device discards
        // them all. A negative gpuDevice means none have been made yet.
        if (gpuDevice >= 0 && gpuDevice != device) {
            logger().log(LOG_INFO, "The host renders on device %d now (was %d): rebuilding the GPU resources", device,
                         gpuDevice);
            releaseDeviceResources();
        }
        gpuDevice = device;
        // A frame that fails has finished the work it queued before its images go back to the
        // host and the buffers pinned for it are unpinned (both come later); a frame that renders
        // waits at its end, where a failure of that work still fails it.
        struct QueuedWorkFinish {
            FrameContext& frame;
            // The count of exceptions in flight is compared rather than std::uncaught_exception's
            // boolean. Work is finished only when this frame is unwinding from its own new
            // exception, even if the render itself runs during another unwind.
            const int exceptionsOnEntry = std::uncaught_exceptions();
            ~QueuedWorkFinish() {
                if (std::uncaught_exceptions() > exceptionsOnEntry) frame.finishQueuedWork();
            }
        } queuedWorkFinish {frame};
        selectFrameStream(args, frame);
        prepareFrame(args, frame);
        // bypassPipeline is set at the end of prepareFrame. Both branches still go through final
        // processing and the accumulation copy below.
        if (frame.bypassPipeline) {
            // The visualiser draws on a black backdrop; the output must not keep a stale frame.
            clearOutput(frame);
        } else {
            runExecutions(args, frame);
        }
        runFinalProcessing(args, frame);
        copyIntoAccumulation(args, frame);
        // The host goes on with its own stream once render returns: the frame must be complete.
        // A frame without a stream runs no kernel; what little it queued (clears) is on the legacy
        // default stream, which orders it before anything the host queues next. Waiting for that
        // stream would wait for every blocking stream of the host's device.
        const cudaError_t finished = frame.stream != nullptr ? cudaStreamSynchronize(frame.stream) : cudaSuccess;
        if (finished != cudaSuccess) {
            // Reads and resets CUDA's last-error state so that this failure is not reported again
            // by an unrelated later check.
            cudaGetLastError();
            logger().log(LOG_ERROR, "The frame's GPU work failed: %s", cudaGetErrorString(finished));
            throw std::runtime_error("The frame's GPU work failed");
        }
    } catch (const std::exception& error) {
        logger().log(LOG_ERROR, "ERROR in setupAndProcess: %s", error.what());
        // History is discarded only if this frame had already written the accumulation buffers; a
        // failure before that point leaves the previous frames' history usable.
        if (frameContext.accumulationWritten) {
            // The buffers it filled hold parts of a frame the host never got, beside older ones:
            // the next frame starts the history afresh.
            accumulationValid = false;
            lastAccumulationTime = -1.0;
            logger().log(LOG_ERROR, "Frame at %.3f failed after filling accumulation buffers: history invalidated",
                         args.time);
        }
        // Rethrown so the host sees the frame fail; the guard objects above still finish queued
        // work and release the images during unwinding.
        throw;
    }
}

void GenericEffect::prepareFrame(const OFX::RenderArguments& args, FrameContext& frame) {
    Logger& log = logger();
    const double time = args.time;

    // Output image, fetched with the frame's device.
    OFX::Image* output = frame.outputImage;
    // frame.outputImage must have been set between beginFrame, which nulls it, and this call.
    if (output == nullptr) throw std::runtime_error("Failed to fetch output image");
    const ImageLayout outputLayout = layoutOf(*output);
    // For example, a 1920-wide image whose row bytes are less than 1920 × kBytesPerPixel is
    // refused here instead of being copied past its rows.
    if (!outputLayout.usable()) {
        log.log(LOG_ERROR, "Output image unusable: %p, %dx%d, row bytes %d", outputLayout.pixels, outputLayout.width,
                outputLayout.height, outputLayout.rowBytes);
        throw std::runtime_error("Output image unusable");
    }
    frame.outputImage = output;
    frame.destination = outputLayout.pixels;
    frame.width = outputLayout.width;
    frame.height = outputLayout.height;
    frame.rowBytes = outputLayout.rowBytes;
    frame.setImage("output", output);   // the processor takes its destination from here
    // A proxy render at scale 0.5 is not full scale; it then skips the accumulation buffers below
    // and leaves the history untouched.
    frame.fullScale = args.renderScale.x >= 1.0 && args.renderScale.y >= 1.0;

    // Default textures, once. createDefaultTextures takes the texture lock itself.
    bool defaultsReady = false;
    {
        // Only the flag is read under the lock. std::mutex is not recursive, and
        // createDefaultTextures locks it itself, so holding it across the call would deadlock.
        std::lock_guard<std::mutex> lock(textureMutex);
        defaultsReady = defaultTexturesCreated;
    }
    if (!defaultsReady) {
        log.log(LOG_INFO, "Creating default textures for noinput feature");
        // A failure is only logged and the frame continues; later frames try again because the
        // flag stays false.
        if (createDefaultTextures(frame.width, frame.height)) {
            log.log(LOG_INFO, "Default textures created successfully");
        } else {
            log.log(LOG_ERROR, "Failed to create default textures");
        }
    }

    if (!resourceTexturesLoaded) {
        log.log(LOG_DEBUG, "[setupAndProcess] Loading bundled resources");
        // A failure is only logged; resourceTexturesLoaded is not set here, so the load is
        // attempted again on later frames.
        if (!loadBundledResources(0, frame.stream)) log.log(LOG_ERROR, "Failed to load bundled resources");
    }

    // GPU mode.
    if (args.isEnabledCudaRender) {
        frame.gpuMode = "cuda";
    } else if (args.isEnabledMetalRender) {
        frame.gpuMode = "metal";
    } else if (definitionHasKernelsFor(definition, "cuda") && !definitionHasKernelsFor(definition, "opencl")) {
        frame.gpuMode = "cuda";
        log.log(LOG_INFO, "Host doesn't report CUDA support, but plugin has CUDA kernels - using CUDA fallback");
    } else {
        frame.gpuMode = "opencl";
    }
    log.log(LOG_DEBUG, "Total passes for %s: %d", frame.gpuMode.c_str(), definition.getTotalPasses(frame.gpuMode));

    // Alpha and matte routing decide the pool's sizing, so they are read before the pool.
    readAlphaMatteRouting();

    // Picks the pooled set for this exact width and height, creating one (and possibly evicting
    // the least recently used set) on a miss.
    activeBufferManager = acquireRenderBufferManager(frame.width, frame.height);
    log.log(LOG_DEBUG, "Phase B: Using buffer pool for dstImgBuffer=%p (pool size=%zu)", frame.destination, bufferPoolSize());
    if (activeBufferManager == nullptr) throw std::runtime_error("No render buffers for the output");

    // The buffers come as one set when any is written: the kernels find them in their sources by
    // position, effectOutput first.
    if (pipelineWritesItsBuffers(definition)) {
        // A definition without processes counts as one pipeline. With three processes there are
        // three pipelineOutput buffers plus effectOutput.
        const std::int32_t pipelines =
            definition.processes.empty() ? 1 : static_cast<std::int32_t>(definition.processes.size());
        preparePipelineBuffers(frame.width, frame.height, pipelines);
    }
    // History buffers are kept only at full scale, so proxy frames neither allocate nor resize
    // them.
    if (!definition.accumulationBuffers.empty() && frame.fullScale) prepareAccumulationBuffers(frame);
    prepareDeviceBuffers(args, frame);
    prepareInputTextures(args, frame);

    // Input-2 routing.
    auxSourceIndex = 0;
    auxRoutingActive = needsAuxRoutingSelector(definition, hostCapabilities, getContext());
    if (auxRoutingActive) {
        try {
            auxSourceIndex = fetchChoiceParam("_aux_input2_feeds")->getValueAtTime(time);
        } catch (const std::exception& error) {
            log.log(LOG_DEBUG, "Aux routing: could not read _aux_input2_feeds selector: %s", error.what());
            auxSourceIndex = 0;
        }
    }
    // Runs after auxSourceIndex is set, because prepareMatte compares that index with the number
    // of inputs.
    prepareMatte(args, frame);
    log.log(LOG_DEBUG, "Images: %d, Textures: %d (base inputs only)", static_cast<int>(frame.images.size()),
            static_cast<int>(frame.textures.size()));

    // Cached buffer textures, each under its own fixed name.
    if (effectOutputTexture != 0 && !pipelineOutputTextures.empty()) {
        frame.setTexture("effectOutput", effectOutputTexture);
        for (std::size_t i = 0; i < pipelineOutputTextures.size(); ++i) {
            frame.setTexture(frame.composedName("pipelineOutput_", std::to_string(i)), pipelineOutputTextures[i]);
        }
        log.log(LOG_DEBUG, "Phase 3a.3: Using %d cached CUDA texture objects (effectOutput + %d pipelines)",
                static_cast<int>(pipelineOutputTextures.size()) + 1, static_cast<int>(pipelineOutputTextures.size()));
    }
    // Bounded by both vectors, so a name without a texture, or a texture without a name, is never
    // published.
    for (std::size_t i = 0; i < accumulationTextures.size() && i < accumulationBufferNames.size(); ++i) {
        frame.setTexture(frame.composedName("accum_", accumulationBufferNames[i]), accumulationTextures[i]);
        log.log(LOG_DEBUG, "Added accumulation buffer '%s' to texture map", accumulationBufferNames[i].c_str());
    }
    log.log(LOG_DEBUG, "Final texture count: %d", static_cast<int>(frame.textures.size()));

    // Parameter map: every definition parameter, its default when the host cannot give it.
    // The previous frame's map (lent by setupAndProcess), refreshed in place.
    updateFrameParameterMap(time, frame.parameters);
    // The dump runs once per instance, on its first frame to reach this point, and lists every
    // definition parameter, including those missing from the map.
    if (!parameterDumpDone) {
        parameterDumpDone = true;
        log.log(LOG_INFO, "=== FIRST RENDER PARAMETER DUMP ===");
        for (const ParameterDefinition& parameter : definition.getParameters()) {
            const char* name = parameter.name.c_str();
            const char* type = parameter.type.c_str();
            auto found = frame.parameters.find(parameter.name);
            if (found == frame.parameters.end()) {
                log.log(LOG_INFO, "  %s [%s]: NOT FOUND", name, type);
            } else if (parameter.type == "float" || parameter.type == "double") {
                log.log(LOG_INFO, "  %s [%s]: %.4f (default=%.4f)", name, type, found->second.asDouble(), parameter.defaultValue);
            } else if (parameter.type == "int" || parameter.type == "choice") {
                // The default converted as the host was given it: a plain cast of an out-of-range
                // double is undefined.
                log.log(LOG_INFO, "  %s [%s]: %d (default=%d)", name, type, found->second.asInt(),
                        defaultParameterValue(parameter).asInt());
            } else if (parameter.type == "bool") {
                log.log(LOG_INFO, "  %s [%s]: %s (default=%s)", name, type, found->second.asBool() ? "true" : "false",
                        parameter.defaultBool ? "true" : "false");
            } else if (parameter.type == "vec2") {
                float x = 0.0f, y = 0.0f;
                found->second.getVec2(x, y);
                log.log(LOG_INFO, "  %s [%s]: (%.4f, %.4f)", name, type, static_cast<double>(x), static_cast<double>(y));
            } else if (parameter.type == "vec3" || parameter.type == "color") {
                float x = 0.0f, y = 0.0f, z = 0.0f;
                found->second.getVec3(x, y, z);
                log.log(LOG_INFO, "  %s [%s]: (%.4f, %.4f, %.4f)", name, type, static_cast<double>(x),
                        static_cast<double>(y), static_cast<double>(z));
            } else {
                log.log(LOG_INFO, "  %s [%s]: (complex type)", name, type);
            }
        }
        log.log(LOG_INFO, "=== END PARAMETER DUMP ===");
    }

    runAudioHook(frame, time);

    // Effect execution count.
    const std::string& executions = definition.executions;
    // Examples: "param:passes" reads the parameter named passes at this time; "12" runs 12 times;
    // "0" or "x" run once; "5000000" is capped at 1000000.
    if (executions.empty() || executions == "1") {
        frame.effectExecutions = 1;
    } else if (executions.rfind("param:", 0) == 0) {
        frame.effectExecutions = getDynamicExecutionCount(executions.substr(6), time);
        log.log(LOG_DEBUG, "Dynamic effect executions from parameter '%s': %d", executions.substr(6).c_str(),
                frame.effectExecutions);
    } else {
        const long value = leadingInteger(executions);
        frame.effectExecutions = value < 1 ? 1 : (value > 1000000 ? 1000000 : static_cast<std::int32_t>(value));
    }

    // The pipeline is bypassed only when the monitor is shown without a dimmed backdrop; with
    // dimming, the effect renders underneath it.
    if (audioMonitorParams.shown != 0 && audioMonitorParams.dimmed == 0) {
        log.log(LOG_DEBUG, "Audio visualizer active (no dimmed backdrop) — bypassing effect pipeline");
        frame.bypassPipeline = true;
    }
}

std::size_t GenericEffect::bufferPoolSize() {
    // Locked because the pool map is changed under bufferPoolMutex by acquireRenderBufferManager
    // and flushBufferPool.
    std::lock_guard<std::mutex> lock(bufferPoolMutex);
    return bufferPool.size();
}

void GenericEffect::releasePipelineBuffers() {
    // Textures are destroyed before the memory they sample is freed.
    if (effectOutputTexture != 0) cudaDestroyTextureObject(effectOutputTexture);
    effectOutputTexture = 0;
    for (cudaTextureObject_t texture : pipelineOutputTextures) {
        if (texture != 0) cudaDestroyTextureObject(texture);
    }
    pipelineOutputTextures.clear();
    if (effectOutput != nullptr) cudaFree(effectOutput);
    effectOutput = nullptr;
    for (void* buffer : pipelineOutput) {
        if (buffer != nullptr) cudaFree(buffer);
    }
    pipelineOutput.clear();
    // Nothing is cached any more: the next frame allocates afresh.
    pipelineBuffersWidth = pipelineBuffersHeight = pipelineBuffersCount = 0;
    pipelineBuffersPitch = 0;
    // Resets CUDA's last-error state so a failure from any destroy or free above is not reported
    // later by an unrelated check.
    cudaGetLastError();
}

void GenericEffect::preparePipelineBuffers(std::int32_t width, std::int32_t height, std::int32_t pipelines) {
    Logger& log = logger();
    // Computed in 64 bits so that the size of a large frame cannot overflow 32-bit int arithmetic.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * kBytesPerPixel;
    // Three cases: nothing allocated yet, a size or pipeline count that differs from the recorded
    // one (a zero recorded after an incomplete set always differs), or an exact match, which
    // reuses everything.
    if (effectOutput == nullptr || pipelineOutput.empty()) {
        log.log(LOG_DEBUG, "Phase 3a.2: First allocation of multi-pipeline buffers (CUDA)");
    } else if (width != pipelineBuffersWidth || height != pipelineBuffersHeight || pipelines != pipelineBuffersCount) {
        log.log(LOG_DEBUG, "Phase 3a.2: Dimensions/pipeline count changed (%dx%d→%dx%d, %d→%d pipelines) - reallocating (CUDA)",
                pipelineBuffersWidth, pipelineBuffersHeight, width, height, pipelineBuffersCount, pipelines);
    } else {
        log.log(LOG_DEBUG, "Phase 3a.2: Reusing cached multi-pipeline buffers (CUDA, %d pipelines, %.2f MB)", pipelines,
                toMB(static_cast<std::uint64_t>(pipelines + 1) * frameBytes));
        return;
    }

    releasePipelineBuffers();
    log.log(LOG_DEBUG, "Phase 3a.2: Allocating CUDA linear buffers for %d pipelines (%.2f MB total) - Metal parity", pipelines,
            toMB(static_cast<std::uint64_t>(pipelines + 1) * frameBytes));
    std::size_t pitch = 0;
    cudaError_t status = allocateFrameBuffer(&effectOutput, &pitch, width, height);
    if (status != cudaSuccess) {
        cudaGetLastError();
        effectOutput = nullptr;
        log.log(LOG_ERROR, "Phase 3a.2: Failed to allocate effectOutput CUDA buffer: %s", cudaGetErrorString(status));
        throw std::runtime_error("Failed to allocate effectOutput CUDA buffer");
    }
    log.log(LOG_DEBUG, "Phase 3a.2: Allocated effectOutput linear buffer (%.2f MB)", toMB(frameBytes));
    for (std::int32_t i = 0; i < pipelines; ++i) {
        void* buffer = nullptr;
        std::size_t bufferPitch = 0;
        status = allocateFrameBuffer(&buffer, &bufferPitch, width, height);
        // Every buffer must share effectOutput's pitch because a single pipelineBuffersPitch is
        // recorded for all of them. A successful allocation with a different pitch is freed and
        // reported as an invalid pitch.
        if (status != cudaSuccess || bufferPitch != pitch) {
            if (status == cudaSuccess) cudaFree(buffer);
            cudaGetLastError();
            log.log(LOG_ERROR, "Phase 3a.2: Failed to allocate pipelineOutput[%d] CUDA buffer: %s", i,
                    cudaGetErrorString(status == cudaSuccess ? cudaErrorInvalidPitchValue : status));
            // Frees effectOutput and every pipeline buffer made so far, leaving no partial set
            // behind.
            releasePipelineBuffers();
            throw std::runtime_error("Failed to allocate pipeline CUDA buffer");
        }
        pipelineOutput.push_back(buffer);
        log.log(LOG_DEBUG, "Phase 3a.2: Allocated pipelineOutput[%d] linear buffer (%.2f MB)", i, toMB(frameBytes));
    }
    pipelineBuffersPitch = pitch;
    // Cleared once, so that a kernel reading a buffer no run has written yet sees transparent
    // black rather than whatever the memory held (possibly NaN).
    const std::size_t bufferBytes = pitch * static_cast<std::size_t>(height);
    // The clears are queued on the frame's stream and are ordered before the kernels queued later
    // on that stream.
    const cudaStream_t stream = frameContext.stream;
    status = cudaMemsetAsync(effectOutput, 0, bufferBytes, stream);
    for (std::size_t i = 0; status == cudaSuccess && i < pipelineOutput.size(); ++i) {
        status = cudaMemsetAsync(pipelineOutput[i], 0, bufferBytes, stream);
    }
    if (status != cudaSuccess) {
        cudaGetLastError();
        log.log(LOG_ERROR, "Phase 3a.2: Failed to clear the pipeline buffers: %s", cudaGetErrorString(status));
        releasePipelineBuffers();
        throw std::runtime_error("Failed to allocate pipeline CUDA buffer");
    }

    // One texture per buffer, each in its pipeline's slot; a failed one stays 0 in its slot and
    // the sizes are not recorded, so the next frame builds the set again.
    bool complete = true;
    status = createPitch2DTexture(effectOutput, width, height, pitch, &effectOutputTexture);
    if (status != cudaSuccess) {
        cudaGetLastError();
        effectOutputTexture = 0;
        complete = false;
        log.log(LOG_ERROR, "Failed to create cached effectOutput pitch2D texture: %s", cudaGetErrorString(status));
    }
    int made = effectOutputTexture != 0 ? 1 : 0;
    for (std::size_t i = 0; i < pipelineOutput.size(); ++i) {
        cudaTextureObject_t texture = 0;
        status = createPitch2DTexture(pipelineOutput[i], width, height, pitch, &texture);
        if (status != cudaSuccess) {
            cudaGetLastError();
            texture = 0;
            complete = false;
            log.log(LOG_ERROR, "Failed to create cached pipelineOutput_%zu pitch2D texture: %s", i, cudaGetErrorString(status));
        } else {
            ++made;
        }
        pipelineOutputTextures.push_back(texture);
    }
    log.log(LOG_DEBUG, "Phase 3a.2: Created %d cached pitch2D texture objects (Metal parity, reused across frames)", made);
    // Only a complete set records its size; an incomplete one leaves zeros, so the next frame sees
    // a mismatch and rebuilds the whole set.
    if (complete) {
        pipelineBuffersWidth = width;
        pipelineBuffersHeight = height;
        pipelineBuffersCount = pipelines;
    }
    log.log(LOG_DEBUG, "Phase 3a.2: All CUDA arrays allocated successfully (%d pipeline arrays + 1 effectOutput)", pipelines);
}

void GenericEffect::releaseAccumulationBuffers() {
    for (cudaTextureObject_t texture : accumulationTextures) {
        if (texture != 0) cudaDestroyTextureObject(texture);
    }
    accumulationTextures.clear();
    for (void* buffer : accumulationBuffers) {
        if (buffer != nullptr) cudaFree(buffer);
    }
    accumulationBuffers.clear();
    // Names are cleared with the buffers, so prepareFrame publishes no accumulation texture until
    // a new set exists.
    accumulationBufferNames.clear();
    accumulationWidth = accumulationHeight = 0;
    accumulationPitch = 0;
    cudaGetLastError();
}

// Always throws. Because callers never get control back, the failure checks in
// prepareAccumulationBuffers need no else branch.
void GenericEffect::failAccumulationAllocation() {
    releaseAccumulationBuffers();
    invalidateAccumulation();
    // A temporal effect rendered without its history would pass a wrong frame off as rendered:
    // the frame fails, and the next full-scale frame tries a first allocation again.
    logger().log(LOG_ERROR, "Accumulation buffer allocation failed - temporal effects will not work");
    throw std::runtime_error("Accumulation buffer allocation failed");
}

void GenericEffect::prepareAccumulationBuffers(const FrameContext& frame) {
    Logger& log = logger();
    const std::vector<AccumulationBufferDefinition>& buffers = definition.accumulationBuffers;
    // An existing set at the same size is kept as is; any size change rebuilds every buffer.
    if (accumulationBuffers.empty()) {
        log.log(LOG_INFO, "Accumulation buffers: First allocation (%zu buffers)", buffers.size());
    } else if (frame.width == accumulationWidth && frame.height == accumulationHeight) {
        return;
    } else {
        log.log(LOG_INFO, "Accumulation buffers: Resolution changed (%dx%d → %dx%d) - reallocating", accumulationWidth,
                accumulationHeight, frame.width, frame.height);
    }
    releaseAccumulationBuffers();

    const std::uint64_t frameBytes =
        static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height) * kBytesPerPixel;
    for (const AccumulationBufferDefinition& buffer : buffers) {
        void* memory = nullptr;
        std::size_t pitch = 0;
        cudaError_t status = allocateFrameBuffer(&memory, &pitch, frame.width, frame.height);
        // Each buffer is cleared on the frame's stream, so the first frame after allocation reads
        // zero history instead of stale memory.
        if (status == cudaSuccess)
            status = cudaMemsetAsync(memory, 0, pitch * static_cast<std::size_t>(frame.height), frame.stream);
        if (status != cudaSuccess) {
            cudaGetLastError();
            // memory is non-null only when the allocation succeeded and the clear failed, so only
            // then is there something to free.
            if (memory != nullptr) cudaFree(memory);
            log.log(LOG_ERROR, "Failed to allocate accumulation buffer '%s': %s", buffer.name.c_str(), cudaGetErrorString(status));
            failAccumulationAllocation();
        }
        cudaTextureObject_t texture = 0;
        status = createPitch2DTexture(memory, frame.width, frame.height, pitch, &texture);
        if (status != cudaSuccess) {
            cudaGetLastError();
            cudaFree(memory);
            log.log(LOG_ERROR, "Failed to create texture for accumulation buffer '%s': %s", buffer.name.c_str(),
                    cudaGetErrorString(status));
            failAccumulationAllocation();
        }
        accumulationPitch = pitch;
        accumulationBuffers.push_back(memory);
        accumulationTextures.push_back(texture);
        accumulationBufferNames.push_back(buffer.name);
        log.log(LOG_INFO, "Accumulation buffer '%s' allocated: %dx%d (%.2f MB)", buffer.name.c_str(), frame.width,
                frame.height, toMB(frameBytes));
    }
    accumulationWidth = frame.width;
    accumulationHeight = frame.height;
    // A new set holds no history yet: the validity flag and lastAccumulationTime of -1 tell the
    // next frame to start afresh.
    accumulationValid = false;
    lastAccumulationTime = -1.0;
    log.log(LOG_INFO, "Accumulation buffers ready: %zu buffer(s), %.2f MB total", accumulationBuffers.size(),
            toMB(frameBytes * accumulationBuffers.size()));
}

void GenericEffect::releaseDeviceBuffers() {
    for (void* buffer : deviceBufferPointers) {
        if (buffer != nullptr) cudaFree(buffer);
    }
    // The four vectors are parallel, one entry per definition buffer, and are always cleared
    // together.
    deviceBufferPointers.clear();
    deviceBufferCounts.clear();
    deviceBufferElementSizes.clear();
    deviceBufferNames.clear();
    cudaGetLastError();
}

void GenericEffect::prepareDeviceBuffers(const OFX::RenderArguments& args, const FrameContext& frame) {
    Logger& log = logger();
    // Bindings are rebuilt from scratch each frame, so a definition without device buffers passes
    // an empty set.
    deviceBufferBindings = DeviceBuffers {};
    const std::vector<DeviceBufferDefinition>& buffers = definition.deviceBuffers;
    if (buffers.empty()) return;

    std::vector<std::uint32_t> counts;
    bool imageSized = false;
    for (const DeviceBufferDefinition& buffer : buffers) {
        std::int64_t count = 0;
        if (buffer.count == "image") {
            // Computed in 64 bits; for example 1920×1080 gives 2073600 elements.
            count = static_cast<std::int64_t>(frame.width) * frame.height;
            imageSized = true;
        } else if (buffer.count.rfind("param:", 0) == 0) {
            const std::string parameter = buffer.count.substr(6);
            // Read at this frame's time, so an animated count can change the allocation from frame
            // to frame. Values below 1 are logged and replaced by 1.
            const std::int32_t value = getParameterValue(parameter, args.time).asInt();
            count = value;
            if (value < 1) {
                log.log(LOG_ERROR, "Device buffer '%s': param '%s' resolved to %d (must be > 0)", buffer.name.c_str(),
                        parameter.c_str(), value);
                count = 1;
            }
        } else {
            // std::stoi stops at the first non-digit, so "16abc" gives 16, and it throws for text
            // with no leading number.
            count = std::stoi(buffer.count);   // an unconvertible count abandons the frame
            if (count < 1) count = 1;
        }
        counts.push_back(static_cast<std::uint32_t>(count));
    }

    // A rebuild is needed when nothing is allocated, when the number of definitions differs, or
    // when any element count changed; for example, a parameter moving from 100 to 200 reallocates
    // every buffer.
    bool reallocate = deviceBufferPointers.empty() || deviceBufferPointers.size() != buffers.size();
    for (std::size_t i = 0; !reallocate && i < counts.size(); ++i) {
        if (counts[i] != deviceBufferCounts[i]) reallocate = true;
    }
    // The frame size matters only when some buffer is sized by the image.
    if (imageSized && (frame.width != deviceBufferWidth || frame.height != deviceBufferHeight)) reallocate = true;

    if (reallocate) {
        releaseDeviceBuffers();
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            const std::uint32_t elementSize = deviceBufferElementSize(buffers[i].type);
            const std::uint64_t bytes = static_cast<std::uint64_t>(counts[i]) * elementSize;
            void* memory = nullptr;
            const cudaError_t status = cudaMalloc(&memory, static_cast<std::size_t>(bytes));
            if (status != cudaSuccess) {
                cudaGetLastError();
                log.log(LOG_ERROR, "Failed to allocate device buffer '%s' (%zu bytes): %s", buffers[i].name.c_str(),
                        static_cast<std::size_t>(bytes), cudaGetErrorString(status));
                // The buffers already made in this pass are freed so that the parallel vectors
                // stay empty and the same length.
                releaseDeviceBuffers();
                // The kernels would run without the buffers they were written for.
                log.log(LOG_ERROR, "Device buffer allocation failed");
                throw std::runtime_error("Device buffer allocation failed");
            }
            deviceBufferPointers.push_back(memory);
            deviceBufferCounts.push_back(counts[i]);
            deviceBufferElementSizes.push_back(elementSize);
            deviceBufferNames.push_back(buffers[i].name);
            total += bytes;
            log.log(LOG_INFO, "Device buffer '%s': %d elements x %d bytes = %.2f MB (%s)", buffers[i].name.c_str(),
                    static_cast<int>(counts[i]), static_cast<int>(elementSize), toMB(bytes), buffers[i].type.c_str());
        }
        deviceBufferWidth = frame.width;
        deviceBufferHeight = frame.height;
        log.log(LOG_INFO, "Device buffers ready: %zu buffer(s), %.2f MB total", deviceBufferPointers.size(), toMB(total));
    }

    // Bindings follow the definition's order, so kernels can find each buffer by position as well
    // as by name.
    for (std::size_t i = 0; i < deviceBufferPointers.size(); ++i) {
        addDeviceBuffer(deviceBufferBindings, reinterpret_cast<std::uint64_t>(deviceBufferPointers[i]),
                        static_cast<std::int32_t>(deviceBufferCounts[i]), static_cast<std::int32_t>(deviceBufferElementSizes[i]),
                        deviceBufferNames[i].c_str());
    }
}

// A view is allowed only for device memory on the device this instance renders with, and never
// while the host is being treated with the CUDA fallback.
bool GenericEffect::zeroCopyViewAllowed(const MemoryLocation& location) const {
    return location.device && location.deviceOrdinal == gpuDevice && !hostCapabilities.cudaFallback;
}

bool GenericEffect::refreshImageTexture(const std::string& name, const OFX::Image& image, bool recreateAlways) {
    Logger& log = logger();
    const ImageLayout layout = layoutOf(image);
    if (!layout.usable()) {
        log.log(LOG_ERROR, "Image '%s' unusable: %p, %dx%d, row bytes %d", name.c_str(), layout.pixels, layout.width,
                layout.height, layout.rowBytes);
        return false;
    }
    const MemoryLocation location = locateMemory(layout.pixels);
    // Memory of unknown location produces no texture; every caller turns that false into a failed
    // frame.
    if (!location.known) return false;

    bool cached = false;
    bool cachedLinear = false;
    bool sameLayout = false;
    bool samePointer = false;
    {
        // Only the lookup runs under the texture lock: the texture operations take it themselves.
        std::lock_guard<std::mutex> lock(textureMutex);
        auto found = textureCache.find(name);
        if (found != textureCache.end()) {
            cached = true;
            cachedLinear = found->second.linear;
            sameLayout = found->second.width == layout.width && found->second.height == layout.height;
            samePointer = found->second.data == layout.pixels;
        }
    }

    bool ok = false;
    // A device image cached as an array becomes a view again when it can be one. One that cannot
    // (it lives on another device, or its pitch or its start breaks the texture unit's alignment)
    // keeps its array, refreshed by a copy, rather than have it freed and made again every frame.
    const bool viewPossible = zeroCopyViewAllowed(location) &&
                              isTexturePitchAligned(static_cast<std::size_t>(layout.rowBytes)) &&
                              isTextureAddressAligned(layout.pixels);
    // A texture is made afresh when none is cached, when the caller insists, or when an array
    // texture could now become a view. The same layout at the same address is refreshed in place.
    // An array with the same layout is refreshed by copying. Anything else, such as a size change
    // or a moved view, is recreated.
    if (!cached || recreateAlways || (viewPossible && !cachedLinear)) {
        ok = createTexture(name, layout.width, layout.height, layout.pixels, layout.rowBytes);
        if (ok) {
            log.log(LOG_DEBUG, "Created texture for: %s", name.c_str());
        } else {
            log.log(LOG_ERROR, "Failed to create texture for: %s", name.c_str());
        }
    } else if (sameLayout && samePointer) {
        ok = updateTextureData(name, layout.pixels, layout.rowBytes);
    } else if (sameLayout && !cachedLinear) {
        // An array texture is refreshed by copying into it, wherever the new frame lives.
        if (!samePointer) log.log(LOG_DEBUG, "⚠️  Source pointer changed for '%s' (Resolve buffer reuse detected!)", name.c_str());
        ok = updateTextureData(name, layout.pixels, layout.rowBytes);
    } else {
        if (!samePointer) log.log(LOG_DEBUG, "⚠️  Source pointer changed for '%s' (Resolve buffer reuse detected!)", name.c_str());
        ok = createTexture(name, layout.width, layout.height, layout.pixels, layout.rowBytes);
        if (ok) log.log(LOG_DEBUG, "Recreated texture for dimension change: %s", name.c_str());
    }
    return ok;
}

void GenericEffect::prepareInputTextures(const OFX::RenderArguments& args, FrameContext& frame) {
    Logger& log = logger();
    const double time = args.time;
    // Returns 0 when the name has no cached texture.
    auto lookupTexture = [&](const std::string& name) -> cudaTextureObject_t {
        std::lock_guard<std::mutex> lock(textureMutex);
        auto found = textureCache.find(name);
        return found == textureCache.end() ? 0 : found->second.texture;
    };
    // The first image adopted in a frame becomes primarySource.
    auto adopt = [&](const std::string& name, OFX::Image* image) {
        frame.setImage(name, image);
        if (frame.primarySource == nullptr) frame.primarySource = image;
    };

    // Transitions read only the two fixed clips and ignore the definition's input list.
    if (definition.isTransition()) {
        log.log(LOG_DEBUG, "Fetching transition clip images");
        OFX::Image* fromImage = nullptr;
        OFX::Image* toImage = nullptr;
        for (const char* clipName : {"SourceFrom", "SourceTo"}) {
            const std::string name(clipName);   // short enough to need no allocation
            OFX::Clip* clip = findClip(name);
            // A missing or disconnected clip, or one without an image, only marks the clip as
            // unconnected; the transition still renders.
            if (clip == nullptr || !clip->isConnected()) {
                frame.setConnected(name, false);
                continue;
            }
            OFX::Image* image = frame.fetchImage(*clip, time);
            if (image == nullptr) {
                frame.setConnected(name, false);
                continue;
            }
            frame.setConnected(name, true);
            adopt(name, image);
            // A clip the host gave us must reach the kernel: showing the transparent default in
            // its place would pass a wrong frame off as rendered.
            if (!refreshImageTexture(name, *image, false)) {
                throw std::runtime_error("Failed to create texture for: " + name);
            }
            frame.setTexture(name, lookupTexture(name));
            (name == "SourceFrom" ? fromImage : toImage) = image;
            log.log(LOG_DEBUG, "Fetched %s image", clipName);
        }
        log.log(LOG_DEBUG, "Transition inputs: SourceFrom=%p, SourceTo=%p", static_cast<void*>(fromImage),
                static_cast<void*>(toImage));
        return;
    }

    for (const InputDefinition& input : definition.getInputs()) {
        log.log(LOG_DEBUG, "Processing input: %s", input.name.c_str());
        OFX::Clip* clip = findClip(input.name);
        if (clip == nullptr) {
            // A missing clip fails the frame only for a required input; an optional one is skipped
            // without being marked connected or unconnected.
            if (!input.optional) throw std::runtime_error("Required input " + input.name + " not available");
            continue;
        }
        const bool connected = clip->isConnected();
        frame.setConnected(input.name, connected);
        // A required input is fetched even when it reports being disconnected; if the fetch then
        // returns null, the frame fails below.
        if (input.optional && !connected) {
            log.log(LOG_DEBUG, "Optional input %s not connected", input.name.c_str());
            continue;
        }
        OFX::Image* image = frame.fetchImage(*clip, time);
        if (image == nullptr) {
            if (!input.optional) {
                log.log(LOG_ERROR, "fetchImage returned NULL for required input '%s' at time %f — aborting render",
                        input.name.c_str(), time);
                throw std::runtime_error("Failed to fetch input image: " + input.name);
            }
            log.log(LOG_ERROR, "fetchImage returned NULL for optional input '%s' at time %f — falling back to noinput default texture",
                    input.name.c_str(), time);
            // Marking it unconnected lets the kernels see the input as absent and use the noinput
            // default.
            frame.setConnected(input.name, false);
            continue;
        }
        adopt(input.name, image);
        if (!refreshImageTexture(input.name, *image, false)) {
            throw std::runtime_error("Failed to create texture for: " + input.name);
        }
        frame.setTexture(input.name, lookupTexture(input.name));
    }
}

void GenericEffect::prepareMatte(const OFX::RenderArguments& args, FrameContext& frame) {
    Logger& log = logger();
    // Cleared every frame, so no injection state from an earlier frame is carried over.
    matteInjectionDone = false;
    injectedMatteTexture = 0;
    // Mode 1 frees the matte cache and mode 3 keeps it; neither fetches the matte.
    if (alphaSourceMode == 1) {
        activeBufferManager->releaseMatteCache();
        return;
    }
    if (alphaSourceMode == 3) return;
    if (!matteConnected) {
        // Without a connected matte the cache is freed, except when auxSourceIndex equals the
        // number of inputs, in which case it is kept.
        if (auxSourceIndex != static_cast<std::int32_t>(definition.getInputs().size())) activeBufferManager->releaseMatteCache();
        return;
    }
    // The host delivered a matte that cannot be used: rendering with the embedded alpha instead
    // would hand the host a wrongly keyed frame as good.
    bool deliveredButUnusable = false;
    try {
        OFX::Clip* matteClip = findClip("Matte");
        // If findClip does not know the clip, fetchClip is tried; an exception from it is treated
        // as the clip being absent.
        if (matteClip == nullptr) {
            try {
                matteClip = fetchClip("Matte");
            } catch (const std::exception&) {
                matteClip = nullptr;
            }
        }
        if (matteClip == nullptr || !matteClip->isConnected()) {
            log.log(LOG_DEBUG, "Matte clip not connected — skipping image fetch");
            return;
        }
        OFX::Image* image = frame.fetchImage(*matteClip, args.time);
        if (image == nullptr) {
            log.log(LOG_DEBUG, "fetchImage returned NULL for 'Matte' at time %f — skipping injection this frame", args.time);
            return;
        }
        const std::string name("Matte");
        frame.setImage(name, image);
        // A texture that was created but is not found in the cache counts as unusable, just like a
        // failed refresh.
        if (refreshImageTexture(name, *image, false)) {
            cudaTextureObject_t texture = 0;
            bool cached = false;
            {
                std::lock_guard<std::mutex> lock(textureMutex);
                auto found = textureCache.find(name);
                cached = found != textureCache.end();
                if (cached) texture = found->second.texture;
            }
            if (cached) frame.setTexture(name, texture);
            deliveredButUnusable = !cached;
        } else {
            deliveredButUnusable = true;
        }
    } catch (const std::exception& error) {
        log.log(LOG_DEBUG, "Alpha/Matte: could not fetch Matte clip for image fetch: %s", error.what());
    }
    if (deliveredButUnusable) {
        log.log(LOG_ERROR, "Matte image at %.3f could not be made a texture: the frame fails rather than render "
                "without it", args.time);
        throw std::runtime_error("Matte texture refresh failed");
    }
}
