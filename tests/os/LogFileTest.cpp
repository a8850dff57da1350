// Opening the shared log without following what sits at its path.
#include "os/LogFile.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#include <winternl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "core/TempFolder.h"

using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;
using orvix::os::AppendOnlyFile;
using orvix::os::LogOpenFailure;

TEST(LogFile, AppendsToRegularFilesOnlyAndTruncatesOnRequest) {
    TempFolder folder;
    const std::string path = folder.file("log.txt");
    writeFile(path, "kept\n");
    AppendOnlyFile file = AppendOnlyFile::open(path, false);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(orvix::os::regularFileSize(path), 5);
    EXPECT_TRUE(file.isFileAt(path));
    EXPECT_TRUE(file.append("added\n"));
    file.close();
    EXPECT_EQ(readFile(path), "kept\nadded\n");

    file = AppendOnlyFile::open(path, true);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(orvix::os::regularFileSize(path), 0);
    EXPECT_TRUE(file.append("fresh\r\n"));  // binary: written as given
    file.close();
    EXPECT_EQ(readFile(path), "fresh\r\n");
}

TEST(LogFile, RefusesLinksPipesFoldersAndSecondNames) {
    TempFolder folder;
    const std::string target = folder.file("target.txt");
    writeFile(target, "untouched");
    std::filesystem::create_hard_link(target, folder.file("second_name"));
    std::filesystem::create_directory(folder.file("folder"));
    std::vector<std::string> planted = {"second_name", "folder"};
    std::error_code linkRefused;
    std::filesystem::create_symlink(target, folder.file("link"), linkRefused);
#if defined(_WIN32)
    // Windows lets only privileged users make symbolic links; where it refuses, so does an attacker.
    if (!linkRefused) planted.push_back("link");
#else
    ASSERT_FALSE(linkRefused) << linkRefused.message();
    planted.push_back("link");
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    planted.push_back("pipe");
#endif
    for (const std::string& name : planted) {
        SCOPED_TRACE(name);
        LogOpenFailure failure = LogOpenFailure::None;
        EXPECT_FALSE(AppendOnlyFile::open(folder.file(name), true, &failure).isOpen());
        EXPECT_NE(failure, LogOpenFailure::Denied) << "no reason to log elsewhere";
        EXPECT_NE(failure, LogOpenFailure::None);
        if (name != "second_name") {
            EXPECT_EQ(orvix::os::regularFileSize(folder.file(name)), -1);
        }
    }
    EXPECT_EQ(readFile(target), "untouched");
    if (!linkRefused) {
        EXPECT_FALSE(orvix::os::isRegularFile(folder.file("link")));
    }
    EXPECT_TRUE(orvix::os::isRegularFile(target));
}

TEST(LogFile, NoticesWhenTheOpenFileIsNoLongerAtItsPath) {
    TempFolder folder;
    const std::string path = folder.file("log.txt");
    AppendOnlyFile file = AppendOnlyFile::open(path, true);
    ASSERT_TRUE(file.isOpen());
    std::filesystem::rename(path, path + ".1");
    EXPECT_FALSE(file.isFileAt(path));
    writeFile(path, "");
    EXPECT_FALSE(file.isFileAt(path));
    EXPECT_TRUE(file.isFileAt(path + ".1"));
}

// One append is one system write, however long: a stdio stream would cut a long entry at its
// buffer's size, and another process's entry could land between the pieces.
TEST(LogFile, EachAppendIsOneSystemWrite) {
    TempFolder folder;
    const std::string path = folder.file("log.txt");
    AppendOnlyFile file = AppendOnlyFile::open(path, true);
    ASSERT_TRUE(file.isOpen());
    for (const std::size_t size : {std::size_t(10), std::size_t(10000), std::size_t(300000)}) {
        const std::uint64_t before = orvix::os::detail::appendWriteCount();
        EXPECT_TRUE(file.append(std::string(size, 'e')));
        EXPECT_EQ(orvix::os::detail::appendWriteCount() - before, 1u) << size;
    }
    file.close();
    EXPECT_EQ(orvix::os::regularFileSize(path), 310010);
}

#if defined(_WIN32)
namespace {

// The access rights the handle under `file` was opened with, as the system records them.
ACCESS_MASK grantedAccess(const AppendOnlyFile& file) {
    using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    PUBLIC_OBJECT_BASIC_INFORMATION info {};
    if (query == nullptr ||
        query(reinterpret_cast<HANDLE>(file.nativeHandle()), ObjectBasicInformation, &info, sizeof info,
              nullptr) < 0) {
        ADD_FAILURE() << "the handle's access cannot be read";
        return 0;
    }
    return info.GrantedAccess;
}

}  // namespace

// Windows appends atomically only through a handle that may write nowhere but at the end: with
// the right to write anywhere, the runtime's seek-then-write lets two processes sharing the log
// overwrite each other's entries. Wine appends the same way through both kinds of handle, so the
// access itself is checked; truncation must not widen it either.
TEST(LogFile, AppendsThroughAHandleThatMayOnlyAppend) {
    TempFolder folder;
    const std::string path = folder.file("log.txt");
    writeFile(path, "old\n");
    for (const bool truncate : {false, true}) {
        SCOPED_TRACE(truncate ? "truncated" : "appended");
        AppendOnlyFile file = AppendOnlyFile::open(path, truncate);
        ASSERT_TRUE(file.isOpen());
        const ACCESS_MASK access = grantedAccess(file);
        EXPECT_NE(access & FILE_APPEND_DATA, 0u);
        EXPECT_EQ(access & FILE_WRITE_DATA, 0u);
        file.append("new\n");
    }
    EXPECT_EQ(readFile(path), "new\n");
}
#endif
