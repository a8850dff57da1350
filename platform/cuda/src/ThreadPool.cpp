#include "ThreadPool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "DeviceState.h"
#include "os/Processors.h"

namespace cudaStandin::detail {
namespace {

int defaultThreadCount() {
    if (const char* text = std::getenv("ORVIX_CUDA_STANDIN_THREADS")) {
        const int requested = std::atoi(text);
        if (requested >= 1) return std::min(requested, 1024);
    }
    return std::min(orvix::os::usableProcessorCount(), 1024);
}

bool trapped() { return DeviceState::instance().sticky.load(std::memory_order_relaxed) != 0; }

}  // namespace

ThreadPool& ThreadPool::instance() {
    // Never destroyed: a host that exits without unloading the plug-in leaves workers parked on
    // its condition variable, which cannot be torn down under them. Released, it holds no memory,
    // so a plug-in unloaded and loaded again loses nothing.
    alignas(ThreadPool) static unsigned char storage[sizeof(ThreadPool)];
    static ThreadPool* pool = new (storage) ThreadPool();
    return *pool;
}

int ThreadPool::participants() {
    if (!running) {
        threads = requested > 0 ? requested : defaultThreadCount();
        startWorkers(threads - 1);
        running = true;
    }
    return threads;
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
    workers.shrink_to_fit();
    std::lock_guard<std::mutex> lock(mutex);
    stopping = false;
    if (jobs.empty()) jobs.shrink_to_fit();
}

void ThreadPool::setThreadCount(int count) {
    std::lock_guard<std::mutex> resize(resizeMutex);
    requested = count < 1 ? 0 : std::min(count, 1024);
    if (!running) return;
    stopWorkers();
    threads = requested > 0 ? requested : defaultThreadCount();
    startWorkers(threads - 1);
}

int ThreadPool::threadCount() {
    std::lock_guard<std::mutex> resize(resizeMutex);
    if (running) return threads;
    return requested > 0 ? requested : defaultThreadCount();
}

void ThreadPool::release() {
    std::lock_guard<std::mutex> resize(resizeMutex);
    if (!running) return;
    stopWorkers();
    running = false;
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
        participants = this->participants();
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
