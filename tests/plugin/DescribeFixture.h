#pragma once
// Driving a plug-in bundle through the test host and reading back what it described.

#include <memory>
#include <string>
#include <vector>

#include "host/HostConfig.h"
#include "host/TestHost.h"

namespace describe_test {

using orvix::testhost::HostConfig;
using orvix::testhost::TestHost;

inline const char* const kTransition = "OfxImageEffectContextTransition";
inline const char* const kFilter = "OfxImageEffectContextFilter";
inline const char* const kGeneral = "OfxImageEffectContextGeneral";

// The folder this test process logs into (set up before any bundle loads).
std::string logFolder();
// The log of a bundle's effect, flushed by the bundle only on errors: read it after actions
// that log errors, or after the host unloaded the plug-in.
std::string readLog(const std::string& effectId);

// Loads the bundle and runs load, describe and describe in context for every context the
// plug-in offers. Fails the current test (and returns the host as it is) on any refusal.
std::unique_ptr<TestHost> describedHost(const std::string& bundle, const HostConfig& config);

// The host profiles the tests play, by key: "resolve", "fusion", "flame", "nuke", "unknown".
HostConfig hostProfile(const std::string& key);

// A parameter's string property as a list.
std::vector<std::string> stringsOf(const TestHost& host, const std::string& context, const std::string& param,
                                   const std::string& property);
// The page's children in order.
std::vector<std::string> pageChildren(const TestHost& host, const std::string& context, const std::string& page);
// Names of the parameters of the given OpenFX type, in definition order.
std::vector<std::string> paramsOfType(const TestHost& host, const std::string& context, const std::string& type);
// The parameter's parent group, or "" when it has none.
std::string parentOf(const TestHost& host, const std::string& context, const std::string& param);

}  // namespace describe_test
