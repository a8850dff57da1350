// What a host sees when it enumerates a bundle, and what the log says about it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "plugin/DescribeFixture.h"
#include "plugin/PluginTestSupport.h"

using namespace describe_test;
using plugin_test::contains;

TEST(Registration, ShippedBundleOffersExactlyOnePlugin)
{
    TestHost host(hostProfile("resolve"));
    std::string error;
    ASSERT_TRUE(host.loadBinary(ORVIX_VEIL_BUNDLE, &error)) << error;
    ASSERT_EQ(host.pluginCount(), 1);
    const auto& plugin = host.plugins().front();
    EXPECT_EQ(plugin.identifier, "com.dezarazidiza.orvix_veil");
    EXPECT_EQ(plugin.api, "OfxImageEffectPluginAPI");
    EXPECT_EQ(plugin.apiVersion, 1);
    EXPECT_EQ(plugin.versionMajor, 1u);
    EXPECT_EQ(plugin.versionMinor, 0u);
    ASSERT_EQ(host.loadPlugin(), kOfxStatOK);
    ASSERT_EQ(host.describe(), kOfxStatOK);  // describe flushes the log

    const std::string log = readLog("orvix_veil");
    const std::regex header(
        "=== orvix_veil Plugin Session Started ===\n"
        "Session time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n"
        "Log file: [^\n]*orvix_veil_plugin_log\\.txt\n"
        "Max log size: 2 MB, backups: 2\n"
        "\\[INFO\\] Creating factory for effect: orvix_veil\n"
        "\\[INFO\\] XML path: [^\n]*\n"
        "[^]*\\[INFO\\] Loaded XML from embedded binary \\(release build\\)\n");
    EXPECT_TRUE(std::regex_search(log, header, std::regex_constants::match_continuous)) << log;
    // The bundle the host loaded, wherever it is, not where an installer would have put it.
    const std::filesystem::path contents = std::filesystem::path(ORVIX_VEIL_BUNDLE).parent_path().parent_path();
    const std::string xmlPath = (contents / "effects" / "orvix_veil.xml").generic_string();
    std::smatch logged;
    ASSERT_TRUE(std::regex_search(log, logged, std::regex("\\[INFO\\] XML path: ([^\n]*)\n")));
    // Under Wine the system names the same file with a drive letter in front.
    const std::string said = logged[1].str();
    EXPECT_TRUE(said == xmlPath || (said.size() == xmlPath.size() + 2 && said.compare(2, std::string::npos, xmlPath) == 0 &&
                                    said[1] == ':'))
        << said << " is not " << xmlPath;
    // The shipped definition asks for ERROR: from the factory on, INFO and DEBUG lines stop.
    EXPECT_FALSE(contains(log, "Registered XML definition"));
    EXPECT_FALSE(contains(log, "GenericEffectFactory::describe completed successfully"));
}

TEST(Registration, DefinitionDebugLevelTakesEffectBeforeRegistration)
{
    auto host = describedHost(DESC_GENERAL_BUNDLE, hostProfile("unknown"));
    ASSERT_EQ(host->plugins().front().identifier, "com.dezarazidiza.desc_general");
    const std::string log = readLog("desc_general");
    EXPECT_TRUE(contains(log, "[INFO] Debug level set from XML: debug\n"));
    EXPECT_TRUE(contains(log, "[DEBUG] Registered XML definition for 'Desc General' with EffectDefinitionRegistry\n"));
    EXPECT_TRUE(contains(log, "[INFO] GenericEffectFactory::describe completed successfully\n"));
}

TEST(Registration, BrokenDefinitionLeavesNoPluginAndAWorkingHost)
{
    {
        TestHost host(hostProfile("resolve"));
        std::string error;
        ASSERT_TRUE(host.loadBinary(DESC_BROKEN_BUNDLE, &error)) << error;
        EXPECT_EQ(host.pluginCount(), 0);
        EXPECT_EQ(host.pluginCount(), 0);  // asking again does not bring a half-made factory
    }
    const std::string log = readLog("desc_broken");
    EXPECT_TRUE(contains(log, "=== desc_broken Plugin Session Started ===\n"));
    EXPECT_TRUE(contains(log, "[ERROR] Failed to parse embedded XML: Effect must have a category attribute\n")) << log;

    // The same host program goes on loading and describing other plug-ins.
    auto host = describedHost(ORVIX_VEIL_BUNDLE, hostProfile("resolve"));
    EXPECT_EQ(host->pluginCount(), 1);
}
