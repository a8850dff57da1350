#include "audio/SharedAnalysisRuns.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "audio/AnalysisProgram.h"
#include "audio/AudioToolManager.h"
#include "core/Logger.h"

struct AnalysisRunTicket::Run : AnalysisFileWriter {
    explicit Run(std::string audio) : audioPath(std::move(audio)), analysisPath(getSidecarPath(audioPath)) {}
    // Nobody waits any more: a read of the run's analysis under way stops at its next chunk, and
    // the manager (destroyed next) stops the program and joins the worker.
    ~Run() { abandoned = true; }
    void progress(int current, int total);
    void finish(bool succeeded);

    const std::string audioPath;
    const std::string analysisPath;
    mutable std::mutex mutex;
    std::map<int, AnalysisRunListener> listeners;  // mutex
    int nextListener = 0;                          // mutex
    bool finished = false;                         // mutex
    std::optional<AnalysisRunOutcome> outcome;     // mutex: once finished, for those who join late
    std::atomic<bool> abandoned {false};
    // Held while the program may write the analysis file: set before the worker starts, let go
    // on the worker once the program has ended.
    std::unique_ptr<AnalysisFileClaim> claim;
    // Declared last, so destroyed first: stopping the run and joining its worker happens while
    // everything the worker's callbacks use still exists.
    AudioToolManager manager;
};

namespace {

// The runs under way, by audio file. A run leaves it when it ends, before its waiters are told.
struct RunsUnderWay {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<AnalysisRunTicket::Run>> byAudioPath;
};

RunsUnderWay& runsUnderWay() {
    static RunsUnderWay runs;
    return runs;
}

}  // namespace

void AnalysisRunTicket::Run::progress(int current, int total) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : listeners) {
        if (entry.second.progress) entry.second.progress(current, total);
    }
}

void AnalysisRunTicket::Run::finish(bool succeeded) {
    // The program has ended: what it left in the file is whole, and may be read again.
    claim.reset();
    AnalysisRunOutcome ended;
    ended.succeeded = succeeded;
    ended.audioPath = audioPath;
    ended.analysisPath = analysisPath;
    if (succeeded) {
        // Read here, on the run's worker, once for every instance that waits: no host thread
        // waits for it, and nobody reads the file while the run writes it. A read of the file
        // begun before the run ended (the earlier analysis, which a program that renames its
        // result over it leaves open to that read) never stands for what the run wrote.
        Logger::getInstance().log(LOG_INFO, "Async analysis complete \xE2\x80\x94 loading '%s'", analysisPath.c_str());
        ended.load = loadAnalysisShared(analysisPath, &abandoned, true);
    }
    {
        RunsUnderWay& runs = runsUnderWay();
        std::lock_guard<std::mutex> lock(runs.mutex);
        const auto found = runs.byAudioPath.find(audioPath);
        if (found != runs.byAudioPath.end()) {
            const std::shared_ptr<Run> registered = found->second.lock();
            if (!registered || registered.get() == this) runs.byAudioPath.erase(found);
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    outcome = ended;
    for (auto& entry : listeners) {
        if (!entry.second.finished) continue;
        try {
            entry.second.finished(ended);
        } catch (...) {
            // One waiter's failure must not keep the others from hearing of the outcome.
        }
    }
}

AnalysisRunTicket::~AnalysisRunTicket() {
    std::lock_guard<std::mutex> lock(run_->mutex);
    run_->listeners.erase(listenerId_);
    // Dropping the last reference (after this body) destroys the run, which stops it.
}

bool AnalysisRunTicket::running() const {
    std::lock_guard<std::mutex> lock(run_->mutex);
    return !run_->finished;
}

const std::string& AnalysisRunTicket::audioPath() const { return run_->audioPath; }

std::unique_ptr<AnalysisRunTicket> joinAnalysisRun(const std::string& audioPath, const std::string& extraArguments,
                                                   AnalysisRunListener listener, bool& joined) {
    joined = false;
    std::shared_ptr<AnalysisRunTicket::Run> run;
    int listenerId = 0;
    {
        RunsUnderWay& runs = runsUnderWay();
        std::lock_guard<std::mutex> lock(runs.mutex);
        const auto found = runs.byAudioPath.find(audioPath);
        if (found != runs.byAudioPath.end()) run = found->second.lock();
        if (run) {
            std::lock_guard<std::mutex> runLock(run->mutex);
            if (!run->finished) {
                listenerId = run->nextListener++;
                run->listeners.emplace(listenerId, std::move(listener));
                joined = true;
            }
        }
        if (!joined) {
            run = std::make_shared<AnalysisRunTicket::Run>(audioPath);
            listenerId = run->nextListener++;
            run->listeners.emplace(listenerId, std::move(listener));
            runs.byAudioPath[audioPath] = run;
        }
    }
    auto ticket = std::make_unique<AnalysisRunTicket>(run, listenerId);
    if (!joined) {
        // Before the program starts: from now on nobody reads what it writes until it ends.
        run->claim = claimAnalysisFile(run->analysisPath, run);
        AnalysisRunTicket::Run* started = run.get();
        // The run's own callbacks: it outlives its worker, whose join its destruction waits for.
        run->manager.start(
            audioPath, extraArguments, [started](int current, int total) { started->progress(current, total); },
            [started](bool succeeded) { started->finish(succeeded); });
    }
    return ticket;
}

std::unique_ptr<AnalysisRunTicket> joinWritingRun(const std::shared_ptr<AnalysisFileWriter>& writer,
                                                  AnalysisRunListener listener) {
    // Runs are the only writers of analysis files.
    std::shared_ptr<AnalysisRunTicket::Run> run = std::static_pointer_cast<AnalysisRunTicket::Run>(writer);
    std::optional<AnalysisRunOutcome> ended;
    int listenerId = 0;
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        listenerId = run->nextListener++;
        if (run->finished) {
            ended = run->outcome;
        } else {
            run->listeners.emplace(listenerId, listener);
        }
    }
    auto ticket = std::make_unique<AnalysisRunTicket>(run, listenerId);
    if (ended && listener.finished) {
        try {
            listener.finished(*ended);
        } catch (...) {
            // As on the run's worker: a listener's failure goes no further.
        }
    }
    return ticket;
}

bool analysisRunUnderWay(const std::string& audioPath) {
    RunsUnderWay& runs = runsUnderWay();
    std::lock_guard<std::mutex> lock(runs.mutex);
    const auto found = runs.byAudioPath.find(audioPath);
    return found != runs.byAudioPath.end() && !found->second.expired();
}
