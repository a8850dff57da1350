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

AnalysisLoadResult loadNow(const std::string& analysisPath) {
    AnalysisLoadResult result;
    try {
        auto cache = std::make_shared<AudioDataCache>();
        if (cache->load(analysisPath)) {
            result.analysis = std::move(cache);
        } else {
            result.error = cache->getLastError();
        }
    } catch (const std::exception& error) {
        result.error = std::string("Error: ") + error.what();
    } catch (...) {
        result.error = "Error: unknown failure";
    }
    return result;
}

}  // namespace

AnalysisLoadResult loadAnalysisShared(const std::string& analysisPath) {
    LoadsUnderWay& loads = loadsUnderWay();
    std::promise<AnalysisLoadResult> promise;
    {
        std::unique_lock<std::mutex> lock(loads.mutex);
        const auto found = loads.byPath.find(analysisPath);
        if (found != loads.byPath.end()) {
            std::shared_future<AnalysisLoadResult> running = found->second;
            lock.unlock();
            return running.get();
        }
        loads.byPath.emplace(analysisPath, promise.get_future().share());
    }
    AnalysisLoadResult result = loadNow(analysisPath);
    promise.set_value(result);
    std::lock_guard<std::mutex> lock(loads.mutex);
    loads.byPath.erase(analysisPath);
    return result;
}
