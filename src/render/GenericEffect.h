#pragma once
// The effect instance: one per instance the host creates. It parses its own copy of the embedded
// definition, keeps the host profile it was created under, fetches its parameter handles on the
// first render, answers render, identity, clip preferences and parameter changes, and owns every
// GPU resource it caches between frames.
//
// Locks, in the order they may be taken on the render path: renderMutex, then one at a time
// paramMutex, textureMutex or bufferPoolMutex (never two together). tapMutex and audioMutex are
// held only around the few members they guard. None is recursive: a function that takes a lock
// is never called with that lock held. Below renderMutex no lock is held while calling the host;
// logging under them is fine, since the Logger's lock comes last and logs nothing itself.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ofxsImageEffect.h"
#include "orvix_cuda.h"

#include "audio/AnalysisArrival.h"
#include "audio/AudioMonitorAccess.h"
#include "audio/AudioRoutingState.h"
#include "core/ParamValue.h"
#include "definition/XMLEffectDefinition.h"
#include "plugin/HostCapabilities.h"
#include "plugin/InstanceFactory.h"
#include "presets/PresetManager.h"
#include "render/FinalProcessing.h"
#include "render/FrameMaps.h"
#include "render/Textures.h"
#include "render/kernels/AudioMonitorParams.h"
#include "render/kernels/KernelArguments.h"

class AnalysisFileWriter;
class AnalysisLoadWorker;
class AnalysisRunTicket;
class AudioDataCache;
struct AnalysisRunOutcome;
class RenderBufferManager;
struct MemoryLocation;

// One pooled set of ping-pong render buffers, keyed by the frame size it serves.
using BufferPoolKey = std::pair<std::int32_t, std::int32_t>;  // width, height
struct BufferPoolEntry {
    std::shared_ptr<RenderBufferManager> manager;
    std::int32_t lastUsed = 0;
};

// The alpha and matte settings read from the host for one frame or one identity question.
struct AlphaMatteRouting {
    std::int32_t alphaSourceMode = 0;  // 0 Auto, 1 embedded alpha, 2 matte luminance, 3 opaque
    bool matteConnected = false;
    bool premultiplyOutput = false;
};

// Ordered map from definition parameter name to its value for one frame.
using FrameParameterMap = std::map<std::string, ParamValue>;

class GenericEffect : public OFX::ImageEffect, public AudioMonitorAccess {
public:
    // `bundlePath`: the plug-in file path the host reported at describe ("" when none).
    GenericEffect(OfxImageEffectHandle handle, const std::string& xmlFilePath, const std::string& bundlePath = "");
    ~GenericEffect() override;

    GenericEffect(const GenericEffect&) = delete;
    GenericEffect& operator=(const GenericEffect&) = delete;

    // ---- OpenFX actions ----
    void render(const OFX::RenderArguments& args) override;
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override;
    void getClipPreferences(OFX::ClipPreferencesSetter& clipPreferences) override;
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;
    // The other main-thread actions in which hosts take parameter writes: each applies what
    // renders published (see applyPublishedAudioState).
    void beginChanged(OFX::InstanceChangeReason reason) override;
    void changedClip(const OFX::InstanceChangedArgs& args, const std::string& clipName) override;
    void endChanged(OFX::InstanceChangeReason reason) override;
    void syncPrivateData() override;

    // ---- Parameters ----
    // Fetches every parameter handle (definition, presets, audio) into fetchedParams.
    void fetchParameters();
    // fetchParameters when no handle has been fetched yet (first render or identity question).
    void fetchParametersOnFirstUse();
    // Value of a definition parameter at `time`, by its declared type. A parameter the host did
    // not give reads as the definition's default (so every kernel slot keeps its place).
    // Throws std::out_of_range for a name the definition lacks.
    ParamValue getParameterValue(const std::string& name, double time);
    // The definition's default of one parameter, in the kind its type reads as.
    static ParamValue defaultParameterValue(const ParameterDefinition& parameter);
    // Every definition parameter at `time`: the frame's parameter map, complete by construction.
    FrameParameterMap buildFrameParameterMap(double time);
    // The same values written into `parameters` in place: existing entries are reused, so a map
    // that already holds every parameter is refreshed without allocating.
    void updateFrameParameterMap(double time, FrameParameterMap& parameters);
    // The host's "Transition" value; 0.0 outside the transition context.
    double getHostTransitionValue(double time);
    // True when a handle was fetched under `name`.
    bool hasFetchedParameter(const std::string& name);

    // ---- Identity and routing ----
    // Reads "_alpha_source", the Matte clip and "_premultiply_output" from the host. No members
    // are touched: identity questions run beside renders.
    AlphaMatteRouting readAlphaMatteRoutingValues();
    // The same, stored into alphaSourceMode, matteConnected and premultiplyOutput (render lock).
    void readAlphaMatteRouting();
    bool evaluateIdentityOperator(const IdentityCondition& condition, double time);

    // The clip stored under `name`, or null.
    OFX::Clip* findClip(const std::string& name);

    // ---- Presets (bodies in src/presets) ----
    void probeAndHealChoices();
    void populatePresetNames();
    void refreshPresetList();
    void refreshFactoryPresetList();
    bool loadFactoryPreset();
    void loadDefaults();
    bool loadPreset();
    bool savePreset();
    void deletePreset();
    // Sets each value on its parameter; says each value not applied, or not as written, in the
    // log and in `report`. Returns the number of values the host took.
    std::size_t applyPresetValues(const PresetValueMap& values, PresetReport* report = nullptr);
    PresetValueMap collectPresetValues();
    // A snapshot of the factory list's names (the render thread's probe rebuilds them).
    std::vector<std::string> currentFactoryPresetNames();

    // ---- Later subsystems: audio (default bodies until it lands) ----
    void rebuildStemDropdowns();
    void applyDefaultStemPlaceholders();
    void launchQuillonAudio(const std::string& audioPath, const std::string& extraArguments);
    // The analysis runner's callbacks (worker thread; the launching thread when nothing starts).
    void onAnalysisProgress(int current, int total);
    void onAnalysisComplete(std::uint64_t choice, const AnalysisRunOutcome& outcome);
    // The run the current choice waits for is under way.
    bool analysisRunning();
    void evaluateAudioReactive(FrameParameterMap& parameters, double time);

    // ---- Audio state the render thread hands to the main thread ----
    // Parameters are written from the host's main-thread actions only (hosts may refuse writes
    // during render). Renders publish a status text, a request to re-render and new stem lists;
    // the next main-thread action in which the host takes parameter writes (instance-changed,
    // sync, and the interact's pen, key and focus-loss actions) applies them. On hosts whose
    // profile fills no choice lists at describe time, the render applies them itself, after its
    // locks are released. What the host refuses stays queued for the next such action.
    // Every status is about one choice of audio file: it is published only while that choice is
    // the current one, so an older choice's text never replaces a newer one's.
    void publishAudioStatusFor(std::uint64_t choice, const std::string& text);
    void requestMonitorNudge();
    void applyPublishedAudioState() override;
    // This host takes parameter writes during render.
    bool audioWritesDuringRender() const { return !hostCapabilities.presetPrePop; }
    // Copies the visualiser's shown flag and counts into the atomics the main thread reads.
    void publishAudioMonitorLayout();

    // ---- AudioMonitorAccess ----
    AudioMonitorView audioMonitorView() const override;
    std::int32_t audioMonitorEditSlot() const override;
    void setAudioMonitorEditSlot(std::int32_t slot) override;
    void recordTap(int track, double time, std::int64_t stampNs) override;

    // ---- Cache flush (also reached from the "flush_cache" control) ----
    void invalidateAccumulation();

    // ---- Accessors for tests and the other subsystems ----
    const XMLEffectDefinition& getDefinition() const { return definition; }
    const HostCapabilities& getHostCapabilities() const { return hostCapabilities; }
    std::size_t clipCount();
    std::shared_ptr<AudioDataCache> currentAudioData();
    std::string currentLoadedAudioPath();

    // ---- GPU path: frame set-up, textures, pipelines, buffer pool ----
    // Renders one frame under renderMutex. Throws std::runtime_error (after logging) when the
    // frame cannot be rendered completely, so the host never takes stale output for a frame.
    void setupAndProcess(const OFX::RenderArguments& args);

    std::int32_t getDynamicExecutionCount(const std::string& name, double time);
    // One pipeline run through a new GenericProcessor. False when the run did not write its
    // output completely.
    bool runSinglePipeline(const std::vector<KernelDefinition>& kernels,
                           std::map<std::string, OFX::Image*>& images,
                           FrameParameterMap& parameters,
                           std::map<std::string, cudaTextureObject_t>& textures,
                           std::map<std::string, bool>& inputConnected,
                           void* outputBuffer, std::int32_t outputRowBytes,
                           std::int32_t width, std::int32_t height,
                           const OFX::RenderArguments& args,
                           std::int32_t currentPipeline, std::int32_t totalPipelines,
                           std::int32_t currentPipelineExecution, std::int32_t totalPipelineExecutions,
                           std::int32_t currentProcessExecution, std::int32_t totalProcessExecutions);
    RenderBufferManager* acquireRenderBufferManager(std::int32_t width, std::int32_t height);
    void flushBufferPool(RenderBufferManager* keep);
    std::size_t bufferPoolSize();

    bool createTexture(const std::string& name, std::int32_t width, std::int32_t height, const void* data,
                       std::int32_t rowPitchBytes);
    bool updateTextureData(const std::string& name, const void* data, std::int32_t rowPitchBytes);
    void cleanupTextures();
    cudaTextureObject_t zelkCreate1x1Texture(const float color[4], cudaArray_t* arrayOut);
    bool createDefaultTextures(std::int32_t width, std::int32_t height);
    cudaTextureObject_t getDefaultTexture(std::int32_t mode);
    bool loadBundledResources(int reserved, cudaStream_t stream);
    std::size_t loadBundledResourceTextures();
    void populateBundledResources(const std::vector<ResourceTexture>& textures, BundledResources& record);

    // The visualiser record of the final pass; its shown field is the visualiser-shown flag.
    AudioMonitorParams audioMonitorParams {};

    // What one frame carries from its set-up to its executions, final processing and
    // accumulation copies.
    // One lives with the instance and serves every frame (render lock): its maps, image slots
    // and strings are kept from frame to frame, so a steady-state frame allocates nothing.
    struct FrameContext {
        OFX::Image* outputImage = nullptr;
        void* destination = nullptr;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t rowBytes = 0;
        std::map<std::string, OFX::Image*> images;              // "output" included
        std::map<std::string, cudaTextureObject_t> textures;
        std::map<std::string, bool> inputConnected;
        FrameParameterMap parameters;   // refreshed in place, never emptied
        std::string gpuMode;
        bool fullScale = true;
        OFX::Image* primarySource = nullptr;
        std::int32_t effectExecutions = 1;
        bool bypassPipeline = false;
        // The frame's stream (selectFrameStream): every copy, clear and pass of the frame goes on
        // it. Null (the legacy default stream) only when the frame has no CUDA kernel to run.
        cudaStream_t stream = nullptr;
        cudaStream_t hostStream = nullptr;  // the stream the host handed over, if any
        cudaEvent_t hostReady = nullptr;    // kept across frames: recorded on hostStream, waited for by stream
        // The frame's passes run in CUDA whatever mode the host enabled: the host profile asks
        // for it, or the host enabled no GPU mode (selectFrameStream).
        bool cudaForced = false;

        // A copy into an accumulation buffer failed this frame: the buffers no longer hold one
        // frame, so the history stays invalid whatever later copies of the frame do.
        bool accumulationCopyFailed = false;
        // A copy into an accumulation buffer was issued this frame: should the frame fail, the
        // buffers hold part of a frame the host never got, and the history must not claim it.
        bool accumulationWritten = false;

        // Orders the frame's stream after the host's stream as it stands now: the host's images
        // are complete in its order. Nothing to do when the frame runs on the host's stream.
        void orderAfterHost();
        // Waits for everything queued on the frame's stream (a failed frame's too), so that no
        // copy still reads a buffer about to be unpinned or an image about to go back.
        void finishQueuedWork();

        // Fetches `clip`'s image at `time` into a slot held until the frame ends; null when the
        // host has none.
        OFX::Image* fetchImage(OFX::Clip& clip, double time);
        void setImage(const std::string& name, OFX::Image* image) { imageEntries.set(images, name, image); }
        void setTexture(const std::string& name, cudaTextureObject_t texture) {
            textureEntries.set(textures, name, texture);
        }
        void setConnected(const std::string& name, bool connected) {
            connectionEntries.set(inputConnected, name, connected);
        }
        // A texture name built from a prefix and a suffix, in a string kept for the purpose.
        const std::string& composedName(const char* prefix, const std::string& suffix);

        // Resets the frame's values; the maps are empty and the slots free (endFrame left them so).
        void beginFrame();
        // Gives the images back to the host and sets the maps' entries aside for the next frame.
        void endFrame();

    private:
        // A deque never moves what it holds, and the slots are reused rather than removed.
        std::deque<std::optional<OFX::Image>> imageSlots;
        std::size_t imagesHeld = 0;
        RecycledEntries<std::map<std::string, OFX::Image*>> imageEntries;
        RecycledEntries<std::map<std::string, cudaTextureObject_t>> textureEntries;
        RecycledEntries<std::map<std::string, bool>> connectionEntries;
        std::string nameScratch;
    };

private:
    friend class GenericProcessor;   // reads and sets the once-per-frame matte injection state

    void prepareFrame(const OFX::RenderArguments& args, FrameContext& frame);
    // Fetches the output image and answers the device the frame renders on: the device of the
    // host's images, or the thread's current device for host memory.
    int fetchOutputDevice(const OFX::RenderArguments& args, FrameContext& frame);
    // Frees every GPU resource kept across frames, with the device they belong to current.
    void releaseDeviceResources();
    // Picks the frame's stream: the host's, or the instance's own where the host profile or a
    // render without GPU asks for it; the own stream then first waits for the host's stream. A
    // host that enables CUDA and hands no stream gets the blocking one, which the runtime orders
    // after the host's work on the legacy default stream.
    void selectFrameStream(const OFX::RenderArguments& args, FrameContext& frame);
    bool ensureOwnStream(bool afterLegacyStream);
    void preparePipelineBuffers(std::int32_t width, std::int32_t height, std::int32_t pipelines);
    void releasePipelineBuffers();
    void prepareAccumulationBuffers(const FrameContext& frame);
    [[noreturn]] void failAccumulationAllocation();
    void releaseAccumulationBuffers();
    void prepareDeviceBuffers(const OFX::RenderArguments& args, const FrameContext& frame);
    void releaseDeviceBuffers();
    void prepareInputTextures(const OFX::RenderArguments& args, FrameContext& frame);
    void prepareMatte(const OFX::RenderArguments& args, FrameContext& frame);
    // Makes or refreshes the cached texture of `name` from `image`; true when it is usable.
    bool refreshImageTexture(const std::string& name, const OFX::Image& image, bool recreateAlways);
    // Whether an image at `location` may be read through a zero-copy view: device memory of the
    // frame's own device (a view of another device's memory means nothing to its kernels), on a
    // host whose profile allows views.
    bool zeroCopyViewAllowed(const MemoryLocation& location) const;
    void runAudioHook(FrameContext& frame, double time);
    void runExecutions(const OFX::RenderArguments& args, FrameContext& frame);
    void runFinalProcessing(const OFX::RenderArguments& args, FrameContext& frame);
    void copyIntoAccumulation(const OFX::RenderArguments& args, FrameContext& frame);
    // Whether buffer `index` takes a copy this frame: its strobe gate, for the final image's copy
    // and a process's deferred copies alike.
    bool accumulationCopyDue(std::size_t index) const {
        return index >= accumulationCopyFlags.size() || accumulationCopyFlags[index];
    }
    bool deferredAccumulationCopy(std::size_t bufferIndex, const void* source, std::size_t sourcePitch,
                                  const FrameContext& frame, cudaStream_t stream);
    void clearOutput(const FrameContext& frame);

    std::size_t pipelineBuffersPitch = 0;       // row pitch of effectOutput and every pipelineOutput
    std::size_t accumulationPitch = 0;          // row pitch of every accumulation buffer

public:
    // ---- end of GPU path section ----

protected:
    // ---- Definition and host handles ----
    XMLEffectDefinition definition;
    std::string xmlFilePath;
    std::map<std::string, OFX::Param*> fetchedParams;   // paramMutex
    std::map<std::string, OFX::Clip*> clips;            // paramMutex; never holds null
    OFX::DoubleParam* transitionParam = nullptr;

    // ---- Textures ----
    std::map<std::string, CachedTexture> textureCache;  // textureMutex
    std::mutex textureMutex;
    std::mutex paramMutex;
    CachedTexture defaultBlackTexture;                  // textureMutex
    CachedTexture defaultWhiteTexture;                  // textureMutex
    CachedTexture defaultTransparentTexture;            // textureMutex
    bool defaultTexturesCreated = false;                // textureMutex
    std::vector<ResourceTexture> resourceTextures;      // render lock
    bool resourceTexturesLoaded = false;                // render lock

    // ---- GPU resources of the render (render lock unless stated) ----
    // The device every GPU resource kept across frames belongs to; -1 until the first frame.
    int gpuDevice = -1;
    cudaStream_t ownStream = nullptr;           // non-blocking
    bool ownStreamCreated = false;
    cudaStream_t legacyOrderedStream = nullptr;  // blocking: for hosts with CUDA and no stream
    void* effectOutput = nullptr;
    cudaTextureObject_t effectOutputTexture = 0;
    std::vector<void*> pipelineOutput;
    std::vector<cudaTextureObject_t> pipelineOutputTextures;
    std::int32_t pipelineBuffersWidth = 0;
    std::int32_t pipelineBuffersHeight = 0;
    std::int32_t pipelineBuffersCount = 0;
    RenderBufferManager* activeBufferManager = nullptr;  // not owning; null outside a frame
    std::map<BufferPoolKey, BufferPoolEntry> bufferPool;  // bufferPoolMutex
    std::mutex bufferPoolMutex;
    std::int32_t bufferPoolUseCounter = 0;               // bufferPoolMutex
    std::vector<void*> accumulationBuffers;
    std::vector<cudaTextureObject_t> accumulationTextures;
    std::vector<std::string> accumulationBufferNames;
    std::int32_t accumulationWidth = 0;
    std::int32_t accumulationHeight = 0;
    // Written by the cache flush on the main thread while renders may run: atomics.
    std::atomic<bool> accumulationValid {false};
    std::atomic<double> lastAccumulationTime {-1.0};
    std::vector<bool> accumulationCopyFlags;
    bool accumulationCopyPending = true;
    std::vector<void*> deviceBufferPointers;
    std::vector<std::uint32_t> deviceBufferCounts;
    std::vector<std::uint32_t> deviceBufferElementSizes;
    std::vector<std::string> deviceBufferNames;
    std::int32_t deviceBufferWidth = 0;
    std::int32_t deviceBufferHeight = 0;
    bool parameterDumpDone = false;
    DeviceBuffers deviceBufferBindings {};

    // ---- Audio reactivity ----
    // audioDataCache, loadedAudioPath and the choice's run and arrived result change hands
    // between parameter changes (main thread), renders and the analysis workers: each access
    // copies under audioMutex, so a render keeps the analysis it started with alive while a change
    // replaces it. Every run and load carries the choice it was started for (audioChoice when it
    // started); its result is taken only while that choice is still the current one. audioMutex
    // is never held while a run ticket is made, asked or dropped (a run's callbacks take it).
    std::mutex audioMutex;
    std::shared_ptr<AudioDataCache> audioDataCache;     // audioMutex
    std::string loadedAudioPath;                        // audioMutex: the current choice's file
    std::uint64_t audioChoice = 0;                      // audioMutex: the current choice
    std::optional<AnalysisArrival> arrivedAnalysis;     // audioMutex
    std::shared_ptr<AnalysisRunTicket> analysisRun;     // audioMutex (the pointer): the current choice's run
    std::unique_ptr<AnalysisLoadWorker> analysisLoader;  // audioMutex (the pointer); made at the first choice
    // The read the current choice waits for: each read started takes the next number, and a new
    // choice or a run bumps it, so a read begun before either is never taken for its result.
    std::uint64_t audioRead = 0;                        // audioMutex
    // Stops a read on the render thread (a choice first seen by a render) as the analysis
    // loader's is stopped: set by a new choice, a run and destroy; cleared when such a read starts.
    std::atomic<bool> renderReadStop {false};
    std::vector<std::string> stemNames;                 // only while stemListsBusy is held
    // Held by the launcher for its whole run, so two launches of one instance never overlap.
    std::mutex launchMutex;
    struct AnalysisProgress {
        std::atomic<std::int32_t> current {0};
        std::atomic<std::int32_t> total {0};
    } analysisProgress;
    // The stem choices may not match the analysis in use: set by every update asked for, cleared
    // by the thread holding the stem lists' turn as it writes them.
    std::atomic<bool> stemDropdownsPending {false};
    std::atomic<std::int32_t> stemsMode {0};
    // The slot the visualiser edits: written by its clicks on the main thread, read by renders.
    std::atomic<std::int32_t> monitorEditSlot {0};
    // audioMonitorParams.shown as the last render left it, for the main thread's clicks and draws.
    std::atomic<std::int32_t> monitorShown {0};
    std::atomic<std::int32_t> monitorStemCount {0};
    std::atomic<std::int32_t> monitorRouteCount {0};
    // Published for the main thread (see publishAudioStatusFor).
    std::string publishedStatus;                        // audioMutex
    bool statusPending = false;                         // audioMutex
    std::atomic<bool> monitorNudgePending {false};
    // The visualiser's value before a nudge whose flip back the host refused (-1: none): the
    // retry puts it back rather than flipping the already flipped value.
    std::atomic<std::int32_t> monitorNudgeRestore {-1};
    std::atomic<bool> audioStateRefusalLogged {false};  // a refused write was logged; cleared once all apply
    // Set while one thread rewrites the stem choices (the stem lists' turn), so two never
    // interleave their host calls; an update that finds it taken is left to that thread.
    std::atomic<bool> stemListsBusy {false};
    std::array<AudioSlotState, AudioReactiveConfig::kMaxSlots> audioSlotStates {};

    // ---- Render bookkeeping, presets, host profile, routing flags, tap tracks ----
    std::mutex renderMutex;
    FrameContext frameContext;                // render lock
    // The kernel list of each process for frameKernelsMode (render lock): built when the GPU
    // mode changes, not every frame.
    std::vector<std::vector<KernelDefinition>> frameKernels;
    std::string frameKernelsMode;
    const std::vector<std::vector<KernelDefinition>>& kernelListsFor(const std::string& gpuMode);
    std::atomic<std::int32_t> activeRenders {0};
    // The name lists are rebuilt by the render thread's probe and by the controls on the main
    // thread: presetNamesMutex guards them, held only to copy or swap a list.
    std::mutex presetNamesMutex;
    std::vector<std::string> userPresetNames;        // presetNamesMutex
    std::vector<std::string> factoryPresetNames;     // presetNamesMutex
    std::string userPresetToSelect;                  // presetNamesMutex; chosen by the next user-list rebuild
    std::string effectFileStem;
    std::string bundlePath;
    // Rebuilds of the two choices' option lists run one at a time, with no lock held while the
    // host is called: a thread that finds one running leaves its request (bits: 1 user, 2
    // factory) to the running thread, which repeats until none is left.
    std::atomic<unsigned> presetListRebuildsPending {0};
    std::atomic<bool> presetListRebuildRunning {false};
    HostCapabilities hostCapabilities;
    std::int32_t auxSourceIndex = 0;          // render lock
    bool auxRoutingActive = false;            // render lock
    std::int32_t alphaSourceMode = 0;         // render lock (identity uses its own copy)
    bool matteConnected = false;              // render lock
    bool premultiplyOutput = false;           // render lock
    bool matteInjectionDone = false;          // render lock
    cudaTextureObject_t injectedMatteTexture = 0;
    std::atomic<bool> presetNamesPopulated {false};
    std::atomic<bool> factoryPresetListHidden {false};
    // The render's probe looks this choice up every frame; a name this long, made from a literal
    // each time, would be allocated each time.
    const std::string factoryPresetListName {"factory_preset_list"};
    std::atomic<bool> presetRefreshInProgress {false};
    std::array<TapTrackState, 4> tapTrackStates {};  // tapMutex
    std::mutex tapMutex;
    // Expires with the instance: code that waited on the user (a modal dialog, during which the
    // host may destroy the instance) checks it before it touches the instance again.
    const std::shared_ptr<const bool> aliveToken = std::make_shared<const bool>(true);

private:
    void fetchClipsAndTransition();
    void handlePresetChoice(const std::string& name);
    void tellUserPresetActionFailed(const std::string& name, const std::string& why);
    // refreshPresetList, then the rebuilt list selects `presetName` (header when absent).
    void refreshPresetListSelecting(const std::string& presetName);
    void requestPresetListRebuild(unsigned lists);
    void rebuildUserPresetOptions();
    void rebuildFactoryPresetOptions();
    OFX::Param* takeFetchedParameter(const std::string& name);
    void handlePresetRefresh();
    // False when the instance was destroyed while the dialog was open.
    bool handleBrowseAudioFile();
    void handleAudioFileChange();
    void handleAnalysisButton(const std::string& name);
    // Choices of audio file (see the audio members below). A new choice lets go of everything of
    // the earlier ones: their analysis, a result waiting to be taken, and their run (returned, to
    // be dropped by the caller once a run for the new choice is joined, so that choosing the file
    // of a run under way joins that run rather than stopping it).
    std::uint64_t beginAudioChoice(const std::string& path, std::shared_ptr<AnalysisRunTicket>& previousRun);
    // Starts what the choice needs: a run of the program, or a read of its analysis (on the
    // analysis loader, or here when `onRenderThread`).
    void startAnalysisForChoice(std::uint64_t choice, const std::string& path, bool onRenderThread);
    void launchAnalysisRun(std::uint64_t choice, const std::string& audioPath, const std::string& extraArguments);
    void onAnalysisLoaded(std::uint64_t read, const std::string& analysisPath, const AnalysisLoadResult& result);
    // Under audioMutex: reads under way for the current choice are no longer wanted.
    void stopAnalysisReadsLocked();
    // Takes a result that arrived for the current choice into use and publishes its status and
    // stem lists; drops one for an earlier choice. Render and main-thread actions call it.
    void takeArrivedAnalysis();
    // The choice waits for the run that writes the analysis file it was reading (a result naming
    // the run arrived): joined as the instance that started it, its outcome comes back the same way.
    void waitForWritingRun(std::uint64_t choice, const std::shared_ptr<AnalysisFileWriter>& writer);
    // Brings the stem choices in line with the analysis in use (see GenericEffectStemLists.cpp).
    void updateStemLists();
    void writeStemLists();
    void handleCacheFlush();
    void openWebLink(const std::string& action);
    void releaseGpuResources();
};

// Keeps the count of renders in flight on one instance right on every way out of a frame.
class ActiveRenderCount {
public:
    explicit ActiveRenderCount(std::atomic<std::int32_t>& counter) : counter(counter), value(++counter) {}
    ~ActiveRenderCount() { --counter; }
    ActiveRenderCount(const ActiveRenderCount&) = delete;
    ActiveRenderCount& operator=(const ActiveRenderCount&) = delete;
    std::int32_t valueOnEntry() const { return value; }

private:
    std::atomic<std::int32_t>& counter;
    std::int32_t value;
};

// True when some kernel of the definition (of any process) is for `platform`.
bool definitionHasKernelsFor(const XMLEffectDefinition& definition, const std::string& platform);

// The text after the last '/' or '\' of a definition path, without a trailing ".xml".
std::string effectFileStem(const std::string& xmlFilePath);
