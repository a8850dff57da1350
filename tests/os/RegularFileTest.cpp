#include "os/RegularFile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestEnvironment.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace orvix::os;
using testing_support::TempFolder;
using testing_support::writeFile;

TEST(RegularFileRead, ReadsARegularFileWithinTheLimitAndRefusesOneOverIt) {
    TempFolder folder;
    const std::string path = folder.file("preset.txt");
    writeFile(path, "0123456789");
    std::string content = "stale";
    EXPECT_EQ(readRegularFile(path, 10, content), FileReadStatus::Ok);
    EXPECT_EQ(content, "0123456789");
    EXPECT_EQ(readRegularFile(path, 9, content), FileReadStatus::TooLarge);
    EXPECT_TRUE(content.empty());
    EXPECT_TRUE(isReadableRegularFile(path));
}

TEST(RegularFileRead, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempFolder folder;
    std::string content;
    EXPECT_EQ(readRegularFile(folder.file("missing"), 100, content), FileReadStatus::NotFound);
    EXPECT_EQ(readRegularFile(folder.path, 100, content), FileReadStatus::NotRegularFile);
    EXPECT_FALSE(isReadableRegularFile(folder.path));
#ifdef _WIN32
    EXPECT_EQ(readRegularFile("NUL", 100, content), FileReadStatus::NotRegularFile);
#else
    // A FIFO nobody writes would block a plain open forever; a link to an endless device would
    // fill memory.
    const std::string fifo = folder.file("planted.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readRegularFile(fifo, 100, content), FileReadStatus::NotRegularFile);
    EXPECT_FALSE(isReadableRegularFile(fifo));
    const std::string link = folder.file("zero.link");
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    EXPECT_EQ(readRegularFile(link, 1u << 30, content), FileReadStatus::NotRegularFile);
    // A link to a regular file is read like the file.
    const std::string target = folder.file("real.txt");
    writeFile(target, "x");
    const std::string goodLink = folder.file("real.link");
    ASSERT_EQ(::symlink(target.c_str(), goodLink.c_str()), 0);
    EXPECT_EQ(readRegularFile(goodLink, 10, content), FileReadStatus::Ok);
    EXPECT_EQ(content, "x");
#endif
}

TEST(RegularFileRead, AnOpenFileReadsInChunksToItsEnd) {
    TempFolder folder;
    const std::string path = folder.file("data.bin");
    writeFile(path, std::string(100000, 'a'));
    FileReadStatus status = FileReadStatus::Unreadable;
    RegularFile file = RegularFile::open(path, &status);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(status, FileReadStatus::Ok);
    EXPECT_EQ(file.size(), 100000u);
    RegularFile moved = std::move(file);
    EXPECT_FALSE(file.isOpen());
    char buffer[4096];
    std::uint64_t total = 0;
    for (std::int64_t got; (got = moved.read(buffer, sizeof buffer)) > 0;) total += static_cast<std::uint64_t>(got);
    EXPECT_EQ(total, 100000u);
}

}  // namespace

// The size at open is only a first answer: a file may grow while it is read, and a /proc file
// reports 0 yet is "regular" and holds more. The read stops at the limit all the same.
TEST(RegularFileRead, AFileHoldingMoreThanItsSizeSaidStopsAtTheLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "no /proc on Windows";
#else
    const std::string path = "/proc/self/status";
    RegularFile file = RegularFile::open(path, nullptr);
    if (!file.isOpen()) GTEST_SKIP() << "no readable " << path << " here";
    ASSERT_EQ(file.size(), 0u) << "the case needs a file whose size says less than it holds";
    std::string whole;
    ASSERT_EQ(readRegularFile(path, 1u << 20, whole), FileReadStatus::Ok);
    ASSERT_GT(whole.size(), 64u);
    std::string content = "stale";
    EXPECT_EQ(readRegularFile(path, 64, content), FileReadStatus::TooLarge);
    EXPECT_TRUE(content.empty());
#endif
}
