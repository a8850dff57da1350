#pragma once
// The pending test-injected failure of replaceFileAtomically, shared by both implementations.

#include "os/Os.h"

namespace orvix::os::detail {

// True for each attempt at the step a test asked to fail, as many times as it asked.
bool injectedFailureAt(FileReplaceStep step);

}  // namespace orvix::os::detail
