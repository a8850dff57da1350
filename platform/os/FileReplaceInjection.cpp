#include "os/FileReplaceInjection.h"

#include <atomic>

namespace orvix::os {

namespace {
std::atomic<int> pendingFailure {static_cast<int>(FileReplaceStep::None)};
}  // namespace

void injectFileReplaceFailure(FileReplaceStep step) { pendingFailure.store(static_cast<int>(step)); }

namespace detail {

bool injectedFailureAt(FileReplaceStep step) {
    int expected = static_cast<int>(step);
    return step != FileReplaceStep::None &&
           pendingFailure.compare_exchange_strong(expected, static_cast<int>(FileReplaceStep::None));
}

}  // namespace detail
}  // namespace orvix::os
