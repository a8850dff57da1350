#pragma once
// The pending test-injected failure of replaceFileAtomically, shared by both implementations.

#include "os/Os.h"

namespace orvix::os::detail {

// True once for the step a test asked to fail; the injection is then used up.
bool injectedFailureAt(FileReplaceStep step);

}  // namespace orvix::os::detail
