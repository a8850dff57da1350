/*
 * Renders one frame of an XML-defined effect on CUDA, running each declared kernel for its
 * execution count as one chain of numbered passes and then copying the result into the output
 * buffer. Before a run, the owner hands it maps of images, textures, parameters and connection
 * state, plus the render arguments; the setters keep only the maps' addresses, so those maps must
 * outlive the processing call. On every pass it rebuilds the system parameters, the packed
 * animated values and the source list, where slot 0 may hold a matte-injected texture, and then
 * launches the kernel. The CPU path only copies the first source into the destination.
 * runSucceeded is set true only at the end of a completed CPU copy or CUDA run.
 */
#include "render/GenericProcessor.h"

#include <chrono>
#include <cstdint>
#include <cstring>

#include "core/Logger.h"
#include "render/GenericEffect.h"
#include "render/RenderBufferManager.h"
#include "render/Textures.h"
#include "render/kernels/KernelLaunch.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

using Clock = std::chrono::high_resolution_clock;

// duration_cast truncates toward zero, so 1.9 ms of elapsed time reports as 1.
long long millisecondsSince(Clock::time_point start) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}
long long microsecondsSince(Clock::time_point start) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// Matching is exact and case-sensitive: "mirror" gives 2, while "Mirror", an empty string or any
// unknown text gives 0.
int edgeModeOf(const std::string& borderMode) {
    if (borderMode == "repeat") return 1;
    if (borderMode == "mirror") return 2;
    if (borderMode == "black") return 3;
    return 0;
}

// The transition's two sources always keep their slots: the kernel reads entry 0 as the outgoing
// clip and entry 1 as the incoming clip.
const char* const kTransitionSources[2] = {"SourceFrom", "SourceTo"};

// Names handed to the kernels as text pointers must outlive the pass; these never change.
const char* pipelineOutputName(int index) {
    static const char* const names[] = {"pipelineOutput_0",  "pipelineOutput_1",  "pipelineOutput_2",
                                        "pipelineOutput_3",  "pipelineOutput_4",  "pipelineOutput_5",
                                        "pipelineOutput_6",  "pipelineOutput_7",  "pipelineOutput_8",
                                        "pipelineOutput_9",  "pipelineOutput_10", "pipelineOutput_11",
                                        "pipelineOutput_12", "pipelineOutput_13", "pipelineOutput_14",
                                        "pipelineOutput_15"};
    // An index outside 0..15 yields nullptr, which is what stops the pipeline-output scan in
    // buildSourceConnections after at most 16 names.
    return index >= 0 && index < 16 ? names[index] : nullptr;
}

}  // namespace

namespace {
// What a processor reads before its owner hands it the frame's maps.
const std::map<std::string, OFX::Image*> kNoImages;
const std::map<std::string, cudaTextureObject_t> kNoTextures;
const std::map<std::string, ParamValue> kNoParameters;
const std::map<std::string, bool> kNoConnections;
// While kernels points at this empty list, processImagesCUDA uses the definition's "cuda" kernels
// instead.
const std::vector<KernelDefinition> kNoKernels;
}  // namespace

// Every map pointer starts at one of the empty statics, so a lookup made before its setter finds
// nothing and never dereferences null.
GenericProcessor::GenericProcessor(GenericEffect& owner, const XMLEffectDefinition& effectDefinition)
    : OFX::ImageProcessor(owner), effect(owner), definition(effectDefinition), images(&kNoImages),
      textureObjects(&kNoTextures), parameters(&kNoParameters), inputConnected(&kNoConnections),
      effectName(effectDefinition.getName()), kernels(&kNoKernels) {
    logger().log(LOG_DEBUG, "GenericProcessor created for effect: %s", effectName.c_str());
}

// In buildSourceConnections, the input at this index receives Input 2's texture. In
// injectMatteTexture, an index equal to the number of inputs instead makes Input 2's texture the
// matte.
void GenericProcessor::setAuxSourceIndex(int index) {
    auxSourceIndex = index;
    logger().log(LOG_DEBUG, "GenericProcessor: Input 2 feeds aux source index %d", index);
}

// Only the address is kept, so the map must stay alive until processing ends. An input missing
// from the map is treated as connected when its texture exists.
void GenericProcessor::setInputConnectionStatus(const std::map<std::string, bool>& connected) {
    inputConnected = &connected;
    logger().log(LOG_DEBUG, "GenericProcessor: Set connection status for %d inputs", static_cast<int>(connected.size()));
}

// The "output" entry, when present, becomes the destination image; without that key the previous
// destination stays in place.
void GenericProcessor::setImages(const std::map<std::string, OFX::Image*>& imageMap) {
    images = &imageMap;
    auto output = images->find("output");
    if (output != images->end()) setDstImg(output->second);
    logger().log(LOG_DEBUG, "GenericProcessor: Set %d images", static_cast<int>(images->size()));
}

void GenericProcessor::setParameters(const std::map<std::string, ParamValue>& parameterMap) {
    parameters = &parameterMap;
    logger().log(LOG_DEBUG, "GenericProcessor: Set %d parameters", static_cast<int>(parameters->size()));
}

void GenericProcessor::setTextureObjects(const std::map<std::string, cudaTextureObject_t>& textures) {
    textureObjects = &textures;
    logger().log(LOG_DEBUG, "GenericProcessor: Set %d texture objects", static_cast<int>(textures.size()));
}

// The copied arguments are what the time, render scale and render status fields read later. Until
// this call runs, hasRenderArgs is false and parameters are evaluated at time 0.0.
void GenericProcessor::setRenderArguments(const OFX::RenderArguments& args) {
    renderArgs = args;
    hasRenderArgs = true;
    setRenderWindow(args.renderWindow);
    setGPURenderArgs(args);
}

// The values are read only by buildSourceConnections and injectMatteTexture. A connected matte
// also turns aux routing off.
void GenericProcessor::setAlphaMatte(int mode, bool connected, cudaTextureObject_t texture) {
    alphaSourceMode = mode;
    matteConnected = connected;
    matteTexture = texture;
}

// A non-null buffer replaces the destination image's pixel data as the target of the final copy,
// using the given row pitch. Width and height still come from the destination image's bounds.
void GenericProcessor::setCustomOutputBuffer(void* buffer, int rowBytes) {
    customOutputBuffer = buffer;
    customRowBytes = rowBytes;
}

// True if either the XML definition says transition or the host runs the effect in its transition
// context.
bool GenericProcessor::isTransitionRun() const {
    return definition.isTransition() || effect.getContext() == OFX::eContextTransition;
}

void GenericProcessor::processImagesOpenCL() {
    logger().log(LOG_ERROR, "OpenCL no longer supported - use CUDA or Metal");
}

// Each pixel copies kBytesPerPixel bytes. A pixel outside the source's data is written as zeros,
// and a pixel outside the destination is skipped. An abort between rows leaves a partly copied
// frame and does not set runSucceeded.
void GenericProcessor::multiThreadProcessImages(OfxRectI window) {
    logger().log(LOG_ERROR, "🔴 GenericProcessor: CPU fallback called! (GPU unavailable)");
    // Without a GPU the frame shows its first source unchanged: the outgoing clip of a
    // transition, else the first required input.
    OFX::Image* source = nullptr;
    if (definition.isTransition()) {
        auto found = images->find(kTransitionSources[0]);
        if (found != images->end()) source = found->second;
    } else {
        // Optional inputs are skipped even when their images are present; if no required input has
        // an image, the run stops at the check below.
        for (const InputDefinition& input : definition.getInputs()) {
            if (input.optional) continue;
            auto found = images->find(input.name);
            if (found != images->end()) {
                source = found->second;
                break;
            }
        }
    }
    if (source == nullptr || _dstImg == nullptr) {
        logger().log(LOG_ERROR, "Missing source or destination image for CPU processing");
        return;
    }
    for (int y = window.y1; y < window.y2; ++y) {
        if (_effect.abort()) return;
        for (int x = window.x1; x < window.x2; ++x) {
            void* to = _dstImg->getPixelAddress(x, y);
            if (to == nullptr) continue;
            const void* from = source->getPixelAddress(x, y);
            if (from != nullptr) {
                std::memcpy(to, from, kBytesPerPixel);
            } else {
                std::memset(to, 0, kBytesPerPixel);
            }
        }
    }
    runSucceeded = true;
}

// Starts from makeSystemParameters and overlays the render window, frame rate, pixel aspect,
// render-argument fields, pipelineState counters, global blend and transition progress. A
// frame-rate exception leaves 0, and a missing destination gives an aspect of 1. The
// time-dependent fields are set only after setRenderArguments.
SystemParameters GenericProcessor::buildSystemParameters(int width, int height) const {
    SystemParameters system = makeSystemParameters(width, height);
    system.renderWindow[0] = _renderWindow.x1;
    system.renderWindow[1] = _renderWindow.y1;
    system.renderWindow[2] = _renderWindow.x2;
    system.renderWindow[3] = _renderWindow.y2;
    double frameRate = 0.0;
    try {
        frameRate = effect.getFrameRate();
    } catch (const std::exception&) {
        frameRate = 0.0;
    }
    system.frameRate = static_cast<float>(frameRate);
    const float pixelAspect = _dstImg != nullptr ? static_cast<float>(_dstImg->getPixelAspectRatio()) : 1.0f;
    system.pixelAspectRatio = pixelAspect;
    system.imageAspect = imageAspectOf(width, pixelAspect, height);
    if (hasRenderArgs) {
        system.time = static_cast<float>(renderArgs.time);
        system.frame24 = frame24Of(renderArgs.time);
        system.renderScaleX = static_cast<float>(renderArgs.renderScale.x);
        system.renderScaleY = static_cast<float>(renderArgs.renderScale.y);
        system.interactiveRender = renderArgs.interactiveRenderStatus ? 1 : 0;
        system.sequentialRender = renderArgs.sequentialRenderStatus ? 1 : 0;
    }
    system.currentPipelineExecution = pipelineState.currentPipelineExecution;
    system.totalPipelineExecutions = pipelineState.totalPipelineExecutions;
    system.currentPipeline = pipelineState.currentPipeline;
    system.totalPipelines = pipelineState.totalPipelines;
    system.currentProcessExecution = pipelineState.currentProcessExecution;
    system.totalProcessExecutions = pipelineState.totalProcessExecutions;
    system.accumulationValid = pipelineState.accumulationValid ? 1 : 0;
    system.lastAccumulationTime = static_cast<float>(pipelineState.lastAccumulationTime);
    system.accumulationUpdate = pipelineState.accumulationUpdate ? 1 : 0;

    // Without render arguments, Blend and the transition progress are read at time 0.
    const double time = hasRenderArgs ? renderArgs.time : 0.0;
    system.globalBlend = 1.0f;
    try {
        if (effect.paramExists("Blend")) {
            system.globalBlend = static_cast<float>(effect.fetchDoubleParam("Blend")->getValueAtTime(time));
        }
    } catch (const std::exception& error) {
        logger().log(LOG_DEBUG, "Blend unavailable (%s), using 1.0", error.what());
        system.globalBlend = 1.0f;
    }
    // This tests only the host context, unlike isTransitionRun, so an effect marked as a
    // transition in its definition but run in another context keeps the transition fields
    // makeSystemParameters gave it.
    if (effect.getContext() == OFX::eContextTransition) {
        system.isTransition = 1;
        system.transitionProgress = static_cast<float>(effect.getHostTransitionValue(time));
    }

    Logger& log = logger();
    // The offset dump runs only at debug level, so ordinary renders skip these offsetof reports.
    if (log.getLevel() >= LOG_DEBUG) {
        log.log(LOG_DEBUG, "=== SYSTEMPARAMETERS STRUCT LAYOUT ===");
        log.log(LOG_DEBUG, "Struct size: %zu bytes", sizeof(SystemParameters));
        log.log(LOG_DEBUG, "Execution state (XML hierarchy: pipeline → process → kernel):");
        log.log(LOG_DEBUG, "  currentPipeline offset: %zu, value: %d", offsetof(SystemParameters, currentPipeline),
                system.currentPipeline);
        log.log(LOG_DEBUG, "  totalPipelines offset: %zu, value: %d", offsetof(SystemParameters, totalPipelines),
                system.totalPipelines);
        log.log(LOG_DEBUG, "  currentPipelineExecution offset: %zu, value: %d",
                offsetof(SystemParameters, currentPipelineExecution), system.currentPipelineExecution);
        log.log(LOG_DEBUG, "  totalPipelineExecutions offset: %zu, value: %d",
                offsetof(SystemParameters, totalPipelineExecutions), system.totalPipelineExecutions);
        log.log(LOG_DEBUG, "  currentProcessExecution offset: %zu, value: %d",
                offsetof(SystemParameters, currentProcessExecution), system.currentProcessExecution);
        log.log(LOG_DEBUG, "  totalProcessExecutions offset: %zu, value: %d",
                offsetof(SystemParameters, totalProcessExecutions), system.totalProcessExecutions);
        log.log(LOG_DEBUG, "=======================================");
    }
    return system;
}

AnimatedParameters GenericProcessor::packAnimatedParameters() const {
    AnimatedParameters animated {};
    const double time = hasRenderArgs ? renderArgs.time : 0.0;

    // Every declared parameter takes its slot, whether or not its value could be read: the
    // kernels read fixed positions, so a gap would shift every later value into the wrong one.
    auto scalar = [&](const ParameterDefinition& parameter) {
        auto found = parameters->find(parameter.name);
        // A parameter the frame's map lacks takes the default its definition gives.
        return found != parameters->end() ? found->second : GenericEffect::defaultParameterValue(parameter);
    };
    // Vector values come straight from the host; the frame's value (or the default) stands in
    // when the host cannot give one.
    auto vector = [&](const ParameterDefinition& parameter, const char* kindName, auto read) {
        try {
            return read();
        } catch (const std::exception& error) {
            logger().log(LOG_ERROR, "Failed to fetch %s param %s: %s", kindName, parameter.name.c_str(), error.what());
        }
        return scalar(parameter);
    };

    // Types are matched by exact text; "double"/"float" share the float slots, "int"/"choice" the
    // int slots, and any other type packs nothing.
    for (const ParameterDefinition& parameter : definition.getParameters()) {
        const std::string& type = parameter.type;
        if (type == "double" || type == "float") {
            appendFloat(animated, static_cast<float>(scalar(parameter).asDouble()));
        } else if (type == "int" || type == "choice") {
            appendInt(animated, scalar(parameter).asInt());
        } else if (type == "bool") {
            appendBool(animated, scalar(parameter).asBool());
        } else if (type == "vec2") {
            // Once every vec2 slot is taken, later vec2 parameters are dropped while the other
            // types keep packing; the vec3, color and RGBA branches do the same.
            if (animated.vec2Count >= MAX_ANIMATED_VECTORS) continue;
            const ParamValue value = vector(parameter, "vec2", [&]() {
                double x = 0.0, y = 0.0;
                effect.fetchDouble2DParam(parameter.name)->getValueAtTime(time, x, y);
                return ParamValue(x, y);
            });
            float x = 0.0f, y = 0.0f;
            value.getVec2(x, y);
            appendVec2(animated, x, y);
        } else if (type == "vec3") {
            if (animated.vec3Count >= MAX_ANIMATED_VECTORS) continue;
            const ParamValue value = vector(parameter, "vec3", [&]() {
                double x = 0.0, y = 0.0, z = 0.0;
                effect.fetchDouble3DParam(parameter.name)->getValueAtTime(time, x, y, z);
                return ParamValue(x, y, z);
            });
            float x = 0.0f, y = 0.0f, z = 0.0f;
            value.getVec3(x, y, z);
            appendVec3(animated, x, y, z);
        } else if (type == "color") {
            if (animated.colorCount >= MAX_ANIMATED_VECTORS) continue;
            const ParamValue value = vector(parameter, "color", [&]() {
                double r = 0.0, g = 0.0, b = 0.0;
                effect.fetchRGBParam(parameter.name)->getValueAtTime(time, r, g, b);
                return ParamValue(r, g, b);
            });
            float r = 0.0f, g = 0.0f, b = 0.0f;
            value.getVec3(r, g, b);
            appendColor(animated, r, g, b);
        } else if (type == "color_rgba") {
            if (animated.colorRGBACount >= MAX_ANIMATED_VECTORS) continue;
            const ParamValue value = vector(parameter, "color_rgba", [&]() {
                double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
                effect.fetchRGBAParam(parameter.name)->getValueAtTime(time, r, g, b, a);
                return ParamValue(r, g, b, a);
            });
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
            value.getVec4(r, g, b, a);
            appendColorRGBA(animated, r, g, b, a);
        }
    }

    // This walks the definitions in packing order, so floatIndex and vec2Index match the slots
    // just filled. Floats scale by X only; for example, a resolution-scaled radius of 20 at render
    // scale 0.5 becomes 10. The bounds checks stop at the packed counts, so dropped vec2
    // parameters are never touched.
    if (hasRenderArgs && (renderArgs.renderScale.x != 1.0 || renderArgs.renderScale.y != 1.0)) {
        const float scaleX = static_cast<float>(renderArgs.renderScale.x);
        const float scaleY = static_cast<float>(renderArgs.renderScale.y);
        int floatIndex = 0;
        int vec2Index = 0;
        for (const ParameterDefinition& parameter : definition.getParameters()) {
            if (parameter.type == "double" || parameter.type == "float") {
                if (parameter.resolutionScaled && floatIndex < animated.floatCount) animated.floats[floatIndex] *= scaleX;
                ++floatIndex;
            } else if (parameter.type == "vec2") {
                if (parameter.resolutionScaled && vec2Index < animated.vec2Count) {
                    animated.vec2s[vec2Index][0] *= scaleX;
                    animated.vec2s[vec2Index][1] *= scaleY;
                }
                ++vec2Index;
            }
        }
    }
    return animated;
}

// Slot order is what kernels index by: inputs in definition order, then effectOutput, pipeline
// outputs and accumulation buffers. A transition builds exactly two slots and nothing else.
SourceConnections GenericProcessor::buildSourceConnections() {
    SourceConnections sources {};
    if (isTransitionRun()) {
        logger().log(LOG_DEBUG, "Creating SourceConnections for TRANSITION context");
        for (const char* name : kTransitionSources) {
            auto found = textureObjects->find(name);
            if (found != textureObjects->end() && found->second != 0) {
                addSourceConnection(sources, found->second, true, name);
                logger().log(LOG_DEBUG, "Added %s texture to SourceConnections", name);
            } else {
                // A missing clip shows transparent in its own slot; the other clip never moves.
                const cudaTextureObject_t fallback = effect.getDefaultTexture(static_cast<int>(NoInputMode::Transparent));
                addSourceConnection(sources, fallback, false, name, 0, static_cast<int>(NoInputMode::Transparent));
                logger().log(LOG_DEBUG, "%s texture not found for transition - using transparent default", name);
            }
        }
        return sources;
    }

    const std::vector<InputDefinition>& inputs = definition.getInputs();
    bool laterInputConnected = false;
    // Any connected input from index 2 onward turns aux routing off, so real connections always
    // win over rebinding Input 2.
    for (std::size_t i = 2; i < inputs.size(); ++i) {
        auto found = inputConnected->find(inputs[i].name);
        if (found != inputConnected->end() && found->second) laterInputConnected = true;
    }
    const bool auxRouting = auxRoutingEnabled && !laterInputConnected && !matteConnected;

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const InputDefinition& input = inputs[i];
        const int edgeMode = edgeModeOf(input.borderMode);
        const int noInputMode = static_cast<int>(parseNoInputMode(input.noInput));
        // Take inputs [Source, Input2, Blur, Mask] with aux index 3: Mask gets Input2's texture,
        // while Input2 and Blur get their no-input defaults marked disconnected. With aux index 4,
        // no slot matches, so every slot from 1 is defaulted and Input2 can become the matte
        // instead. Slot 0 always goes through the normal path.
        if (auxRouting && i >= 1 && inputs.size() >= 2) {
            if (static_cast<int>(i) == auxSourceIndex) {
                auto second = textureObjects->find(inputs[1].name);
                // If Input 2 has no texture, the slot gets handle 0 and is marked disconnected.
                const cudaTextureObject_t texture = second != textureObjects->end() ? second->second : 0;
                addSourceConnection(sources, texture, texture != 0, input.name.c_str(), edgeMode, noInputMode);
                logger().log(LOG_DEBUG, "Aux routing: '%s' (index %d) rebound from extra input (Input 2 feeds it)",
                             input.name.c_str(), static_cast<int>(i));
            } else {
                const cudaTextureObject_t texture =
                    noInputMode != static_cast<int>(NoInputMode::Error) ? effect.getDefaultTexture(noInputMode) : 0;
                addSourceConnection(sources, texture, false, input.name.c_str(), edgeMode, noInputMode);
                logger().log(LOG_DEBUG, "Aux routing: '%s' (index %d) off (Input 2 feeds source %d)", input.name.c_str(),
                             static_cast<int>(i), auxSourceIndex);
            }
            continue;
        }
        auto found = textureObjects->find(input.name);
        if (found != textureObjects->end() && found->second != 0) {
            // An input absent from the connection map counts as connected when its texture exists.
            auto connected = inputConnected->find(input.name);
            addSourceConnection(sources, found->second, connected == inputConnected->end() || connected->second,
                                input.name.c_str(), edgeMode, noInputMode);
        } else if (noInputMode != static_cast<int>(NoInputMode::Error)) {
            const cudaTextureObject_t texture = effect.getDefaultTexture(noInputMode);
            if (texture != 0) {
                logger().log(LOG_DEBUG, "Using default texture for '%s' (mode=%d, isConnected=false)", input.name.c_str(),
                             noInputMode);
            } else {
                logger().log(LOG_ERROR, "Failed to get default texture for '%s'", input.name.c_str());
            }
            addSourceConnection(sources, texture, false, input.name.c_str(), edgeMode, noInputMode);
        } else {
            logger().log(LOG_ERROR, "Required input '%s' not connected", input.name.c_str());
            addSourceConnection(sources, 0, false, input.name.c_str(), edgeMode, noInputMode);
        }
    }

    auto effectOutput = textureObjects->find("effectOutput");
    if (effectOutput != textureObjects->end()) {
        addSourceConnection(sources, effectOutput->second, true, "effectOutput");
        logger().log(LOG_DEBUG, "Phase 3a.5: Added effectOutput to SourceConnections at index %d", sources.count - 1);
    }
    // Pipeline outputs are added in numeric order until the first missing name, so if
    // pipelineOutput_2 is missing, pipelineOutput_3 and later never get slots.
    for (int p = 0; pipelineOutputName(p) != nullptr; ++p) {
        auto found = textureObjects->find(pipelineOutputName(p));
        if (found == textureObjects->end()) break;
        addSourceConnection(sources, found->second, true, pipelineOutputName(p));
        logger().log(LOG_DEBUG, "Phase 3a.5: Added %s to SourceConnections at index %d", pipelineOutputName(p),
                     sources.count - 1);
    }
    // Only accumulation buffers that have an "accum_" texture get a slot, so a missing buffer
    // shifts later buffers down one index.
    for (const AccumulationBufferDefinition& buffer : definition.accumulationBuffers) {
        const std::string key = "accum_" + buffer.name;
        auto found = textureObjects->find(key);
        if (found == textureObjects->end()) continue;
        // The key text lives in the effect's definition-derived map for the whole frame.
        addSourceConnection(sources, found->second, true, found->first.c_str());
        logger().log(LOG_DEBUG, "Added %s to SourceConnections at index %d", key.c_str(), sources.count - 1);
    }
    logger().log(LOG_DEBUG, "SourceConnections complete - %d total sources (base inputs + pipeline outputs + accum buffers)",
                 sources.count);

    // Injection works on slot 0, so it needs at least one source.
    if (sources.count > 0) injectMatteTexture(sources);
    return sources;
}

// Mode 1 leaves the sources untouched. Mode 3 injects with kernel mode 2 and no matte texture. In
// any other mode the matte comes from the connected matte or, with aux routing enabled and the aux
// index equal to the input count, from Input 2's texture; with no matte at all nothing is
// injected.
void GenericProcessor::injectMatteTexture(SourceConnections& sources) {
    if (alphaSourceMode == 1) return;
    int kernelMode = 0;
    cudaTextureObject_t matte = 0;
    if (alphaSourceMode == 3) {
        kernelMode = 2;
    } else {
        const std::vector<InputDefinition>& inputs = definition.getInputs();
        if (matteConnected) {
            matte = matteTexture;
        } else if (auxRoutingEnabled && inputs.size() >= 2 && auxSourceIndex == static_cast<int>(inputs.size())) {
            auto second = textureObjects->find(inputs[1].name);
            if (second != textureObjects->end()) matte = second->second;
        }
        if (matte == 0) return;
        kernelMode = 1;
    }

    // While the effect's flag is set, later calls, including the later passes of this run, reuse
    // the stored result in slot 0. After a failed attempt the stored handle is 0, so slot 0 keeps
    // its original texture.
    if (effect.matteInjectionDone) {
        if (effect.injectedMatteTexture != 0) replaceSourceTexture(sources, 0, effect.injectedMatteTexture);
        return;
    }
    // The flag is set before trying, so a failed injection is not attempted again on later calls.
    effect.matteInjectionDone = true;
    effect.injectedMatteTexture = 0;
    const char* failure = nullptr;
    if (sources.sources[0].textureObject == 0) {
        failure = "injectMatteTexture: no Source texture available (slot 0)";
    } else if (bufferManager == nullptr) {
        failure = "injectMatteTexture: no buffer manager available";
    } else {
        const cudaTextureObject_t injected =
            bufferManager->applyMatteInjection(stream(), sources.sources[0].textureObject, matte, kernelMode);
        if (injected == 0) {
            logger().log(LOG_ERROR, "injectMatteTexture: applyMatteInjection failed (mode=%d)", kernelMode);
            logger().log(LOG_ERROR, "Matte injection failed - falling back to Embedded alpha");
            return;
        }
        effect.injectedMatteTexture = injected;
        replaceSourceTexture(sources, 0, injected);
        return;
    }
    logger().log(LOG_ERROR, "%s", failure);
    logger().log(LOG_ERROR, "Matte injection failed - falling back to Embedded alpha");
}

void GenericProcessor::replaceSourceTexture(SourceConnections& sources, int index, cudaTextureObject_t texture) {
    // An index outside 0..count-1 is only logged, and the sources are left unchanged.
    if (index < 0 || index >= sources.count) {
        logger().log(LOG_ERROR, "replaceSourceTexture: index %d out of range (sourceCount=%d)", index, sources.count);
        return;
    }
    sources.sources[index].textureObject = texture;
}

// bufferManager must be non-null; processImagesCUDA checks this before calling. Without a
// pool-flush callback, the first failure is final; with one, the manager is flushed and
// initialisation is tried exactly once more.
bool GenericProcessor::initializeBuffers(int width, int height, void* target, int totalPasses) {
    if (bufferManager->initialize(width, height, target, totalPasses)) return true;
    if (!poolFlushCallback) {
        logger().log(LOG_ERROR, "Failed to initialize CUDA render buffers - aborting");
        return false;
    }
    logger().log(LOG_ERROR, "CUDA buffer initialization failed (likely OOM) — attempting pool flush recovery");
    poolFlushCallback(bufferManager);
    if (!bufferManager->initialize(width, height, target, totalPasses)) {
        logger().log(LOG_ERROR, "CUDA buffer initialization failed; pool flush recovery also failed — truly OOM, aborting render");
        return false;
    }
    logger().log(LOG_INFO, "Pool flush recovery succeeded — render proceeding");
    return true;
}

void GenericProcessor::processImagesCUDA() {
    Logger& log = logger();
    runSucceeded = false;
    log.log(LOG_DEBUG, "GenericProcessor::processImagesCUDA called");

    std::vector<KernelDefinition> definedKernels;
    // Kernels set on the processor take priority. The definition's list is copied into the local
    // vector so the reference stays valid for the whole run.
    const std::vector<KernelDefinition>& runKernels =
        kernels->empty() ? (definedKernels = definition.getKernelsForPlatform("cuda")) : *kernels;
    if (runKernels.empty()) {
        log.log(LOG_ERROR, "No CUDA kernels defined");
        return;
    }
    int totalPasses = 0;
    // A kernel with zero or negative executions adds no passes, and its execution loop below runs
    // no times, so pass numbers stay in step. Kernels with 3 and 1 executions give 4 passes,
    // numbered 0 to 3.
    for (const KernelDefinition& kernel : runKernels) totalPasses += kernel.executions > 0 ? kernel.executions : 0;
    log.log(LOG_DEBUG, "CUDA multi-pass rendering: %d kernels, %d total passes", static_cast<int>(runKernels.size()),
            totalPasses);
    if (totalPasses < 1) {
        log.log(LOG_ERROR, "No CUDA passes to run");
        return;
    }
    if (_dstImg == nullptr) {
        log.log(LOG_ERROR, "No destination image for CUDA processing");
        return;
    }

    const OfxRectI bounds = _dstImg->getBounds();
    const int width = bounds.x2 - bounds.x1;
    const int height = bounds.y2 - bounds.y1;
    void* target = nullptr;
    int rowBytes = 0;
    if (customOutputBuffer != nullptr) {
        target = customOutputBuffer;
        rowBytes = customRowBytes;
        log.log(LOG_DEBUG, "✓ Custom output buffer: %p (multipipeline path)", target);
    } else {
        target = _dstImg->getPixelData();
        rowBytes = _dstImg->getRowBytes();
        log.log(LOG_DEBUG, "⚠ Using _dstImg fallback: %p (old path, will be deprecated)", target);
    }
    log.log(LOG_DEBUG, "=== OUTPUT BUFFER INFO ===");
    log.log(LOG_DEBUG, "📤 Output buffer: Pointer=%p", target);
    log.log(LOG_DEBUG, "Image dimensions: %dx%d", width, height);
    log.log(LOG_DEBUG, "Row bytes (actual): %d", rowBytes);
    log.log(LOG_DEBUG, "Row bytes (expected): %d", width * kBytesPerPixel);
    log.log(LOG_DEBUG, "Padding per row: %d bytes", rowBytes - width * kBytesPerPixel);
    {
        cudaPointerAttributes attributes {};
        // When the query fails, the cudaGetLastError call below resets CUDA's recorded error, so a
        // later error check does not see this failure.
        const cudaError_t query = cudaPointerGetAttributes(&attributes, target);
        if (query != cudaSuccess) {
            // Only this report lacks the memory type: the frame goes on.
            cudaGetLastError();
            log.log(LOG_DEBUG, "Memory type unknown (cudaPointerGetAttributes failed: %s)", cudaGetErrorString(query));
        } else {
            log.log(LOG_DEBUG, "Memory type: %d (0=unregistered, 1=host, 2=device, 3=managed)",
                    static_cast<int>(attributes.type));
        }
    }
    log.log(LOG_DEBUG, "==========================");
    // Rows narrower than width times kBytesPerPixel are rejected before any buffer is allocated.
    if (target == nullptr || width < 1 || height < 1 || rowBytes < width * kBytesPerPixel) {
        log.log(LOG_ERROR, "Output buffer unusable (%p, %dx%d, row bytes %d) - aborting", target, width, height, rowBytes);
        return;
    }
    // This only decides which diagnostic is logged; both kinds of padded pitch go on to render.
    const bool targetIsHostImage = target == _dstImg->getPixelData();
    if (rowBytes != width * kBytesPerPixel && !targetIsHostImage) {
        // Our own pipeline buffers are pitched for the texture unit on purpose.
        log.log(LOG_DEBUG, "Pipeline buffer pitch %d bytes for %d pixels per row", rowBytes, width);
    } else if (rowBytes != width * kBytesPerPixel) {
        // Reported for the host's padded rows in the words hosts have always seen, but as a
        // diagnostic: the render is safe, as the passes work on arrays and the final copy writes
        // rows at the buffer's own pitch.
        const int padding = rowBytes - width * kBytesPerPixel;
        log.log(LOG_DEBUG, "⚠️  ROW STRIDE MISMATCH DETECTED!");
        log.log(LOG_DEBUG, "⚠️  Kernels assume tightly packed rows, but Resolve uses %d bytes padding per row", padding);
        log.log(LOG_DEBUG, "⚠️  This WILL cause illegal memory access! Need to fix kernel indexing.");
    }

    if (bufferManager == nullptr) {
        log.log(LOG_ERROR, "No buffer manager provided to GenericProcessor!");
        return;
    }
    if (!initializeBuffers(width, height, target, totalPasses)) return;

    const PipelineParameters pipeline = makePipelineParameters(effectName.c_str());
    // The effect's own buffers, plus the blur passes' tap table when there is room for both.
    // Every pass is waited for before the next one, so one table serves all passes and frames.
    DeviceBuffers passBuffers = deviceBuffers;
    // The tap table is appended to a copy, so deviceBuffers is unchanged. The dispatch-count
    // lookup below searches deviceBuffers, so it never finds the tap table.
    if (void* tapTable = bufferManager->blurTapTable()) {
        addDeviceBuffer(passBuffers, reinterpret_cast<uintptr_t>(tapTable), 1, kBlurTapTableBytes,
                        kBlurTapTableBufferName);
    }
    log.log(LOG_DEBUG, "Created PipelineParameters with effect name: '%s'", effectName.c_str());
    int pass = 0;
    for (std::size_t k = 0; k < runKernels.size(); ++k) {
        const KernelDefinition& kernel = runKernels[k];
        log.log(LOG_DEBUG, "CUDA Kernel %d/%d (%s): %d executions", static_cast<int>(k) + 1,
                static_cast<int>(runKernels.size()), kernel.file.c_str(), kernel.executions);
        for (int execution = 0; execution < kernel.executions; ++execution, ++pass) {
            if (_effect.abort()) {
                log.log(LOG_INFO, "Render aborted by the host at pass %d", pass);
                return;
            }
            // Pass 0 gets handle 0 as its input texture; every later pass takes the manager's
            // input texture for its own pass number.
            const cudaTextureObject_t inputTexture = pass > 0 ? bufferManager->getInputTexture(pass) : 0;
            const cudaSurfaceObject_t outputSurface = bufferManager->getOutputSurface(pass);

            // Rebuilt on every pass so Blend and the pipelineState counters are current; the
            // per-kernel and per-pass counters are laid over the shared fields.
            SystemParameters system = buildSystemParameters(width, height);
            system.currentKernelExecution = execution;
            system.totalKernelExecutions = kernel.executions;
            system.currentKernel = static_cast<int>(k);
            system.totalKernels = static_cast<int>(runKernels.size());
            system.currentPass = pass;
            system.totalPasses = totalPasses;
            system.dispatchCount = 0;
            // The dispatch count is nonzero only for "count" dispatch whose named buffer exists
            // with elements; otherwise it stays 0 and the mismatch is logged.
            if (kernel.dispatch == "count" && !kernel.buffer.empty()) {
                const DeviceBufferBinding* binding = findDeviceBuffer(deviceBuffers, kernel.buffer.c_str());
                if (binding != nullptr && binding->elementCount != 0) {
                    system.dispatchCount = binding->elementCount;
                } else {
                    log.log(LOG_ERROR, "dispatch=\"count\" buffer=\"%s\" not found in device buffers", kernel.buffer.c_str());
                }
            }
            log.log(LOG_DEBUG, "Pass %d/%d: Kernel %d, Execution %d", pass + 1, totalPasses, static_cast<int>(k), execution);

            const Clock::time_point paramsStart = Clock::now();
            const AnimatedParameters animated = packAnimatedParameters();
            const long long paramsMicros = microsecondsSince(paramsStart);
            const Clock::time_point sourcesStart = Clock::now();
            // Sources are rebuilt on every pass, so injectMatteTexture runs each time and relies
            // on the effect's flag to reuse the first result.
            const SourceConnections sources = buildSourceConnections();
            if (isTransitionRun() && (sources.count < 2 || sources.sources[0].textureObject == 0 ||
                                      sources.sources[1].textureObject == 0)) {
                // The kernel reads both clip slots: an empty handle would be sampled blindly.
                log.log(LOG_ERROR, "Transition sources incomplete (no default texture) - frame abandoned");
                return;
            }
            log.log(LOG_DEBUG, "[TIMING] Setup: params=%lld μs, sources=%lld μs", paramsMicros,
                    microsecondsSince(sourcesStart));

            const Clock::time_point passStart = Clock::now();
            const bool ran = runKernelPass(_pCudaStream, system, pipeline, sources, animated, bundledResources, passBuffers,
                                           definition, kernel.file, inputTexture, outputSurface);
            log.log(LOG_DEBUG, "⏱️  %s (exec %d/%d) took: %lldms", kernel.file.c_str(), execution + 1, kernel.executions,
                    millisecondsSince(passStart));
            if (!ran) {
                // Later passes would read this pass's stale array: the frame stops here.
                log.log(LOG_ERROR, "Pass %d/%d failed - frame abandoned", pass + 1, totalPasses);
                return;
            }
        }
    }

    const Clock::time_point copyStart = Clock::now();
    // The final copy writes rows at rowBytes into the chosen target; runSucceeded stays false if
    // it fails.
    if (!bufferManager->copyFinalResult(stream(), totalPasses, target, width, height, rowBytes)) {
        log.log(LOG_ERROR, "Failed to copy final cudaArray to output buffer");
        return;
    }
    log.log(LOG_DEBUG, "⏱️  Final copy took: %lldms", millisecondsSince(copyStart));
    runSucceeded = true;
}
