#pragma once
// One load per analysis file at a time in the process. Several instances on one song, or a render
// and a parameter change of one instance, asking for the same file while it is being read wait
// for that read and share its result (one analysis in memory, read once), rather than reading
// the file side by side at twice the memory and time. A read that must see the file as it is now
// (what a run of the analysis program has just written) never joins one that began before: it
// starts a newer read of that file, which later readers join instead.

#include <atomic>
#include <memory>
#include <string>

class AudioDataCache;

struct AnalysisLoadResult {
    std::shared_ptr<AudioDataCache> analysis;  // null when the load failed; read-only once shared
    std::string error;                         // why, when it failed
    bool stopped = false;                      // it failed because its reader was asked to stop
};

// Loads the analysis file at `analysisPath`, or waits for the newest load of it already under
// way (and reads it itself when that load was stopped by its own reader). `stop`, when given,
// stops this reader's own load at its next chunk, and its wait for another's load as soon as it
// is set. `fresh`: the file may have been replaced since a load under way began; only a read
// begun now stands for it. Never throws.
AnalysisLoadResult loadAnalysisShared(const std::string& analysisPath, const std::atomic<bool>* stop = nullptr,
                                      bool fresh = false);
