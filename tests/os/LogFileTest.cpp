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

TEST(LogFile, AppendsToRegularFilesOnlyAndTruncatesOnRequest) {
    TempFolder folder;
    const std::string path = folder.file("log.txt");
    writeFile(path, "kept\n");
    std::FILE* file = orvix::os::openRegularFileForAppend(path, false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::ftell(file), 5);  // positioned at the end for the size check
    EXPECT_TRUE(orvix::os::isSameFile(file, path));
    std::fputs("added\n", file);
    std::fclose(file);
    EXPECT_EQ(readFile(path), "kept\nadded\n");

    file = orvix::os::openRegularFileForAppend(path, true);
    ASSERT_NE(file, nullptr);
    std::fputs("fresh\r\n", file);  // binary: written as given
    std::fclose(file);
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
        std::FILE* file = orvix::os::openRegularFileForAppend(folder.file(name), true);
        EXPECT_EQ(file, nullptr);
        if (file != nullptr) std::fclose(file);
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
    std::FILE* file = orvix::os::openRegularFileForAppend(path, true);
    ASSERT_NE(file, nullptr);
    std::filesystem::rename(path, path + ".1");
    EXPECT_FALSE(orvix::os::isSameFile(file, path));
    writeFile(path, "");
    EXPECT_FALSE(orvix::os::isSameFile(file, path));
    std::fclose(file);
}

#if defined(_WIN32)
namespace {

// The access rights the handle under `file` was opened with, as the system records them.
ACCESS_MASK grantedAccess(std::FILE* file) {
    using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    PUBLIC_OBJECT_BASIC_INFORMATION info {};
    if (query == nullptr ||
        query(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), ObjectBasicInformation, &info, sizeof info,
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
        std::FILE* file = orvix::os::openRegularFileForAppend(path, truncate);
        ASSERT_NE(file, nullptr);
        const ACCESS_MASK access = grantedAccess(file);
        EXPECT_NE(access & FILE_APPEND_DATA, 0u);
        EXPECT_EQ(access & FILE_WRITE_DATA, 0u);
        std::fputs("new\n", file);
        std::fclose(file);
    }
    EXPECT_EQ(readFile(path), "new\n");
}
#endif
