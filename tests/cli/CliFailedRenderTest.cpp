// A render that the plug-in cannot do: the device answers as a machine without a usable CUDA
// driver does. The test host must not claim frames it never wrote, and must say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "orvix_cuda_standin_controls.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace orvix::testhost::cli;

TEST(CliFailedRender, SaysNoFrameWasWrittenGivesThePluginsReasonAndFails) {
  testing_support::TempFolder scratch{"orvix_cli_failed_"};
  const fs::path folder = scratch.path;
  fs::create_directories(folder / "log");
  const testing_support::ScopedEnv logFolder("ORVIX_PUBLIC_DIR", (folder / "log").string());

  CliOptions options;
  options.command = CliOptions::Command::Render;
  options.bundle = ORVIX_VEIL_TEST_BUNDLE_DIR;  // the copy that shares the stand-in with this test
  options.width = 32;
  options.height = 18;
  options.frames = 3;
  options.outDir = (folder / "out").string();

  // The sheet of an earlier render must not pass for this one's result.
  fs::create_directories(folder / "out");
  std::ofstream(folder / "out" / "contact_sheet.png") << "older";

  for (const char* call : {"cudaMalloc", "cudaMallocPitch", "cudaMallocArray", "cudaMallocHost", "cudaHostAlloc"})
    cudaStandin::injectFailure(call, cudaErrorInsufficientDriver, 0, -1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = runRender(options);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  cudaStandin::clearInjectedFailures();

  EXPECT_NE(status, 0);
  EXPECT_EQ(out.find("frames written to"), std::string::npos) << out;
  EXPECT_NE(err.find("error: no frame was written"), std::string::npos) << err;
  EXPECT_NE(err.find("orvix_veil_plugin_log.txt) says:"), std::string::npos) << err;
  EXPECT_NE(err.find("[ERROR] "), std::string::npos) << err;
  EXPECT_NE(err.find("CUDA driver version is insufficient for CUDA runtime version"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(folder / "out" / "frame_0001.png"));
  EXPECT_FALSE(fs::exists(folder / "out" / "contact_sheet.png"));
}
