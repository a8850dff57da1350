/*
 * Runs analysis loads on one worker thread and keeps only the newest request. request() stores the
 * choice and path under the mutex and raises stopLoad_, so a load already running ends at its next
 * chunk. workerMain() takes the waiting request, clears that flag, loads, and delivers unless the
 * load was stopped. cancel() raises newest_, so later requests must be at least that choice. If no
 * thread can start, request() loads and delivers on the caller's thread.
 */
#include "audio/AnalysisLoadWorker.h"

#include <exception>

#include "core/Logger.h"

AnalysisLoadWorker::~AnalysisLoadWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        hasRequest_ = false;
    }
    // Raised after the lock is released, so a running load ends within a chunk and join() waits
    // only for that chunk.
    stopLoad_ = true;
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void AnalysisLoadWorker::request(std::uint64_t choice, const std::string& analysisPath) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An equal choice is accepted. With newest_ at 5, request(5) still replaces the waiting
        // request.
        if (choice < newest_) return;  // a newer choice came first
        newest_ = choice;
        hasRequest_ = true;
        choice_ = choice;
        analysisPath_ = analysisPath;
        // A load under way is for an earlier choice: it stops at its next chunk.
        stopLoad_ = true;
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread(&AnalysisLoadWorker::workerMain, this);
            } catch (const std::exception& error) {
                Logger::getInstance().log(LOG_ERROR, "Analysis loader: cannot start its thread (%s); loading here",
                                          error.what());
                // No thread exists, so the load falls through to run below on this thread.
                hasRequest_ = false;
            }
        }
        if (worker_.joinable()) {
            wake_.notify_all();
            return;
        }
    }
    const AnalysisLoadResult result = loadAnalysisShared(analysisPath);
    if (deliver_) deliver_(choice, analysisPath, result);
}

void AnalysisLoadWorker::cancel(std::uint64_t choice) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (choice > newest_) newest_ = choice;
    if (hasRequest_ && choice_ < choice) hasRequest_ = false;
    if (loading_ < choice) stopLoad_ = true;
}

void AnalysisLoadWorker::workerMain() {
    for (;;) {
        std::uint64_t choice = 0;
        std::string path;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this]() { return stopping_ || hasRequest_; });
            if (stopping_) return;
            hasRequest_ = false;
            choice = choice_;
            loading_ = choice;
            path.swap(analysisPath_);
            // Cleared while the request is taken, so only a stop raised after this point ends this
            // load.
            stopLoad_ = false;
        }
        const AnalysisLoadResult result = loadAnalysisShared(path, &stopLoad_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            // A stopped load is never delivered; the loop goes back to wait for the request that
            // replaced it.
            if (result.stopped) continue;  // a newer request took its place
        }
        try {
            if (deliver_) deliver_(choice, path, result);
        } catch (...) {
            // A delivery must not end the worker thread (and with it the host).
        }
    }
}
