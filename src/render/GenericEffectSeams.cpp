// Interim bodies of the audio controls. They keep every control of the instance callable (and
// harmless) until the audio library provides the real ones.

#include "render/GenericEffect.h"
#include "render/Seams.h"

#include "core/Logger.h"

namespace {
void logNotAvailable(const char* operation) {
    Logger::getInstance().debug("%s: not available in this build", operation);
}
}  // namespace

void GenericEffect::rebuildStemDropdowns() { logNotAvailable("rebuildStemDropdowns"); }
void GenericEffect::applyDefaultStemPlaceholders() { logNotAvailable("applyDefaultStemPlaceholders"); }

void GenericEffect::launchQuillonAudio(const std::string& audioPath, const std::string& extraArguments) {
    Logger::getInstance().debug("launchQuillonAudio('%s', '%s'): not available in this build", audioPath.c_str(),
                                extraArguments.c_str());
}

void GenericEffect::evaluateAudioReactive(FrameParameterMap&, double) {}

std::shared_ptr<AudioDataCache> loadAudioAnalysis(const std::string& analysisPath, std::string& errorText) {
    errorText = "audio analysis is not available in this build (" + analysisPath + ")";
    return nullptr;
}

bool isAudioAnalysisLoaded(const AudioDataCache&) { return false; }

std::string getSidecarPath(const std::string& audioPath) {
    const std::size_t dot = audioPath.find_last_of('.');
    const std::string stem = dot == std::string::npos ? audioPath : audioPath.substr(0, dot);
    return stem + ".quillon_audio";
}
