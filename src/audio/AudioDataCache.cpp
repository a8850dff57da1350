#include "audio/AudioDataCache.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "audio/AnalysisSidecar.h"
#include "core/Logger.h"

using nlohmann::json;

namespace {

const char* const kDefaultChannels[] = {"onset_strength", "rms_energy", "beat_confidence", "sub_bass",
                                        "bass",           "low_mid",    "mid",             "high_mid",
                                        "highs",          "brilliance", "spectral_centroid"};

constexpr double kInt32Max = static_cast<double>(std::numeric_limits<std::int32_t>::max());
constexpr double kInt32Min = static_cast<double>(std::numeric_limits<std::int32_t>::min());

// A time or position as a frame index, truncated toward zero like a plain conversion but clamped
// first, so that no value (huge, infinite) can overflow it. NaN gives `nanValue`.
std::int64_t clampedIndex(double position, std::int64_t nanValue = 0) {
    if (std::isnan(position)) return nanValue;
    if (position >= kInt32Max) return static_cast<std::int64_t>(kInt32Max);
    if (position <= kInt32Min) return static_cast<std::int64_t>(kInt32Min);
    return static_cast<std::int64_t>(position);
}

// A frame count from the file: integers as they are, floating point truncated; clamped to 0 and
// the int32 range. Other types throw the library's type error, as value() would.
std::int32_t readFrameCount(const json& value) {
    if (value.is_number_unsigned()) {
        return static_cast<std::int32_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), static_cast<std::uint64_t>(kInt32Max)));
    }
    if (value.is_number_integer()) {
        const std::int64_t count = value.get<std::int64_t>();
        return count < 0 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(kInt32Max)));
    }
    const double count = value.get<double>();
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, clampedIndex(count)));
}

// A frame value as float: numbers (clamped to the float range) and booleans; anything else throws
// the library's type error.
float readFrameValue(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0f : 0.0f;
    if (!value.is_number()) return value.get<float>();
    const double number = value.get<double>();
    constexpr double kFloatMax = static_cast<double>(std::numeric_limits<float>::max());
    return static_cast<float>(std::max(-kFloatMax, std::min(kFloatMax, number)));
}

}  // namespace

void AudioDataCache::reset() {
    loaded = false;
    lastError.clear();
    stemNames.clear();
    channelNames.clear();
    channelIndex.clear();
    mixFrames.clear();
    stemFrames.clear();
    mixStemIndex = -1;
    channelCount = 0;
}

bool AudioDataCache::fail(const std::string& message) {
    lastError = message;
    loaded = false;
    Logger::getInstance().log(LOG_ERROR, "AudioDataCache: %s", lastError.c_str());
    return false;
}

bool AudioDataCache::load(const std::string& path) {
    reset();
    std::string trimmed = path;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ' ||
                                trimmed.back() == '\t')) {
        trimmed.pop_back();
    }
    std::string text;
    std::string readerError;
    if (!loadAnalysisFile(trimmed, text, readerError)) {
        const int savedErrno = errno;
        lastError = "Failed to load sidecar: " + readerError;
        Logger::getInstance().log(LOG_ERROR, "AudioDataCache: %s (errno=%d: %s)", lastError.c_str(), savedErrno,
                                  std::strerror(savedErrno));
        return false;
    }
    return loadFromText(text);
}

bool AudioDataCache::loadFromText(const std::string& text) {
    reset();
    try {
        parseDocument(text);
        return loaded;
    } catch (const json::exception& error) {
        reset();
        return fail(std::string("JSON parse error: ") + error.what());
    } catch (const std::exception& error) {
        reset();
        return fail(std::string("Error: ") + error.what());
    }
}

void AudioDataCache::parseDocument(const std::string& text) {
    Logger& log = Logger::getInstance();
    const json root = json::parse(text, nullptr, true, false);

    const auto format = root.find("format");
    if (!root.is_object() || format == root.end() || !format->is_string() ||
        format->get<std::string>() != "quillon_vfx_audio_analysis") {
        fail("Invalid format: expected quillon_vfx_audio_analysis");
        return;
    }
    version = root.value("version", std::string("1.0"));
    if (root.contains("metadata")) sourceFile = root.at("metadata").value("source_file", std::string());

    if (root.contains("timing")) {
        const json& timing = root.at("timing");
        double rate = analysisRate;
        if (timing.contains("analysis_rate")) {
            rate = timing.value("analysis_rate", kDefaultAnalysisRate);
        } else if (timing.contains("fps")) {
            rate = timing.value("fps", 24.0);
        }
        if (std::isfinite(rate) && rate > 0.0) {
            analysisRate = rate;
        } else {
            log.log(LOG_ERROR, "AudioDataCache: analysis rate %g is not usable, using %.1f", rate,
                    kDefaultAnalysisRate);
            analysisRate = kDefaultAnalysisRate;
        }
        durationSeconds = timing.value("duration_seconds", 0.0);
        if (!std::isfinite(durationSeconds)) durationSeconds = 0.0;
        const auto frameCount = timing.find("total_frames");
        totalFrames = frameCount == timing.end() ? 0 : readFrameCount(*frameCount);
    }

    const auto order = root.find("channel_order");
    if (order != root.end() && order->is_array()) {
        for (const json& name : *order) channelNames.push_back(name.get<std::string>());
    } else {
        channelNames.assign(std::begin(kDefaultChannels), std::end(kDefaultChannels));
    }
    for (std::size_t i = 0; i < channelNames.size(); ++i) channelIndex[channelNames[i]] = static_cast<std::int32_t>(i);
    channelCount = static_cast<std::int32_t>(channelNames.size());
    if (channelCount == 0) {
        fail("No channels defined in JSON");
        return;
    }

    const auto stems = root.find("stems");
    if (stems != root.end() && stems->is_array()) {
        for (const json& name : *stems) stemNames.push_back(name.get<std::string>());
    }

    const auto frames = root.find("frames");
    if (frames != root.end()) {
        if (frames->is_array()) {
            mixFrames = parseFrames(*frames, channelCount);
            if (stemNames.empty()) stemNames.push_back("mix");
            stemFrames.push_back(mixFrames);
            mixStemIndex = 0;
        } else if (frames->is_object()) {
            stemFrames.resize(stemNames.size());
            for (std::size_t i = 0; i < stemNames.size(); ++i) {
                const auto entry = frames->find(stemNames[i]);
                if (entry != frames->end()) stemFrames[i] = parseFrames(*entry, channelCount);
                if (stemNames[i] == "mix") mixStemIndex = static_cast<std::int32_t>(i);
            }
            if (mixStemIndex < 0) {
                mixStemIndex = 0;
                if (!stemFrames.empty()) mixFrames = stemFrames.front();
            } else {
                mixFrames = stemFrames[static_cast<std::size_t>(mixStemIndex)];
            }
        }
        if (totalFrames == 0) totalFrames = static_cast<std::int32_t>(std::min<std::size_t>(
                                  mixFrames.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
    }
    if (mixFrames.empty()) {
        fail("No frame data in JSON");
        return;
    }
    if (durationSeconds <= 0.0 && analysisRate > 0.0) durationSeconds = totalFrames / analysisRate;

    const auto beats = root.find("beat_times");
    if (beats != root.end() && beats->is_array()) {
        for (const json& beat : *beats) beatTimes.push_back(beat.get<double>());
    }

    loaded = true;
    log.log(LOG_INFO, "AudioDataCache: Loaded '%s' v%s \xE2\x80\x94 %d frames, %d channels, %d stems, %.2f analysis fps, %.2fs duration",
            sourceFile.c_str(), version.c_str(), totalFrames, channelCount, static_cast<int>(stemNames.size()),
            analysisRate, durationSeconds);
    if (stemNames.size() >= 2) {
        std::string joined;
        for (const std::string& name : stemNames) joined += (joined.empty() ? "" : ", ") + name;
        log.log(LOG_INFO, "AudioDataCache: Stems: %s", joined.c_str());
    }
}

AudioDataCache::FrameMatrix AudioDataCache::parseFrames(const json& frames, std::int32_t channelCount) {
    FrameMatrix matrix;
    if (!frames.is_array()) throw json::type_error::create(302, "type must be array, but is " + std::string(frames.type_name()), &frames);
    const std::size_t columns = channelCount > 0 ? static_cast<std::size_t>(channelCount) : 0;
    matrix.reserve(frames.size());
    for (const json& frame : frames) {
        if (!frame.is_array()) {
            throw json::type_error::create(302, "type must be array, but is " + std::string(frame.type_name()), &frame);
        }
        std::vector<float> row(columns, 0.0f);
        const std::size_t n = std::min(columns, frame.size());
        for (std::size_t c = 0; c < n; ++c) row[c] = readFrameValue(frame[c]);
        matrix.push_back(std::move(row));
    }
    return matrix;
}

std::int32_t AudioDataCache::getBeatCount(double t) const {
    const auto end = std::upper_bound(beatTimes.begin(), beatTimes.end(), t);
    return static_cast<std::int32_t>(end - beatTimes.begin());
}

std::int32_t AudioDataCache::getChannelIndex(const std::string& name) const {
    const auto found = channelIndex.find(name);
    return found == channelIndex.end() ? -1 : found->second;
}

std::int32_t AudioDataCache::getStemFrameCount(std::int32_t stem) const {
    if (stem < 0 || stem >= getStemCount()) return 0;
    const std::size_t rows = stemFrames[static_cast<std::size_t>(stem)].size();
    return static_cast<std::int32_t>(std::min<std::size_t>(rows, std::numeric_limits<std::int32_t>::max()));
}

float AudioDataCache::getFrameValue(std::int32_t stem, std::int32_t frame, std::int32_t channel) const {
    if (!loaded || stem < 0 || stem >= getStemCount() || channel < 0 || channel >= channelCount) return 0.0f;
    const FrameMatrix& matrix = stemFrames[static_cast<std::size_t>(stem)];
    if (frame < 0 || static_cast<std::size_t>(frame) >= matrix.size()) return 0.0f;
    const std::vector<float>& row = matrix[static_cast<std::size_t>(frame)];
    return static_cast<std::size_t>(channel) < row.size() ? row[static_cast<std::size_t>(channel)] : 0.0f;
}

float AudioDataCache::getValueAtTime(std::int32_t stem, double t, std::int32_t channel) const {
    if (!loaded || stem < 0 || stem >= getStemCount() || channel < 0 || channel >= channelCount) return 0.0f;
    if (!(t >= 0.0)) return 0.0f;  // also NaN
    const double pos = t * analysisRate;
    const std::int64_t n = getStemFrameCount(stem);
    const std::int64_t last = n - 1;
    if (pos < static_cast<double>(last)) {
        const std::int64_t i = clampedIndex(pos);
        const float a = getFrameValue(stem, static_cast<std::int32_t>(i), channel);
        const float b = getFrameValue(stem, static_cast<std::int32_t>(i + 1), channel);
        return a + (b - a) * static_cast<float>(pos - static_cast<double>(i));
    }
    if (pos < static_cast<double>(n)) return getFrameValue(stem, static_cast<std::int32_t>(last), channel);
    return 0.0f;
}

float AudioDataCache::getWindowedValue(std::int32_t stem, double t, std::int32_t channel, double window) const {
    if (!loaded || stem < 0 || stem >= getStemCount() || channel < 0 || channel >= channelCount) return 0.0f;
    if (!(window > 0.0)) return getValueAtTime(stem, t, channel);
    if (std::isnan(t)) return 0.0f;
    const std::int64_t n = getStemFrameCount(stem);
    const std::int64_t lo = clampedIndex(std::max(t - window, 0.0) * analysisRate);
    const std::int64_t hi = std::min(n - 1, clampedIndex(std::min(t + window, durationSeconds) * analysisRate, -1));
    if (lo > hi || lo >= n) return 0.0f;
    float sum = 0.0f;
    for (std::int64_t i = lo; i <= hi; ++i) {
        sum += getFrameValue(stem, static_cast<std::int32_t>(i), channel);
    }
    return sum / static_cast<float>(hi - lo + 1);
}
