// The audio steps of a frame, run by the frame set-up after the parameter map is built: take an
// analysis that has just arrived for the current choice, pick up an audio file chosen without a
// change report (its analysis file, or a run of the analysis program), evaluate the routing
// slots, and fill the visualiser's state.

#include "render/GenericEffect.h"
#include "render/Seams.h"

#include "audio/AnalysisProgram.h"
#include "audio/AudioDataCache.h"
#include "audio/RoutingEvaluation.h"
#include "audio/SharedAnalysisRuns.h"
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
    // main thread (see publishAudioStatusFor).

    // A result that arrived for the current choice (a finished run, a finished read).
    takeArrivedAnalysis();

    // An audio file chosen without a change report (a project just opened): it becomes the
    // current choice here, once.
    if (hasSlots) {
        quietly([&]() {
            if (!paramExists("audio_file")) return;
            const std::string path = withoutTrailingBlanks(fetchStringParam("audio_file")->getValueAtTime(time));
            if (path.empty() || path == currentLoadedAudioPath()) return;
            std::shared_ptr<AnalysisRunTicket> previousRun;
            const std::uint64_t choice = beginAudioChoice(path, previousRun);
            if (isAudioFilePath(path) && !orvix::os::isReadableRegularFile(trimmedAudioPath(path))) {
                log.log(LOG_ERROR, "Audio file not found: '%s'", path.c_str());
                publishAudioStatusFor(choice, "Audio file not found: " + path);
            } else {
                startAnalysisForChoice(choice, path, true);
            }
            previousRun.reset();
        });
    }
    std::shared_ptr<AudioDataCache> current = currentAudioData();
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
