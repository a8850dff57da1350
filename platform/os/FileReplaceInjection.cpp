/*
 * Keeps one pending test-injected failure of a file-replace step behind a mutex:
 * injectFileReplaceFailure arms or disarms it, and injectedFailureAt answers and uses it up one
 * attempt at a time.
 */
#include "os/FileReplaceInjection.h"

#include <mutex>

namespace orvix::os {

namespace {

struct PendingFailure {
    std::mutex mutex;
    FileReplaceStep step = FileReplaceStep::None;
    int remaining = 0;  // negative: every attempt
};

PendingFailure& pendingFailure() {
    static PendingFailure pending;
    return pending;
}

}  // namespace

void injectFileReplaceFailure(FileReplaceStep step, int times) {
    PendingFailure& pending = pendingFailure();
    std::lock_guard<std::mutex> guard(pending.mutex);
    pending.step = times == 0 ? FileReplaceStep::None : step;
    pending.remaining = times;
}

namespace detail {

bool injectedFailureAt(FileReplaceStep step) {
    if (step == FileReplaceStep::None) return false;
    PendingFailure& pending = pendingFailure();
    std::lock_guard<std::mutex> guard(pending.mutex);
    if (pending.step != step) return false;
    // A positive count runs down and disarms at zero, so times 2 fails two attempts; a negative
    // count never changes.
    if (pending.remaining > 0 && --pending.remaining == 0) pending.step = FileReplaceStep::None;
    return true;
}

}  // namespace detail
}  // namespace orvix::os
