#pragma once
// The preset tests through the test host: a private user-preset folder per test, instances
// that have rendered once (so their handles are fetched), and the option lists the host shows.

#include <memory>
#include <string>
#include <vector>

#include "PresetTestSupport.h"
#include "host/TestHost.h"

namespace preset_test {

// Points APPDATA at a fresh folder for the test; userFolder() is where the effect's presets go.
class UserPresets {
public:
    explicit UserPresets(const std::string& shippedName);
    std::string folder() const;
    std::string file(const std::string& presetName) const;
    // Writes a minimal preset file.
    void add(const std::string& presetName, const std::string& params = "") const;
    // Every file below APPDATA, relative to it, sorted.
    std::vector<std::string> allFiles() const;

private:
    TempDir root;
    ScopedEnv appData;
    std::string shippedName;
};

std::vector<std::string> options(orvix::testhost::EffectInstance& instance, const std::string& choice);
std::vector<std::string> describedOptions(const orvix::testhost::TestHost& host, const std::string& choice);
bool isSecret(orvix::testhost::EffectInstance& instance, const std::string& choice);

// A filter or transition instance with its inputs set and one frame rendered.
std::unique_ptr<orvix::testhost::EffectInstance> renderedInstance(orvix::testhost::TestHost& host,
                                                                   const std::string& context);

orvix::testhost::HostConfig echoing(orvix::testhost::HostConfig config);

// The file with its creation time replaced by a fixed text.
std::string withoutCreationTime(const std::string& text);

}  // namespace preset_test
