#pragma once
// Where the instance hands over to the audio subsystem, which is not part of this library yet.
// The audio controls themselves are GenericEffect members (launchQuillonAudio, ...); their
// interim bodies live in GenericEffectSeams.cpp and only log at DEBUG. The audio library
// replaces that file when it lands. (The preset members live in src/presets.)

#include <memory>
#include <string>

class AudioDataCache;

// Loads an analysis file (analysis JSON or sidecar) into a new cache. Null with `errorText` set
// when the file cannot be read or the analysis support is not built in.
std::shared_ptr<AudioDataCache> loadAudioAnalysis(const std::string& analysisPath, std::string& errorText);

// The cache holds a complete analysis.
bool isAudioAnalysisLoaded(const AudioDataCache& cache);

// The analysis file written beside an audio file: the text before the last '.' of the whole
// path (the whole path when it has none) followed by ".quillon_audio".
std::string getSidecarPath(const std::string& audioPath);
