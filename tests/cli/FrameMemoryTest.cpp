// A render larger than the machine's free memory is refused in words before it starts.
#include "cli/FrameMemory.h"

#include <gtest/gtest.h>

#include "os/SystemMemory.h"

using namespace orvix::testhost::cli;

TEST(FrameMemory, ARenderLargerThanTheFreeMemoryIsRefusedInWords) {
  constexpr std::uint64_t kGB = 1000000000;
  // The 261 KB 16384x16384 PNG that once ran a machine out of memory at 5.2 GB.
  const std::uint64_t huge = renderMemoryBytes(16384, 16384, 16384ull * 16384 * 20);
  EXPECT_GT(huge, 5 * kGB);
  const std::string refused = memoryRefusal(16384, 16384, 60 * kGB, 5 * kGB);
  EXPECT_EQ(refused,
            "a render of 16384x16384 frames needs about 60.0 GB of memory, but this machine has 5.0 GB free; "
            "render a smaller frame (--width and --height) or free memory");

  EXPECT_EQ(memoryRefusal(1920, 1080, renderMemoryBytes(1920, 1080, 0), 5 * kGB), "");
  EXPECT_EQ(memoryRefusal(16384, 16384, huge, 0), "") << "a system that does not say refuses nothing";
  // A render's memory grows with its pixels, and with pictures that take more to decode than the
  // frames take to render.
  EXPECT_LT(renderMemoryBytes(1920, 1080, 0), renderMemoryBytes(3840, 2160, 0));
  EXPECT_LT(renderMemoryBytes(1920, 1080, 0), renderMemoryBytes(1920, 1080, 16384ull * 16384 * 24));
}

// Peaks measured on whole renders of three frames (the maximum resident set of ofx_test_host
// render, under /usr/bin/time -v). The estimate covers each and stays near it: an 8K render that
// peaks at 5.85 GB was refused with 7 GB free when the estimate said 7.6 GB.
TEST(FrameMemory, TheEstimateCoversMeasuredRendersWithASmallMargin) {
  const struct {
    const char* what;
    int width, height;
    std::uint64_t decodeBytes;
    std::uint64_t measured;
  } renders[] = {
      {"1920x1080, test patterns", 1920, 1080, 0, 397272ull * 1024},
      {"3840x2160, test patterns", 3840, 2160, 0, 1468752ull * 1024},
      {"7680x4320, test patterns", 7680, 4320, 0, 5715396ull * 1024},
      // Two 8-bit pictures of 2.8 MB each: the decoded pictures are gone before the frames render.
      {"3840x2160, two 8-bit pictures", 3840, 2160, 2 * (2900000ull + 3840ull * 2160 * (4 + 16)), 1474320ull * 1024},
  };
  for (const auto& r : renders) {
    SCOPED_TRACE(r.what);
    const std::uint64_t estimate = renderMemoryBytes(r.width, r.height, r.decodeBytes);
    EXPECT_GE(estimate, r.measured);
    EXPECT_LE(estimate, r.measured + r.measured / 5) << "refuses renders the machine can hold";
  }
}

TEST(FrameMemory, TheSystemSaysHowMuchMemoryIsFree) {
  const std::uint64_t available = orvix::os::availableMemoryBytes();
  EXPECT_GT(available, 16u << 20);
}
