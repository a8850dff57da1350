#include "os/Os.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace orvix::os;

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/orvix_os_XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

TEST(OsPaths, JoinPutsExactlyOneSeparatorBetweenParts) {
    struct Case { const char* dir; const char* name; std::string expected; };
    const std::string sep(1, pathSeparator());
    const Case cases[] = {
        {"a", "b", "a" + sep + "b"},
        {"a/", "b", "a/b"},
        {"a\\", "b", "a\\b"},
        {"a/", "/b", "a/b"},
        {"", "b", "b"},
        {"a", "", "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinPath(c.dir, c.name), c.expected) << c.dir << " + " << c.name;
}

TEST(OsFolders, PublicFolderFollowsOverrideAndEndsWithSeparator) {
    ::setenv("ORVIX_PUBLIC_DIR", "/some/where", 1);
    EXPECT_EQ(publicFolder(), "/some/where/");
    ::unsetenv("ORVIX_PUBLIC_DIR");
    EXPECT_EQ(publicFolder(), "/var/tmp/");
}

TEST(OsFolders, AppDataFallsBackToXdgThenHome) {
    const std::string savedHome = getEnv("HOME");
    ::setenv("APPDATA", "/appdata", 1);
    EXPECT_EQ(appDataFolder(), "/appdata");
    ::unsetenv("APPDATA");
    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(appDataFolder(), "/xdg");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/editor", 1);
    EXPECT_EQ(appDataFolder(), "/home/editor/.config");
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(OsFiles, DirectoriesListingRenameAndRemove) {
    TempFolder temp;
    const std::string nested = joinPath(temp.path(), "x/y/z");
    ASSERT_TRUE(createDirectories(nested));
    EXPECT_TRUE(createDirectories(nested)) << "an existing folder is success";
    EXPECT_TRUE(isDirectory(nested));

    writeFile(joinPath(temp.path(), "b.txt"), "new");
    writeFile(joinPath(temp.path(), "a.txt"), "old");
    const std::vector<DirEntry> entries = listDirectory(temp.path());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[1].name, "b.txt");
    EXPECT_EQ(entries[2].name, "x");
    EXPECT_TRUE(entries[2].isDirectory);
    EXPECT_TRUE(listDirectory(joinPath(temp.path(), "missing")).empty());

    ASSERT_TRUE(renameFile(joinPath(temp.path(), "b.txt"), joinPath(temp.path(), "a.txt")));
    EXPECT_EQ(readFile(joinPath(temp.path(), "a.txt")), "new") << "rename replaces the target";
    EXPECT_FALSE(fileExists(joinPath(temp.path(), "b.txt")));
    EXPECT_TRUE(removeFile(joinPath(temp.path(), "a.txt")));
    EXPECT_FALSE(removeFile(joinPath(temp.path(), "a.txt")));
}

TEST(OsProcess, ReadsOutputLinesAndExitCode) {
    std::string error;
    auto process = ChildProcess::start("sh", {"-c", "echo PROGRESS:1/2; echo oops 1>&2; printf tail; exit 3"}, &error);
    ASSERT_TRUE(process) << error;
    std::vector<std::string> lines;
    std::string line;
    while (process->readLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"PROGRESS:1/2", "oops", "tail"}));
    EXPECT_EQ(process->wait(), 3);
}

TEST(OsProcess, MissingProgramFailsWithMessage) {
    std::string error;
    auto process = ChildProcess::start("/nonexistent/quillon_audio", {}, &error);
    EXPECT_FALSE(process);
    EXPECT_NE(error.find("quillon_audio"), std::string::npos);
}

TEST(OsProcess, TerminateEndsABlockedReader) {
    std::string error;
    auto process = ChildProcess::start("sh", {"-c", "echo started; exec sleep 30"}, &error);
    ASSERT_TRUE(process) << error;
    std::string line;
    ASSERT_TRUE(process->readLine(line));
    std::thread reader([&] {
        std::string rest;
        while (process->readLine(rest)) {
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    process->terminate();
    reader.join();
    EXPECT_EQ(process->wait(), -1) << "a killed process has no exit code";
}

TEST(OsUrl, UrlReachesOpenerAsOneArgumentWithoutAShell) {
    TempFolder temp;
    const std::string opener = joinPath(temp.path(), "opener.sh");
    const std::string record = joinPath(temp.path(), "args.txt");
    writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + "'\n");
    ::chmod(opener.c_str(), 0755);
    ::setenv("ORVIX_URL_OPENER", opener.c_str(), 1);
    const std::string pwned = joinPath(temp.path(), "pwned");
    const std::string url = "https://example.com/docs/?product=x;touch " + pwned + " $(touch " + pwned + ")&a=`id`";
    EXPECT_TRUE(openURL(url));
    ::unsetenv("ORVIX_URL_OPENER");
    EXPECT_EQ(readFile(record), "1\n" + url + "\n");
    EXPECT_FALSE(fileExists(pwned));
}

TEST(OsUrl, AnOpenerThatStaysRunningDoesNotHoldTheCaller) {
    TempFolder temp;
    const std::string opener = joinPath(temp.path(), "browser.sh");
    // Like xdg-open starting a browser in the foreground: it never returns while the page is open.
    writeFile(opener, "#!/bin/sh\nexec sleep 29\n");
    ::chmod(opener.c_str(), 0755);
    ::setenv("ORVIX_URL_OPENER", opener.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(openURL("https://example.com/docs/"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(10));

    writeFile(opener, "#!/bin/sh\nexit 3\n");
    EXPECT_FALSE(openURL("https://example.com/docs/")) << "an opener that fails is reported";
    ::setenv("ORVIX_URL_OPENER", joinPath(temp.path(), "missing").c_str(), 1);
    EXPECT_FALSE(openURL("https://example.com/docs/"));
    ::unsetenv("ORVIX_URL_OPENER");
    std::system("pkill -f 'sleep 29' >/dev/null 2>&1");
}

}  // namespace
