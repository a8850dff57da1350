/*
 * Runs the analysis program on a worker thread and tears it down. start checks the program and the
 * audio path, builds the command line and hands copies of everything to workerMain, which runs
 * runTool and then reports completion. runTool starts the process tree and stores it in `process`
 * under processMutex so that stop can terminate it. It then passes each output chunk to ToolOutput
 * together with the progress callback, and waits for the exit. stop sets `cancel`, and runTool
 * polls it before the start and after each read; `running` is true from just before the thread
 * starts until after completion returns.
 */
#include "audio/AudioToolManager.h"

#include "audio/ToolOutput.h"
#include "core/Logger.h"
#include "os/ProcessTree.h"
#include "os/RegularFile.h"

namespace {
// The cancelled path waits this long for the terminated program.
constexpr int kCancelWaitMs = 5000;
constexpr std::size_t kReadChunk = 511;
}  // namespace

// The worker runs a member function on `this`, so it is joined before the members go away.
AudioToolManager::~AudioToolManager() {
    stop();
}

// Gives "" both when no location is known and when the file there is not a readable regular file.
std::string AudioToolManager::getToolPath() {
    const std::string path = analysisProgramLocation();
    if (path.empty()) return "";
    return orvix::os::isReadableRegularFile(path) ? path : "";
}

bool AudioToolManager::isToolInstalled() {
    return !getToolPath().empty();
}

void AudioToolManager::start(const std::string& audioPath, const std::string& extraArguments,
                             AudioToolProgressCallback progress, AudioToolCompletionCallback completion) {
    // Ends any earlier run and, when called from another thread, clears `cancel`, so the new run
    // does not start out cancelled.
    stop();
    Logger& log = Logger::getInstance();
    // Every early exit below reports completion(false) synchronously on the caller's thread,
    // before any worker exists.
    auto fail = [&completion]() {
        if (completion) completion(false);
    };
    const std::string toolPath = getToolPath();
    if (toolPath.empty()) {
        log.log(LOG_ERROR, "AudioToolManager: quillon_audio not installed");
        fail();
        return;
    }
    std::string pathError;
    const std::string checkedPath = checkedAudioPathForProgram(audioPath, pathError);
    if (checkedPath.empty()) {
        log.log(LOG_ERROR, "AudioToolManager: refusing to start: %s", pathError.c_str());
        fail();
        return;
    }
    const std::string commandLine = buildAnalysisCommandLine(toolPath, checkedPath, extraArguments);
    log.log(LOG_INFO, "AudioToolManager: launching: %s", commandLine.c_str());

    std::lock_guard<std::mutex> lock(workerMutex);
    // Joining a thread from itself throws, so a start from a callback running on the worker is
    // refused.
    if (worker.joinable() && worker.get_id() == std::this_thread::get_id()) {
        log.log(LOG_ERROR, "AudioToolManager: a run cannot be started from its own worker");
        fail();
        return;
    }
    // Set before the thread exists, so a stop arriving right after start already sees a run.
    running = true;
    // Assigning to a std::thread that is still joinable would call std::terminate, so any worker
    // that stop left unjoined is joined here.
    if (worker.joinable()) worker.join();
    try {
        // completion is copied, not moved, because the catch below still calls it through `fail`.
        worker = std::thread(&AudioToolManager::workerMain, this, toolPath, commandLine, checkedPath, extraArguments,
                             std::move(progress), completion);
    } catch (const std::exception& error) {
        // Thread creation failure throws std::system_error; no worker will clear `running`, so it
        // is cleared here.
        running = false;
        log.log(LOG_ERROR, "AudioToolManager: cannot start the worker thread: %s", error.what());
        fail();
    }
}

void AudioToolManager::stop() {
    if (running.load()) {
        cancel = true;
        std::shared_ptr<orvix::os::ProcessTree> current;
        {
            std::lock_guard<std::mutex> lock(processMutex);
            // The handle is copied out under the lock, so the tree object stays alive while it is
            // terminated, even if the worker releases it meanwhile.
            current = process;
        }
        if (current) current->terminateTree();
    }
    std::lock_guard<std::mutex> lock(workerMutex);
    if (worker.joinable()) {
        // A stop from the worker (for example from its completion callback) returns here and
        // leaves `cancel` set.
        if (worker.get_id() == std::this_thread::get_id()) {
            Logger::getInstance().log(LOG_ERROR, "AudioToolManager: stop called on the worker thread; not waiting");
            return;
        }
        worker.join();
    }
    // Cleared only after the join, when no worker can still read it.
    cancel = false;
}

void AudioToolManager::workerMain(std::string programPath, std::string commandLine, std::string audioPath,
                                  std::string extraArguments, AudioToolProgressCallback progress,
                                  AudioToolCompletionCallback completion) {
    // Stays false when runTool throws, so completion is still called exactly once with a failure.
    bool success = false;
    try {
        success = runTool(programPath, commandLine, audioPath, extraArguments, progress);
    } catch (const std::exception& error) {
        Logger::getInstance().log(LOG_ERROR, "AudioToolManager: run failed: %s", error.what());
    }
    if (completion) {
        try {
            completion(success);
        } catch (...) {
            // A callback must not end the worker thread (and with it the host).
        }
    }
    // Cleared only after completion returns, so isRunning is true while the callback runs.
    running = false;
}

bool AudioToolManager::runTool(const std::string& programPath, const std::string& commandLine,
                               const std::string& audioPath, const std::string& extraArguments,
                               const AudioToolProgressCallback& progress) {
    Logger& log = Logger::getInstance();
    orvix::os::ProcessCommand command;
    command.program = programPath;
    command.arguments = buildAnalysisArguments(audioPath, extraArguments);
    command.windowsCommandLine = commandLine;

    // A stop that came between start and here ends the run before any process is created.
    if (cancel.load()) {
        log.log(LOG_INFO, "AudioToolManager: cancelled");
        return false;
    }
    orvix::os::ProcessStartError error;
    std::shared_ptr<orvix::os::ProcessTree> child = orvix::os::ProcessTree::start(command, error);
    if (!child) {
        if (error.kind == orvix::os::ProcessStartFailure::Pipe) {
            log.log(LOG_ERROR, "AudioToolManager: Failed to create pipe");
        } else {
#ifdef _WIN32
            log.log(LOG_ERROR, "AudioToolManager: CreateProcess failed (error %lu)", error.systemError);
#else
            // Said in this system's own words (the program and the reason, e.g. permission denied).
            log.log(LOG_ERROR, "AudioToolManager: %s", error.message.c_str());
#endif
        }
        // The system's full message is kept at debug level for both kinds of failure.
        log.log(LOG_DEBUG, "AudioToolManager: %s", error.message.c_str());
        return false;
    }
    {
        // A stop that came before the handle was stored saw nothing to terminate: do it now.
        std::lock_guard<std::mutex> lock(processMutex);
        process = child;
        if (cancel.load()) child->terminateTree();
    }
    // Drops both the shared handle and the local one under processMutex, so a later stop finds
    // nothing to terminate.
    auto release = [this, &child]() {
        std::lock_guard<std::mutex> lock(processMutex);
        process.reset();
        child.reset();
    };

    ToolOutput output(progress);
    char chunk[kReadChunk];
    for (;;) {
        // A return of 0 ends the loop: the output has reached its end, which also happens once the
        // tree is terminated.
        const std::size_t got = child->read(chunk, sizeof chunk);
        if (got == 0) break;
        // Cancel is checked only after a read returns data; the chunk read at that moment is
        // discarded.
        if (cancel.load()) {
            child->closeOutput();
            child->terminateTree();
            int ignored = 0;
            // Waits at most kCancelWaitMs for the terminated program; its exit code is not used.
            child->wait(kCancelWaitMs, ignored);
            log.log(LOG_INFO, "AudioToolManager: cancelled");
            release();
            return false;
        }
        output.append(chunk, got);
    }
    child->closeOutput();
    // Starts at -1, so a wait that never sets it counts as a failure.
    int exitCode = -1;
    child->wait(-1, exitCode);
    release();
    // A cancel that arrives after the last read still fails the run, even when the exit code is 0.
    if (exitCode == 0 && !cancel.load()) {
        log.log(LOG_INFO, "AudioToolManager: complete");
        return true;
    }
    // The collected program output goes into the failure log.
    const std::string collected = output.collected();
    log.log(LOG_ERROR, "AudioToolManager: failed (exit %lu): %s", static_cast<unsigned long>(exitCode),
            collected.c_str());
    return false;
}
