#pragma once
// Where the instance hands over to the audio subsystem (src/audio defines these). The audio
// and preset controls themselves are GenericEffect members whose bodies live in src/audio and
// src/presets.

#include <memory>
#include <string>

class AudioDataCache;

// Loads an analysis file (analysis JSON or sidecar) into a new cache. Null with `errorText` set
// when the file cannot be read or the analysis support is not built in.
std::shared_ptr<AudioDataCache> loadAudioAnalysis(const std::string& analysisPath, std::string& errorText);

// The cache holds a complete analysis.
bool isAudioAnalysisLoaded(const AudioDataCache& cache);

// What "audio_status" says once an analysis is loaded ("Loaded: ...").
std::string loadedAnalysisStatus(const AudioDataCache& cache);

// The analysis file written beside an audio file: the text before the last '.' of the whole
// path (the whole path when it has none) followed by ".quillon_audio".
std::string getSidecarPath(const std::string& audioPath);

// The audio file path as the user gave it, without the blanks and line ends a pasted path may
// end with. Both the parameter change and the render compare paths in this form.
std::string withoutTrailingBlanks(std::string text);

// The path names an audio file (its extension, in any case, is a known audio format) rather than
// an analysis file.
bool isAudioFilePath(const std::string& path);
