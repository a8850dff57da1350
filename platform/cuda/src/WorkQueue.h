// The device's work queues. Every copy, memset, launch and event record is an
// operation issued on a stream; it runs after what it must follow (the stream's
// previous operation, plus what the legacy default stream orders it after) and,
// in strict mode, not before something waits for it: a synchronisation, a
// query, an event, a blocking copy or a free. So code that forgets a wait reads
// memory the device has not written yet, as it would on a GPU. Outside strict
// mode an operation runs as soon as it is issued.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "standin/standin_runtime_types.h"

namespace cudaStandin::detail {

struct Operation {
    std::function<void()> work;                   // empty for markers (event records, waits)
    std::vector<std::shared_ptr<Operation>> after;  // run first; cleared once this ran
    std::atomic<bool> done{false};
    bool counted = false;  // counted in the pending work of its stream's lateness class (see pending())
};
using OperationPtr = std::shared_ptr<Operation>;

constexpr int kDeviceCount = 2;

class WorkQueue {
public:
    static WorkQueue& instance();
    // Runs what is pending, then deletes the queues when no stream is left; the
    // next call makes them afresh. Nothing else may call the runtime meanwhile.
    static void dropIfIdle();

    // Issues `work` on `stream` (a default-stream handle means the legacy stream
    // of `device`); `alsoAfter` is an extra operation to follow (an event's).
    OperationPtr issue(int device, cudaStream_t stream, std::function<void()> work,
                       const OperationPtr& alsoAfter = nullptr);
    // Runs `operation` and everything it follows.
    void complete(const OperationPtr& operation);
    // The last operation issued on a stream (null when none).
    OperationPtr tail(int device, cudaStream_t stream);
    void completeStream(int device, cudaStream_t stream);
    // Everything issued on a device, or on every device. Streams marked late are left alone
    // unless `includeLate` (a device synchronisation waits for them, a free does not).
    void completeDevice(int device, bool includeLate);
    void completeAll();
    // A default-stream handle marks the legacy default streams of every device.
    void setLate(cudaStream_t stream, bool late);
    // Operations issued and not yet run on streams not marked late (the legacy
    // default streams included unless marked).
    uint64_t pending() const { return pending_.load(std::memory_order_acquire); }

    void addStream(cudaStream_t stream);
    void removeStream(cudaStream_t stream);

    bool strict() const { return strict_.load(std::memory_order_acquire); }
    void setStrict(bool on) { strict_.store(on, std::memory_order_release); }

private:
    WorkQueue();
    OperationPtr& tailSlot(int device, cudaStream_t stream);  // queue mutex held

    std::mutex queue_;    // guards the tails and the stream list
    std::mutex running_;  // one operation runs at a time, as on one copy/compute engine
    OperationPtr legacyTail_[kDeviceCount];
    std::unordered_set<CUstream_st*> streams_;
    std::atomic<bool> strict_{true};
    bool legacyLate_ = false;  // under queue_
    std::atomic<uint64_t> pending_{0};
};

}  // namespace cudaStandin::detail
