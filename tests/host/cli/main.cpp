// ofx_test_host: load an OpenFX plug-in into the test host; describe it or render a transition.
#include <exception>
#include <iostream>

#include "cli/CliArgs.h"
#include "cli/Commands.h"

// Parses the arguments, then runs the chosen command. A parse failure prints the error and the
// usage text and exits 2. Help prints the usage and exits 0. Describe, Render and Overlay return
// their own exit codes. An exception from a command prints its message and exits 1, as does a
// command value the switch does not list.
int main(int argc, char** argv) {
  using namespace orvix::testhost::cli;
  CliOptions options;
  std::string error;
  if (!parseArguments(argc, argv, options, error)) {
    std::cerr << "error: " << error << "\n" << usageText();
    return 2;
  }
  try {
    switch (options.command) {
      case CliOptions::Command::Help: std::cout << usageText(); return 0;
      case CliOptions::Command::Describe: return runDescribe(options);
      case CliOptions::Command::Render: return runRender(options);
      case CliOptions::Command::Overlay: return runOverlay(options);
    }
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
  }
  return 1;
}
