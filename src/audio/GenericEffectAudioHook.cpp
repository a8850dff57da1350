// The audio steps of a frame, run by the frame set-up after the parameter map is built: load an
// analysis that has just finished, report one that failed, pick up a newly chosen audio file
// (its analysis file, or a run of the analysis program), evaluate the routing slots, and fill
// the visualiser's state.

#include "render/GenericEffect.h"
#include "render/Seams.h"

#include "audio/AnalysisProgram.h"
#include "audio/AudioDataCache.h"
#include "audio/RoutingEvaluation.h"
#include "core/Logger.h"
#include "os/RegularFile.h"

namespace {

// Parameter reads and writes of the hook may be refused by the host during render: the frame
// goes on without them.
template <typename Step>
void quietly(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

void GenericEffect::runAudioHook(FrameContext& frame, double time) {
    Logger& log = Logger::getInstance();
    const bool hasSlots = definition.audioReactive.slots > 0;
    // Parameters are not written here: the status and a re-render request are published for the
    // main thread (see publishAudioStatus).
    auto setStatus = [this](const std::string& text) { publishAudioStatus(text); };
    auto nudgeMonitor = [this]() { requestMonitorNudge(); };
    // A loaded analysis publishes its stem names; the stem choices are rebuilt on the main thread
    // at the next parameter change, which the monitor nudge brings about.
    auto publishLoaded = [&](const std::shared_ptr<AudioDataCache>& cache) {
        stemDropdownsPending = true;
        nudgeMonitor();
        setStatus(loadedAnalysisStatus(*cache));
    };

    // A finished run: its paths are taken and its flag cleared in one step.
    std::string pending;
    std::string analysed;
    bool completed = false;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(audioMutex);
        if (analysisCompleted.load()) {
            completed = true;
            analysisCompleted = false;
            pending.swap(pendingSidecarPath);
            analysed.swap(analysisAudioPath);
        } else if (analysisFailed.load()) {
            failed = true;
            analysisFailed = false;
            analysed.swap(analysisAudioPath);
            // Nor is a failed run started again for the file it was given.
            if (!audioDataCache && !analysed.empty()) loadedAudioPath = withoutTrailingBlanks(analysed);
        }
    }
    if (completed && !pending.empty()) {
        log.log(LOG_INFO, "Async analysis complete \xE2\x80\x94 loading '%s'", pending.c_str());
        std::string errorText;
        std::shared_ptr<AudioDataCache> loaded = loadAudioAnalysis(pending, errorText);
        if (!loaded) {
            log.log(LOG_ERROR, "Failed to load audio data: %s", errorText.c_str());
            {
                // The file stays the loaded one: a run that left no usable analysis is not started
                // again for it until the user chooses it again or asks for a new analysis.
                std::lock_guard<std::mutex> lock(audioMutex);
                audioDataCache.reset();
                if (!analysed.empty()) loadedAudioPath = withoutTrailingBlanks(analysed);
            }
            setStatus("Audio analysis unreadable: " + errorText);
        } else {
            {
                std::lock_guard<std::mutex> lock(audioMutex);
                audioDataCache = loaded;
                loadedAudioPath = withoutTrailingBlanks(analysed);
            }
            log.log(LOG_INFO, "Audio data loaded successfully from async analysis");
            publishLoaded(loaded);
        }
    }
    if (failed) {
        log.log(LOG_ERROR, "Async analysis failed for '%s'", analysed.c_str());
        setStatus("Analysis failed \xE2\x80\x94 check log");
    }

    // A newly chosen audio file, when nothing is loaded and no run is in progress.
    std::shared_ptr<AudioDataCache> current = currentAudioData();
    if (hasSlots && !current && !analysisRunning()) {
        quietly([&]() {
            if (!paramExists("audio_file")) return;
            const std::string path = withoutTrailingBlanks(fetchStringParam("audio_file")->getValueAtTime(time));
            if (path.empty() || path == currentLoadedAudioPath()) return;
            std::string analysisPath = path;
            if (isAudioFilePath(path)) {
                if (!orvix::os::isReadableRegularFile(path)) {
                    setStatus("Audio file not found: " + path);
                    return;
                }
                analysisPath = getSidecarPath(path);
                if (!orvix::os::isReadableRegularFile(analysisPath)) {
                    {
                        std::lock_guard<std::mutex> lock(audioMutex);
                        loadedAudioPath = path;
                    }
                    launchQuillonAudio(path, "");
                    return;
                }
            }
            std::string errorText;
            std::shared_ptr<AudioDataCache> fresh = loadAudioAnalysis(analysisPath, errorText);
            {
                std::lock_guard<std::mutex> lock(audioMutex);
                audioDataCache = fresh;
                loadedAudioPath = path;
            }
            if (!fresh) {
                log.log(LOG_ERROR, "Failed to load audio data: %s", errorText.c_str());
                setStatus("Audio analysis unreadable: " + errorText);
            } else {
                publishLoaded(fresh);
            }
        });
        current = currentAudioData();
    }
    if (hasSlots && current) {
        quietly([&]() { evaluateAudioReactive(frame.parameters, time); });
    }

    if (hasSlots && !current) {
        // Without an analysis the visualiser shows no stems, sources or routes: never the
        // frozen values of an analysis that was dropped or replaced by an unreadable one.
        resetMonitorRecord(audioMonitorParams, definition.audioReactive.slots);
        quietly([&]() {
            if (paramExists("audio_show_monitor")) {
                audioMonitorParams.shown = fetchBooleanParam("audio_show_monitor")->getValueAtTime(time) ? 1 : 0;
            }
            if (paramExists("audio_show_dimmed_effect")) {
                audioMonitorParams.dimmed = fetchBooleanParam("audio_show_dimmed_effect")->getValueAtTime(time) ? 1 : 0;
            }
        });
    }
    audioMonitorParams.analysisRunning = analysisRunning() ? 1 : 0;
    audioMonitorParams.progressCurrent = analysisProgress.current.load();
    audioMonitorParams.progressTotal = analysisProgress.total.load();
    audioMonitorParams.stemsMode = stemsMode.load();
    publishAudioMonitorLayout();
}
