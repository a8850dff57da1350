// The instance's side of the analysis runner: the launcher and the two callbacks, and the
// analysis loading the instance's other steps call.
//
// The analysis paths change hands between the launcher (main or render thread), the worker's
// completion callback and the render-time hook: each of them reads and writes them, and the
// completed and failed flags, only under audioMutex, so a render that takes a finished run's
// paths takes them together with clearing its flag, and a new run's paths are never taken or
// erased for an old one.

#include <cctype>
#include <cstdio>

#include "render/GenericEffect.h"
#include "render/Seams.h"

#include "audio/AnalysisProgram.h"
#include "audio/AudioDataCache.h"
#include "audio/AudioToolManager.h"
#include "core/Logger.h"

std::shared_ptr<AudioDataCache> loadAudioAnalysis(const std::string& analysisPath, std::string& errorText) {
    errorText.clear();
    try {
        auto cache = std::make_shared<AudioDataCache>();
        if (cache->load(analysisPath)) return cache;
        errorText = cache->getLastError();
    } catch (const std::exception& error) {
        errorText = std::string("Error: ") + error.what();
    }
    return nullptr;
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
    std::shared_ptr<AudioToolManager> runner;
    {
        std::lock_guard<std::mutex> lock(audioMutex);
        runner = audioToolManager;
    }
    return runner && runner->isRunning();
}

void GenericEffect::onAnalysisProgress(int current, int total) {
    analysisProgress.current.store(current);
    analysisProgress.total.store(total);
}

void GenericEffect::onAnalysisComplete(bool success) {
    std::lock_guard<std::mutex> lock(audioMutex);
    if (success) {
        analysisCompleted = true;
    } else {
        pendingSidecarPath.clear();
        analysisFailed = true;
    }
}

void GenericEffect::launchQuillonAudio(const std::string& audioPath, const std::string& extraArguments) {
    Logger& log = Logger::getInstance();
    std::string status;
    bool started = false;
    {
        std::lock_guard<std::mutex> launch(launchMutex);
        std::shared_ptr<AudioToolManager> runner;
        {
            std::lock_guard<std::mutex> lock(audioMutex);
            if (!audioToolManager) audioToolManager = std::make_shared<AudioToolManager>();
            runner = audioToolManager;
        }
        std::string pathError;
        const std::string checkedPath = checkedAudioPathForProgram(audioPath, pathError);
        if (runner->isRunning()) {
            log.log(LOG_INFO, "launchQuillonAudio: analysis already running, ignoring click");
            status = "Analysis already running \xE2\x80\x94 please wait...";
        } else if (checkedPath.empty()) {
            // Nothing starts for a path that could carry other arguments into the program's
            // command line, or that is no file at all.
            log.log(LOG_ERROR, "launchQuillonAudio: audio file refused: %s", pathError.c_str());
            status = "Audio file refused: " + pathError;
        } else {
            {
                std::lock_guard<std::mutex> lock(audioMutex);
                pendingSidecarPath = getSidecarPath(checkedPath);
                analysisAudioPath = audioPath;
                analysisCompleted = false;
                analysisFailed = false;
                analysisProgress.current = 0;
                analysisProgress.total = 0;
            }
            stemsMode = extraArguments.find("--stems") != std::string::npos ? 1 : 0;
            runner->start(
                checkedPath, extraArguments, [this](int current, int total) { onAnalysisProgress(current, total); },
                [this](bool success) { onAnalysisComplete(success); });
            started = true;
        }
    }
    // The launcher runs on the main thread (buttons, a new audio file) and on the render thread
    // (an audio file without an analysis): it only publishes the status and the re-render
    // request, which the caller's action or the next main-thread action applies, with no lock
    // of the instance held.
    if (!status.empty()) publishAudioStatus(status);
    if (started) requestMonitorNudge();
}
