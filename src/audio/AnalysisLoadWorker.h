#pragma once
// Reads the analyses a user chooses on a thread of its own, so that the host's main thread never
// waits for a file (a two-hour analysis takes seconds). Only the newest request matters: one made
// while a load runs stops that load at its next chunk and replaces any request still waiting;
// cancel() stops it the same way when the new choice needs no read.
// Each result comes back with the choice it was asked for, through the callback, on the worker.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "audio/SharedAnalysisLoads.h"

class AnalysisLoadWorker {
public:
    using Delivery =
        std::function<void(std::uint64_t choice, const std::string& analysisPath, const AnalysisLoadResult& result)>;

    explicit AnalysisLoadWorker(Delivery deliver) : deliver_(std::move(deliver)) {}
    // Stops a load under way at its next chunk (its result is dropped) and ends the worker.
    ~AnalysisLoadWorker();
    AnalysisLoadWorker(const AnalysisLoadWorker&) = delete;
    AnalysisLoadWorker& operator=(const AnalysisLoadWorker&) = delete;

    // Asks for `analysisPath` to be read for `choice`. Choices are numbered in the order they are
    // made: a request older than the newest request or cancel is ignored. When no worker thread
    // can be started the load happens on the calling thread.
    void request(std::uint64_t choice, const std::string& analysisPath);
    // Nothing before `choice` is wanted any more (a clear, a run, a refused file): a load under way
    // for an earlier choice stops at its next chunk and such a request still waiting is dropped.
    // Neither is delivered.
    void cancel(std::uint64_t choice);

private:
    void workerMain();

    Delivery deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool hasRequest_ = false;     // mutex_
    std::uint64_t choice_ = 0;    // mutex_
    std::string analysisPath_;    // mutex_
    bool stopping_ = false;       // mutex_
    std::uint64_t newest_ = 0;    // mutex_: the newest choice requested or cancelled up to
    std::uint64_t loading_ = 0;   // mutex_: the choice of the load under way
    std::atomic<bool> stopLoad_ {false};  // the load under way is no longer wanted
    std::thread worker_;          // started by the first request
};
