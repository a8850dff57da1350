// The instance's life: construction from the host handle and the embedded definition, clip
// handles, and the release of everything it cached.

#include "render/GenericEffect.h"

#include <stdexcept>
#include <utility>

#include "audio/AnalysisLoadWorker.h"
#include "audio/SharedAnalysisRuns.h"
#include "core/Logger.h"
#include "plugin/EmbeddedEffect.h"

// Takes the text after the last '/' or '\' and drops a trailing ".xml". For example,
// "C:\fx\Glow.xml" gives "Glow.xml", which is 8 characters, so ".xml" is cut and "Glow" is
// returned. A name of four characters or fewer is returned whole.
std::string effectFileStem(const std::string& xmlFilePath) {
    const std::size_t slash = xmlFilePath.find_last_of("/\\");
    std::string fileName = slash == std::string::npos ? xmlFilePath : xmlFilePath.substr(slash + 1);
    const std::string extension = ".xml";
    // The size check keeps the start index of compare, size minus 4, from underflowing on short
    // names.
    if (fileName.size() >= 5 && fileName.compare(fileName.size() - extension.size(), extension.size(), extension) == 0) {
        fileName.erase(fileName.size() - extension.size());
    }
    return fileName;
}

GenericEffect::GenericEffect(OfxImageEffectHandle handle, const std::string& xmlPath, const std::string& bundle)
    : OFX::ImageEffect(handle), xmlFilePath(xmlPath), bundlePath(bundle) {
    Logger& log = Logger::getInstance();
    // The member effectFileStem shares its name with the free function, so the call needs the
    // global qualifier; unqualified, it would name the string member.
    effectFileStem = ::effectFileStem(xmlFilePath);
    textureCache.clear();
    // The host profile is detected before any clip or parameter is fetched. Later code such as
    // audioWritesDuringRender reads it.
    hostCapabilities = HostCapabilities::detect();

    log.debug("GenericEffect constructor: %s", xmlFilePath.c_str());
    // The definition always comes from the embedded text. xmlFilePath is used only for the stem
    // and the log. The throw leaves the constructor, so createGenericEffect hands the host no
    // instance.
    if (!definition.parseFromEmbeddedXML(EmbeddedEffect::definitionText())) {
        throw std::runtime_error("Failed to parse embedded XML");
    }
    log.log(LOG_INFO, "Loaded XML from embedded binary (release build)");

    const std::string debugLevel = definition.getDebugLevel();
    // A level of "none" leaves the logger at whatever level it already had.
    if (debugLevel != "none") {
        log.setLevelFromString(debugLevel);
    }
    log.debug("XML debug level: %s", debugLevel.c_str());

    // This must follow the parse, because filter-context clips are fetched by the names of the
    // definition's inputs.
    fetchClipsAndTransition();
}

// Fetches clips by context and stores them under paramMutex. A filter gets one clip per definition
// input, named as the input. A transition gets "SourceFrom", "SourceTo" and the host's
// "Transition" parameter. Both contexts store the host's "Output" clip under "output". Each fetch
// has its own catch, so one failure only leaves that clip absent. clipsFetched feeds only the
// closing log line.
void GenericEffect::fetchClipsAndTransition() {
    Logger& log = Logger::getInstance();
    int clipsFetched = 0;
    // A clip the host does not give is simply absent: the map never holds null.
    auto store = [this](const std::string& key, OFX::Clip* clip) {
        if (clip == nullptr) return;
        // findClip and clipCount read clips under the same lock.
        std::lock_guard<std::mutex> lock(paramMutex);
        clips[key] = clip;
    };

    try {
        const bool transitionContext = getContext() == OFX::eContextTransition;
        log.log(LOG_INFO, "Effect instantiation context: %s (XML says transition=%s)",
                transitionContext ? "TRANSITION" : "FILTER/GENERAL", definition.isTransition() ? "yes" : "no");

        if (!transitionContext) {
            if (definition.isTransition()) {
                log.log(LOG_ERROR,
                        "WARNING: Effect is defined as transition but host instantiated as filter! Apply from "
                        "Transitions bin, not Effects.");
            }
            for (const InputDefinition& input : definition.getInputs()) {
                OFX::Clip* clip = nullptr;
                try {
                    clip = fetchClip(input.name);
                } catch (const std::exception& error) {
                    log.log(LOG_ERROR, "Failed to fetch clip %s: %s", input.name.c_str(), error.what());
                    // A failed input is skipped and the rest are still fetched. The skipped name
                    // is simply missing from clips.
                    continue;
                }
                ++clipsFetched;
                store(input.name, clip);
            }
        } else {
            try {
                // If SourceFrom throws, SourceTo is not tried and clipsFetched stays 0. Both clips
                // are then logged as failed together.
                store("SourceFrom", fetchClip("SourceFrom"));
                store("SourceTo", fetchClip("SourceTo"));
                clipsFetched = 2;
                log.log(LOG_INFO, "Fetched transition clips: SourceFrom, SourceTo");
            } catch (const std::exception& error) {
                log.log(LOG_ERROR, "Failed to fetch transition clips: %s", error.what());
            }
            try {
                transitionParam = fetchDoubleParam("Transition");
                log.log(LOG_INFO, "Fetched host Transition parameter");
            } catch (const std::exception& error) {
                // Cleared explicitly, so a failed fetch leaves null rather than a half-set handle.
                transitionParam = nullptr;
                log.log(LOG_ERROR, "Failed to fetch Transition param: %s", error.what());
            }
        }

        try {
            store("output", fetchClip("Output"));
        } catch (const std::exception& error) {
            log.log(LOG_ERROR, "Failed to fetch output clip: %s", error.what());
        }
        ++clipsFetched;
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "GenericEffect constructor error: %s", error.what());
        return;
    }
    log.debug("GenericEffect constructor completed: %d clips fetched", clipsFetched);
}

GenericEffect::~GenericEffect() {
    Logger& log = Logger::getInstance();
    log.debug("🔴 GenericEffect destructor START");
    try {
        // Lets go of the analysis run (stopped when no other instance waits for it: the program
        // is terminated and its worker joined) and ends the analysis loader; neither calls back
        // into this instance afterwards.
        std::shared_ptr<AnalysisRunTicket> run;
        std::unique_ptr<AnalysisLoadWorker> loader;
        {
            std::lock_guard<std::mutex> lock(audioMutex);
            // Both are moved out under audioMutex and dropped only after it is released. This
            // follows the rule that audioMutex is never held while a run ticket is dropped,
            // because a run's callbacks take that lock.
            run = std::move(analysisRun);
            // Reads still under way are marked unwanted before the loader that runs them is taken
            // away.
            stopAnalysisReadsLocked();
            loader = std::move(analysisLoader);
        }
        run.reset();
        loader.reset();
        // Freed from the device they were made on, whichever device the host's thread has.
        releaseDeviceResources();
    } catch (...) {
        // Teardown must never throw into the host; what could not be released is lost.
    }
    log.debug("🔴 GenericEffect destroyed");
}

// Every texture object is destroyed before the array or linear buffer it views. The counts, names
// and sizes are emptied too, so the next frame's prepare steps see nothing cached and allocate
// afresh.
void GenericEffect::releaseGpuResources() {
    Logger& log = Logger::getInstance();

    if (!resourceTextures.empty()) {
        log.debug("Freeing %zu bundled resources", resourceTextures.size());
        for (ResourceTexture& resource : resourceTextures) {
            if (resource.texture != 0) cudaDestroyTextureObject(resource.texture);
            if (resource.array != nullptr) cudaFreeArray(resource.array);
        }
        resourceTextures.clear();
    }
    // Cleared even when no resources were held, so the bundled resources are loaded again by a
    // later frame.
    resourceTexturesLoaded = false;

    if (effectOutputTexture != 0) {
        cudaDestroyTextureObject(effectOutputTexture);
        effectOutputTexture = 0;
    }
    for (cudaTextureObject_t texture : pipelineOutputTextures) {
        if (texture != 0) cudaDestroyTextureObject(texture);
    }
    pipelineOutputTextures.clear();
    if (effectOutput != nullptr) {
        cudaFree(effectOutput);
        effectOutput = nullptr;
        log.debug("Released cached effectOutput CUDA linear buffer");
    }
    if (!pipelineOutput.empty()) {
        for (void* buffer : pipelineOutput) {
            if (buffer != nullptr) cudaFree(buffer);
        }
        log.debug("Released %zu cached pipeline CUDA linear buffers", pipelineOutput.size());
        pipelineOutput.clear();
    }

    for (cudaTextureObject_t texture : accumulationTextures) {
        if (texture != 0) cudaDestroyTextureObject(texture);
    }
    accumulationTextures.clear();
    if (!accumulationBuffers.empty()) {
        for (void* buffer : accumulationBuffers) {
            if (buffer != nullptr) cudaFree(buffer);
        }
        log.debug("Released %zu accumulation buffer(s)", accumulationBuffers.size());
        accumulationBuffers.clear();
    }
    accumulationBufferNames.clear();

    if (!deviceBufferPointers.empty()) {
        for (void* buffer : deviceBufferPointers) {
            if (buffer != nullptr) cudaFree(buffer);
        }
        log.debug("Released %zu device buffer(s) (CUDA)", deviceBufferPointers.size());
        deviceBufferPointers.clear();
    }
    deviceBufferCounts.clear();
    deviceBufferElementSizes.clear();
    deviceBufferNames.clear();

    // The event lives across frames and is freed only here.
    if (frameContext.hostReady != nullptr) {
        cudaEventDestroy(frameContext.hostReady);
        frameContext.hostReady = nullptr;
    }
    // Only a stream this instance created is destroyed; one the host handed over is never touched.
    // Synchronizing first lets queued work finish before its stream goes.
    if (ownStreamCreated && ownStream != nullptr) {
        cudaStreamSynchronize(ownStream);
        cudaStreamDestroy(ownStream);
        log.debug("Destroyed plugin-owned CUDA stream");
    }
    ownStream = nullptr;
    ownStreamCreated = false;
    // The blocking stream is made only for hosts that enable CUDA without handing a stream. It is
    // synchronized for the same reason as the own stream.
    if (legacyOrderedStream != nullptr) {
        cudaStreamSynchronize(legacyOrderedStream);
        cudaStreamDestroy(legacyOrderedStream);
        legacyOrderedStream = nullptr;
    }
    // Errors of the release calls are of no further use; keep them from surfacing at a later call.
    cudaGetLastError();
}

// clips never holds null, so a null return always means no clip was stored under that name.
OFX::Clip* GenericEffect::findClip(const std::string& name) {
    std::lock_guard<std::mutex> lock(paramMutex);
    const auto found = clips.find(name);
    return found == clips.end() ? nullptr : found->second;
}

std::size_t GenericEffect::clipCount() {
    std::lock_guard<std::mutex> lock(paramMutex);
    return clips.size();
}

std::shared_ptr<AudioDataCache> GenericEffect::currentAudioData() {
    std::lock_guard<std::mutex> lock(audioMutex);
    // The shared_ptr is copied under the lock, so the caller keeps that analysis alive even if a
    // parameter change replaces the member.
    return audioDataCache;
}

std::string GenericEffect::currentLoadedAudioPath() {
    std::lock_guard<std::mutex> lock(audioMutex);
    return loadedAudioPath;
}

void GenericEffect::invalidateAccumulation() {
    // Two separate atomic stores: a concurrent render may see one without the other. -1.0 is the
    // same value the member starts with.
    accumulationValid = false;
    lastAccumulationTime = -1.0;
}

OFX::ImageEffect* createGenericEffect(OfxImageEffectHandle handle, const std::string& xmlFilePath,
                                     const std::string& bundlePath) {
    // The host side takes ownership of the returned instance. A std::runtime_error from a failed
    // parse propagates to the caller.
    return new GenericEffect(handle, xmlFilePath, bundlePath);
}
