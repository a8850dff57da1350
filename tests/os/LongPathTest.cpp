// Paths beyond MAX_PATH: the file dialog takes selections of up to 32,767 characters, and every
// later use of such a path must work whether or not the host is long-path aware.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "os/LogFile.h"
#include "os/Os.h"
#include "os/RegularFile.h"
#include "os/windows/WideText.h"
#include "support/TestEnvironment.h"

namespace {

using namespace orvix::os;

std::string longTail(std::size_t length) {
    std::string tail;
    while (tail.size() < length) tail += "\\a folder with a long name";
    return tail;
}

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(LongPaths, LongAbsolutePathsTakeTheLongForm) {
    const std::string tail = longTail(300);
    struct Case {
        const char* what;
        std::string path;
        std::wstring expected;
    };
    const Case cases[] = {
        {"short", "C:\\music\\song.wav", L"C:\\music\\song.wav"},
        {"long drive path", "C:" + tail + "\\song.wav", wide("\\\\?\\C:" + tail + "\\song.wav")},
        {"long with forward slashes and dots", "C:/music/./x/.." + tail + "\\song.wav",
         wide("\\\\?\\C:\\music" + tail + "\\song.wav")},
        {"long network path", "\\\\server\\share" + tail + "\\song.wav",
         wide("\\\\?\\UNC\\server\\share" + tail + "\\song.wav")},
        {"already in the long form", "\\\\?\\C:" + tail, wide("\\\\?\\C:" + tail)},
        {"a device path", "\\\\.\\pipe" + tail, wide("\\\\.\\pipe" + tail)},
        {"long but relative", "music" + tail, wide("music" + tail)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemPath(c.path), c.expected) << c.what;
    }
}

// Every call of the file layer on a path of some 400 characters. Wine takes long plain paths
// itself, so under Wine this checks the layer end to end and the test above checks the form.
TEST(LongPaths, TheFileLayerWorksBeyondMaxPath) {
    testing_support::TempFolder temp;
    const std::string folder = temp.path + longTail(400);
    ASSERT_GT(folder.size(), static_cast<std::size_t>(MAX_PATH));
    ASSERT_TRUE(createDirectories(folder));
    EXPECT_TRUE(isDirectory(folder));
    const std::string file = folder + "\\preset.xml";
    std::string error;
    ASSERT_TRUE(replaceFileAtomically(file, "<preset/>", &error)) << error;
    EXPECT_TRUE(fileExists(file));
    std::string content;
    EXPECT_EQ(readRegularFile(file, 1024, content), FileReadStatus::Ok);
    EXPECT_EQ(content, "<preset/>");
    ASSERT_EQ(listDirectory(folder).size(), 1u);
    EXPECT_EQ(regularFileSize(file), 9);
    {
        AppendOnlyFile log = AppendOnlyFile::open(folder + "\\log.txt");
        ASSERT_TRUE(log.isOpen());
        EXPECT_TRUE(log.append("entry\n"));
        EXPECT_TRUE(log.isFileAt(folder + "\\log.txt"));
    }
    EXPECT_TRUE(renameFile(file, folder + "\\renamed.xml"));
    EXPECT_TRUE(removeFile(folder + "\\renamed.xml"));
    EXPECT_TRUE(removeFile(folder + "\\log.txt"));
    // The temporary folder goes with its long content: removed here through the long form.
    for (std::string path = folder; path.size() > temp.path.size(); path.erase(path.find_last_of('\\'))) {
        RemoveDirectoryW(systemPath(path).c_str());
    }
}

}  // namespace
