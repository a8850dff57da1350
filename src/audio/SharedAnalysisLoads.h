#pragma once
// One load per analysis file at a time in the process. Several instances on one song, or a render
// and a parameter change of one instance, asking for the same file while it is being read wait
// for that read and share its result (one analysis in memory, read once), rather than reading
// the file side by side at twice the memory and time. A read that must see the file as it is now
// (what a run of the analysis program has just written) never joins one that began before: it
// starts a newer read of that file, which later readers join instead.
//
// Nobody reads an analysis file while a run of the analysis program writes it: the run claims the
// file for as long as the program runs. Loads of it under way stop at their next chunk, loads
// asked for meanwhile do not start, and each of their results names the run instead, whose
// outcome the readers wait for (see SharedAnalysisRuns).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class AudioDataCache;

// A run of the analysis program, as the loads of the file it writes know it. Runs are the only
// writers (SharedAnalysisRuns).
class AnalysisFileWriter {
public:
    virtual ~AnalysisFileWriter() = default;
};

struct AnalysisLoadResult {
    std::shared_ptr<AudioDataCache> analysis;  // null when the load failed; read-only once shared
    std::string error;                         // why, when it failed
    bool stopped = false;                      // it failed because its reader was asked to stop
    // Not read: this run writes the file. The reader waits for the run and takes its outcome.
    std::shared_ptr<AnalysisFileWriter> writtenBy;
};

// Held by a run while its program may write `analysisPath`; letting go of it lets reads of the
// file start again.
class AnalysisFileClaim {
public:
    AnalysisFileClaim(std::string analysisPath, std::uint64_t id) : analysisPath_(std::move(analysisPath)), id_(id) {}
    ~AnalysisFileClaim();
    AnalysisFileClaim(const AnalysisFileClaim&) = delete;
    AnalysisFileClaim& operator=(const AnalysisFileClaim&) = delete;

private:
    std::string analysisPath_;
    std::uint64_t id_;
};

// Claims `analysisPath` for `writer`: every load of it under way stops at its next chunk (its
// reader's stop flag is raised) and tells its readers of `writer`, as does every load asked for
// while the claim is held.
std::unique_ptr<AnalysisFileClaim> claimAnalysisFile(const std::string& analysisPath,
                                                     const std::shared_ptr<AnalysisFileWriter>& writer);

// Loads the analysis file at `analysisPath`, or waits for the newest load of it already under
// way (and reads it itself when that load was stopped by its own reader). `stop`, when given,
// stops this reader's own load at its next chunk, and its wait for another's load as soon as it
// is set; a run claiming the file raises it too. `fresh`: the file may have been replaced since a
// load under way began; only a read begun now stands for it. Never throws.
AnalysisLoadResult loadAnalysisShared(const std::string& analysisPath, std::atomic<bool>* stop = nullptr,
                                      bool fresh = false);
