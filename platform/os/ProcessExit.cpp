/*
 * An atomic flag keeps the detach report, so any thread reads it without a lock.
 */
#include "os/ProcessExit.h"

#include <atomic>

namespace orvix::os {

namespace {
std::atomic<bool> ending {false};
}  // namespace

void noteModuleDetach(bool processEnding) { ending.store(processEnding); }

bool processIsEnding() { return ending.load(); }

}  // namespace orvix::os
