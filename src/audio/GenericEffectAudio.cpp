// The instance's side of the analysis runner: the launcher and the two callbacks, and the
// analysis loading the instance's other steps call.
//
// A run is joined for the choice of audio file current when it was launched, and its outcome
// comes back with that choice: the worker's callback leaves it for the next render or
// main-thread action only while the choice is still current (see takeArrivedAnalysis).

#include <cctype>
#include <cstdio>

#include "render/GenericEffect.h"
#include "render/Seams.h"

#include "audio/AnalysisProgram.h"
#include "audio/AudioDataCache.h"
#include "audio/SharedAnalysisLoads.h"
#include "audio/SharedAnalysisRuns.h"
#include "core/Logger.h"

std::shared_ptr<AudioDataCache> loadAudioAnalysis(const std::string& analysisPath, std::string& errorText) {
    AnalysisLoadResult result = loadAnalysisShared(analysisPath);
    errorText = result.error;
    return result.analysis;
}

bool isAudioAnalysisLoaded(const AudioDataCache& cache) {
    return cache.isLoaded();
}

std::string loadedAnalysisStatus(const AudioDataCache& cache) {
    char text[160];
    const int stems = static_cast<int>(cache.getStemNames().size());
    if (stems < 2) {
        std::snprintf(text, sizeof text, "Loaded: %d channels, %.1fs", cache.getChannelCount(),
                      cache.getDurationSeconds());
    } else {
        std::snprintf(text, sizeof text, "Loaded: %d stems x %d channels, %.1fs", stems, cache.getChannelCount(),
                      cache.getDurationSeconds());
    }
    return text;
}

std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool isAudioFilePath(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kAudioExtensions[] = {"wav", "mp3", "flac", "aac", "ogg", "m4a", "wma"};
    for (const char* known : kAudioExtensions) {
        if (extension == known) return true;
    }
    return false;
}

bool GenericEffect::analysisRunning() {
    std::shared_ptr<AnalysisRunTicket> run;
    {
        std::lock_guard<std::mutex> lock(audioMutex);
        run = analysisRun;
    }
    return run && run->running();
}

void GenericEffect::onAnalysisProgress(int current, int total) {
    analysisProgress.current.store(current);
    analysisProgress.total.store(total);
}

void GenericEffect::onAnalysisComplete(std::uint64_t choice, const AnalysisRunOutcome& outcome) {
    std::lock_guard<std::mutex> lock(audioMutex);
    if (choice != audioChoice) {
        Logger::getInstance().log(LOG_INFO, "Analysis of '%s' ended after another audio file was chosen; not used",
                                  outcome.audioPath.c_str());
        return;
    }
    AnalysisArrival arrival;
    arrival.choice = choice;
    arrival.fromRun = true;
    arrival.runSucceeded = outcome.succeeded;
    arrival.audioPath = outcome.audioPath;
    arrival.analysisPath = outcome.analysisPath;
    arrival.load = outcome.load;
    arrivedAnalysis = std::move(arrival);
    monitorNudgePending = true;
}

void GenericEffect::launchQuillonAudio(const std::string& audioPath, const std::string& extraArguments) {
    // A button for a file that is not the current choice (the parameter changed without a
    // change report) makes it the current choice first.
    const std::string chosen = withoutTrailingBlanks(audioPath);
    std::uint64_t choice = 0;
    bool current = false;
    {
        std::lock_guard<std::mutex> lock(audioMutex);
        current = chosen == loadedAudioPath;
        choice = audioChoice;
    }
    std::shared_ptr<AnalysisRunTicket> previousRun;
    if (!current) choice = beginAudioChoice(chosen, previousRun);
    launchAnalysisRun(choice, audioPath, extraArguments);
    previousRun.reset();
}

void GenericEffect::launchAnalysisRun(std::uint64_t choice, const std::string& audioPath,
                                      const std::string& extraArguments) {
    Logger& log = Logger::getInstance();
    std::string status;
    bool started = false;
    {
        std::lock_guard<std::mutex> launch(launchMutex);
        std::shared_ptr<AnalysisRunTicket> run;
        {
            std::lock_guard<std::mutex> lock(audioMutex);
            run = analysisRun;
        }
        std::string pathError;
        const std::string checkedPath = checkedAudioPathForProgram(audioPath, pathError);
        if (checkedPath.empty()) {
            // Nothing starts for a path that could carry other arguments into the program's
            // command line, or that is no file at all.
            log.log(LOG_ERROR, "launchQuillonAudio: audio file refused: %s", pathError.c_str());
            status = "Audio file refused: " + pathError;
        } else if (run && run->running() && run->audioPath() == checkedPath) {
            log.log(LOG_INFO, "launchQuillonAudio: analysis already running, ignoring click");
            status = "Analysis already running \xE2\x80\x94 please wait...";
        } else {
            analysisProgress.current = 0;
            analysisProgress.total = 0;
            AnalysisRunListener listener;
            listener.progress = [this](int done, int total) { onAnalysisProgress(done, total); };
            listener.finished = [this, choice](const AnalysisRunOutcome& outcome) { onAnalysisComplete(choice, outcome); };
            bool joined = false;
            std::shared_ptr<AnalysisRunTicket> ticket = joinAnalysisRun(checkedPath, extraArguments, std::move(listener), joined);
            bool stale = false;
            {
                std::lock_guard<std::mutex> lock(audioMutex);
                if (choice == audioChoice) {
                    run = std::move(analysisRun);
                    analysisRun = ticket;
                    // The run brings this choice's analysis: a read of the file begun before it
                    // (or waiting to be taken) would stand for the analysis the run replaces.
                    stopAnalysisReadsLocked();
                    if (arrivedAnalysis && !arrivedAnalysis->fromRun) arrivedAnalysis.reset();
                } else {
                    stale = true;
                }
            }
            // Dropped outside the lock: the last ticket of a run stops it.
            run.reset();
            if (stale) {
                ticket.reset();
            } else if (joined) {
                // Another instance (or an earlier choice of this one) runs the program for this
                // file: its outcome is this choice's too.
                log.log(LOG_INFO, "launchQuillonAudio: joining the analysis under way for '%s'", checkedPath.c_str());
                status = "Analysis already running \xE2\x80\x94 please wait...";
            } else {
                // From now on the status tells what happens to this choice, never what was true
                // of the file chosen before (the visualiser shows the run's progress).
                status = "Analyzing\xE2\x80\xA6";
            }
            stemsMode = extraArguments.find("--stems") != std::string::npos ? 1 : 0;
            started = !stale;
        }
    }
    // The launcher runs on the main thread (buttons, a new audio file) and on the render thread
    // (an audio file without an analysis): it only publishes the status (while its choice is
    // still the current one) and the re-render request, which the caller's action or the next
    // main-thread action applies, with no lock of the instance held.
    if (!status.empty()) publishAudioStatusFor(choice, status);
    if (started) requestMonitorNudge();
}
