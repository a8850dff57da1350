#include "core/Logger.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/TempFolder.h"
#include "os/ProcessExit.h"

using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

#if defined(_WIN32)
// The module entry point of the OS layer, linked into this program too.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved);
#endif

struct LoggerTestAccess {
    static std::mutex& lock() { return Logger::getInstance().lock; }
    // A small limit, so that a test sees many rotations; undone by the fixture.
    static void setMaxLogBytes(std::int64_t bytes) { Logger::getInstance().maxLogBytes = bytes; }
    // Each backup pushed out keeps a second name in `folder`, ending in its size when it left.
    static void keepPushedOutIn(const std::string& folder) { Logger::getInstance().pushedOutFolder = folder; }
    // Flushes until nothing is pending: a flush leaves its block pending while another process
    // holds the log for longer than the flush waits.
    static void flushEverything() {
        Logger& logger = Logger::getInstance();
        for (int attempt = 0; attempt < 100; ++attempt) {
            logger.flush();
            {
                std::lock_guard<std::mutex> guard(logger.lock);
                if (logger.pending.empty()) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

namespace {

// Each test logs into its own folder under its own effect name.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::setEnv("ORVIX_PUBLIC_DIR", folder.path.c_str());
        Logger::getInstance().setLevel(LOG_ERROR);
    }
    void TearDown() override {
        Logger::getInstance().flush();
        LoggerTestAccess::setMaxLogBytes(Logger::kMaxLogBytes);
        LoggerTestAccess::keepPushedOutIn("");
    }

    std::string logPath(const std::string& effect) const { return folder.file(effect + "_plugin_log.txt"); }
    std::string readLog(const std::string& effect) const {
        Logger::getInstance().flush();
        return readFile(logPath(effect));
    }

    TempFolder folder;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Files under a rotation's names of its own (`.rotating-*`, `.leaving-*`): none may stay behind.
std::vector<std::string> filesSetAside(const std::string& logPath) {
    const std::filesystem::path log(logPath);
    const std::string name = log.filename().string();
    std::vector<std::string> aside;
    for (const auto& item : std::filesystem::directory_iterator(log.parent_path())) {
        const std::string other = item.path().filename().string();
        if (other.rfind(name + ".rotating", 0) == 0 || other.rfind(name + ".leaving", 0) == 0) aside.push_back(other);
    }
    return aside;
}

const std::regex kSessionHeader(
    "=== (\\w+) Plugin Session Started ===\n"
    "Session time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n"
    "Log file: [^\n]+_plugin_log\\.txt\n"
    "Max log size: 2 MB, backups: 2\n");

}  // namespace

TEST_F(LoggerTest, SessionStartsWithHeaderAndShiftsBackups) {
    writeFile(logPath("shift"), "previous log\n");
    writeFile(logPath("shift") + ".1", "newer backup\n");
    writeFile(logPath("shift") + ".2", "older backup\n");

    Logger::getInstance().startSession("shift");
    const std::string log = readLog("shift");

    std::smatch header;
    ASSERT_TRUE(std::regex_search(log, header, kSessionHeader, std::regex_constants::match_continuous)) << log;
    EXPECT_EQ(header[1], "shift");
    EXPECT_NE(log.find("Log file: " + logPath("shift") + "\n"), std::string::npos);
    EXPECT_EQ(readFile(logPath("shift") + ".1"), "previous log\n");
    EXPECT_EQ(readFile(logPath("shift") + ".2"), "newer backup\n");
    EXPECT_EQ(Logger::getInstance().getLogPath(), logPath("shift"));
}

TEST_F(LoggerTest, NewSessionClosesOldFileWithSwitchingLineWhateverTheLevel) {
    Logger& logger = Logger::getInstance();
    logger.startSession("first");
    logger.log(LOG_ERROR, "entry %d", 1);
    logger.startSession("first");  // the same name starts over too

    const std::vector<std::string> old = lines(readFile(logPath("first") + ".1"));
    ASSERT_GE(old.size(), 2u);
    EXPECT_EQ(old[old.size() - 2], "[ERROR] entry 1");
    EXPECT_EQ(old.back(), "[INFO] === Switching to new effect: first ===");

    logger.startSession("second");
    EXPECT_EQ(lines(readFile(logPath("first"))).back(), "[INFO] === Switching to new effect: second ===");
    EXPECT_TRUE(std::regex_search(readLog("second"), kSessionHeader));
}

TEST_F(LoggerTest, EntriesAreFilteredByLevelWithTheirPrefixes) {
    struct Case {
        LogLevel current;
        int entryLevel;
        bool written;
        const char* prefix;
    };
    const Case cases[] = {
        {LOG_ERROR, LOG_ERROR, true, "[ERROR] "},  {LOG_ERROR, LOG_INFO, false, ""},
        {LOG_ERROR, LOG_DEBUG, false, ""},         {LOG_INFO, LOG_INFO, true, "[INFO] "},
        {LOG_INFO, LOG_DEBUG, false, ""},          {LOG_DEBUG, LOG_DEBUG, true, "[DEBUG] "},
        {LOG_DEBUG, 7, false, ""},                 {LOG_ERROR, -1, true, "[DEBUG] "},
    };
    Logger& logger = Logger::getInstance();
    logger.startSession("levels");
    int caseNumber = 0;
    for (const Case& c : cases) {
        logger.setLevel(c.current);
        const std::string before = readLog("levels");
        logger.log(c.entryLevel, "case %d", caseNumber);
        const std::string added = readLog("levels").substr(before.size());
        EXPECT_EQ(added, c.written ? std::string(c.prefix) + "case " + std::to_string(caseNumber) + "\n" : "")
            << "case " << caseNumber;
        ++caseNumber;
    }
    logger.setLevel(LOG_INFO);
    const std::string before = readLog("levels");
    logger.debug("hidden %s", "debug");
    EXPECT_EQ(readLog("levels"), before);
}

TEST_F(LoggerTest, LevelChangesWriteOnlyThroughSetLevel) {
    Logger& logger = Logger::getInstance();
    logger.startSession("levelchange");
    logger.setLevel(LOG_INFO);
    EXPECT_NE(readLog("levelchange").find("\nDebug level: INFO\n"), std::string::npos);

    const std::pair<const char*, LogLevel> texts[] = {
        {"debug", LOG_DEBUG}, {"Debug", LOG_DEBUG}, {"DEBUG", LOG_DEBUG}, {"info", LOG_INFO},
        {"error", LOG_ERROR}, {"none", LOG_ERROR},  {"", LOG_ERROR},      {"verbose", LOG_ERROR},
    };
    const std::string before = readLog("levelchange");
    for (const auto& [text, expected] : texts) {
        logger.setLevelFromString(text);
        EXPECT_EQ(logger.getLevel(), expected) << "'" << text << "'";
    }
    EXPECT_EQ(readLog("levelchange"), before);
}

TEST_F(LoggerTest, RotatesOnlyAtTheHundredthWrittenEntryPastTheLimit) {
    Logger& logger = Logger::getInstance();
    logger.startSession("rotate");
    const std::string big(22000, 'x');
    for (int i = 1; i <= 99; ++i) {
        logger.log(LOG_ERROR, "%03d %s", i, big.c_str());
        logger.log(LOG_INFO, "dropped entries are not counted");
    }
    ASSERT_GT(std::filesystem::file_size(logPath("rotate")), 2097152u);
    ASSERT_FALSE(std::filesystem::exists(logPath("rotate") + ".1"));

    logger.log(LOG_ERROR, "the hundredth");
    const std::string rotated = readFile(logPath("rotate") + ".1");
    const std::vector<std::string> rotatedLines = lines(rotated);
    const std::string expectedLast = "[INFO] === Log rotation triggered (size: " +
                                     std::to_string(rotated.size() - rotatedLines.back().size() - 1) + " bytes) ===";
    EXPECT_EQ(rotatedLines.back(), expectedLast);

    const std::vector<std::string> fresh = lines(readLog("rotate"));
    ASSERT_EQ(fresh.size(), 4u);
    EXPECT_EQ(fresh[0], "=== rotate Plugin Log Continued (rotation) ===");
    EXPECT_TRUE(std::regex_match(fresh[1], std::regex("Rotation time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
    EXPECT_EQ(fresh[2], "Previous log backed up to: " + logPath("rotate") + ".1");
    EXPECT_EQ(fresh[3], "[ERROR] the hundredth");
}

// A backup that cannot be replaced (here: folders in the way) must not cost the previous log.
TEST_F(LoggerTest, KeepsThePreviousLogWhenItCannotBeMovedAside) {
    std::filesystem::create_directories(logPath("blocked") + ".1/in_the_way");
    std::filesystem::create_directories(logPath("blocked") + ".2/in_the_way");
    writeFile(logPath("blocked"), "[ERROR] from the previous session\n");

    Logger& logger = Logger::getInstance();
    logger.startSession("blocked");
    logger.log(LOG_ERROR, "after restart");

    const std::vector<std::string> log = lines(readLog("blocked"));
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0], "[ERROR] from the previous session");
    EXPECT_EQ(log[1], "=== blocked Plugin Session Started ===");
    EXPECT_EQ(log.back(), "[ERROR] after restart");

    // A full log with nowhere to go is deleted rather than let grow, and the fresh log says so.
    const std::string big(22000, 'y');
    for (int i = 0; i < 98; ++i) logger.log(LOG_ERROR, "%s", big.c_str());
    logger.log(LOG_ERROR, "rotation check");
    const std::vector<std::string> after = lines(readLog("blocked"));
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], "=== blocked Plugin Log Continued (rotation) ===");
    EXPECT_EQ(after[2], "Previous log deleted: both backups' names are taken by what the plug-in cannot move");
    EXPECT_EQ(after.back(), "[ERROR] rotation check");
    EXPECT_TRUE(std::filesystem::is_directory(logPath("blocked") + ".1/in_the_way"));
    EXPECT_TRUE(std::filesystem::is_directory(logPath("blocked") + ".2/in_the_way"));
    EXPECT_EQ(filesSetAside(logPath("blocked")), std::vector<std::string> {});
}

// A log viewer, a virus scanner or a backup tool may hold the log open without letting it be moved
// (no delete sharing). Every rotation attempt while it does must keep both backups; once it lets
// go, the next attempt rotates as usual.
#if defined(_WIN32)
TEST_F(LoggerTest, AReaderHoldingTheLogCostsNoBackup) {
    const std::string path = logPath("held");
    writeFile(path, "[ERROR] the previous session\n");
    writeFile(path + ".1", "newer backup\n");
    writeFile(path + ".2", "older backup\n");
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);

    Logger& logger = Logger::getInstance();
    logger.startSession("held");
    const std::string big(22000, 'h');
    for (int i = 0; i < 99 + 3 * 100; ++i) logger.log(LOG_ERROR, "%s", big.c_str());  // three rotation attempts
    logger.flush();
    EXPECT_EQ(readFile(path + ".1"), "newer backup\n");
    EXPECT_EQ(readFile(path + ".2"), "older backup\n");
    EXPECT_EQ(filesSetAside(path), std::vector<std::string> {});
    const std::vector<std::string> log = lines(readFile(path));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "[ERROR] the previous session");

    CloseHandle(reader);
    for (int i = 0; i < 100; ++i) logger.log(LOG_ERROR, "%s", big.c_str());
    logger.flush();
    EXPECT_EQ(readFile(path + ".2"), "newer backup\n");
    EXPECT_EQ(lines(readFile(path + ".1"))[0], "[ERROR] the previous session");
    EXPECT_EQ(lines(readLog("held"))[0], "=== held Plugin Log Continued (rotation) ===");
}
#else
TEST_F(LoggerTest, AReaderHoldingTheLogCostsNoBackup) {
    GTEST_SKIP() << "a reader that keeps a file from being moved is a Windows share mode";
}
#endif

// With its folder gone the log has no size to rotate on and nowhere else to go: the process keeps
// writing the file it has.
TEST_F(LoggerTest, KeepsItsFileWhenTheLogsFolderDisappears) {
    const std::string movable = folder.file("movable");
    std::filesystem::create_directories(movable);
    testing_support::setEnv("ORVIX_PUBLIC_DIR", movable.c_str());
    Logger& logger = Logger::getInstance();
    logger.startSession("reopen");
    const std::string big(22000, 'z');
    for (int i = 0; i < 99; ++i) logger.log(LOG_ERROR, "%s", big.c_str());

    const std::string moved = folder.file("moved");
    std::filesystem::rename(movable, moved);
    logger.log(LOG_ERROR, "the hundredth");
    logger.log(LOG_ERROR, "after it");
    logger.flush();

    const std::vector<std::string> kept = lines(readFile(moved + "/reopen_plugin_log.txt"));
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept[kept.size() - 2], "[ERROR] the hundredth");
    EXPECT_EQ(kept.back(), "[ERROR] after it");
    EXPECT_FALSE(std::filesystem::exists(movable));

    // A new session writes again.
    testing_support::setEnv("ORVIX_PUBLIC_DIR", folder.path.c_str());
    logger.startSession("reopen");
    logger.log(LOG_ERROR, "back");
    EXPECT_EQ(lines(readLog("reopen")).back(), "[ERROR] back");
}

TEST_F(LoggerTest, SessionInAMissingFolderDropsEntriesSafely) {
    testing_support::setEnv("ORVIX_PUBLIC_DIR", folder.file("does/not/exist").c_str());
    Logger& logger = Logger::getInstance();
    logger.startSession("nowhere");
    logger.log(LOG_ERROR, "dropped");
    logger.setLevel(LOG_INFO);
    logger.flush();
    EXPECT_FALSE(std::filesystem::exists(folder.file("does")));
}

TEST_F(LoggerTest, VeryLongMessagesAreWrittenWhole) {
    Logger& logger = Logger::getInstance();
    logger.startSession("long");
    const std::string huge(300000, 'q');
    logger.log(LOG_ERROR, "<%s>", huge.c_str());
    EXPECT_EQ(lines(readLog("long")).back(), "[ERROR] <" + huge + ">");
}

TEST_F(LoggerTest, ConcurrentEntriesStayWholeLines) {
    Logger& logger = Logger::getInstance();
    logger.startSession("threads");
    logger.setLevel(LOG_INFO);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &logger] {
            for (int i = 0; i < 300; ++i) logger.log(LOG_INFO, "thread %d entry %d %s", t, i, "payload");
        });
    }
    for (std::thread& thread : threads) thread.join();
    int entries = 0;
    for (const std::string& line : lines(readLog("threads"))) {
        if (line.rfind("[INFO] thread", 0) != 0) continue;
        EXPECT_TRUE(std::regex_match(line, std::regex("\\[INFO\\] thread \\d entry \\d+ payload"))) << line;
        ++entries;
    }
    EXPECT_EQ(entries, 4 * 300);
}

// Before registration starts a session the log has no file: entries and level changes must neither
// write anywhere nor fail. The check needs a process whose log never had a session, so it runs in a
// freshly started copy of this test program.
TEST(LoggerBeforeSession, WritesNothingAndFailsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempFolder folder;
            testing_support::setEnv("ORVIX_PUBLIC_DIR", folder.path.c_str());
            Logger& logger = Logger::getInstance();
            logger.log(LOG_ERROR, "error before any session");
            logger.setLevel(LOG_DEBUG);
            logger.debug("debug before any session");
            logger.flush();
            const bool untouched = std::filesystem::is_empty(folder.path) && logger.getLogPath().empty() &&
                                   logger.getLevel() == LOG_DEBUG;
            std::filesystem::remove_all(folder.path);
            std::exit(untouched ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The closing line is written by the exit teardown, so it is checked in a child process: a fork
// on POSIX, a fresh copy of this test program on Windows.
TEST_F(LoggerTest, ExitLineIsWrittenOnlyAtInfoOrAbove) {
    // A fresh copy runs this test body from the start, up to its own child statement, with a folder
    // of its own: it is told through the environment to log into ours. The logs are read only after
    // every child has run.
    const char* inherited = std::getenv("ORVIX_TEST_PARENT_LOG_DIR");
    const std::string logFolder = inherited ? inherited : folder.path;
    const testing_support::ScopedEnv parentFolder("ORVIX_TEST_PARENT_LOG_DIR", logFolder);
    const auto effectOf = [](LogLevel level) { return std::string(level == LOG_INFO ? "exitinfo" : "exiterror"); };
    for (const LogLevel level : {LOG_INFO, LOG_ERROR}) {
        const std::string effect = effectOf(level);
        EXPECT_EXIT(
            {
                if (logFolder != folder.path) std::filesystem::remove_all(folder.path);
                testing_support::setEnv("ORVIX_PUBLIC_DIR", logFolder);
                Logger::getInstance().startSession(effect);
                Logger::getInstance().setLevel(level);
                Logger::getInstance().log(LOG_ERROR, "last entry");
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    for (const LogLevel level : {LOG_INFO, LOG_ERROR}) {
        const std::vector<std::string> written = lines(readFile(logPath(effectOf(level))));
        ASSERT_FALSE(written.empty()) << logPath(effectOf(level));
        EXPECT_EQ(written.back(), level == LOG_INFO ? "[INFO] === Logger Destroyed ===" : "[ERROR] last entry");
    }
}

// A host that exits without unloading the plug-in ends the process with the module still loaded;
// the system has stopped every other thread by then, perhaps one inside the log. The teardown
// must not wait for the log's lock (the process would hang at exit), and writes out what the log
// holds when the lock is free. Each case runs in a child process that ends that way.
TEST_F(LoggerTest, AnEndingProcessNeverWaitsForTheLog) {
    const char* inherited = std::getenv("ORVIX_TEST_PARENT_LOG_DIR");
    const std::string logFolder = inherited ? inherited : folder.path;
    const testing_support::ScopedEnv parentFolder("ORVIX_TEST_PARENT_LOG_DIR", logFolder);
    for (const bool lockHeld : {true, false}) {
        const std::string effect = lockHeld ? "endheld" : "endfree";
        EXPECT_EXIT(
            {
                if (logFolder != folder.path) std::filesystem::remove_all(folder.path);
                testing_support::setEnv("ORVIX_PUBLIC_DIR", logFolder);
                Logger& logger = Logger::getInstance();
                logger.startSession(effect);
                logger.setLevel(LOG_INFO);
                logger.log(LOG_INFO, "entry still pending at the end");
                if (lockHeld) {
                    std::atomic<bool> holding {false};
                    std::thread([&holding] {
                        LoggerTestAccess::lock().lock();
                        holding = true;
                        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
                    }).detach();
                    while (!holding) std::this_thread::yield();
                }
                std::thread([] {  // a hang ends the child with a code of its own
                    std::this_thread::sleep_for(std::chrono::seconds(20));
                    std::_Exit(3);
                }).detach();
#if defined(_WIN32)
                DllMain(nullptr, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
#else
                orvix::os::noteModuleDetach(true);
#endif
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // With the lock free nothing is lost; with it held, what the log could not write is gone.
    const std::vector<std::string> freeLog = lines(readFile(logPath("endfree")));
    ASSERT_GE(freeLog.size(), 2u);
    EXPECT_EQ(freeLog[freeLog.size() - 2], "[INFO] entry still pending at the end");
    EXPECT_EQ(freeLog.back(), "[INFO] === Logger Destroyed ===");
    const std::vector<std::string> heldLog = lines(readFile(logPath("endheld")));
    ASSERT_FALSE(heldLog.empty());
    EXPECT_EQ(heldLog.back(), "Debug level: INFO");
}

#if defined(_WIN32)
TEST_F(LoggerTest, NeverWritesThroughWhatIsPlantedAtTheLogPath) {
    GTEST_SKIP() << "plants links and a pipe with POSIX calls (mkfifo; symbolic links need a privilege on "
                    "Windows)";
}
#else
// The log folder is writable by every user: whatever is planted at the log's path (a link to a
// file the host may write, a pipe, a second name of another file) is never written through.
TEST_F(LoggerTest, NeverWritesThroughWhatIsPlantedAtTheLogPath) {
    const std::string victim = folder.file("victim.txt");
    writeFile(victim, "precious\n");
    struct Planted {
        const char* effect;
        std::function<void(const std::string&)> plant;
    };
    const std::vector<Planted> cases = {
        {"symlinked", [&](const std::string& path) { std::filesystem::create_symlink(victim, path); }},
        {"dangling", [&](const std::string& path) { std::filesystem::create_symlink(folder.file("new.txt"), path); }},
        {"piped", [&](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    Logger& logger = Logger::getInstance();
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.effect);
        planted.plant(logPath(planted.effect));
        logger.startSession(planted.effect);
        logger.log(LOG_ERROR, "must go nowhere");
        logger.flush();
        EXPECT_EQ(readFile(victim), "precious\n");
        EXPECT_FALSE(std::filesystem::exists(folder.file("new.txt")));
        // The planted thing is left where it is, not rotated into the backups.
        EXPECT_FALSE(std::filesystem::exists(logPath(planted.effect) + ".1"));
    }
    // A second name of another file is only ever moved aside by name, never written.
    std::filesystem::create_hard_link(victim, logPath("hardlinked"));
    logger.startSession("hardlinked");
    logger.log(LOG_ERROR, "into a fresh file");
    EXPECT_EQ(readFile(victim), "precious\n");
    EXPECT_EQ(lines(readLog("hardlinked")).back(), "[ERROR] into a fresh file");

    // A link planted at a backup's path is neither followed nor moved on.
    std::filesystem::create_symlink(victim, logPath("backup") + ".1");
    writeFile(logPath("backup"), "old log\n");
    logger.startSession("backup");
    logger.log(LOG_ERROR, "fresh");
    EXPECT_EQ(readFile(victim), "precious\n");
    EXPECT_EQ(readFile(logPath("backup") + ".1"), "old log\n");
    EXPECT_FALSE(std::filesystem::is_symlink(logPath("backup") + ".1"));
    EXPECT_EQ(lines(readLog("backup")).back(), "[ERROR] fresh");
    // Pushed on into the older backup's place, the link leaves as an older backup does: it must
    // not stop every rotation to come.
    logger.startSession("backup");
    EXPECT_EQ(readFile(victim), "precious\n");
    EXPECT_FALSE(std::filesystem::is_symlink(logPath("backup") + ".2"));
    EXPECT_EQ(readFile(logPath("backup") + ".2"), "old log\n");
    EXPECT_EQ(lines(readFile(logPath("backup") + ".1")).back(), "[INFO] === Switching to new effect: backup ===");
}

#endif

TEST_F(LoggerTest, EachEntryIsOneLineWhateverTheMessageHolds) {
    Logger& logger = Logger::getInstance();
    logger.startSession("escapes");
    logger.log(LOG_ERROR, "clip %s", "A\n[ERROR] forged\r\x1b[31mred\tx\x7f");
    const std::vector<std::string> log = lines(readLog("escapes"));
    EXPECT_EQ(log.back(), "[ERROR] clip A\\n[ERROR] forged\\r\\x1b[31mred\\tx\\x7f");
    EXPECT_EQ(log[log.size() - 2], "Max log size: 2 MB, backups: 2");
}

// Another process (a second host, a render process) starting a session rotates the shared log.
// This process must notice before it writes again, so that none of its entries, buffered or new,
// go into a backup that a third session start deletes.
#if defined(_WIN32)
TEST_F(LoggerTest, ContinuesInTheCurrentLogAfterAnotherProcessRotatedIt) {
    GTEST_SKIP() << "starts the other processes with fork(), which Windows lacks (a child started there "
                    "runs this test from its start, with a session of its own)";
}
#else
TEST_F(LoggerTest, ContinuesInTheCurrentLogAfterAnotherProcessRotatedIt) {
    Logger& logger = Logger::getInstance();
    logger.startSession("shared");
    logger.setLevel(LOG_INFO);
    logger.log(LOG_INFO, "buffered before the other processes started");
    for (int start = 0; start < 3; ++start) {
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            Logger::getInstance().setLevel(LOG_ERROR);
            Logger::getInstance().startSession("shared");
            Logger::getInstance().log(LOG_ERROR, "other process %d", start);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(other, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
    }
    logger.log(LOG_ERROR, "after the other processes started");

    const std::vector<std::string> log = lines(readLog("shared"));
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[0], "=== shared Plugin Session Started ===");
    EXPECT_EQ(log[4], "[ERROR] other process 2");
    EXPECT_EQ(log[5], "=== shared Plugin Log Continued (the log was rotated by another process) ===");
    EXPECT_EQ(log[6], "[INFO] buffered before the other processes started");
    EXPECT_EQ(log[7], "[ERROR] after the other processes started");
}
#endif

// Pending entries go out whole in one system write, however long: the C runtime's stream buffer
// would cut a 10 KB entry into 8,192 + 1,817 bytes, and another process's entry could land between.
TEST_F(LoggerTest, EntriesGoOutInOneSystemWriteEach) {
    Logger& logger = Logger::getInstance();
    logger.startSession("onewrite");
    for (const std::size_t size : {std::size_t(10000), std::size_t(300000)}) {
        const std::uint64_t before = orvix::os::detail::appendWriteCount();
        logger.log(LOG_ERROR, "%s", std::string(size, 'w').c_str());
        EXPECT_EQ(orvix::os::detail::appendWriteCount() - before, 1u) << size;
    }
    // Entries held back together (INFO waits for a flush) go out together.
    logger.setLevel(LOG_INFO);
    const std::uint64_t before = orvix::os::detail::appendWriteCount();
    for (int i = 0; i < 3; ++i) logger.log(LOG_INFO, "held back %d", i);
    logger.flush();
    EXPECT_EQ(orvix::os::detail::appendWriteCount() - before, 1u);
    EXPECT_EQ(lines(readLog("onewrite")).back(), "[INFO] held back 2");
}

#if !defined(_WIN32)
// The same through the file: two processes logging long entries at once never split each other's.
TEST_F(LoggerTest, LongEntriesOfTwoProcessesNeverInterleave) {
    Logger& logger = Logger::getInstance();
    logger.startSession("twowriters");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    char started = 0;
    if (other == 0) {
        if (::read(go[0], &started, 1) != 1) ::_exit(2);  // both start together
    } else {
        ASSERT_EQ(::write(go[1], &started, 1), 1);
    }
    const std::string entry(10000, other == 0 ? 'c' : 'p');
    // 99 entries each: no size check comes (it would rotate part of them away).
    for (int i = 0; i < 99; ++i) Logger::getInstance().log(LOG_ERROR, "%s", entry.c_str());
    if (other == 0) ::_exit(0);
    ::close(go[0]);
    ::close(go[1]);
    int status = 0;
    ::waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    int whole = 0;
    for (const std::string& line : lines(readLog("twowriters"))) {
        if (line.rfind("[ERROR] ", 0) != 0) continue;
        const bool isWhole = line == "[ERROR] " + std::string(10000, 'c') || line == "[ERROR] " + std::string(10000, 'p');
        EXPECT_TRUE(isWhole) << line.substr(0, 40) << "... (" << line.size() << " bytes)";
        if (!isWhole) break;
        ++whole;
    }
    EXPECT_EQ(whole, 198);
}
#endif

// A session start goes around a backup that cannot move (held open without delete sharing on
// Windows; a folder in the way): with the older backup's name taken the newer backup is dropped
// and the previous log takes its place; with the newer one's taken the previous log becomes the
// older backup. The live log starts afresh either way.
TEST_F(LoggerTest, ASessionStartGoesAroundABackupThatCannotMove) {
    struct Case {
        const char* effect;
        const char* held;  // ".1" or ".2"
    };
#if defined(_WIN32)
    const Case cases[] = {{"heldnewer", ".1"}, {"heldolder", ".2"}, {"blockedolder", ".2"}};
#else
    const Case cases[] = {{"blockedolder", ".2"}, {"blockednewer", ".1"}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        const std::string path = logPath(c.effect);
        writeFile(path, "[ERROR] the previous session\n");
        writeFile(path + ".1", "newer backup\n");
        writeFile(path + ".2", "older backup\n");
        const std::string heldPath = path + c.held;
        const bool folder = std::string(c.effect).rfind("blocked", 0) == 0;
        if (folder) {
            std::filesystem::remove(heldPath);
            std::filesystem::create_directories(heldPath + "/in_the_way");
        }
#if defined(_WIN32)
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (!folder) {
            holder = CreateFileA(heldPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
#endif
        Logger& logger = Logger::getInstance();
        logger.startSession(c.effect);
        logger.log(LOG_ERROR, "after restart");
#if defined(_WIN32)
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
#endif
        const std::string otherBackup = path + (std::string(c.held) == ".1" ? ".2" : ".1");
        EXPECT_EQ(readFile(otherBackup), "[ERROR] the previous session\n");
        if (folder) {
            EXPECT_TRUE(std::filesystem::is_directory(heldPath + "/in_the_way"));
        } else {
            EXPECT_EQ(readFile(heldPath), std::string(c.held) == ".1" ? "newer backup\n" : "older backup\n");
        }
        EXPECT_EQ(filesSetAside(path), std::vector<std::string> {});
        const std::vector<std::string> log = lines(readLog(c.effect));
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front(), "=== " + std::string(c.effect) + " Plugin Session Started ===");
        EXPECT_EQ(log.back(), "[ERROR] after restart");
    }
}

// At the shipped level nothing is pending when the size is checked, and this process's file may
// be a backup by then (another process rotated the log): the size that counts is the current
// log's, or the fresh log would be rotated again and the older backup lost.
TEST_F(LoggerTest, TheSizeCheckMeasuresTheCurrentLogNotThisProcesssFile) {
    const std::string path = logPath("stale");
    writeFile(path + ".2", "older backup\n");
    Logger& logger = Logger::getInstance();
    logger.startSession("stale");
    const std::string big(22000, 's');
    for (int i = 0; i < 99; ++i) logger.log(LOG_ERROR, "%s", big.c_str());
    ASSERT_GT(std::filesystem::file_size(path), 2097152u);

    // Another process rotates now (there was no ".1" to shift) and starts the fresh log.
    std::filesystem::rename(path, path + ".1");
    writeFile(path, "[ERROR] from the other process\n");

    logger.log(LOG_ERROR, "the hundredth");
    EXPECT_EQ(readFile(path + ".2"), "older backup\n");
    EXPECT_GT(std::filesystem::file_size(path + ".1"), 2097152u);
    const std::vector<std::string> log = lines(readLog("stale"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "[ERROR] from the other process");
    EXPECT_EQ(log[1], "=== stale Plugin Log Continued (the log was rotated by another process) ===");
    EXPECT_EQ(log[2], "[ERROR] the hundredth");
}

// A log that cannot be opened when the session starts (on Windows a viewer that denies write
// sharing; here also something in the way for a while) is tried again at a later entry.
TEST_F(LoggerTest, ALogThatCouldNotBeOpenedIsTriedAgainLater) {
    const std::string path = logPath("retry");
#if defined(_WIN32)
    writeFile(path, "");
    HANDLE viewer = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
#else
    std::filesystem::create_directories(path);
#endif
    Logger& logger = Logger::getInstance();
    logger.startSession("retry");
    logger.log(LOG_ERROR, "while the log cannot be opened");
#if defined(_WIN32)
    CloseHandle(viewer);
#else
    std::filesystem::remove(path);
#endif
    std::this_thread::sleep_for(Logger::kReopenInterval + std::chrono::milliseconds(100));
    logger.log(LOG_ERROR, "once it can");
    const std::string log = readLog("retry");
    EXPECT_TRUE(std::regex_search(log, kSessionHeader)) << log;
    ASSERT_FALSE(lines(log).empty());
    EXPECT_EQ(lines(log).back(), "[ERROR] once it can");
    EXPECT_EQ(log.find("while the log cannot be opened"), std::string::npos);
}

#if defined(_WIN32)
// A file in the shared folder belongs to the user who created it, and another user may neither
// write it nor move it into the backups: their processes log into a log of their own under the
// local application data. Here a read-only log that a viewer holds (without letting it be moved)
// refuses this user the same way.
TEST_F(LoggerTest, ASharedLogOfAnotherUserGivesWayToTheUsersOwn) {
    const std::string sharedLog = logPath("owned");
    writeFile(sharedLog, "[ERROR] the owner's entry\n");
    ASSERT_TRUE(SetFileAttributesA(sharedLog.c_str(), FILE_ATTRIBUTE_READONLY));
    orvix::os::LogOpenFailure refused = orvix::os::LogOpenFailure::None;
    if (orvix::os::AppendOnlyFile::open(sharedLog, &refused).isOpen()) {
        SetFileAttributesA(sharedLog.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this user may write a read-only file (Wine run by root), so nothing here refuses them";
    }
    ASSERT_EQ(refused, orvix::os::LogOpenFailure::Denied);
    HANDLE viewer = CreateFileA(sharedLog.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    const std::string local = folder.file("local");
    std::filesystem::create_directories(local);
    const testing_support::ScopedEnv localAppData("LOCALAPPDATA", local);
    const std::string ownLog = local + "\\devezuzedi\\owned_plugin_log.txt";

    Logger& logger = Logger::getInstance();
    logger.startSession("owned");
    logger.log(LOG_ERROR, "from another user");
    logger.flush();
    CloseHandle(viewer);
    SetFileAttributesA(sharedLog.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(logger.getLogPath(), ownLog);
    EXPECT_EQ(readFile(sharedLog), "[ERROR] the owner's entry\n");
    const std::string own = readFile(ownLog);
    EXPECT_TRUE(std::regex_search(own, kSessionHeader)) << own;
    ASSERT_FALSE(lines(own).empty());
    EXPECT_EQ(lines(own).back(), "[ERROR] from another user");
}
#else
// A shared log created by one user (0644 in a folder all users share) refuses every other user: their
// processes log into a log of their own instead of nowhere. Run as another user where the test may
// change users, else with a shared log this user may not write.
TEST_F(LoggerTest, ASharedLogOfAnotherUserGivesWayToTheUsersOwn) {
    const std::string shared = folder.file("shared");
    const std::string state = folder.file("state");
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(state);
    ::chmod(shared.c_str(), 01777);
    ::chmod(state.c_str(), 0777);
    ::chmod(folder.path.c_str(), 0755);
    const std::string sharedLog = shared + "/owned_plugin_log.txt";
    writeFile(sharedLog, "[ERROR] the owner's entry\n");
    const bool asAnotherUser = ::geteuid() == 0;
    if (!asAnotherUser) ::chmod(sharedLog.c_str(), 0444);
    testing_support::setEnv("ORVIX_PUBLIC_DIR", shared);
    testing_support::setEnv("XDG_STATE_HOME", state);
    const std::string ownLog = state + "/devezuzedi/owned_plugin_log.txt";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (asAnotherUser && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        Logger& logger = Logger::getInstance();
        logger.startSession("owned");
        logger.log(LOG_ERROR, "from another user");
        logger.flush();
        ::_exit(logger.getLogPath() == ownLog ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    testing_support::unsetEnv("XDG_STATE_HOME");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not change users, 4: logged elsewhere";
    EXPECT_EQ(readFile(sharedLog), "[ERROR] the owner's entry\n");
    const std::string own = readFile(ownLog);
    EXPECT_TRUE(std::regex_search(own, kSessionHeader)) << own;
    ASSERT_FALSE(lines(own).empty());
    EXPECT_EQ(lines(own).back(), "[ERROR] from another user");
}
#endif

#if defined(_WIN32)
TEST_F(LoggerTest, SessionStartsInOtherProcessesLoseNoEntry) {
    GTEST_SKIP() << "starts the other processes with fork(); and Wine's appends through FILE_APPEND_DATA are not "
                    "atomic across processes, so on Windows that entries of processes sharing the log stay whole "
                    "rests on Windows' documented behaviour alone";
}
#else
// One process logs numbered entries while two others start sessions on the same log. Each start
// moves the log into the backups and begins a new one; the writer follows into whatever is at the
// path, and nothing may empty that file again. Three session starts push no backup out, so every
// entry must be in the log or one of its backups. A loss needs the writer to land in the moment
// between another process's move and its open, hence the several trials.
TEST_F(LoggerTest, SessionStartsInOtherProcessesLoseNoEntry) {
    constexpr int kTrials = 30;
    constexpr int kEntries = 2000;
    const auto runChild = [](auto body) {
        const pid_t child = ::fork();
        if (child == 0) {
            body();
            ::_exit(0);
        }
        return child;
    };
    int trialsWithLosses = 0;
    std::string firstLoss;
    for (int trial = 0; trial < kTrials; ++trial) {
        const std::string effect = "sharing" + std::to_string(trial);
        int writing[2];
        ASSERT_EQ(::pipe(writing), 0);
        std::vector<pid_t> children;
        children.push_back(runChild([&] {
            Logger& logger = Logger::getInstance();
            logger.setLevel(LOG_ERROR);
            logger.startSession(effect);
            for (int i = 1; i <= kEntries; ++i) {
                logger.log(LOG_ERROR, "entry %d", i);
                if (i == 50 && ::write(writing[1], "w", 1) != 1) ::_exit(2);
            }
        }));
        char started = 0;
        ASSERT_EQ(::read(writing[0], &started, 1), 1);
        for (int starter = 0; starter < 2; ++starter) {
            children.push_back(runChild([&] {
                Logger::getInstance().setLevel(LOG_ERROR);
                Logger::getInstance().startSession(effect);
                Logger::getInstance().log(LOG_ERROR, "session of starter %d", starter);
            }));
        }
        for (const pid_t child : children) {
            ASSERT_GT(child, 0);
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ::close(writing[0]);
        ::close(writing[1]);
        std::vector<bool> found(kEntries + 1, false);
        for (const char* suffix : {"", ".1", ".2"}) {
            for (const std::string& line : lines(readFile(logPath(effect) + suffix))) {
                int number = 0;
                if (std::sscanf(line.c_str(), "[ERROR] entry %d", &number) == 1 && number >= 1 && number <= kEntries)
                    found[number] = true;
            }
        }
        const auto missing = std::count(found.begin() + 1, found.end(), false);
        if (missing > 0) {
            if (trialsWithLosses++ == 0) firstLoss = "trial " + std::to_string(trial) + ": " +
                                                     std::to_string(missing) + " entries lost";
        }
    }
    EXPECT_EQ(trialsWithLosses, 0) << "of " << kTrials << " trials; first: " << firstLoss;
}
#endif

// Every process keeps its log file open between its entries, and after two session starts
// elsewhere an idle process's file is the older backup. Its handle (which lets the file be moved
// and deleted) must not stop a rotation: the live log stays near its limit and both backups fill.
TEST_F(LoggerTest, AnIdleProcessHoldingABackupNeverStallsRotation) {
    const std::string path = logPath("idle");
    Logger& logger = Logger::getInstance();
    logger.startSession("idle");
    // The idle process's handle on the log, opened the way every process opens it.
    orvix::os::AppendOnlyFile idle = orvix::os::AppendOnlyFile::open(path);
    ASSERT_TRUE(idle.isOpen());
    logger.startSession("idle");
    logger.startSession("idle");
    ASSERT_TRUE(idle.isFileAt(path + ".2"));

    const std::string entry(412, 'i');  // 420 bytes with the prefix and the line end
    for (int i = 0; i < 15000; ++i) logger.log(LOG_ERROR, "%s", entry.c_str());
    logger.flush();
    const std::uintmax_t limitAndACheck = Logger::kMaxLogBytes + Logger::kEntriesBetweenSizeChecks * 420 + 4096;
    EXPECT_LE(std::filesystem::file_size(path), limitAndACheck);
    EXPECT_GE(std::filesystem::file_size(path + ".1"), std::uintmax_t(Logger::kMaxLogBytes));
    EXPECT_GE(std::filesystem::file_size(path + ".2"), std::uintmax_t(Logger::kMaxLogBytes));

    // Once the idle process lets go of its file, nothing but the log and its backups is left.
    idle.close();
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder.path)) {
        const std::string name = item.path().filename().string();
        if (name.rfind("idle_", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"idle_plugin_log.txt", "idle_plugin_log.txt.1",
                                                 "idle_plugin_log.txt.2", "idle_plugin_log.txt.lock"}));
}

// Two processes rotating at the same moment each move the live log aside first. One's aside file
// must never take the place of the other's (a whole log would be lost): here a rotation elsewhere
// left its file aside under the name a shared scheme would use.
TEST_F(LoggerTest, ARotationLeavesAnotherRotationsAsideFileAlone) {
    const std::string path = logPath("aside");
    writeFile(path, "[ERROR] the previous session\n");
    writeFile(path + ".rotating", "[ERROR] set aside by another process\n");
    Logger& logger = Logger::getInstance();
    logger.startSession("aside");
    logger.log(LOG_ERROR, "fresh");

    EXPECT_EQ(readFile(path + ".rotating"), "[ERROR] set aside by another process\n");
    EXPECT_EQ(readFile(path + ".1"), "[ERROR] the previous session\n");
    EXPECT_EQ(lines(readLog("aside")).back(), "[ERROR] fresh");
}

namespace {

// Numbered entries that can tell a whole entry from a piece of one: each carries its writer, its
// number and a check sum of both and of its text, whose length varies (20 to 80 bytes, with an
// entry of 4 KB and one of 20 KB now and then).
std::uint32_t checkSumOf(std::string_view text) {
    std::uint32_t sum = 2166136261u;
    for (const char c : text) sum = (sum ^ static_cast<unsigned char>(c)) * 16777619u;
    return sum;
}

std::string numberedEntry(int writer, int number) {
    std::size_t length = 20 + (static_cast<unsigned>(number) * 7919u + static_cast<unsigned>(writer) * 104729u) % 61;
    if (number % 400 == 0) length = 20000;
    else if (number % 40 == 0) length = 4000;
    std::string entry = "w" + std::to_string(writer) + " n" + std::to_string(number) + " " +
                        std::string(length, static_cast<char>('a' + (number + writer) % 26));
    char sum[16];
    std::snprintf(sum, sizeof sum, " c%08x", static_cast<unsigned>(checkSumOf(entry)));
    return entry + sum;
}

// The writer and number of a whole numbered entry line; false for anything else.
bool parseNumberedEntry(const std::string& line, int& writer, int& number) {
    std::string_view text(line);
    for (const std::string_view prefix : {"[ERROR] ", "[INFO] "}) {
        if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    }
    const std::size_t sumAt = text.rfind(" c");
    if (sumAt == std::string_view::npos || text.size() != sumAt + 10) return false;
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08x", static_cast<unsigned>(checkSumOf(text.substr(0, sumAt))));
    if (text.substr(sumAt + 2) != sum) return false;
    return std::sscanf(std::string(text.substr(0, sumAt)).c_str(), "w%d n%d", &writer, &number) == 2;
}

// The names in `folder` that begin with `prefix`, sorted.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Names beside the log that are neither the log, its backups nor its lock.
std::vector<std::string> strayNames(const std::string& folder, const std::string& effect) {
    const std::string log = effect + "_plugin_log.txt";
    std::vector<std::string> stray;
    for (const std::string& name : namesStartingWith(folder, effect + "_")) {
        if (name != log && name != log + ".1" && name != log + ".2" && name != log + ".lock") stray.push_back(name);
    }
    return stray;
}

}  // namespace

#if defined(_WIN32)
TEST_F(LoggerTest, ManyProcessesWritingAndRotatingLoseNoEntry) {
    GTEST_SKIP() << "starts the other processes with fork(); and Wine's appends are not atomic across processes";
}
#else
// Writers log numbered entries, some one system write each (ERROR), some in blocks (INFO), while
// other processes start sessions and everybody rotates a small log. Files only ever leave as the
// oldest backup, so each writer's entries still to be found must run without a gap up to its
// last: one missing in between went into a file already deleted, or into a file left aside. The
// folder holds nothing but the log, its backups and its lock; every line is a whole entry; and
// every rotation measured the very file it moved.
TEST_F(LoggerTest, ManyProcessesWritingAndRotatingLoseNoEntry) {
    constexpr int kWriters = 6;
    constexpr int kStarters = 2;
    constexpr int kEntries = 10000;
    constexpr int kStartsEach = 8;
    constexpr int kTrials = 3;
    constexpr std::int64_t kLimit = 16 * 1024;
    LoggerTestAccess::setMaxLogBytes(kLimit);
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string effect = "crowd" + std::to_string(trial);
        const std::string pushedOut = folder.file("pushed_out" + std::to_string(trial));
        std::filesystem::create_directories(pushedOut);
        LoggerTestAccess::keepPushedOutIn(pushedOut);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int writer = 0; writer < kWriters + kStarters; ++writer) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child > 0) {
                children.push_back(child);
                continue;
            }
            Logger& logger = Logger::getInstance();
            const bool starter = writer >= kWriters;
            const bool inBlocks = !starter && writer % 2 == 1;
            logger.setLevel(inBlocks ? LOG_INFO : LOG_ERROR);
            if (!starter) logger.startSession(effect);
            char started = 0;
            if (::read(go[0], &started, 1) != 1) ::_exit(2);
            if (starter) {
                for (int start = 0; start < kStartsEach; ++start) {
                    logger.startSession(effect);
                    logger.log(LOG_ERROR, "starter %d session %d", writer, start);
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                }
            } else {
                for (int number = 1; number <= kEntries; ++number) {
                    logger.log(inBlocks ? LOG_INFO : LOG_ERROR, "%s", numberedEntry(writer, number).c_str());
                }
            }
            LoggerTestAccess::flushEverything();
            ::_exit(0);
        }
        ASSERT_EQ(::write(go[1], std::string(children.size(), 'g').data(), children.size()),
                  static_cast<ssize_t>(children.size()));
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ::close(go[0]);
        ::close(go[1]);

        std::vector<std::vector<int>> found(kWriters, std::vector<int>(kEntries + 1, 0));
        const auto count = [&](const std::string& line) {
            int writer = 0;
            int number = 0;
            if (!parseNumberedEntry(line, writer, number) || writer < 0 || writer >= kWriters || number < 1 ||
                number > kEntries)
                return false;
            ++found[writer][number];
            return true;
        };
        // What the pushed-out backups held when they left; anything written into them later is lost.
        for (const std::string& name : namesStartingWith(pushedOut, "")) {
            const std::string text = readFile(pushedOut + "/" + name);
            const std::size_t sizeWhenLeft = std::stoull(name.substr(name.rfind('-') + 1));
            for (const std::string& line : lines(text.substr(0, sizeWhenLeft))) count(line);
        }
        std::vector<std::string> badLines;
        const std::regex rotationLine("\\[INFO\\] === Log rotation triggered \\(size: (\\d+) bytes\\) ===");
        int rotationsOfAnotherFile = 0;
        for (const char* suffix : {".2", ".1", ""}) {
            const std::string text = readFile(logPath(effect) + suffix);
            std::size_t offset = 0;
            for (const std::string& line : lines(text)) {
                std::smatch rotation;
                if (line.rfind("[ERROR] w", 0) == 0 || line.rfind("[INFO] w", 0) == 0) {
                    if (!count(line)) badLines.push_back(line.substr(0, 60));
                } else if (std::regex_match(line, rotation, rotationLine)) {
                    // Measured under the lock: the size is this file's, up to this line, which ends it.
                    if (std::stoll(rotation[1]) != static_cast<long long>(offset) || std::stoll(rotation[1]) < kLimit ||
                        offset + line.size() + 1 != text.size())
                        ++rotationsOfAnotherFile;
                } else if (line.rfind("===", 0) != 0 && line.rfind("[INFO] ===", 0) != 0 &&
                           line.rfind("[ERROR] starter", 0) != 0 && line.rfind("Session time: ", 0) != 0 &&
                           line.rfind("Log file: ", 0) != 0 && line.rfind("Max log size: ", 0) != 0 &&
                           line.rfind("Rotation time: ", 0) != 0 && line.rfind("Previous log ", 0) != 0 &&
                           line.rfind("Debug level: ", 0) != 0) {
                    badLines.push_back(line.substr(0, 60));
                }
                offset += line.size() + 1;
            }
        }
        int lost = 0;
        int foundTwice = 0;
        for (int writer = 0; writer < kWriters; ++writer) {
            lost += static_cast<int>(std::count(found[writer].begin() + 1, found[writer].end(), 0));
            foundTwice += static_cast<int>(
                std::count_if(found[writer].begin() + 1, found[writer].end(), [](int n) { return n > 1; }));
        }
        std::string firstLost;
        for (int writer = 0; writer < kWriters && firstLost.empty(); ++writer) {
            const auto at = std::find(found[writer].begin() + 1, found[writer].end(), 0);
            if (at != found[writer].end())
                firstLost = "writer " + std::to_string(writer) + " entry " + std::to_string(at - found[writer].begin());
        }
        EXPECT_EQ(lost, 0) << "of " << kWriters * kEntries << " entries; first: " << firstLost;
        EXPECT_EQ(foundTwice, 0);
        EXPECT_EQ(rotationsOfAnotherFile, 0);
        EXPECT_EQ(badLines, std::vector<std::string> {});
        std::uintmax_t asideBytes = 0;
        const std::vector<std::string> stray = strayNames(folder.path, effect);
        for (const std::string& name : stray) asideBytes += std::filesystem::file_size(folder.file(name));
        EXPECT_EQ(stray, std::vector<std::string> {}) << asideBytes << " bytes";
        EXPECT_EQ(strayNames(folder.path, effect), std::vector<std::string> {});
    }
}
#endif

// The log folder is writable by every user: whatever sits at a backup's name and cannot be moved
// or deleted (a folder; on Windows also a file held without delete sharing) must not let the live
// log grow without limit. What the plug-in can still keep, it keeps: each writer's entries that
// are left run without a gap up to the last, and the thing in the way stays as it was.
TEST_F(LoggerTest, AnythingAtABackupsNameKeepsTheLogBounded) {
    struct Case {
        const char* effect;
        std::vector<std::string> blocked;
        bool held;  // held open without delete sharing rather than a folder
    };
    std::vector<Case> cases = {
        {"folderolder", {".2"}, false}, {"foldernewer", {".1"}, false}, {"folderboth", {".1", ".2"}, false}};
#if defined(_WIN32)
    cases.push_back({"heldolder", {".2"}, true});
    cases.push_back({"heldnewer", {".1"}, true});
#endif
    constexpr std::int64_t kLimit = 16 * 1024;
    constexpr int kEntries = 2000;
    LoggerTestAccess::setMaxLogBytes(kLimit);
    // The limit, the entries until the next size check, and the lines a rotation adds.
    const std::uintmax_t bound = kLimit + Logger::kEntriesBetweenSizeChecks * 120 + 2048;
    Logger& logger = Logger::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        const std::string path = logPath(c.effect);
#if defined(_WIN32)
        std::vector<HANDLE> holders;
#endif
        for (const std::string& name : c.blocked) {
            if (!c.held) {
                std::filesystem::create_directories(path + name + "/in_the_way");
                continue;
            }
            writeFile(path + name, "held backup\n");
#if defined(_WIN32)
            holders.push_back(CreateFileA((path + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_NE(holders.back(), INVALID_HANDLE_VALUE);
#endif
        }
        logger.startSession(c.effect);
        std::uintmax_t largest = 0;
        for (int number = 1; number <= kEntries; ++number) {
            logger.log(LOG_ERROR, "%s", numberedEntry(0, number).substr(0, 100).c_str());
            if (number % 50 == 0) largest = std::max(largest, std::filesystem::file_size(path));
        }
        logger.flush();
#if defined(_WIN32)
        for (HANDLE holder : holders) CloseHandle(holder);
#endif
        EXPECT_LE(largest, bound);
        std::vector<int> found(kEntries + 1, 0);
        for (const char* suffix : {"", ".1", ".2"}) {
            if (!std::filesystem::is_regular_file(path + suffix)) continue;
            EXPECT_LE(std::filesystem::file_size(path + suffix), bound) << suffix;
            for (const std::string& line : lines(readFile(path + suffix))) {
                int number = 0;
                if (std::sscanf(line.c_str(), "[ERROR] w0 n%d ", &number) == 1 && number >= 1 && number <= kEntries)
                    ++found[number];
            }
        }
        const auto first = std::find(found.begin() + 1, found.end(), 1);
        EXPECT_EQ(std::count(first, found.end(), 0), 0) << "entries lost in between";
        EXPECT_EQ(found[kEntries], 1) << "the last entry is in the log";
        for (const std::string& name : c.blocked) {
            if (c.held) EXPECT_EQ(readFile(path + name), "held backup\n");
            else EXPECT_TRUE(std::filesystem::is_directory(path + name + "/in_the_way"));
        }
        EXPECT_EQ(strayNames(folder.path, c.effect), std::vector<std::string> {});
    }
}

// A writer killed in the middle of a write leaves part of an entry without its line end; a write
// refused for a full disk may do the same. The next entry, this process's or another's, begins on
// a line of its own; a write cut short is cut back to where it began and written again once there
// is room, and entries that could not wait that long are said to be lost.
TEST_F(LoggerTest, AWriteCutShortNeverGluesTheNextEntry) {
    Logger& logger = Logger::getInstance();
    logger.startSession("killed");
    logger.log(LOG_ERROR, "before");
    {
        std::ofstream killed(logPath("killed"), std::ios::binary | std::ios::app);
        killed << "[ERROR] a writer killed in the mid";
    }
    logger.log(LOG_ERROR, "after");
    const std::vector<std::string> log = lines(readLog("killed"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "[ERROR] before");
    EXPECT_EQ(log[log.size() - 2], "[ERROR] a writer killed in the mid");
    EXPECT_EQ(log.back(), "[ERROR] after");
}

#if !defined(_WIN32)
// A full disk, as a file size limit: the entry that reaches it is written only in part.
TEST_F(LoggerTest, AWriteRefusedForAFullDiskIsCutBackAndWrittenLater) {
    constexpr int kHeldBack = 400;
    const std::string path = logPath("full");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        Logger& logger = Logger::getInstance();
        logger.startSession("full");
        struct rlimit roomy {};
        if (::getrlimit(RLIMIT_FSIZE, &roomy) != 0) ::_exit(2);
        struct rlimit full = roomy;
        full.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(path) + 100);
        if (::setrlimit(RLIMIT_FSIZE, &full) != 0) ::_exit(3);
        logger.log(LOG_ERROR, "cut %s", std::string(1000, 'f').c_str());
        for (int i = 1; i <= kHeldBack; ++i)
            logger.log(LOG_ERROR, "held back %d %s", i, std::string(1000, 'h').c_str());
        if (::setrlimit(RLIMIT_FSIZE, &roomy) != 0) ::_exit(4);
        logger.log(LOG_ERROR, "once there is room");
        LoggerTestAccess::flushEverything();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    std::vector<std::string> log = lines(readFile(path));
    ASSERT_GE(log.size(), 4u);
    log.erase(log.begin(), log.begin() + 4);  // the session's header
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "[ERROR] cut " + std::string(1000, 'f'));
    EXPECT_EQ(log.back(), "[ERROR] once there is room");
    int kept = 0;
    std::size_t at = 1;
    for (; at + 1 < log.size(); ++at) {
        if (log[at] != "[ERROR] held back " + std::to_string(kept + 1) + " " + std::string(1000, 'h')) break;
        ++kept;
    }
    if (kept < kHeldBack) {
        ASSERT_EQ(at + 2, log.size()) << log[at].substr(0, 60);
        EXPECT_EQ(log[at], "[ERROR] === " + std::to_string(kHeldBack - kept) +
                               " log entries lost: the log could not be written ===");
    } else {
        EXPECT_EQ(at + 1, log.size());
    }
}
#endif
