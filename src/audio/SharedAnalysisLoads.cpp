#include "audio/SharedAnalysisLoads.h"

#include <chrono>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "audio/AnalysisText.h"
#include "audio/AudioDataCache.h"

namespace {

// A load under way: what its readers wait for, the flag that stops it, and the run that claimed
// the file while it read (its result then names that run).
struct Load {
    std::shared_future<AnalysisLoadResult> result;
    std::atomic<bool>* stop = nullptr;
    std::shared_ptr<AnalysisFileWriter> overtakenBy;
};

// The loads of one analysis file under way, by the file's generation when each began: a fresh
// read opens a new generation, which later readers join; earlier loads finish for their own
// readers only. The runs that claim the file, by claim. An entry lives only while a load runs or
// a claim is held.
struct FileLoads {
    std::uint64_t newest = 0;
    std::map<std::uint64_t, Load> byGeneration;
    std::map<std::uint64_t, std::weak_ptr<AnalysisFileWriter>> claims;
};

struct LoadsUnderWay {
    std::mutex mutex;
    std::map<std::string, FileLoads> byPath;
    std::uint64_t lastClaim = 0;
};

LoadsUnderWay& loadsUnderWay() {
    static LoadsUnderWay loads;
    return loads;
}

// How often a reader waiting for another's load looks at its own stop flag.
constexpr auto kStopPoll = std::chrono::milliseconds(10);

AnalysisLoadResult stoppedResult() {
    AnalysisLoadResult result;
    result.error = kAnalysisLoadStopped;
    result.stopped = true;
    return result;
}

AnalysisLoadResult writtenByResult(std::shared_ptr<AnalysisFileWriter> writer) {
    AnalysisLoadResult result;
    result.error = "the analysis file is being written by a run of the analysis program";
    result.writtenBy = std::move(writer);
    return result;
}

void forgetIfIdle(LoadsUnderWay& loads, std::map<std::string, FileLoads>::iterator file) {
    if (file->second.byGeneration.empty() && file->second.claims.empty()) loads.byPath.erase(file);
}

// The run writing the file now: the newest claim whose run still exists. `claimed` tells whether
// any claim is held (one whose run is being stopped still holds the file).
std::shared_ptr<AnalysisFileWriter> currentWriter(const FileLoads& file, bool& claimed) {
    claimed = !file.claims.empty();
    for (auto claim = file.claims.rbegin(); claim != file.claims.rend(); ++claim) {
        if (std::shared_ptr<AnalysisFileWriter> writer = claim->second.lock()) return writer;
    }
    return nullptr;
}

AnalysisLoadResult loadNow(const std::string& analysisPath, const std::atomic<bool>* stop) {
    AnalysisLoadResult result;
    try {
        auto cache = std::make_shared<AudioDataCache>();
        if (cache->load(analysisPath, stop)) {
            result.analysis = std::move(cache);
        } else {
            result.error = cache->getLastError();
            result.stopped = stop != nullptr && stop->load();
        }
    } catch (const std::exception& error) {
        result.error = std::string("Error: ") + error.what();
    } catch (...) {
        result.error = "Error: unknown failure";
    }
    return result;
}

}  // namespace

AnalysisFileClaim::~AnalysisFileClaim() {
    LoadsUnderWay& loads = loadsUnderWay();
    std::lock_guard<std::mutex> lock(loads.mutex);
    const auto file = loads.byPath.find(analysisPath_);
    if (file == loads.byPath.end()) return;
    file->second.claims.erase(id_);
    forgetIfIdle(loads, file);
}

std::unique_ptr<AnalysisFileClaim> claimAnalysisFile(const std::string& analysisPath,
                                                     const std::shared_ptr<AnalysisFileWriter>& writer) {
    LoadsUnderWay& loads = loadsUnderWay();
    std::lock_guard<std::mutex> lock(loads.mutex);
    FileLoads& file = loads.byPath[analysisPath];
    const std::uint64_t id = ++loads.lastClaim;
    file.claims.emplace(id, writer);
    for (auto& entry : file.byGeneration) {
        Load& load = entry.second;
        if (!load.overtakenBy) load.overtakenBy = writer;
        load.stop->store(true);
    }
    return std::make_unique<AnalysisFileClaim>(analysisPath, id);
}

AnalysisLoadResult loadAnalysisShared(const std::string& analysisPath, std::atomic<bool>* stop, bool fresh) {
    LoadsUnderWay& loads = loadsUnderWay();
    // A reader that brings no flag of its own still stops when a run claims the file.
    std::atomic<bool> ownStop {false};
    if (stop == nullptr) stop = &ownStop;
    std::promise<AnalysisLoadResult> promise;
    std::uint64_t generation = 0;
    for (;;) {
        if (stop->load()) return stoppedResult();
        std::unique_lock<std::mutex> lock(loads.mutex);
        FileLoads& file = loads.byPath[analysisPath];
        bool claimed = false;
        if (std::shared_ptr<AnalysisFileWriter> writer = currentWriter(file, claimed)) return writtenByResult(writer);
        if (claimed) {
            // The run that claimed it is being stopped (nobody waits for it): what it leaves is
            // read once it has let go.
            lock.unlock();
            std::this_thread::sleep_for(kStopPoll);
            continue;
        }
        const auto found = file.byGeneration.find(file.newest);
        if (fresh || found == file.byGeneration.end()) {
            if (fresh && !file.byGeneration.empty()) ++file.newest;
            generation = file.newest;
            Load load;
            load.result = promise.get_future().share();
            load.stop = stop;
            file.byGeneration.emplace(generation, std::move(load));
            break;
        }
        std::shared_future<AnalysisLoadResult> running = found->second.result;
        lock.unlock();
        // Waited for in steps, so a reader no longer wanted stops waiting at once.
        while (running.wait_for(kStopPoll) != std::future_status::ready) {
            if (stop->load()) return stoppedResult();
        }
        AnalysisLoadResult shared = running.get();
        if (!shared.stopped) return shared;
        // Its reader was stopped (an instance went away): this one still wants the analysis.
    }
    AnalysisLoadResult result = loadNow(analysisPath, stop);
    {
        std::lock_guard<std::mutex> lock(loads.mutex);
        const auto file = loads.byPath.find(analysisPath);
        if (file != loads.byPath.end()) {
            const auto load = file->second.byGeneration.find(generation);
            // What was read while a run began to write the file does not stand for it, even
            // when the read ended well: its readers take the run's outcome.
            if (load != file->second.byGeneration.end() && load->second.overtakenBy) {
                result = writtenByResult(load->second.overtakenBy);
            }
            if (load != file->second.byGeneration.end()) file->second.byGeneration.erase(load);
            forgetIfIdle(loads, file);
        }
    }
    promise.set_value(result);
    return result;
}
