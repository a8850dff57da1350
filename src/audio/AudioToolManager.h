#pragma once
// Runs the analysis program on one worker thread, with its standard output and standard error on
// one pipe; reports progress lines and the run's end through two callbacks. One run at a time.
// Stopping is bounded: the program's whole process tree is terminated, which ends the worker's
// read, and the worker is joined.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/AnalysisProgram.h"

namespace orvix::os {
class ProcessTree;
}

using AudioToolProgressCallback = std::function<void(int current, int total)>;
using AudioToolCompletionCallback = std::function<void(bool success)>;

class AudioToolManager {
public:
    AudioToolManager() = default;
    ~AudioToolManager();
    AudioToolManager(const AudioToolManager&) = delete;
    AudioToolManager& operator=(const AudioToolManager&) = delete;

    // The program's path when it is installed (APPDATA set and the file readable), else "".
    static std::string getToolPath();
    static bool isToolInstalled();

    // Starts a run (stopping any earlier one first). A missing program, a refused audio path or a
    // failed start is reported through completion(false); nothing throws.
    void start(const std::string& audioPath, const std::string& extraArguments,
               AudioToolProgressCallback progress, AudioToolCompletionCallback completion);
    // Cancels a running run and waits for its worker. Called on the worker itself it only cancels.
    void stop();

    bool isRunning() const { return running.load(); }

private:
    void workerMain(std::string programPath, std::string commandLine, std::string audioPath,
                    std::string extraArguments, AudioToolProgressCallback progress,
                    AudioToolCompletionCallback completion);
    bool runTool(const std::string& programPath, const std::string& commandLine, const std::string& audioPath,
                 const std::string& extraArguments, const AudioToolProgressCallback& progress);

    std::atomic<bool> running {false};
    std::atomic<bool> cancel {false};
    std::mutex workerMutex;  // start and stop of one manager never overlap
    std::thread worker;
    std::mutex processMutex;
    std::shared_ptr<orvix::os::ProcessTree> process;  // processMutex
};
