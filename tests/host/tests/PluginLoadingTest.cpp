// Loading plug-in binaries: bundles and bare files, broken modules, plug-ins
// that offer nothing, and the load and unload actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/TestHost.h"
#include "support/TestEnvironment.h"

using namespace orvix::testhost;

namespace {

// Each path runs on a fresh TestHost, so the bundle directory and the binary inside it are tested
// separately. Both must report the same bundle path and the same single plug-in record.
TEST(PluginLoading, BundleDirectoryAndBinaryPathFindTheSamePlugin) {
  for (const char* path : {FAKE_CROSSDISSOLVE_BUNDLE, FAKE_CROSSDISSOLVE_BINARY}) {
    TestHost host;
    std::string error;
    // ASSERT ends the test here on failure, because plugins()[0] below would otherwise index an
    // empty list.
    ASSERT_TRUE(host.loadBinary(path, &error)) << error;
    EXPECT_EQ(host.bundlePath(), FAKE_CROSSDISSOLVE_BUNDLE);
    EXPECT_EQ(host.setHostStatus(), kOfxStatOK);
    ASSERT_EQ(host.pluginCount(), 1);
    const PluginRecord& r = host.plugins()[0];
    EXPECT_EQ(r.identifier, "org.orvix.test.FakeCrossDissolve");
    EXPECT_EQ(r.api, kOfxImageEffectPluginApi);
    EXPECT_EQ(r.apiVersion, 1);
    EXPECT_EQ(r.versionMajor, 1u);
    EXPECT_EQ(r.versionMinor, 2u);
  }
}

// Each bad path must fail, and its error text must contain the listed phrase. The host must be
// left with no binary and no plug-ins, and loadPlugin(0) must be refused.
TEST(PluginLoading, UnloadableFilesFailWithAReason) {
  testing_support::TempFolder folder("orvix_not_a_binary_");
  const std::string textFile = folder.file("NotABinary.ofx");
  // The unnamed ofstream is closed at the end of this statement, so the text is on disk before
  // loadBinary opens the file.
  std::ofstream(textFile) << "not a shared library\n";
  const struct {
    const char* path;
    const char* reasonContains;
  } cases[] = {
      {"/nonexistent/Nothing.ofx", "no plug-in binary"},
      {"/nonexistent/Nothing.ofx.bundle", "no plug-in binary"},
      {FAKE_NO_ENTRY_POINTS_BINARY, "OfxGetNumberOfPlugins"},
      {textFile.c_str(), "cannot load"},
  };
  for (const auto& c : cases) {
    TestHost host;
    std::string error;
    // The path goes into the failure message so a broken case can be named.
    EXPECT_FALSE(host.loadBinary(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.reasonContains), std::string::npos) << error;
    EXPECT_FALSE(host.binaryLoaded());
    EXPECT_EQ(host.pluginCount(), 0);
    EXPECT_NE(host.loadPlugin(0), kOfxStatOK);
  }
  std::filesystem::remove(textFile);
}

// A binary that reports zero plug-ins still loads. Index 0 is then out of range for both
// loadPlugin and describeAll, and no action reaches any plug-in.
TEST(PluginLoading, ABinaryWithZeroPluginsLoadsAndOffersNothing) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.loadBinary(FAKE_ZERO_PLUGINS_BINARY, &error)) << error;
  EXPECT_EQ(host.pluginCount(), 0);
  EXPECT_EQ(host.loadPlugin(0), kOfxStatErrBadIndex);
  EXPECT_EQ(host.describeAll(), kOfxStatErrBadIndex);
  EXPECT_TRUE(host.actionLog().empty());
}

// unloadBinary on a host with a loaded plug-in must first log the unload action. The log then
// holds exactly two entries: load first, unload last.
TEST(PluginLoading, LoadAndUnloadActionsBracketThePluginsLife) {
  TestHost host;
  ASSERT_TRUE(host.loadBinary(FAKE_CROSSDISSOLVE_BINARY));
  ASSERT_EQ(host.loadPlugin(0), kOfxStatOK);
  EXPECT_TRUE(host.pluginLoaded());
  host.unloadBinary();
  const auto log = host.actionLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.front().action, kOfxActionLoad);
  EXPECT_EQ(log.back().action, kOfxActionUnload);
  EXPECT_FALSE(host.binaryLoaded());
}

// The OfxHost given to the plug-in has a null host description here. Loading and describing must
// still succeed.
TEST(PluginLoading, AHostWithoutADescriptionStillServesSuites) {
  TestHost host(HostConfig::noDescription());
  EXPECT_EQ(host.ofxHost()->host, nullptr);
  ASSERT_TRUE(host.loadBinary(FAKE_CROSSDISSOLVE_BINARY));
  EXPECT_EQ(host.describeAll(), kOfxStatOK);
}

}  // namespace
