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
  // A frame's memory grows with its pixels and with the pictures to decode.
  EXPECT_LT(renderMemoryBytes(1920, 1080, 0), renderMemoryBytes(3840, 2160, 0));
  EXPECT_LT(renderMemoryBytes(1920, 1080, 0), renderMemoryBytes(1920, 1080, 1));
}

TEST(FrameMemory, TheSystemSaysHowMuchMemoryIsFree) {
  const std::uint64_t available = orvix::os::availableMemoryBytes();
  EXPECT_GT(available, 16u << 20);
}
