#include "audio/SharedAnalysisLoads.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <map>
#include <mutex>

#include "audio/AnalysisText.h"
#include "audio/AudioDataCache.h"

namespace {

// The loads of one analysis file under way, by the file's generation when each began: a fresh
// read opens a new generation, which later readers join; earlier loads finish for their own
// readers only. An entry lives only while its load runs.
struct FileLoads {
    std::uint64_t newest = 0;
    std::map<std::uint64_t, std::shared_future<AnalysisLoadResult>> byGeneration;
};

struct LoadsUnderWay {
    std::mutex mutex;
    std::map<std::string, FileLoads> byPath;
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

AnalysisLoadResult loadAnalysisShared(const std::string& analysisPath, const std::atomic<bool>* stop, bool fresh) {
    LoadsUnderWay& loads = loadsUnderWay();
    std::promise<AnalysisLoadResult> promise;
    std::uint64_t generation = 0;
    for (;;) {
        if (stop != nullptr && stop->load()) return stoppedResult();
        std::unique_lock<std::mutex> lock(loads.mutex);
        FileLoads& file = loads.byPath[analysisPath];
        const auto found = file.byGeneration.find(file.newest);
        if (fresh || found == file.byGeneration.end()) {
            if (fresh && !file.byGeneration.empty()) ++file.newest;
            generation = file.newest;
            file.byGeneration.emplace(generation, promise.get_future().share());
            break;
        }
        std::shared_future<AnalysisLoadResult> running = found->second;
        lock.unlock();
        // Waited for in steps, so a reader no longer wanted stops waiting at once.
        while (running.wait_for(kStopPoll) != std::future_status::ready) {
            if (stop != nullptr && stop->load()) return stoppedResult();
        }
        AnalysisLoadResult shared = running.get();
        if (!shared.stopped) return shared;
        // Its reader was stopped (an instance went away): this one still wants the analysis.
    }
    AnalysisLoadResult result = loadNow(analysisPath, stop);
    promise.set_value(result);
    std::lock_guard<std::mutex> lock(loads.mutex);
    const auto file = loads.byPath.find(analysisPath);
    if (file != loads.byPath.end()) {
        file->second.byGeneration.erase(generation);
        if (file->second.byGeneration.empty()) loads.byPath.erase(file);
    }
    return result;
}
