#include "audio/SharedAnalysisLoads.h"

#include <exception>
#include <future>
#include <map>
#include <mutex>

#include "audio/AudioDataCache.h"

namespace {

// The loads under way, by path. An entry lives only while its load runs.
struct LoadsUnderWay {
    std::mutex mutex;
    std::map<std::string, std::shared_future<AnalysisLoadResult>> byPath;
};

LoadsUnderWay& loadsUnderWay() {
    static LoadsUnderWay loads;
    return loads;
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

AnalysisLoadResult loadAnalysisShared(const std::string& analysisPath, const std::atomic<bool>* stop) {
    LoadsUnderWay& loads = loadsUnderWay();
    std::promise<AnalysisLoadResult> promise;
    for (;;) {
        std::unique_lock<std::mutex> lock(loads.mutex);
        const auto found = loads.byPath.find(analysisPath);
        if (found == loads.byPath.end()) {
            loads.byPath.emplace(analysisPath, promise.get_future().share());
            break;
        }
        std::shared_future<AnalysisLoadResult> running = found->second;
        lock.unlock();
        AnalysisLoadResult shared = running.get();
        if (!shared.stopped) return shared;
        // Its reader was stopped (an instance went away): this one still wants the analysis.
    }
    AnalysisLoadResult result = loadNow(analysisPath, stop);
    promise.set_value(result);
    std::lock_guard<std::mutex> lock(loads.mutex);
    loads.byPath.erase(analysisPath);
    return result;
}
