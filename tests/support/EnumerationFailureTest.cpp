// A hook that throws leaves the host a binary with no plug-in, not a crash.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "ofxsPluginFactory.h"

TEST(EnumerationFailure, ThrowingHookLeavesZeroPluginsAndAnError) {
  LogCapture log;
  EXPECT_EQ(OfxGetNumberOfPlugins(), 0);
  EXPECT_TRUE(log.hasError("Failed to parse embedded XML"));
  EXPECT_EQ(OfxGetPlugin(0), nullptr);
  EXPECT_EQ(OfxGetNumberOfPlugins(), 0);  // the hook is not asked again
}
