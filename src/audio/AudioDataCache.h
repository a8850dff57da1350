#pragma once
// One audio analysis in memory: per-frame channel values of every stem, the analysis rate, the
// duration and the beat times. Filled once by load() on one thread, read-only afterwards; the
// effect instance replaces the whole cache rather than changing one in place. Each matrix is one
// block of frames x channels floats, held once however many stems name it (the mix included).

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/FrameValues.h"

class AnalysisTextSource;
struct AnalysisDraft;
struct FramePlan;

class AudioDataCache {
public:
    // Rows of exactly the channel count, one after another.
    struct FrameMatrix {
        std::int32_t rows = 0;
        FrameValues values;
    };

    static constexpr double kDefaultAnalysisRate = 86.0;

    AudioDataCache() = default;

    // Loads one analysis file (analysis JSON or sidecar). False with lastError set on failure.
    // When `stop` is given and becomes true, the reading ends at its next chunk and fails.
    bool load(const std::string& path, const std::atomic<bool>* stop = nullptr);
    // Loads from JSON text already in memory (the file readers' output); same rules as load().
    bool loadFromText(const std::string& text);

    // The channel names a file without "channel_order" has.
    static const std::vector<std::string>& defaultChannelNames();

    std::int32_t getBeatCount(double t) const;
    std::int32_t getChannelIndex(const std::string& name) const;
    float getFrameValue(std::int32_t stem, std::int32_t frame, std::int32_t channel) const;
    float getValueAtTime(std::int32_t stem, double t, std::int32_t channel) const;
    float getWindowedValue(std::int32_t stem, double t, std::int32_t channel, double window) const;

    bool isLoaded() const { return loaded; }
    const std::string& getLastError() const { return lastError; }
    const std::string& getSourceFile() const { return sourceFile; }
    const std::string& getVersion() const { return version; }
    double getAnalysisRate() const { return analysisRate; }
    double getDurationSeconds() const { return durationSeconds; }
    std::int32_t getTotalFrames() const { return totalFrames; }
    const std::vector<std::string>& getStemNames() const { return stemNames; }
    const std::vector<std::string>& getChannelNames() const { return channelNames; }
    std::int32_t getChannelCount() const { return channelCount; }
    std::int32_t getMixStemIndex() const { return mixStemIndex; }
    std::int32_t getStemCount() const { return static_cast<std::int32_t>(stemMatrix.size()); }
    std::int32_t getStemFrameCount(std::int32_t stem) const;
    const std::vector<double>& getBeatTimes() const { return beatTimes; }

private:
    bool fail(const std::string& message);
    void logFailure() const;
    bool failSource(const AnalysisTextSource& source, const std::string& readerError);
    void reset();
    bool read(AnalysisTextSource& source);
    bool readPass(AnalysisTextSource& source, const FramePlan* plan, AnalysisDraft& draft);
    bool build(AnalysisTextSource& source, AnalysisDraft& draft);
    bool takeFrames(AnalysisDraft& draft);
    const FrameMatrix* matrixOf(std::int32_t stem) const;

    std::string sourceFile;
    double analysisRate = kDefaultAnalysisRate;
    double durationSeconds = 0.0;
    std::int32_t totalFrames = 0;
    std::vector<std::string> stemNames;
    std::vector<std::string> channelNames;
    std::map<std::string, std::int32_t> channelIndex;
    std::int32_t channelCount = 0;
    std::vector<FrameMatrix> matrices;
    std::vector<std::int32_t> stemMatrix;  // per stem: its matrix, or -1 for none
    // The stop flag of the load under way: a load ended by it was not wanted, not broken.
    const std::atomic<bool>* loadStop = nullptr;
    std::int32_t mixStemIndex = -1;
    std::vector<double> beatTimes;
    bool loaded = false;
    std::string lastError;
    std::string version;
};
