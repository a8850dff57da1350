#pragma once
// Parses small definitions with the log at DEBUG in a private folder, so tests can read back
// what the parser reported.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/Logger.h"
#include "core/TempFolder.h"
#include "definition/XMLEffectDefinition.h"

namespace testing_support {

// The smallest pipeline a definition may have.
inline const char* const kMinimalPipeline = R"(<pipeline><process name="p"><cuda file="k.cu"/></process></pipeline>)";

// An effect with the required attributes around the given sections; a minimal pipeline is added
// unless `pipeline` replaces it.
inline std::string effectXml(const std::string& sections, const std::string& pipeline = kMinimalPipeline) {
    return R"(<effect name="Test Effect" category="Tests">)" + sections + pipeline + "</effect>";
}

class DefinitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::setEnv("ORVIX_PUBLIC_DIR", folder.path.c_str());
        Logger::getInstance().startSession("definition_test");
        Logger::getInstance().setLevel(LOG_DEBUG);
    }
    void TearDown() override { Logger::getInstance().setLevel(LOG_ERROR); }

    // Parses into a fresh definition; the log lines it wrote are in parseLog.
    bool parse(const std::string& xml) {
        definition = std::make_unique<XMLEffectDefinition>();
        const std::size_t before = currentLog().size();
        const bool ok = definition->parseFromEmbeddedXML(xml.c_str());
        parseLog = currentLog().substr(before);
        return ok;
    }

    std::string currentLog() const {
        Logger::getInstance().flush();
        return readFile(Logger::getInstance().getLogPath());
    }
    bool logged(const std::string& line) const { return parseLog.find(line + "\n") != std::string::npos; }

    TempFolder folder;
    std::unique_ptr<XMLEffectDefinition> definition;
    std::string parseLog;
};

}  // namespace testing_support
