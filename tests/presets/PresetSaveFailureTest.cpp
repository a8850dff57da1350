// A save that fails at any step leaves the preset it would have replaced exactly as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "PresetTestSupport.h"
#include "definition/XMLEffectDefinition.h"
#include "os/Os.h"
#include "presets/PresetManager.h"

using namespace preset_test;

namespace {

const std::string kDefinition = readFile(PRESET_TYPES_XML);

}  // namespace

TEST(PresetSaveFailure, EveryFailedStepKeepsTheOldPresetAndLeavesNoTemporary) {
    XMLEffectDefinition definition;
    ASSERT_TRUE(definition.parseFromEmbeddedXML(kDefinition.c_str()));
    const PresetValueMap values = {{"strength", ParamValue(4.0)}};
    const struct {
        orvix::os::FileReplaceStep step;
        const char* name;
    } steps[] = {
        {orvix::os::FileReplaceStep::Create, "create"}, {orvix::os::FileReplaceStep::Write, "write"},
        {orvix::os::FileReplaceStep::Flush, "flush"},   {orvix::os::FileReplaceStep::Close, "close"},
        {orvix::os::FileReplaceStep::Replace, "replace"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        TempDir folder;
        const std::string path = folder.file("look.xml");
        const std::string old = "<?xml version=\"1.0\"?>\n<preset><!-- the look to keep --></preset>\n";
        writeFile(path, old);
        UnitLog log;
        orvix::os::injectFileReplaceFailure(s.step, -1);  // a refusal that does not go away
        EXPECT_FALSE(PresetManager::savePresetFile(path, "Fail", "1", values, definition));
        orvix::os::injectFileReplaceFailure(orvix::os::FileReplaceStep::None);
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(folderEntries(folder.path), std::vector<std::string> {"look.xml"});
        EXPECT_TRUE(log.contains("[ERROR] Failed to save preset: " + path));
        EXPECT_TRUE(log.contains(std::string("(") + s.name + ": "));
        EXPECT_FALSE(log.contains("Preset saved"));
    }
}

// On Windows an indexer, a virus scanner or a sync client holding the old preset (or scanning the
// new file) refuses the replace for a moment: the save waits it out, for a bounded time, and the
// old preset stays whole until the new one takes its place.
#if defined(_WIN32)
TEST(PresetSaveFailure, ABrieflyRefusedReplaceIsTriedAgainForABoundedTime) {
    XMLEffectDefinition definition;
    ASSERT_TRUE(definition.parseFromEmbeddedXML(kDefinition.c_str()));
    const PresetValueMap values = {{"strength", ParamValue(4.0)}};
    TempDir folder;
    const std::string path = folder.file("look.xml");
    writeFile(path, "old");

    orvix::os::injectFileReplaceFailure(orvix::os::FileReplaceStep::Replace, 3);
    {
        UnitLog log;
        EXPECT_TRUE(PresetManager::savePresetFile(path, "Retry", "1", values, definition));
        EXPECT_FALSE(log.contains("Failed to save preset"));
    }
    orvix::os::injectFileReplaceFailure(orvix::os::FileReplaceStep::None);
    EXPECT_NE(readFile(path).find("strength"), std::string::npos);
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string> {"look.xml"});

    writeFile(path, "old");
    orvix::os::injectFileReplaceFailure(orvix::os::FileReplaceStep::Replace, -1);
    const auto started = std::chrono::steady_clock::now();
    {
        UnitLog log;
        EXPECT_FALSE(PresetManager::savePresetFile(path, "Retry", "1", values, definition));
        EXPECT_TRUE(log.contains("(replace: "));
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    orvix::os::injectFileReplaceFailure(orvix::os::FileReplaceStep::None);
    EXPECT_GE(waited, std::chrono::milliseconds(500));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string> {"look.xml"});
}

// The same with a real holder: a reader that keeps the old preset open without delete sharing for
// a moment, as a virus scanner does.
TEST(PresetSaveFailure, ASaveWaitsForAReaderHoldingTheOldPreset) {
    XMLEffectDefinition definition;
    ASSERT_TRUE(definition.parseFromEmbeddedXML(kDefinition.c_str()));
    TempDir folder;
    const std::string path = folder.file("look.xml");
    writeFile(path, "old");
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread scanner([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(reader);
    });
    UnitLog log;
    const bool saved = PresetManager::savePresetFile(path, "Held", "1", {{"strength", ParamValue(4.0)}}, definition);
    scanner.join();
    EXPECT_TRUE(saved);
    EXPECT_NE(readFile(path).find("strength"), std::string::npos);
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string> {"look.xml"});
}
#endif

TEST(PresetSaveFailure, AFullDiskKeepsTheOldPreset) {
    TempDir folder;
    XMLEffectDefinition definition;
    ASSERT_TRUE(definition.parseFromEmbeddedXML(kDefinition.c_str()));
    const std::string path = folder.file("look.xml");
    writeFile(path, "old");
    bool saved = true;
    {
        FileSizeLimit limit(64);
        if (!limit.active()) GTEST_SKIP() << "no file size limit on this system";
        saved = PresetManager::savePresetFile(path, "Fail", "1", {{"strength", ParamValue(4.0)}}, definition);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string> {"look.xml"});
    // The log file cannot grow under the limit either, so its entries are not checked here.
}

TEST(PresetSaveFailure, AFolderThatCannotBeMadeIsReported) {
    TempDir folder;
    XMLEffectDefinition definition;
    ASSERT_TRUE(definition.parseFromEmbeddedXML(kDefinition.c_str()));
    const std::string blocker = folder.file("blocker");
    writeFile(blocker, "a file where the folder should be");
    const std::string path = orvix::os::joinPath(orvix::os::joinPath(blocker, "presets"), "look.xml");
    UnitLog log;
    EXPECT_FALSE(PresetManager::savePresetFile(path, "Fail", "1", {{"strength", ParamValue(4.0)}}, definition));
    EXPECT_TRUE(log.contains("[ERROR] Failed to create preset directory: " + orvix::os::joinPath(blocker, "presets")));
    EXPECT_EQ(readFile(blocker), "a file where the folder should be");
}
