// Opening the shared log without following what sits at its path.
#include "os/LogFile.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#include <winternl.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "core/TempFolder.h"
#include "os/LogLock.h"
#include "os/Os.h"

using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;
using orvix::os::AppendOnlyFile;
using orvix::os::LogOpenFailure;

// What is at the log's path may hold another process's entries: opening it never empties it.
TEST(LogFile, AppendsToRegularFilesOnlyAndNeverEmptiesThem) {
    TempFolder folder;
    const std::string path = folder.file("log.txt");
    writeFile(path, "kept\n");
    AppendOnlyFile file = AppendOnlyFile::open(path);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(orvix::os::regularFileSize(path), 5);
    EXPECT_TRUE(file.isFileAt(path));
    EXPECT_TRUE(file.append("added\n"));
    file.close();

    file = AppendOnlyFile::open(path);
    ASSERT_TRUE(file.isOpen());
    EXPECT_TRUE(file.append("again\r\n"));  // binary: written as given
    file.close();
    EXPECT_EQ(readFile(path), "kept\nadded\nagain\r\n");
}

// Rotation moves files only onto names nothing has, so that no move destroys a file another
// process has just made; and a file a process holds open, idle (as every log handle does), still
// moves and can be deleted.
TEST(LogFile, MovesOnlyOntoFreeNamesAndMovesHeldFiles) {
    TempFolder folder;
    const std::string a = folder.file("a.txt");
    const std::string b = folder.file("b.txt");
    const std::string moved = folder.file("moved.txt");
    writeFile(a, "a");
    writeFile(b, "b");
    EXPECT_FALSE(orvix::os::moveToFreeName(a, b));
    EXPECT_EQ(readFile(a), "a");
    EXPECT_EQ(readFile(b), "b");
    EXPECT_FALSE(orvix::os::moveToFreeName(folder.file("missing.txt"), moved));

    AppendOnlyFile held = AppendOnlyFile::open(a);
    ASSERT_TRUE(held.isOpen());
    EXPECT_TRUE(orvix::os::moveToFreeName(a, moved));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_TRUE(held.append("+held"));
    EXPECT_EQ(readFile(moved), "a+held");
    EXPECT_TRUE(orvix::os::removeFile(moved));
    held.close();
    EXPECT_FALSE(std::filesystem::exists(moved));

    EXPECT_NE(orvix::os::uniqueNameTag(), orvix::os::uniqueNameTag());
}

// A user whom the shared log refuses logs into a folder of their own, on both systems.
TEST(LogFile, TheUsersOwnLogFolder) {
#if defined(_WIN32)
    {
        const testing_support::ScopedEnv local("LOCALAPPDATA", "D:\\Users\\someone\\AppData\\Local");
        EXPECT_EQ(orvix::os::userLogFolder(), "D:\\Users\\someone\\AppData\\Local\\devezuzedi\\");
    }
    // Unset or relative: the folder as the shell knows it, never one relative to the host's.
    for (const char* unusable : {"", "AppData\\Local"}) {
        const testing_support::ScopedEnv local("LOCALAPPDATA", unusable);
        const std::string own = orvix::os::userLogFolder();
        ASSERT_GT(own.size(), 3u) << unusable;
        EXPECT_EQ(own[1], ':') << own;
        EXPECT_EQ(own.substr(own.size() - 12), "\\devezuzedi\\") << own;
    }
#else
    {
        const testing_support::ScopedEnv state("XDG_STATE_HOME", "/somewhere/state");
        EXPECT_EQ(orvix::os::userLogFolder(), "/somewhere/state/devezuzedi/");
    }
    const testing_support::ScopedEnv state("XDG_STATE_HOME", "relative");
    const testing_support::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(orvix::os::userLogFolder(), "/home/someone/.local/state/devezuzedi/");
#endif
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
        EXPECT_FALSE(AppendOnlyFile::open(folder.file(name), &failure).isOpen());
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

// The processes sharing a log take turns through a lock on a file beside it: one holder at a time,
// a wait that gives up, and a holder that dies (or closes) lets go. A process forked from the
// holder does not share its hold. The lock file is never one planted there.
TEST(LogFile, TheLogsLockHasOneHolderAtATime) {
    using namespace std::chrono_literals;
    TempFolder folder;
    const std::string path = folder.file("log.txt.lock");
    orvix::os::LogLock first;
    orvix::os::LogLock second;
    ASSERT_TRUE(first.open(path));
    ASSERT_TRUE(second.open(path));
    EXPECT_TRUE(first.acquire(0ms));
    EXPECT_FALSE(second.acquire(20ms));
    first.release();
    EXPECT_TRUE(second.acquire(0ms));
    second.close();
    EXPECT_TRUE(first.acquire(0ms));
#if !defined(_WIN32)
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t forked = ::fork();
    ASSERT_GE(forked, 0);
    if (forked == 0) {
        const char shared = first.acquire(0ms) ? 's' : 'n';  // the parent holds it
        ::_exit(::write(report[1], &shared, 1) == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(forked, &status, 0);
    char shared = 0;
    ASSERT_EQ(::read(report[0], &shared, 1), 1);
    EXPECT_EQ(shared, 'n') << "a forked child shared its parent's hold";
    first.release();

    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        orvix::os::LogLock own;
        const char held = own.open(path) && own.acquire(1000ms) ? 'h' : 'x';
        if (::write(report[1], &held, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    char held = 0;
    ASSERT_EQ(::read(report[0], &held, 1), 1);
    ASSERT_EQ(held, 'h');
    EXPECT_FALSE(first.acquire(20ms));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(first.acquire(1000ms)) << "a holder that died still holds the lock";
    ::close(report[0]);
    ::close(report[1]);
#endif
    first.close();

    const std::string target = folder.file("target.txt");
    writeFile(target, "untouched");
    std::filesystem::create_directory(folder.file("folder.lock"));
    std::vector<std::string> planted = {"folder.lock"};
    std::error_code linkRefused;
    std::filesystem::create_symlink(target, folder.file("link.lock"), linkRefused);
    if (!linkRefused) planted.push_back("link.lock");
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo(folder.file("pipe.lock").c_str(), 0600), 0);
    planted.push_back("pipe.lock");
#endif
    for (const std::string& name : planted) {
        orvix::os::LogLock refused;
        orvix::os::LogOpenFailure failure = orvix::os::LogOpenFailure::None;
        EXPECT_FALSE(refused.open(folder.file(name), &failure)) << name;
        EXPECT_NE(failure, orvix::os::LogOpenFailure::None) << name;
    }
    EXPECT_EQ(readFile(target), "untouched");
}

TEST(LogFile, NoticesWhenTheOpenFileIsNoLongerAtItsPath) {
    TempFolder folder;
    const std::string path = folder.file("log.txt");
    AppendOnlyFile file = AppendOnlyFile::open(path);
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
    AppendOnlyFile file = AppendOnlyFile::open(path);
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
// overwrite each other's entries. Wine's appends are not atomic across processes through any
// handle (processes writing long lines at once lose and tear lines there), so two processes racing
// would show nothing here: the access the handle holds is checked, and that appends through it
// stay whole rests on Windows' documented behaviour.
TEST(LogFile, AppendsThroughAHandleThatMayOnlyAppend) {
    TempFolder folder;
    const std::string path = folder.file("log.txt");
    writeFile(path, "old\n");
    AppendOnlyFile file = AppendOnlyFile::open(path);
    ASSERT_TRUE(file.isOpen());
    const ACCESS_MASK access = grantedAccess(file);
    EXPECT_NE(access & FILE_APPEND_DATA, 0u);
    EXPECT_EQ(access & FILE_WRITE_DATA, 0u);
    file.append("new\n");
    file.close();
    EXPECT_EQ(readFile(path), "old\nnew\n");
}
#endif
