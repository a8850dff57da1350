/*
 * Keeps one process-wide queue that orders operations per stream and runs them only when something
 * waits for them. issue links each new operation after its stream's tail, the tails the
 * legacy-stream rules add and an optional extra operation, then makes it the new tail. complete
 * walks those links and runs them one at a time. tail, completeStream, completeDevice and
 * completeAll choose which tails to run. dropIfIdle must not overlap any other runtime call.
 */
#include "WorkQueue.h"

#include <cstdlib>
#include <cstring>

#include "DeviceState.h"

namespace cudaStandin::detail {

namespace {

// Strict unless the environment says otherwise: a test run gets the GPU's
// ordering rules without asking for them.
bool strictFromEnvironment() {
    // Unset, or any value but exactly "0", means strict: "0" turns it off, while "false" or "no"
    // leave it on.
    const char* value = std::getenv("ORVIX_CUDA_STANDIN_STRICT");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

}  // namespace

namespace {
std::atomic<WorkQueue*> currentQueue{nullptr};
std::mutex queueCreation;
}  // namespace

WorkQueue& WorkQueue::instance() {
    // Never destroyed at exit, as the device state; only dropIfIdle ends it.
    if (WorkQueue* queue = currentQueue.load(std::memory_order_acquire)) return *queue;
    std::lock_guard<std::mutex> lock(queueCreation);
    if (WorkQueue* queue = currentQueue.load(std::memory_order_relaxed)) return *queue;
    WorkQueue* made = new WorkQueue();
    currentQueue.store(made, std::memory_order_release);
    return *made;
}

void WorkQueue::dropIfIdle() {
    std::lock_guard<std::mutex> lock(queueCreation);
    WorkQueue* queue = currentQueue.load(std::memory_order_relaxed);
    if (queue == nullptr) return;
    // completeAll passes includeLate false, so work on streams marked late is not run here.
    queue->completeAll();
    {
        std::lock_guard<std::mutex> streams(queue->queue_);
        // A stream created and not yet destroyed keeps the queue alive, so its registration is not
        // lost.
        if (!queue->streams_.empty()) return;
    }
    currentQueue.store(nullptr, std::memory_order_release);
    delete queue;
}

WorkQueue::WorkQueue() : strict_(strictFromEnvironment()) {}

OperationPtr& WorkQueue::tailSlot(int device, cudaStream_t stream) {
    if (isDefaultStream(stream)) return legacyTail_[device];
    return stream->tail;
}

OperationPtr WorkQueue::issue(int device, cudaStream_t stream, std::function<void()> work,
                              const OperationPtr& alsoAfter) {
    auto operation = std::make_shared<Operation>();
    operation->work = std::move(work);
    {
        std::lock_guard<std::mutex> lock(queue_);
        // A default-stream handle takes the device argument; any other stream uses its own device,
        // whatever the argument says.
        const int owner = isDefaultStream(stream) ? device : stream->device;
        OperationPtr& slot = tailSlot(owner, stream);
        // Finished operations are never linked, so finished work is not held alive by later
        // operations.
        if (slot && !slot->done.load(std::memory_order_acquire)) operation->after.push_back(slot);
        if (alsoAfter && !alsoAfter->done.load(std::memory_order_acquire)) operation->after.push_back(alsoAfter);
        // The legacy stream waits for the blocking streams of its device, and they
        // wait for it; non-blocking streams are ordered with neither.
        if (isDefaultStream(stream)) {
            for (CUstream_st* other : streams_) {
                if (other->device != owner || (other->flags & cudaStreamNonBlocking) != 0) continue;
                if (other->tail && !other->tail->done.load(std::memory_order_acquire))
                    operation->after.push_back(other->tail);
            }
        } else if ((stream->flags & cudaStreamNonBlocking) == 0) {
            const OperationPtr& legacy = legacyTail_[owner];
            if (legacy && !legacy->done.load(std::memory_order_acquire)) operation->after.push_back(legacy);
        }
        // The previous tail stays reachable only through this operation's after list until it
        // runs.
        slot = operation;
        // Operations on late streams are not counted; counted records the choice so complete
        // decrements only what was added, even if the lateness changes later.
        const bool late = isDefaultStream(stream) ? legacyLate_ : stream->late;
        if (!late) {
            operation->counted = true;
            pending_.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    if (!strict()) complete(operation);
    return operation;
}

void WorkQueue::complete(const OperationPtr& operation) {
    if (!operation || operation->done.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(running_);
    // Depth-first over what each operation follows, without recursion: chains of
    // pending work can be long.
    std::vector<Operation*> pending{operation.get()};
    while (!pending.empty()) {
        Operation* top = pending.back();
        // One operation can be pushed twice through shared predecessors (A follows B and C, both
        // follow D), so it may already be done when it reaches the top.
        if (top->done.load(std::memory_order_relaxed)) {
            pending.pop_back();
            continue;
        }
        bool ready = true;
        for (const OperationPtr& before : top->after) {
            if (!before->done.load(std::memory_order_relaxed)) {
                pending.push_back(before.get());
                ready = false;
            }
        }
        // top stays on the stack under its predecessors; once they have run it is visited again
        // and runs.
        if (!ready) continue;
        if (top->work) top->work();
        // Dropping the function and the links frees captured state and lets finished chains be
        // released.
        top->work = nullptr;
        top->after.clear();
        // Set after the work with release ordering, so a reader that sees done through an acquire
        // load also sees the work's writes.
        top->done.store(true, std::memory_order_release);
        if (top->counted) pending_.fetch_sub(1, std::memory_order_acq_rel);
        pending.pop_back();
    }
}

OperationPtr WorkQueue::tail(int device, cudaStream_t stream) {
    std::lock_guard<std::mutex> lock(queue_);
    return isDefaultStream(stream) ? legacyTail_[device] : stream->tail;
}

void WorkQueue::completeStream(int device, cudaStream_t stream) { complete(tail(device, stream)); }

void WorkQueue::completeDevice(int device, bool includeLate) {
    std::vector<OperationPtr> tails;
    {
        std::lock_guard<std::mutex> lock(queue_);
        // The tail may be null when nothing was issued; complete ignores null.
        if (includeLate || !legacyLate_) tails.push_back(legacyTail_[device]);
        for (CUstream_st* stream : streams_)
            if (stream->device == device && (includeLate || !stream->late)) tails.push_back(stream->tail);
    }
    for (const OperationPtr& operation : tails) complete(operation);
}

void WorkQueue::completeAll() {
    for (int device = 0; device < kDeviceCount; ++device) completeDevice(device, false);
}

void WorkQueue::setLate(cudaStream_t stream, bool late) {
    std::lock_guard<std::mutex> lock(queue_);
    if (isDefaultStream(stream)) {
        legacyLate_ = late;
    } else if (streams_.count(stream) != 0) {
        stream->late = late;
    }
}

void WorkQueue::addStream(cudaStream_t stream) {
    std::lock_guard<std::mutex> lock(queue_);
    streams_.insert(stream);
}

void WorkQueue::removeStream(cudaStream_t stream) {
    std::lock_guard<std::mutex> lock(queue_);
    streams_.erase(stream);
}

}  // namespace cudaStandin::detail
