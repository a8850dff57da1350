// Choices of audio file: what a new choice lets go of, what it starts (a read of its analysis or
// a run of the analysis program) and how a result that arrives is taken into use. Results carry
// the choice they were started for; one for a choice that is no longer current is dropped, so the
// frames, the status and the stem lists always follow the file "audio_file" names. A choice that
// cannot be analysed (a missing file, a refused path, a failed run, an unreadable analysis)
// leaves no analysis in use, as a cleared "audio_file" does.

#include "render/GenericEffect.h"
#include "render/Seams.h"

#include "audio/AnalysisLoadWorker.h"
#include "audio/AnalysisProgram.h"
#include "audio/AudioDataCache.h"
#include "audio/SharedAnalysisRuns.h"
#include "core/Logger.h"
#include "os/RegularFile.h"

std::uint64_t GenericEffect::beginAudioChoice(const std::string& path, std::shared_ptr<AnalysisRunTicket>& previousRun) {
    std::uint64_t choice = 0;
    bool hadAnalysis = false;
    {
        std::lock_guard<std::mutex> lock(audioMutex);
        choice = ++audioChoice;
        loadedAudioPath = path;
        hadAnalysis = audioDataCache != nullptr;
        audioDataCache.reset();
        arrivedAnalysis.reset();
        previousRun = std::move(analysisRun);
        // Whatever the new choice needs (a read, a run, nothing), the earlier choice's read ends.
        stopAnalysisReadsLocked();
    }
    analysisProgress.current = 0;
    analysisProgress.total = 0;
    // The stem choices go back to their placeholders until the new analysis brings its stems.
    if (hadAnalysis) stemDropdownsPending = true;
    return choice;
}

void GenericEffect::stopAnalysisReadsLocked() {
    ++audioRead;
    renderReadStop = true;
    if (analysisLoader) analysisLoader->cancel(audioRead);
}

void GenericEffect::startAnalysisForChoice(std::uint64_t choice, const std::string& path, bool onRenderThread) {
    Logger& log = Logger::getInstance();
    std::string analysisPath = path;
    if (isAudioFilePath(path)) {
        std::string pathError;
        const std::string checkedPath = checkedAudioPathForProgram(path, pathError);
        // The analysis file of a run under way is being written: the run's outcome is waited for
        // instead of reading it half written.
        if (!checkedPath.empty() && analysisRunUnderWay(checkedPath)) {
            launchAnalysisRun(choice, path, "");
            return;
        }
        // Looked for beside the file the program would be given, spelt as it is given it.
        const std::string sidecar = getSidecarPath(trimmedAudioPath(path));
        if (!orvix::os::isReadableRegularFile(sidecar)) {
            launchAnalysisRun(choice, path, "");
            return;
        }
        log.log(LOG_INFO, "Found existing analysis: '%s'", sidecar.c_str());
        analysisPath = sidecar;
    }
    std::uint64_t read = 0;
    AnalysisLoadWorker* loader = nullptr;
    {
        std::lock_guard<std::mutex> lock(audioMutex);
        if (choice != audioChoice) return;  // a newer choice came first
        read = ++audioRead;
        if (onRenderThread) {
            renderReadStop = false;
        } else {
            if (!analysisLoader) {
                analysisLoader = std::make_unique<AnalysisLoadWorker>(
                    [this](std::uint64_t loaded, const std::string& file, const AnalysisLoadResult& result) {
                        onAnalysisLoaded(loaded, file, result);
                    });
            }
            loader = analysisLoader.get();
        }
    }
    if (onRenderThread) {
        // The frame needs it now; a read of the same file under way elsewhere is shared. A new
        // choice, a run or destroy stops it as they stop the loader's.
        onAnalysisLoaded(read, analysisPath, loadAnalysisShared(analysisPath, &renderReadStop));
        takeArrivedAnalysis();
        return;
    }
    publishAudioStatusFor(choice, "Loading analysis\xE2\x80\xA6");
    requestMonitorNudge();
    loader->request(read, analysisPath);
}

void GenericEffect::onAnalysisLoaded(std::uint64_t read, const std::string& analysisPath, const AnalysisLoadResult& result) {
    std::lock_guard<std::mutex> lock(audioMutex);
    if (read != audioRead) {
        if (!result.stopped && !result.writtenBy) {
            Logger::getInstance().log(LOG_INFO, "Analysis '%s' read after another audio file was chosen; not used",
                                      analysisPath.c_str());
        }
        return;
    }
    AnalysisArrival arrival;
    arrival.choice = audioChoice;
    arrival.analysisPath = analysisPath;
    arrival.load = result;
    arrivedAnalysis = std::move(arrival);
    monitorNudgePending = true;
}

void GenericEffect::waitForWritingRun(std::uint64_t choice, const std::shared_ptr<AnalysisFileWriter>& writer) {
    Logger::getInstance().log(LOG_INFO, "Analysis file is being written by a run; waiting for its outcome");
    analysisProgress.current = 0;
    analysisProgress.total = 0;
    AnalysisRunListener listener;
    listener.progress = [this](int done, int total) { onAnalysisProgress(done, total); };
    listener.finished = [this, choice](const AnalysisRunOutcome& outcome) { onAnalysisComplete(choice, outcome); };
    // Made and dropped with no lock of the instance held: the run's callbacks take audioMutex (and
    // one that has ended tells its outcome from inside this call).
    std::shared_ptr<AnalysisRunTicket> ticket = joinWritingRun(writer, std::move(listener));
    std::shared_ptr<AnalysisRunTicket> previous;
    {
        std::lock_guard<std::mutex> lock(audioMutex);
        if (choice == audioChoice) {
            previous = std::move(analysisRun);
            analysisRun = std::move(ticket);
            // Until the run's outcome is here, the status says what the choice waits for.
            if (!(arrivedAnalysis && arrivedAnalysis->fromRun && arrivedAnalysis->choice == choice)) {
                publishedStatus = "Analyzing\xE2\x80\xA6";
                statusPending = true;
            }
        }
    }
    previous.reset();
    ticket.reset();
    requestMonitorNudge();
}

void GenericEffect::takeArrivedAnalysis() {
    Logger& log = Logger::getInstance();
    // A result that names the run writing its file stands for nothing read: the choice waits for
    // that run instead, and takes what it leaves (which may in turn name a newer run).
    for (;;) {
        std::shared_ptr<AnalysisFileWriter> writer;
        std::uint64_t choice = 0;
        {
            std::lock_guard<std::mutex> lock(audioMutex);
            if (!arrivedAnalysis || !arrivedAnalysis->load.writtenBy) break;
            if (arrivedAnalysis->choice == audioChoice) {
                writer = arrivedAnalysis->load.writtenBy;
                choice = arrivedAnalysis->choice;
            }
            arrivedAnalysis.reset();
        }
        if (!writer) return;
        waitForWritingRun(choice, writer);
    }
    AnalysisArrival arrival;
    std::string status;
    {
        // Taken, put in use and its status published in one step: a choice made meanwhile on
        // another thread either comes first (and the arrival is gone) or after (and replaces all).
        std::lock_guard<std::mutex> lock(audioMutex);
        if (!arrivedAnalysis) return;
        arrival = std::move(*arrivedAnalysis);
        arrivedAnalysis.reset();
        if (arrival.choice != audioChoice) return;
        if (arrival.fromRun && !arrival.runSucceeded) {
            status = "Analysis failed \xE2\x80\x94 check log";
        } else if (!arrival.load.analysis) {
            status = "Audio analysis unreadable: " + arrival.load.error;
        } else {
            status = loadedAnalysisStatus(*arrival.load.analysis);
        }
        audioDataCache = arrival.load.analysis;
        publishedStatus = status;
        statusPending = true;
    }
    if (arrival.fromRun && !arrival.runSucceeded) {
        log.log(LOG_ERROR, "Async analysis failed for '%s'", arrival.audioPath.c_str());
    } else if (!arrival.load.analysis) {
        log.log(LOG_ERROR, "Failed to load audio data: %s", arrival.load.error.c_str());
    } else if (arrival.fromRun) {
        log.log(LOG_INFO, "Audio data loaded successfully from async analysis");
    }
    // Stem lists follow: the analysis' stems, or the placeholders when none is in use.
    stemDropdownsPending = true;
    requestMonitorNudge();
}

void GenericEffect::handleAudioFileChange() {
    Logger& log = Logger::getInstance();
    try {
        if (!paramExists("audio_file")) return;
        OFX::StringParam* audioFile = fetchStringParam("audio_file");
        if (audioFile == nullptr) return;
        const std::string path = withoutTrailingBlanks(audioFile->getValue());

        std::shared_ptr<AnalysisRunTicket> previousRun;
        const std::uint64_t choice = beginAudioChoice(path, previousRun);
        if (path.empty()) {
            previousRun.reset();
            publishAudioStatusFor(choice, std::string());
            stemDropdownsPending = true;
            log.log(LOG_INFO, "Audio file cleared");
            return;
        }
        log.log(LOG_INFO, "Audio file changed: '%s'", path.c_str());
        startAnalysisForChoice(choice, path, false);
        // Let go only now: choosing the file of a run under way has joined that run.
        previousRun.reset();
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "changedParam audio_file exception: %s", error.what());
    }
}
