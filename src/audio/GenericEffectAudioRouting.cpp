// The instance's side of the routing evaluation: the host parameters, time line and tap
// tracks, and the loaded analysis, handed to the plain routing code once per frame.

#include <chrono>
#include <map>
#include <memory>

#include "render/GenericEffect.h"

#include "audio/AudioDataCache.h"
#include "audio/RoutingEvaluation.h"

namespace {

// Forwards each analysis query to an `AudioDataCache` that it holds by reference, so the cache
// must outlive it. `evaluateAudioReactive` ensures this by holding the `shared_ptr` for the whole
// call.
class CacheAnalysis : public RoutingAnalysis {
public:
    explicit CacheAnalysis(const AudioDataCache& cache) : cache(cache) {}
    bool hasBeats() const override { return !cache.getBeatTimes().empty(); }
    int beatCountAt(double seconds) const override { return cache.getBeatCount(seconds); }
    double beatTime(int n) const override {
        const std::vector<double>& beats = cache.getBeatTimes();
        // Beat numbers are 1-based: n = 1 reads beats[0]. Any n outside 1..size gives 0.0, so with
        // 3 beats, n = 4 returns 0.0.
        if (n < 1 || static_cast<std::size_t>(n) > beats.size()) return 0.0;
        return beats[static_cast<std::size_t>(n - 1)];
    }
    int stemCount() const override { return static_cast<int>(cache.getStemNames().size()); }
    std::string stemName(int stem) const override {
        const std::vector<std::string>& names = cache.getStemNames();
        // A stem index out of range gives an empty name instead of throwing.
        return stem >= 0 && static_cast<std::size_t>(stem) < names.size() ? names[static_cast<std::size_t>(stem)] : "";
    }
    int mixStem() const override { return cache.getMixStemIndex(); }
    int channelCount() const override { return cache.getChannelCount(); }
    int channelIndex(const std::string& name) const override { return cache.getChannelIndex(name); }
    float valueAtTime(int stem, double seconds, int channel) const override {
        return cache.getValueAtTime(stem, seconds, channel);
    }
    float windowedValue(int stem, double seconds, int channel, double halfWindow) const override {
        return cache.getWindowedValue(stem, seconds, channel, halfWindow);
    }

private:
    const AudioDataCache& cache;
};

// The keys of one tap track. The host's key search is strictly before a time, so a key exactly
// at the limit is looked for first.
class ParamTapKeys : public TapKeyframes {
public:
    explicit ParamTapKeys(OFX::DoubleParam* param) : param(param) {}
    bool hasKeys() const override { return param->getNumKeys() > 0; }
    // The nearest-key search with an exact-time check catches a key sitting on the limit.
    // Otherwise the backwards search supplies the latest earlier key. With keys at 10 and 20, a
    // limit of 20 gives 20 and a limit of 15 gives 10. The final `<=` check rejects any key past
    // the limit.
    bool latestKeyAtOrBefore(double limit, double& keyTime) const override {
        int index = param->getKeyIndex(limit, OFX::eKeySearchNear);
        if (index >= 0 && param->getKeyTime(index) == limit) {
            keyTime = limit;
            return true;
        }
        index = param->getKeyIndex(limit, OFX::eKeySearchBackwards);
        if (index < 0) return false;
        keyTime = param->getKeyTime(index);
        return keyTime <= limit;
    }

private:
    // Not owned: the effect hands out the parameter, and it outlives this wrapper.
    OFX::DoubleParam* param;
};

// Adapts the effect to the host interface that the routing code reads. Each typed getter returns
// false when the parameter is missing or has another type, and it then leaves `value` unchanged.
// The effect lives one frame, because `evaluateAudioReactive` builds a new one on each call.
class InstanceRoutingHost : public RoutingHost {
public:
    InstanceRoutingHost(OFX::ImageEffect& effect, std::function<TapTrackState(int)> copyTapState)
        : effect(effect), copyTapState(std::move(copyTapState)) {}

    bool getInt(const std::string& name, int& value) override {
        switch (effect.getParamType(name)) {
            // A choice parameter reads as its option index.
            case OFX::eChoiceParam: value = effect.fetchChoiceParam(name)->getValue(); return true;
            case OFX::eIntParam: value = effect.fetchIntParam(name)->getValue(); return true;
            default: return false;
        }
    }
    bool getIntAtTime(const std::string& name, double time, int& value) override {
        switch (effect.getParamType(name)) {
            case OFX::eChoiceParam: value = effect.fetchChoiceParam(name)->getValueAtTime(time); return true;
            case OFX::eIntParam: value = effect.fetchIntParam(name)->getValueAtTime(time); return true;
            default: return false;
        }
    }
    bool getDouble(const std::string& name, double& value) override {
        if (effect.getParamType(name) != OFX::eDoubleParam) return false;
        value = effect.fetchDoubleParam(name)->getValue();
        return true;
    }
    bool getBool(const std::string& name, bool& value) override {
        if (effect.getParamType(name) != OFX::eBooleanParam) return false;
        value = effect.fetchBooleanParam(name)->getValue();
        return true;
    }
    const TapKeyframes* tapTrack(int track) override {
        // Tracks are looked up once per host. A track with no double parameter named
        // `audio_tap_track_N` is cached as a null entry, so later calls for it return null without
        // asking the effect again.
        auto known = tracks.find(track);
        if (known != tracks.end()) return known->second.get();
        const std::string name = "audio_tap_track_" + std::to_string(track);
        std::unique_ptr<ParamTapKeys>& entry = tracks[track];
        if (effect.getParamType(name) == OFX::eDoubleParam) {
            entry = std::make_unique<ParamTapKeys>(effect.fetchDoubleParam(name));
        }
        return entry.get();
    }
    TapTrackState tapState(int track) override { return copyTapState(track); }
    double frameRate() override { return effect.getFrameRate(); }
    bool timelineFirst(double& first) override {
        double last = 0.0;
        // Only the start of the time line is wanted; the end is read and dropped. The function
        // always reports success.
        effect.timeLineGetBounds(first, last);
        return true;
    }
    std::int64_t steadyNowNs() override {
        // Uses a monotonic clock, so it suits measuring intervals within the frame but not wall
        // time.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    OFX::ImageEffect& effect;
    std::function<TapTrackState(int)> copyTapState;
    // Owns the tap wrappers. The pointers that `tapTrack` returns stay valid for as long as this
    // host lives.
    std::map<int, std::unique_ptr<ParamTapKeys>> tracks;
};

}  // namespace

// Leaves `parameters` untouched when no analysis is loaded. The local `shared_ptr` keeps the
// analysis alive for the frame even if another thread swaps in a new one meanwhile.
void GenericEffect::evaluateAudioReactive(FrameParameterMap& parameters, double time) {
    const std::shared_ptr<AudioDataCache> analysis = currentAudioData();
    if (!analysis || !analysis->isLoaded()) return;

    InstanceRoutingHost host(*this, [this](int track) {
        // The lock is held for the copy only: the tap keys write these on the main thread.
        std::lock_guard<std::mutex> lock(tapMutex);
        // Tracks 1..4 map to array indices 0..3, so track 4 reads index 3. Any other number gets a
        // default-constructed state.
        return track >= 1 && track <= 4 ? tapTrackStates[static_cast<std::size_t>(track - 1)] : TapTrackState {};
    });
    RoutingFrame frame;
    frame.renderTime = time;
    frame.slotCount = definition.audioReactive.slots;
    // Read once here, so one frame uses one edit slot throughout.
    frame.editSlot = monitorEditSlot.load(std::memory_order_relaxed);
    frame.targets = &definition.audioReactive.targets;
    // The `CacheAnalysis` temporary lives until this call returns, which covers every query the
    // routing code makes.
    evaluateRouting(frame, CacheAnalysis(*analysis), host, parameters, audioSlotStates.data(), audioMonitorParams);
    // Published after evaluation, so the monitor values describe the frame just routed.
    publishAudioMonitorLayout();
}

// Each of the three stores is atomic on its own, but they are not atomic as a set. A reader on
// another thread may see counts taken from two different frames.
void GenericEffect::publishAudioMonitorLayout() {
    monitorShown.store(audioMonitorParams.shown, std::memory_order_relaxed);
    monitorStemCount.store(audioMonitorParams.stemCount, std::memory_order_relaxed);
    monitorRouteCount.store(audioMonitorParams.routeCount, std::memory_order_relaxed);
}
