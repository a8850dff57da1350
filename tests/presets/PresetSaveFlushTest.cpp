// A saved preset is on the disk before it takes the old one's place: the new file is flushed
// (fsync) while the old preset is still whole under its name, and a flush the disk refuses keeps
// the old preset. Watched at the system call itself, so a save that skipped the flush is caught.
// Linux only: the test puts its own fsync in front of the C library's.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "PresetTestSupport.h"
#include "definition/XMLEffectDefinition.h"
#include "presets/PresetManager.h"

using namespace preset_test;

namespace {

// What the fsync calls of a watched save saw.
struct FlushWatch {
    std::mutex mutex;
    bool active = false;
    std::string target;             // the preset being saved
    int failWith = 0;               // an errno to answer with, 0 to flush for real
    std::vector<std::string> flushed;        // the file each call flushed
    std::vector<std::string> targetAtFlush;  // the preset's content at that moment
};

FlushWatch& watch() {
    static FlushWatch instance;
    return instance;
}

std::string pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char resolved[PATH_MAX] = {0};
    const ssize_t length = ::readlink(link, resolved, sizeof resolved - 1);
    return length > 0 ? std::string(resolved, static_cast<std::size_t>(length)) : std::string();
}

class WatchedSave {
public:
    WatchedSave(const std::string& target, int failWith) {
        FlushWatch& w = watch();
        std::lock_guard<std::mutex> guard(w.mutex);
        w.flushed.clear();
        w.targetAtFlush.clear();
        w.target = target;
        w.failWith = failWith;
        w.active = true;
    }
    ~WatchedSave() {
        std::lock_guard<std::mutex> guard(watch().mutex);
        watch().active = false;
    }
};

const std::string kDefinition = readFile(PRESET_TYPES_XML);

}  // namespace

extern "C" int fsync(int fd) {
    FlushWatch& w = watch();
    {
        std::lock_guard<std::mutex> guard(w.mutex);
        if (w.active) {
            w.flushed.push_back(pathOf(fd));
            w.targetAtFlush.push_back(readFile(w.target));
            if (w.failWith != 0) {
                errno = w.failWith;
                return -1;
            }
        }
    }
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real != nullptr ? real(fd) : 0;
}

TEST(PresetSaveFlush, TheNewPresetIsFlushedWhileTheOldOneIsStillWhole) {
    XMLEffectDefinition definition;
    ASSERT_TRUE(definition.parseFromEmbeddedXML(kDefinition.c_str()));
    TempDir folder;
    const std::string path = folder.file("look.xml");
    writeFile(path, "old");
    {
        WatchedSave watched(path, 0);
        ASSERT_TRUE(PresetManager::savePresetFile(path, "Flush", "1", {{"strength", ParamValue(4.0)}}, definition));
    }
    FlushWatch& w = watch();
    ASSERT_FALSE(w.flushed.empty()) << "the new preset was never flushed to the disk";
    // The first flush is of the new content, under another name, with the old preset in place.
    EXPECT_NE(w.flushed.front(), path);
    char folderPath[PATH_MAX] = {0};
    ASSERT_NE(::realpath(folder.path.c_str(), folderPath), nullptr);
    EXPECT_EQ(w.flushed.front().rfind(std::string(folderPath) + "/", 0), 0u) << w.flushed.front();
    EXPECT_EQ(w.targetAtFlush.front(), "old");
    EXPECT_NE(readFile(path).find("strength"), std::string::npos);
}

TEST(PresetSaveFlush, AFlushTheDiskRefusesKeepsTheOldPreset) {
    XMLEffectDefinition definition;
    ASSERT_TRUE(definition.parseFromEmbeddedXML(kDefinition.c_str()));
    TempDir folder;
    const std::string path = folder.file("look.xml");
    writeFile(path, "old");
    UnitLog log;
    {
        WatchedSave watched(path, EIO);
        EXPECT_FALSE(PresetManager::savePresetFile(path, "Flush", "1", {{"strength", ParamValue(4.0)}}, definition));
    }
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string> {"look.xml"});
    EXPECT_TRUE(log.contains("[ERROR] Failed to save preset: " + path)) << log.text();
    EXPECT_TRUE(log.contains("(flush: ")) << log.text();
}
