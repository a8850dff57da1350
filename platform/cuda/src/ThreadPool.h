// The pool that runs kernel grids: blocks are handed out in chunks to the workers
// and to the launching thread, which helps rather than waits. Workers start with
// the first grid that can use them and end when the plug-in is unloaded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "standin/standin_launch.h"

namespace cudaStandin::detail {

class ThreadPool {
public:
    static ThreadPool& instance();

    // Runs blocks [0, totalBlocks) and returns when all of them ran, or when a
    // trap abandoned the rest of the grid.
    void run(unsigned long long totalBlocks, cudaStandinBlockRunner runner, void* context);

    // Threads that run a grid, the launching thread included (at least 1). Unless
    // set, the processors the process may use, or ORVIX_CUDA_STANDIN_THREADS.
    void setThreadCount(int threads);
    int threadCount();

    // Ends the workers; the next grid starts them again.
    void release();

private:
    struct Job {
        cudaStandinBlockRunner runner;
        void* context;
        unsigned long long total;
        unsigned long long divisor;  // a claim takes this fraction of what is left
        unsigned long long largest;  // but never more blocks than this
        int helpers = 0;             // workers inside the job, under the pool mutex
        // Every claim writes it: on a line of its own, the fields above stay
        // shared in every participant's cache.
        alignas(64) std::atomic<unsigned long long> next{0};
    };

    ThreadPool() = default;
    int participants();  // resize mutex held: starts the workers when they are not running
    void startWorkers(int count);
    void stopWorkers();
    void workerLoop();
    static void work(Job& job);
    void retire(Job* job);  // pool mutex held

    std::mutex resizeMutex;  // serialises thread-count changes
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable helperLeft;
    std::vector<Job*> jobs;  // empty between grids: no memory held
    std::vector<std::thread> workers;
    bool stopping = false;
    int requested = 0;     // set by setThreadCount; 0 sizes the pool from the process
    bool running = false;  // workers started for `threads`
    int threads = 1;
};

}  // namespace cudaStandin::detail
