/*
 * Loads a plug-in bundle into the test host, runs its describe actions, and reads back parameters,
 * clips and the bundle's log. A namespace-scope initialiser points ORVIX_PUBLIC_DIR at one scratch
 * folder held for the whole process, so every bundle loaded through these helpers logs there.
 * readLog finds each effect's file in that folder by effect id. The query helpers only read an
 * already described TestHost and return empty results when a property is missing.
 */
#include "plugin/DescribeFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ofxParam.h"
#include "plugin/PluginTestSupport.h"
#include "support/TestEnvironment.h"

namespace describe_test {

namespace {

// One log folder for the whole process: a bundle keeps its log open from the first enumeration on.
plugin_test::ScratchFolder& processLogFolder()
{
    // Function-local static: it is built on the first call and kept until exit, so every bundle in
    // the process shares this folder.
    static plugin_test::ScratchFolder folder;
    return folder;
}

const bool logFolderReady = [] {
    testing_support::setEnv("ORVIX_PUBLIC_DIR", processLogFolder().path.c_str());
    return true;
}();

}  // namespace

std::string logFolder()
{
    (void)logFolderReady;
    return processLogFolder().path;
}

std::string readLog(const std::string& effectId)
{
    // For example, effect id desc_general gives <folder>/desc_general_plugin_log.txt.
    return plugin_test::readText(logFolder() + "/" + effectId + "_plugin_log.txt");
}

std::unique_ptr<TestHost> describedHost(const std::string& bundle, const HostConfig& config)
{
    (void)logFolderReady;
    auto host = std::make_unique<TestHost>(config);
    std::string error;
    EXPECT_TRUE(host->loadBinary(bundle, &error)) << error;
    EXPECT_EQ(host->pluginCount(), 1);
    // When no plug-in or several plug-ins load, describing is skipped. The failed count
    // expectation is reported, and the undescribed host is still returned.
    if (host->pluginCount() == 1) {
        EXPECT_EQ(host->describeAll(), kOfxStatOK) << "bundle " << bundle << " on host " << config.name;
    }
    return host;
}

HostConfig hostProfile(const std::string& key)
{
    HostConfig config;
    EXPECT_TRUE(HostConfig::byName(key, config)) << key;
    return config;
}

std::vector<std::string> stringsOf(const TestHost& host, const std::string& context, const std::string& param,
                                   const std::string& property)
{
    const auto& props = host.param(context, param).props;
    if (!props.has(property)) {
        return {};
    }
    return props.getStrings(property);
}

std::vector<std::string> pageChildren(const TestHost& host, const std::string& context, const std::string& page)
{
    return stringsOf(host, context, page, kOfxParamPropPageChild);
}

std::vector<std::string> paramsOfType(const TestHost& host, const std::string& context, const std::string& type)
{
    std::vector<std::string> names;
    for (const std::string& name : host.paramNames(context)) {
        if (host.param(context, name).type == type) {
            names.push_back(name);
        }
    }
    return names;
}

std::string parentOf(const TestHost& host, const std::string& context, const std::string& param)
{
    const auto& props = host.param(context, param).props;
    return props.has(kOfxParamPropParent) ? props.getString(kOfxParamPropParent) : std::string();
}

}  // namespace describe_test
