// Built without libpng: the render command reports that it is unavailable.
#include <iostream>

#include "cli/Commands.h"

namespace orvix::testhost::cli {

int runRender(const CliOptions&) {
  std::cerr << "error: this build of ofx_test_host has no PNG support (libpng not found)\n";
  return 1;
}

}  // namespace orvix::testhost::cli

namespace orvix::testhost::cli {

int runOverlay(const CliOptions&) {
  std::cerr << "error: this build of ofx_test_host has no PNG support (libpng not found)\n";
  return 1;
}

}  // namespace orvix::testhost::cli
