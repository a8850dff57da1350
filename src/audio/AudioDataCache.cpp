#include "audio/AudioDataCache.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "audio/AnalysisJsonReader.h"
#include "audio/AnalysisLimits.h"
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

static_assert(sizeof(kDefaultChannels) / sizeof(kDefaultChannels[0]) == kDefaultChannelCount,
              "the reader plans frames for the default channel count");

// Text from a file for one log line: long values are cut, at a character boundary, with a marker.
std::string cutForLog(const std::string& text, std::size_t most = 256) {
    if (text.size() <= most) return text;
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + " [" + std::to_string(text.size() - end) + " more bytes]";
}

// Names joined by ", " for one log line: a long list is cut after what fits, with a marker.
std::string joinForLog(const std::vector<std::string>& names, std::size_t most = 512) {
    std::string joined;
    std::size_t shown = 0;
    for (const std::string& name : names) {
        const std::string piece = cutForLog(name, 64);
        if (shown > 0 && joined.size() + 2 + piece.size() > most) break;
        joined += (shown > 0 ? ", " : "") + piece;
        ++shown;
    }
    if (shown < names.size()) joined += " [and " + std::to_string(names.size() - shown) + " more]";
    return joined;
}

// A text source that ends early, as a failed one, once it is asked to stop (an instance being
// destroyed while its analysis is read).
class StoppableText : public AnalysisTextSource {
public:
    StoppableText(std::unique_ptr<AnalysisTextSource> source, const std::atomic<bool>& stop)
        : source_(std::move(source)), stop_(stop) {}
    bool start(std::string& error) override {
        if (stopped(error)) return false;
        return source_->start(error);
    }
    std::size_t next(const char*& chunk) override { return stop_.load() ? 0 : source_->next(chunk); }
    bool finish(std::string& error) override {
        if (stopped(error)) return false;
        return source_->finish(error);
    }
    bool isContainer() const override { return source_->isContainer(); }

private:
    bool stopped(std::string& error) const {
        if (!stop_.load()) return false;
        error = kAnalysisLoadStopped;
        return true;
    }
    std::unique_ptr<AnalysisTextSource> source_;
    const std::atomic<bool>& stop_;
};

}  // namespace

const std::vector<std::string>& AudioDataCache::defaultChannelNames() {
    static const std::vector<std::string> names(std::begin(kDefaultChannels), std::end(kDefaultChannels));
    return names;
}

void AudioDataCache::reset() {
    loaded = false;
    lastError.clear();
    stemNames.clear();
    channelNames.clear();
    channelIndex.clear();
    matrices.clear();
    stemMatrix.clear();
    beatTimes.clear();
    mixStemIndex = -1;
    channelCount = 0;
}

// The longest error kept and shown: a message quoting the file (a parse error's last token can
// be tens of kilobytes of digits) is cut, so the status and the log stay readable.
constexpr std::size_t kMaxErrorBytes = 512;

// A read its reader stopped (a newer choice, a destroy) is no fault of the file: it is logged
// as information, so the log's errors stay the file's own.
void AudioDataCache::logFailure() const {
    const bool stopped = loadStop != nullptr && loadStop->load();
    Logger::getInstance().log(stopped ? LOG_INFO : LOG_ERROR, "AudioDataCache: %s", lastError.c_str());
}

bool AudioDataCache::fail(const std::string& message) {
    lastError = cutForLog(message, kMaxErrorBytes);
    loaded = false;
    logFailure();
    return false;
}

bool AudioDataCache::failSource(const AnalysisTextSource& source, const std::string& readerError) {
    reset();
    lastError = cutForLog((source.isContainer() ? "Failed to load sidecar: " : "Failed to load analysis: ") + readerError,
                          kMaxErrorBytes);
    logFailure();
    return false;
}

bool AudioDataCache::load(const std::string& path, const std::atomic<bool>* stop) {
    reset();
    std::string trimmed = path;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ' ||
                                trimmed.back() == '\t')) {
        trimmed.pop_back();
    }
    loadStop = stop;
    struct ForgetStop {
        const std::atomic<bool>*& stop;
        ~ForgetStop() { stop = nullptr; }
    } forgetStop{loadStop};
    try {
        std::unique_ptr<AnalysisTextSource> source = analysisFileSource(trimmed, stop);
        if (stop != nullptr) source = std::make_unique<StoppableText>(std::move(source), *stop);
        return read(*source);
    } catch (const std::exception& error) {
        reset();
        return fail(std::string("Error: ") + error.what());
    }
}

bool AudioDataCache::loadFromText(const std::string& text) {
    reset();
    MemoryAnalysisText source(text);
    return read(source);
}

bool AudioDataCache::read(AnalysisTextSource& source) {
    try {
        AnalysisDraft draft;
        if (!readPass(source, nullptr, draft)) return false;
        return build(source, draft);
    } catch (const json::exception& error) {
        reset();
        return fail(std::string("JSON parse error: ") + error.what());
    } catch (const std::exception& error) {
        reset();
        return fail(std::string("Error: ") + error.what());
    }
}

// One reading of the text. What the bytes are comes first (a damaged or unreadable file says
// so), then a limit the text went over, then whether it is JSON at all.
bool AudioDataCache::readPass(AnalysisTextSource& source, const FramePlan* plan, AnalysisDraft& draft) {
    std::string readerError;
    if (!readAnalysisJson(source, plan, draft, readerError)) return failSource(source, readerError);
    if (!draft.refusal.empty()) {
        reset();
        return fail(draft.refusal);
    }
    if (!draft.parseError.empty()) {
        reset();
        return fail("JSON parse error: " + draft.parseError);
    }
    return true;
}

// Applies the analysis rules to what was read, in the order a whole document would be checked,
// so each fault gives the message it always gave. A type error is raised as the JSON library's
// own exception, which read() turns into its message.
bool AudioDataCache::build(AnalysisTextSource& source, AnalysisDraft& draft) {
    Logger& log = Logger::getInstance();
    const json& root = draft.header;
    // A type error the reader met, reported where a whole document would have raised it.
    const auto typeError = [this](const std::string& libraryMessage) {
        reset();
        return fail("JSON parse error: " + libraryMessage);
    };

    const auto format = root.find("format");
    if (!draft.rootIsObject || format == root.end() || !format->is_string() ||
        format->get<std::string>() != "quillon_vfx_audio_analysis") {
        reset();
        return fail("Invalid format: expected quillon_vfx_audio_analysis");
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

    if (draft.channels.present && draft.channels.isArray) {
        if (!draft.channels.error.empty()) return typeError(draft.channels.error);
        channelNames = draft.channels.items;
    } else {
        channelNames = defaultChannelNames();
    }
    for (std::size_t i = 0; i < channelNames.size(); ++i) channelIndex[channelNames[i]] = static_cast<std::int32_t>(i);
    channelCount = static_cast<std::int32_t>(channelNames.size());
    if (channelCount == 0) {
        reset();
        return fail("No channels defined in JSON");
    }

    if (draft.stems.present && draft.stems.isArray) {
        if (!draft.stems.error.empty()) return typeError(draft.stems.error);
        stemNames = draft.stems.items;
    }

    if (draft.frames == FramesForm::Array || draft.frames == FramesForm::Object) {
        // Frames read before the channels or stems that decide their shape are read again, now
        // that those are known.
        const FramePlan plan = framePlanOf(draft);
        if (draft.framesDeferred || plan.columns != draft.plan.columns ||
            (draft.frames == FramesForm::Object && plan.stems != draft.plan.stems)) {
            const FramesForm form = draft.frames;
            if (!readPass(source, &plan, draft)) return false;
            if (draft.frames != form || draft.framesDeferred || framePlanOf(draft) != plan) {
                reset();
                return fail("Error: the analysis file changed while it was read");
            }
        }
        if (!takeFrames(draft)) return false;
    }
    const FrameMatrix* mix = matrixOf(mixStemIndex);
    // What the file holds, not what it declares: a declared count that its frames do not bear
    // out would be logged and shown as if it were there.
    if (mix != nullptr && totalFrames != mix->rows) {
        if (totalFrames != 0) {
            log.log(LOG_INFO, "AudioDataCache: the file declares %d frames and holds %d; using %d", totalFrames,
                    mix->rows, mix->rows);
        }
        totalFrames = mix->rows;
    }
    if (mix == nullptr || mix->rows == 0) {
        reset();
        return fail("No frame data in JSON");
    }
    if (durationSeconds <= 0.0 && analysisRate > 0.0) durationSeconds = totalFrames / analysisRate;

    if (draft.beats.present && draft.beats.isArray) {
        if (!draft.beats.error.empty()) return typeError(draft.beats.error);
        beatTimes = std::move(draft.beats.items);
    }

    loaded = true;
    log.log(LOG_INFO, "AudioDataCache: Loaded '%s' v%s \xE2\x80\x94 %d frames, %d channels, %d stems, %.2f analysis fps, %.2fs duration",
            cutForLog(sourceFile).c_str(), cutForLog(version).c_str(), totalFrames, channelCount,
            static_cast<int>(stemNames.size()), analysisRate, durationSeconds);
    if (stemNames.size() >= 2) log.log(LOG_INFO, "AudioDataCache: Stems: %s", joinForLog(stemNames).c_str());
    return true;
}

// The read matrices become the analysis's as they are (padded where they were read, with no
// copy), once their total size is checked; a stem named more than once shares its matrix.
bool AudioDataCache::takeFrames(AnalysisDraft& draft) {
    const auto typeError = [this](const std::string& libraryMessage) {
        reset();
        return fail("JSON parse error: " + libraryMessage);
    };
    std::vector<std::int32_t> stemOf;
    if (draft.frames == FramesForm::Array) {
        if (!draft.matrices[0].error.empty()) return typeError(draft.matrices[0].error);
        if (stemNames.empty()) stemNames.push_back("mix");
        stemOf.push_back(0);
        mixStemIndex = 0;
    } else {
        const std::vector<std::int32_t> indices = stemMatrices(draft.plan);
        for (std::size_t i = 0; i < stemNames.size(); ++i) {
            const MatrixDraft& read = draft.matrices[static_cast<std::size_t>(indices[i])];
            stemOf.push_back(read.present ? indices[i] : -1);
            if (read.present && !read.error.empty()) return typeError(read.error);
            if (stemNames[i] == "mix") mixStemIndex = static_cast<std::int32_t>(i);
        }
        if (mixStemIndex < 0) mixStemIndex = 0;
    }

    const std::uint64_t columns = static_cast<std::uint64_t>(channelCount);
    std::uint64_t rows = 0;
    std::size_t kept = 0;
    for (const MatrixDraft& read : draft.matrices) {
        if (!read.present) continue;
        rows += read.rows;
        ++kept;
    }
    if (rows > analysis_limits::kMaxFrameValues / columns) {
        const std::string message = "Analysis too large: " + std::to_string(rows) + " frames over " +
                                    std::to_string(kept) + " stems x " + std::to_string(columns) +
                                    " channels need more than " +
                                    std::to_string(analysis_limits::kMaxFrameValues) + " values";
        reset();
        return fail(message);
    }

    matrices.resize(draft.matrices.size());
    for (std::size_t m = 0; m < draft.matrices.size(); ++m) {
        MatrixDraft& read = draft.matrices[m];
        FrameMatrix& matrix = matrices[m];
        matrix.rows = static_cast<std::int32_t>(read.rows);
        matrix.values = std::move(read.values);
        read = MatrixDraft{};
    }
    stemMatrix = std::move(stemOf);
    return true;
}

const AudioDataCache::FrameMatrix* AudioDataCache::matrixOf(std::int32_t stem) const {
    if (stem < 0 || stem >= getStemCount()) return nullptr;
    const std::int32_t index = stemMatrix[static_cast<std::size_t>(stem)];
    return index < 0 ? nullptr : &matrices[static_cast<std::size_t>(index)];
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
    const FrameMatrix* matrix = matrixOf(stem);
    return matrix == nullptr ? 0 : matrix->rows;
}

float AudioDataCache::getFrameValue(std::int32_t stem, std::int32_t frame, std::int32_t channel) const {
    if (!loaded || channel < 0 || channel >= channelCount) return 0.0f;
    const FrameMatrix* matrix = matrixOf(stem);
    if (matrix == nullptr || frame < 0 || frame >= matrix->rows) return 0.0f;
    return matrix->values[static_cast<std::size_t>(frame) * static_cast<std::size_t>(channelCount) +
                          static_cast<std::size_t>(channel)];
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
