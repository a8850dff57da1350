// The second half of a frame: the effect's executions through its pipeline of processes, the
// feedback copies between executions, final processing, and the accumulation copies.
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "core/Logger.h"
#include "render/FinalProcessing.h"
#include "render/GenericEffect.h"
#include "render/GenericProcessor.h"
#include "render/PinnedCache.h"
#include "render/RenderBufferManager.h"
#include "render/Textures.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// Converts bytes to binary megabytes (2^20 bytes each); for example, 8294400 bytes gives about
// 7.91.
double toMB(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// strtol skips leading spaces, takes an optional sign and digits, and stops at the first other
// character: "12x" gives 12 and "abc" gives 0. errno is cleared first so that an ERANGE left from
// earlier is not taken for this call's overflow, and overflow gives 0, which the caller raises to
// 1.
long leadingInteger(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : value;
}

// Whether the kernels may use what the accumulation buffers hold: they must hold a frame, the
// time must be positive and must not have jumped back beyond the host's tolerance.
bool historyUsable(bool valid, double time, double last, double tolerance) {
    // For example, with tolerance 0.5 and last 10: time 9.4 is a jump back, since 9.4 < 9.5, and
    // the history is unusable; time 9.6 keeps it. A negative last means no frame has been recorded
    // yet, and time 0 never uses the history.
    return valid && time > 0.0 && !(last >= 0.0 && time < last - tolerance);
}

// The same backward test as historyUsable, without the validity or positive-time conditions; it
// forces the accumulation copy even when the strobe gate would skip it.
bool backwardsJump(double time, double last, double tolerance) { return last >= 0.0 && time < last - tolerance; }

}  // namespace

// Runs one process's kernels once. A new GenericProcessor is configured from this call's images,
// parameters, textures and target buffer and from instance state (the buffer manager, aux routing,
// the alpha matte, bundled resources and device buffers). The call also decides whether the
// history may be read and which accumulation buffers take this frame; the result is the
// processor's success flag.
bool GenericEffect::runSinglePipeline(const std::vector<KernelDefinition>& kernels, std::map<std::string, OFX::Image*>& images,
                                      FrameParameterMap& parameters, std::map<std::string, cudaTextureObject_t>& textures,
                                      std::map<std::string, bool>& inputConnected, void* outputBuffer,
                                      std::int32_t outputRowBytes, std::int32_t width, std::int32_t height,
                                      const OFX::RenderArguments& args, std::int32_t currentPipeline,
                                      std::int32_t totalPipelines, std::int32_t currentPipelineExecution,
                                      std::int32_t totalPipelineExecutions, std::int32_t currentProcessExecution,
                                      std::int32_t totalProcessExecutions) {
    Logger& log = logger();
    log.log(LOG_DEBUG, "runSinglePipeline: pipeline %d/%d, output=%p, size=%dx%d, kernels=%zu", currentPipeline,
            totalPipelines, outputBuffer, width, height, kernels.size());

    GenericProcessor processor(*this, definition);
    processor.setCustomOutputBuffer(outputBuffer, outputRowBytes);
    processor.setBufferManager(activeBufferManager);
    // Lets the processor ask the instance to flush its buffer pool, while sparing the manager that
    // it passes in.
    processor.setPoolFlushCallback([this](RenderBufferManager* keep) { flushBufferPool(keep); });
    processor.setKernels(kernels);
    processor.setImages(images);
    processor.setParameters(parameters);
    processor.setTextureObjects(textures);
    processor.setInputConnectionStatus(inputConnected);
    processor.setAuxSourceIndex(auxSourceIndex);
    processor.setAuxRoutingEnabled(auxRoutingActive);
    // Without a "Matte" texture, the processor gets texture object 0.
    auto matte = textures.find("Matte");
    processor.setAlphaMatte(alphaSourceMode, matteConnected, matte == textures.end() ? 0 : matte->second);

    // The processor gets a queue or stream only for a GPU mode the host enabled.
    OFX::RenderArguments runArgs = args;
    // Queues of the GPU modes that the host did not enable are cleared, so the processor cannot
    // pick up a stale one.
    if (!args.isEnabledCudaRender) runArgs.pCudaStream = nullptr;
    if (!args.isEnabledOpenCLRender) runArgs.pOpenCLCmdQ = nullptr;
    if (!args.isEnabledMetalRender) runArgs.pMetalCmdQ = nullptr;
    bool hasCudaKernel = false;
    for (const KernelDefinition& kernel : kernels) {
        if (kernel.platform == "cuda") hasCudaKernel = true;
    }
    // Applies only when this process has a CUDA kernel and the frame was marked cudaForced; OpenCL
    // and Metal are then switched off and their queues cleared, so the processor takes the CUDA
    // path.
    if (hasCudaKernel && frameContext.cudaForced) {
        log.log(LOG_DEBUG, "Forcing CUDA render mode (stream=%p)", static_cast<void*>(frameContext.stream));
        runArgs.isEnabledCudaRender = true;
        runArgs.isEnabledOpenCLRender = false;
        runArgs.isEnabledMetalRender = false;
        runArgs.pOpenCLCmdQ = nullptr;
        runArgs.pMetalCmdQ = nullptr;
    }
    // The passes run on the frame's stream, whichever it is.
    if (runArgs.isEnabledCudaRender) runArgs.pCudaStream = frameContext.stream;
    processor.setRenderArguments(runArgs);

    BundledResources bundled {};
    populateBundledResources(resourceTextures, bundled);
    processor.setBundledResources(bundled);
    processor.setDeviceBuffers(deviceBufferBindings);

    const double time = args.time;
    const double tolerance = hostCapabilities.accumulationTimeTolerance;
    // Both atomics are loaded once, so every check below sees the same snapshot, even if another
    // frame updates them.
    const bool bufferValid = accumulationValid.load();
    const double last = lastAccumulationTime.load();
    PipelineRunState state;
    state.currentPipeline = currentPipeline;
    state.totalPipelines = totalPipelines;
    state.currentPipelineExecution = currentPipelineExecution;
    state.totalPipelineExecutions = totalPipelineExecutions;
    state.currentProcessExecution = currentProcessExecution;
    state.totalProcessExecutions = totalProcessExecutions;
    state.accumulationValid = historyUsable(bufferValid, time, last, tolerance);
    state.lastAccumulationTime = last;

    const std::vector<AccumulationBufferDefinition>& buffers = definition.accumulationBuffers;
    if (!buffers.empty()) {
        // The buffers hold a frame, but the history was rejected because of a backward jump or a
        // time of zero or less.
        if (!state.accumulationValid && bufferValid) {
            log.log(LOG_INFO, "ACCUM RESET [%p]: time=%.3f < last=%.3f (delta=%.3f), scale=%.2f,%.2f", static_cast<void*>(this),
                    time, last, time - last, args.renderScale.x, args.renderScale.y);
        } else {
            log.log(LOG_DEBUG, "ACCUM [%p]: valid=%d, bufValid=%d, last=%.1f, time=%.1f, scale=%.2f,%.2f",
                    static_cast<void*>(this), state.accumulationValid ? 1 : 0, bufferValid ? 1 : 0, last, time,
                    args.renderScale.x, args.renderScale.y);
        }
    }

    // Strobe gate: which accumulation buffers take this frame.
    accumulationCopyFlags.assign(buffers.size(), true);
    accumulationCopyPending = true;
    if (!buffers.empty()) {
        bool forced = false;
        // A backward jump or buffers that hold nothing yet copy every buffer, so the history is
        // refilled before the strobe gate applies again.
        if (backwardsJump(time, last, tolerance)) {
            log.log(LOG_INFO, "ACCUM FORCE COPY [%p]: backwards jump (last=%.1f → current=%.1f), overriding strobe gate",
                    static_cast<void*>(this), last, time);
            forced = true;
        }
        if (!bufferValid) {
            log.log(LOG_INFO, "ACCUM FORCE COPY [%p]: first frame (buffer not yet valid), overriding strobe gate",
                    static_cast<void*>(this));
            forced = true;
        }
        if (!forced) {
            // Then each buffer with a strobe parameter copies only on multiples of its interval.
            // With interval 3, frames 0, 3 and 6 copy and frame 4 is skipped; since C++ %
            // truncates toward zero, frame -3 copies and frame -4 does not.
            const std::int32_t frameNumber = ParamValue(time).asInt();
            for (std::size_t i = 0; i < buffers.size(); ++i) {
                if (buffers[i].strobeParam.empty()) continue;
                std::int32_t interval = 1;
                // A strobe parameter that throws leaves the interval at 1, so that buffer copies
                // every frame.
                try {
                    interval = getParameterValue(buffers[i].strobeParam, time).asInt();
                } catch (const std::exception& error) {
                    log.log(LOG_ERROR, "Strobe parameter '%s' unreadable: %s", buffers[i].strobeParam.c_str(), error.what());
                }
                // Intervals of zero or less count as 1, meaning every frame copies.
                if (interval < 1) interval = 1;
                if (interval >= 2 && frameNumber % interval != 0) {
                    accumulationCopyFlags[i] = false;
                    log.log(LOG_DEBUG, "ACCUM STROBE SKIP [%p]: buffer '%s', frame=%d, interval=%d", static_cast<void*>(this),
                            buffers[i].name.c_str(), frameNumber, interval);
                }
            }
            // Pending stays true if any buffer still takes the frame; with no strobe parameters at
            // all, every flag stays true.
            accumulationCopyPending = false;
            for (bool flag : accumulationCopyFlags) accumulationCopyPending = accumulationCopyPending || flag;
        }
    }
    state.accumulationUpdate = accumulationCopyPending;
    processor.setPipelineState(state);

    log.log(LOG_DEBUG, "runSinglePipeline: calling processor->process()");
    processor.process();
    log.log(LOG_DEBUG, "runSinglePipeline: complete");
    // The log counts pipelines from 1, while currentPipeline counts from 0.
    if (!processor.succeeded()) log.log(LOG_ERROR, "Pipeline %d/%d did not complete", currentPipeline + 1, totalPipelines);
    return processor.succeeded();
}

// Copies width times kBytesPerPixel bytes per row, for height rows, from the source pitch into
// accumulationPitch, and then waits on the stream, so a failure of the queued copy is reported
// here and the caller can drop the history. It returns false without copying when chooseCopyKind
// rejects the source.
bool GenericEffect::deferredAccumulationCopy(std::size_t bufferIndex, const void* source, std::size_t sourcePitch,
                                             const FrameContext& frame, cudaStream_t stream) {
    cudaMemcpyKind kind = cudaMemcpyDeviceToDevice;
    if (!chooseCopyKind(source, false, kind)) return false;
    cudaError_t status = cudaMemcpy2DAsync(accumulationBuffers[bufferIndex], accumulationPitch, source, sourcePitch,
                                           static_cast<std::size_t>(frame.width) * kBytesPerPixel,
                                           static_cast<std::size_t>(frame.height), kind, stream);
    if (status == cudaSuccess) status = cudaStreamSynchronize(stream);
    if (status != cudaSuccess) {
        cudaGetLastError();
        logger().log(LOG_ERROR, "ACCUM DEFERRED COPY FAILED: buffer '%s': %s", accumulationBufferNames[bufferIndex].c_str(),
                     cudaGetErrorString(status));
        return false;
    }
    return true;
}

// Filters the kernels for one GPU mode and caches them until the mode changes. Without processes
// there is one list; otherwise there is one list per process, in order, so index p matches
// definition.processes[p] even when a list is empty. The returned reference stays valid until the
// next rebuild.
const std::vector<std::vector<KernelDefinition>>& GenericEffect::kernelListsFor(const std::string& gpuMode) {
    if (frameKernels.empty() || frameKernelsMode != gpuMode) {
        frameKernels.clear();
        if (definition.processes.empty()) {
            frameKernels.push_back(definition.getKernelsForPlatform(gpuMode));
        } else {
            for (const ProcessDefinition& process : definition.processes) {
                std::vector<KernelDefinition>& kernels = frameKernels.emplace_back();
                for (const KernelDefinition& kernel : process.kernels) {
                    if (kernel.platform == gpuMode) kernels.push_back(kernel);
                }
            }
        }
        frameKernelsMode = gpuMode;
    }
    return frameKernels;
}

// Runs the effect frame.effectExecutions times, and each execution runs every process in order.
// Between executions, the pipeline buffer written last is copied into effectOutput as feedback.
// Only the last run of the last process in the last execution writes frame.destination. Every
// failure throws, so a frame is never reported with a partly written output.
void GenericEffect::runExecutions(const OFX::RenderArguments& args, FrameContext& frame) {
    Logger& log = logger();
    const std::int32_t executions = frame.effectExecutions;
    const std::size_t processCount = definition.processes.size();
    // At least 1, so the old single-pipeline format still reports one pipeline to the kernels.
    const std::int32_t pipelines = processCount == 0 ? 1 : static_cast<std::int32_t>(processCount);
    const std::size_t pipelinePitch = pipelineBuffersPitch;
    // The pitch is narrowed to int32 because runSinglePipeline takes its row bytes as int32.
    const std::int32_t pipelineRowBytes = static_cast<std::int32_t>(pipelinePitch);
    const cudaStream_t stream = frame.stream;
    bool destinationWritten = false;

    auto fail = [&](const char* what) {
        log.log(LOG_ERROR, "%s", what);
        throw std::runtime_error(what);
    };

    for (std::int32_t e = 0; e < executions; ++e) {
        if (executions > 1) log.log(LOG_DEBUG, "Effect execution %d/%d starting", e + 1, executions);
        const auto start = std::chrono::steady_clock::now();
        const bool lastExecution = e == executions - 1;
        // The buffer this execution's last run wrote: what the feedback copy hands on.
        int writtenPipeline = -1;

        // The old format without processes: the kernel list at index 0 comes from
        // getKernelsForPlatform.
        if (processCount == 0) {
            const std::vector<KernelDefinition>& kernels = kernelListsFor(frame.gpuMode)[0];
            log.log(LOG_DEBUG, "Phase 3a.4: Single pipeline (old format) - %zu kernels", kernels.size());
            // Only the last execution writes the host's image; earlier ones write the pipeline
            // buffer that the feedback copy then hands on.
            if (!lastExecution && pipelineOutput.empty()) fail("No pipeline buffer for the effect's executions");
            void* target = lastExecution ? frame.destination : pipelineOutput[0];
            const std::int32_t rowBytes = lastExecution ? frame.rowBytes : pipelineRowBytes;
            if (!runSinglePipeline(kernels, frame.images, frame.parameters, frame.textures, frame.inputConnected, target,
                                   rowBytes, frame.width, frame.height, args, 0, 1, e, executions, 0, 1)) {
                fail("Pipeline run failed");
            }
            if (lastExecution) destinationWritten = true;
            else writtenPipeline = 0;
        } else {
            log.log(LOG_DEBUG, "Phase 3a.4: Multi-pipeline loop - %zu pipelines", processCount);
            for (std::size_t p = 0; p < processCount; ++p) {
                const ProcessDefinition& process = definition.processes[p];
                const std::vector<KernelDefinition>& kernels = kernelListsFor(frame.gpuMode)[p];
                // A skipped process leaves writtenPipeline at the previous one. If it is the last
                // process, the last execution never writes the destination, and the check after
                // the loop throws.
                if (kernels.empty()) {
                    log.log(LOG_ERROR, "Phase 3a.4: Pipeline %d '%s' has no kernels for %s - skipping", static_cast<int>(p),
                            process.name.c_str(), frame.gpuMode.c_str());
                    continue;
                }
                // "" or "1" gives one run; "param:NAME" reads the count from parameter NAME at
                // this time; any other text is parsed by leadingInteger and clamped to 1..1000000,
                // so "5" gives 5, "0" or "abc" gives 1, and "2000000" gives 1000000.
                std::int32_t runs = 1;
                if (process.executions.empty() || process.executions == "1") {
                    runs = 1;
                } else if (process.executions.rfind("param:", 0) == 0) {
                    runs = getDynamicExecutionCount(process.executions.substr(6), args.time);
                } else {
                    const long value = leadingInteger(process.executions);
                    runs = value < 1 ? 1 : (value > 1000000 ? 1000000 : static_cast<std::int32_t>(value));
                }
                log.log(LOG_DEBUG, "🚀 Executing pipeline %d/%zu '%s' (%zu kernels, %d pipeline_executions from '%s')",
                        static_cast<int>(p) + 1, processCount, process.name.c_str(), kernels.size(), runs,
                        process.executions.c_str());
                const bool lastProcess = p == processCount - 1;
                for (std::int32_t k = 0; k < runs; ++k) {
                    if (runs > 1) {
                        log.log(LOG_DEBUG, "🔁 Pipeline '%s' iteration %d/%d (effect iter %d/%d)", process.name.c_str(), k + 1,
                                runs, e + 1, executions);
                    }
                    // True only once per frame: on the last run of the last process in the last
                    // execution.
                    const bool final = lastExecution && lastProcess && k == runs - 1;
                    void* target = nullptr;
                    std::int32_t rowBytes = 0;
                    if (final) {
                        log.log(LOG_DEBUG, "CUDA Pipeline %d: Writing to _dstImg (final output)", static_cast<int>(p));
                        target = frame.destination;
                        rowBytes = frame.rowBytes;
                    } else {
                        // Checked because processes can outnumber the pipeline buffers that were
                        // allocated.
                        if (p >= pipelineOutput.size()) fail("No pipeline buffer for a pipeline run");
                        target = pipelineOutput[p];
                        rowBytes = pipelineRowBytes;
                        log.log(LOG_DEBUG, "CUDA Pipeline %d: Writing to pipelineOutput[%d] array (%p)", static_cast<int>(p),
                                static_cast<int>(p), target);
                    }
                    if (!runSinglePipeline(kernels, frame.images, frame.parameters, frame.textures, frame.inputConnected,
                                           target, rowBytes, frame.width, frame.height, args, static_cast<std::int32_t>(p),
                                           pipelines, e, executions, k, runs)) {
                        fail("Pipeline run failed");
                    }
                    if (final) destinationWritten = true;
                    else writtenPipeline = static_cast<int>(p);
                }

                // Deferred accumulation copies of this process's output.
                if (!accumulationBuffers.empty() && frame.fullScale) {
                    // On the last process of the last execution, the output went to the host's
                    // image, so the copy reads it there with the host's row bytes.
                    const bool intoDestination = lastExecution && lastProcess;
                    const void* source = intoDestination ? frame.destination : pipelineOutput[p];
                    const std::size_t sourcePitch =
                        intoDestination ? static_cast<std::size_t>(frame.rowBytes) : pipelinePitch;
                    for (std::size_t i = 0; i < definition.accumulationBuffers.size() && i < accumulationBuffers.size(); ++i) {
                        if (definition.accumulationBuffers[i].sourceProcess != process.name) continue;
                        // The strobe gate of the process's last run holds for its copies too.
                        if (!accumulationCopyDue(i)) continue;
                        // Set before the copy, so it stays true even if the copy then fails.
                        frame.accumulationWritten = true;
                        log.log(LOG_INFO, "ACCUM DEFERRED COPY: buffer '%s' <- process '%s' (pipeline %d), frame=%.0f",
                                accumulationBufferNames[i].c_str(), process.name.c_str(), static_cast<int>(p), args.time);
                        if (deferredAccumulationCopy(i, source, sourcePitch, frame, stream)) {
                            // After one failed copy in this frame, a later success does not
                            // restore validity; the time is still recorded.
                            if (!frame.accumulationCopyFailed) accumulationValid = true;
                            lastAccumulationTime = args.time;
                        } else {
                            // The buffers hold no single frame any more: the history starts afresh.
                            frame.accumulationCopyFailed = true;
                            accumulationValid = false;
                        }
                    }
                }
                log.log(LOG_DEBUG, "Phase 3a.4: Pipeline %d '%s' complete (%d executions)", static_cast<int>(p),
                        process.name.c_str(), runs);
            }
        }

        const long long elapsed = static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (executions < 2) {
            log.log(LOG_DEBUG, "Total pipeline execution: %lldms", elapsed);
        } else {
            log.log(LOG_DEBUG, "Effect execution %d/%d: pipeline execution took %lldms", e + 1, executions, elapsed);
        }

        // A feedback copy happens between executions only, never after the last one.
        if (!lastExecution) {
            // There must be a written buffer inside pipelineOutput and a target, or the next
            // execution would read stale or missing input.
            if (writtenPipeline < 0 || writtenPipeline >= static_cast<int>(pipelineOutput.size()) || effectOutput == nullptr) {
                log.log(LOG_ERROR, "Invalid pipeline index %d for feedback copy", writtenPipeline);
                fail("Feedback copy impossible: no execution output");
            }
            // The frame's own height: the recorded buffer size stays 0 while a texture of the set
            // is missing (so the next frame rebuilds it), yet the buffers hold this whole frame.
            const std::size_t bytes = pipelinePitch * static_cast<std::size_t>(frame.height);
            // One linear copy that includes each row's pitch padding, which works because both
            // buffers share pipelineBuffersPitch.
            cudaError_t status = cudaMemcpyAsync(effectOutput, pipelineOutput[writtenPipeline], bytes,
                                                 cudaMemcpyDeviceToDevice, stream);
            if (status != cudaSuccess) {
                cudaGetLastError();
                log.log(LOG_ERROR, "CUDA feedback copy failed (pipeline %d → effectOutput): %s", writtenPipeline,
                        cudaGetErrorString(status));
                fail("Feedback copy failed");
            }
            // The wait surfaces an asynchronous failure of the copy before the next execution
            // reads effectOutput.
            status = cudaStreamSynchronize(stream);
            if (status != cudaSuccess) {
                cudaGetLastError();
                log.log(LOG_ERROR, "CUDA stream sync after feedback copy failed: %s", cudaGetErrorString(status));
                fail("Feedback copy failed");
            }
            log.log(LOG_DEBUG, "✅ Feedback: Copied pipeline %d output to effectOutput (%.2f MB, CUDA, linear buffers)",
                    writtenPipeline, toMB(bytes));
        }
    }
    // Reached, for example, with zero executions or when the last process has no kernels for this
    // mode.
    if (!destinationWritten) fail("No pipeline wrote the output image");
}

// Zeros width times kBytesPerPixel bytes per row, leaving any padding beyond them untouched.
// Device memory is cleared on the frame's stream; host memory is cleared row by row.
void GenericEffect::clearOutput(const FrameContext& frame) {
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * kBytesPerPixel;
    const MemoryLocation location = locateMemory(frame.destination);
    if (!location.known) throw std::runtime_error("Clearing the output failed: its memory could not be located");
    if (location.device) {
        // One clear on the frame's stream, ordered before the visualiser drawn over it.
        const cudaError_t status =
            cudaMemset2DAsync(frame.destination, static_cast<std::size_t>(frame.rowBytes), 0, rowBytes,
                              static_cast<std::size_t>(frame.height), frame.stream);
        if (status != cudaSuccess) {
            cudaGetLastError();
            throw std::runtime_error(std::string("Clearing the output failed: ") + cudaGetErrorString(status));
        }
        return;
    }
    char* row = static_cast<char*>(frame.destination);
    // The host path steps by frame.rowBytes from the first row, which is the same stride the
    // device clear uses as its pitch.
    for (std::int32_t y = 0; y < frame.height; ++y, row += frame.rowBytes) std::memset(row, 0, rowBytes);
}

// Fills the system values (size, frame, blend, premultiply) and finds the blend source, then has
// the active buffer manager apply final processing on the frame's stream. It returns silently
// without a manager or a destination, and throws when the manager reports failure.
void GenericEffect::runFinalProcessing(const OFX::RenderArguments& args, FrameContext& frame) {
    Logger& log = logger();
    SystemParameters system {};
    system.width = frame.width;
    system.height = frame.height;
    system.frame24 = frame24Of(args.time);
    system.globalBlend = 1.0f;
    try {
        // Blend is read only when it exists; a missing or failing read keeps the full blend of
        // 1.0.
        if (paramExists("Blend")) system.globalBlend = static_cast<float>(fetchDoubleParam("Blend")->getValueAtTime(args.time));
    } catch (const std::exception& error) {
        log.log(LOG_DEBUG, "Blend unavailable (%s), using 1.0", error.what());
        system.globalBlend = 1.0f;
    }
    system.premultiply = premultiplyOutput ? 1 : 0;
    if (activeBufferManager == nullptr || frame.destination == nullptr) return;

    // The blend source, read with its own layout.
    OFX::Image* sourceImage = nullptr;
    if (definition.isTransition()) {
        // Exactly 0.5 already counts as "SourceTo"; if the chosen image is absent, no source is
        // passed.
        const char* name = getHostTransitionValue(args.time) < 0.5 ? "SourceFrom" : "SourceTo";
        auto found = frame.images.find(name);
        if (found != frame.images.end()) sourceImage = found->second;
    } else {
        sourceImage = frame.primarySource;
    }
    FinalBlendSource source;
    const FinalBlendSource* sourcePointer = nullptr;
    // A source without pixel data or with non-positive row bytes is passed as nullptr, not as a
    // zero-sized source.
    if (sourceImage != nullptr && sourceImage->getPixelData() != nullptr && sourceImage->getRowBytes() > 0) {
        const OfxRectI sourceBounds = sourceImage->getBounds();
        const OfxRectI outputBounds = frame.outputImage->getBounds();
        source.data = sourceImage->getPixelData();
        source.rowBytes = sourceImage->getRowBytes();
        source.width = sourceBounds.x2 - sourceBounds.x1;
        source.height = sourceBounds.y2 - sourceBounds.y1;
        // The offsets place the source relative to the output's origin; for example, a source x1
        // of -10 against an output x1 of 0 gives offsetX -10.
        source.offsetX = sourceBounds.x1 - outputBounds.x1;
        source.offsetY = sourceBounds.y1 - outputBounds.y1;
        sourcePointer = &source;
    }

    const cudaStream_t stream = frame.stream;
    log.log(LOG_DEBUG, "Final processing stream: %p", static_cast<void*>(stream));
    if (!activeBufferManager->applyFinalProcessing(stream, system, sourcePointer, frame.destination, frame.width, frame.height,
                                                   frame.rowBytes, &audioMonitorParams)) {
        // Premultiplication or the blend would be missing from a frame reported as rendered.
        log.log(LOG_ERROR, "Final processing failed");
        throw std::runtime_error("Final processing failed");
    }
}

// Copies the final output into every accumulation buffer that names no source process (those were
// copied during runExecutions) and that the strobe gate let through. It then sets
// accumulationValid and lastAccumulationTime for the next frame. Proxy renders leave both
// untouched.
void GenericEffect::copyIntoAccumulation(const OFX::RenderArguments& args, FrameContext& frame) {
    Logger& log = logger();
    if (accumulationBuffers.empty()) return;
    if (!frame.fullScale) {
        log.log(LOG_INFO, "ACCUM SKIP [%p]: proxy render frame=%.1f, renderScale=%.2f,%.2f, valid=%d, lastRendered=%.1f",
                static_cast<void*>(this), args.time, args.renderScale.x, args.renderScale.y, accumulationValid.load() ? 1 : 0,
                lastAccumulationTime.load());
        return;
    }
    cudaMemcpyKind kind = cudaMemcpyDeviceToDevice;
    // When chooseCopyKind rejects the destination, nothing is copied and the history is dropped,
    // so the next frame starts afresh.
    if (!chooseCopyKind(frame.destination, false, kind)) {
        log.log(LOG_ERROR, "Accumulation copy skipped — buffer remains invalid");
        frame.accumulationCopyFailed = true;
        accumulationValid = false;
        return;
    }
    const cudaStream_t stream = frame.stream;

    bool issued = false;
    bool allSucceeded = true;
    for (std::size_t i = 0; i < accumulationBuffers.size() && i < definition.accumulationBuffers.size(); ++i) {
        // Buffers fed by a process already got their deferred copy during runExecutions.
        if (!definition.accumulationBuffers[i].sourceProcess.empty()) continue;
        if (!accumulationCopyDue(i)) continue;
        issued = true;
        frame.accumulationWritten = true;
        const cudaError_t status = cudaMemcpy2DAsync(accumulationBuffers[i], accumulationPitch, frame.destination,
                                                     static_cast<std::size_t>(frame.rowBytes),
                                                     static_cast<std::size_t>(frame.width) * kBytesPerPixel,
                                                     static_cast<std::size_t>(frame.height), kind, stream);
        if (status != cudaSuccess) {
            cudaGetLastError();
            log.log(LOG_ERROR, "Accumulation buffer copy failed for '%s': %s", accumulationBufferNames[i].c_str(),
                    cudaGetErrorString(status));
            allSucceeded = false;
        }
    }
    // The wait happens only if a copy was queued, so a frame where the strobe gate skipped
    // everything does not stall on the stream.
    if (issued) {
        const cudaError_t status = cudaStreamSynchronize(stream);
        if (status != cudaSuccess) {
            cudaGetLastError();
            allSucceeded = false;
        }
        if (!allSucceeded) {
            log.log(LOG_ERROR, "Accumulation copy failed — buffer remains invalid");
            frame.accumulationCopyFailed = true;
        }
    }
    // A failed copy leaves the buffers holding parts of two frames: the next frame starts afresh
    // rather than take them for this one.
    allSucceeded = allSucceeded && !frame.accumulationCopyFailed;
    // Even when no copy was issued, validity is set from this frame's earlier failures and the
    // time is recorded.
    accumulationValid = allSucceeded;
    lastAccumulationTime = args.time;
    log.log(LOG_INFO, "ACCUM COPY [%p]: frame=%.1f, valid=%d, renderScale=%.2f,%.2f", static_cast<void*>(this), args.time,
            allSucceeded ? 1 : 0, args.renderScale.x, args.renderScale.y);
}
