#pragma once
// The commands of ofx_test_host. Each returns the process exit code.

#include "cli/CliArgs.h"

namespace orvix::testhost::cli {

int runDescribe(const CliOptions& options);
int runRender(const CliOptions& options);
int runOverlay(const CliOptions& options);

}  // namespace orvix::testhost::cli
