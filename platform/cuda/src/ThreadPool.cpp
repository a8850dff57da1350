#include "ThreadPool.h"

#include <algorithm>
#include <cstdlib>

#include "DeviceState.h"

namespace cudaStandin::detail {
namespace {

int defaultThreadCount() {
    if (const char* text = std::getenv("ORVIX_CUDA_STANDIN_THREADS")) {
        const int requested = std::atoi(text);
        if (requested >= 1) return std::min(requested, 1024);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : static_cast<int>(hardware);
}

bool trapped() { return DeviceState::instance().sticky.load(std::memory_order_relaxed) != 0; }

}  // namespace

ThreadPool& ThreadPool::instance() {
    // Never destroyed: workers may still be parked when the process exits.
    static ThreadPool* pool = new ThreadPool();
    return *pool;
}

ThreadPool::ThreadPool() {
    threads = defaultThreadCount();
    startWorkers(threads - 1);
}

void ThreadPool::startWorkers(int count) {
    stopping = false;
    for (int i = 0; i < count; ++i) workers.emplace_back([this] { workerLoop(); });
}

void ThreadPool::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    workAvailable.notify_all();
    for (std::thread& worker : workers) worker.join();
    workers.clear();
    std::lock_guard<std::mutex> lock(mutex);
    stopping = false;
}

void ThreadPool::setThreadCount(int count) {
    count = std::max(1, std::min(count, 1024));
    std::lock_guard<std::mutex> resize(resizeMutex);
    stopWorkers();
    threads = count;
    startWorkers(count - 1);
}

int ThreadPool::threadCount() {
    std::lock_guard<std::mutex> resize(resizeMutex);
    return threads;
}

void ThreadPool::work(Job& job) {
    for (;;) {
        if (trapped()) {
            job.next.store(job.total, std::memory_order_relaxed);  // abandon the rest of the grid
            return;
        }
        // Claims shrink to single blocks as the grid runs out, so the last
        // participant to finish holds up the others by about one block. They
        // are capped too: a participant preempted while holding a claim (the
        // machine is shared) must not hold a large share of the grid.
        unsigned long long first = job.next.load(std::memory_order_relaxed);
        unsigned long long end;
        do {
            if (first >= job.total) return;
            end = first + std::max<unsigned long long>(1, std::min(job.largest, (job.total - first) / job.divisor));
        } while (!job.next.compare_exchange_weak(first, end, std::memory_order_relaxed));
        try {
            job.runner(job.context, first, end);
        } catch (...) {
            cudaStandinTrap(cudaErrorLaunchFailure, "exception thrown inside a kernel", -1, -1);
        }
    }
}

void ThreadPool::retire(Job* job) {
    auto it = std::find(jobs.begin(), jobs.end(), job);
    if (it != jobs.end()) jobs.erase(it);
}

void ThreadPool::workerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        workAvailable.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) return;
        Job* job = jobs.front();
        ++job->helpers;
        lock.unlock();
        work(*job);
        lock.lock();
        retire(job);  // every chunk is claimed now
        --job->helpers;
        if (job->helpers == 0) helperLeft.notify_all();
    }
}

void ThreadPool::run(unsigned long long totalBlocks, cudaStandinBlockRunner runner, void* context) {
    Job job;
    job.runner = runner;
    job.context = context;
    job.total = totalBlocks;
    int participants;
    {
        std::lock_guard<std::mutex> resize(resizeMutex);
        participants = threads;
    }
    const bool share = participants > 1 && totalBlocks > 1;
    // At least 8 claims even alone: a trap abandons the grid between claims.
    job.divisor = std::max<unsigned long long>(8, static_cast<unsigned long long>(participants) * 2);
    // A claim is one atomic update against a block of hundreds of threads: some
    // hundreds of claims per grid cost nothing measurable.
    job.largest = std::max<unsigned long long>(1, totalBlocks / (static_cast<unsigned long long>(participants) * 16));
    if (share) {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(&job);
    }
    if (share) workAvailable.notify_all();
    work(job);
    if (!share) return;
    std::unique_lock<std::mutex> lock(mutex);
    retire(&job);
    helperLeft.wait(lock, [&job] { return job.helpers == 0; });
}

}  // namespace cudaStandin::detail
