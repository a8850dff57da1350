#pragma once
// One run of the analysis program per audio file at a time in the process. An instance that
// chooses a file whose run is under way (another transition on the same song, or its own second
// click) joins that run instead of starting a second program writing the same analysis file, and
// is told its outcome with the others. The run's analysis is read once, on the run's worker, for
// everyone waiting. A run nobody waits for any more is stopped: its process tree is ended, as on
// destroy.
//
// While its program runs, a run holds its analysis file (see claimAnalysisFile): a read of that
// file anywhere in the process, begun before or asked for meanwhile, ends naming the run, and its
// reader joins the run (joinWritingRun) to take what the run leaves.

#include <functional>
#include <memory>
#include <string>

#include "audio/SharedAnalysisLoads.h"

// How a run ended, as every instance that waited for it is told.
struct AnalysisRunOutcome {
    bool succeeded = false;        // the program ended with exit code 0
    std::string audioPath;         // the file it analysed
    std::string analysisPath;      // the analysis file it wrote
    AnalysisLoadResult load;       // that file read, when it succeeded
};

struct AnalysisRunListener {
    std::function<void(int current, int total)> progress;
    std::function<void(const AnalysisRunOutcome& outcome)> finished;
};

// Held by an instance while it waits for a run. Its listener is called on the run's worker (or,
// when nothing could start, on the joining thread) until the ticket is destroyed; destroying it
// waits for a call under way, so the listener may use what the holder owns. The last ticket of a
// run still under way stops the run. Never destroy a ticket from inside its own listener.
class AnalysisRunTicket {
public:
    ~AnalysisRunTicket();
    AnalysisRunTicket(const AnalysisRunTicket&) = delete;
    AnalysisRunTicket& operator=(const AnalysisRunTicket&) = delete;

    bool running() const;
    const std::string& audioPath() const;

    struct Run;
    AnalysisRunTicket(std::shared_ptr<Run> run, int listenerId) : run_(std::move(run)), listenerId_(listenerId) {}

private:
    std::shared_ptr<Run> run_;
    int listenerId_;
};

// Joins the run under way for `audioPath` (as checked for the program), or starts one with
// `extraArguments`. `joined` tells which. Never throws; a run that cannot start reports a failed
// outcome through the listener.
std::unique_ptr<AnalysisRunTicket> joinAnalysisRun(const std::string& audioPath, const std::string& extraArguments,
                                                   AnalysisRunListener listener, bool& joined);

// Joins the run a load's result named (AnalysisLoadResult::writtenBy), whether it is still under
// way or has ended: the outcome of one that has ended is told to the listener at once, on the
// calling thread. Never throws.
std::unique_ptr<AnalysisRunTicket> joinWritingRun(const std::shared_ptr<AnalysisFileWriter>& writer,
                                                  AnalysisRunListener listener);

// A run for `audioPath` is under way in this process.
bool analysisRunUnderWay(const std::string& audioPath);
