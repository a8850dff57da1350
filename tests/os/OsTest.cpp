/*
 * Exercises the portable OS layer from outside: joining paths, the public and per-user folders,
 * environment reads, file and folder operations, child processes, the dialog and URL opening.
 * Process tests start the helper named by ORVIX_TEST_CHILD with a script of words as its arguments
 * and compare the lines it prints and its exit code. runChild reads every line before calling
 * wait. Tests that depend on the environment set variables through ScopedEnv and clear them with
 * unsetEnv. Expectations that differ by system are split under _WIN32.
 */
#include "os/Os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnvironment.h"

namespace {

using namespace orvix::os;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::writeFile;

// Every line the child wrote, then its exit code.
struct ChildRun {
    std::vector<std::string> lines;
    // Stays -2 only when the child never started, because runChild then returns before wait; a
    // killed child reads -1 instead, as the terminate test shows.
    int exitCode = -2;
};

ChildRun runChild(const std::vector<std::string>& args) {
    ChildRun run;
    std::string error;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(ORVIX_TEST_CHILD, args, &error);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void, and this one returns a ChildRun.
    EXPECT_TRUE(child) << error;
    if (!child) return run;
    // Reading until readLine returns false takes everything from the pipe before the exit code is
    // asked for.
    for (std::string line; child->readLine(line);) run.lines.push_back(line);
    run.exitCode = child->wait();
    return run;
}

TEST(OsPaths, JoinPutsExactlyOneSeparatorBetweenParts) {
    struct Case { const char* dir; const char* name; std::string expected; };
    const std::string sep(1, pathSeparator());
    // Either slash counts as an existing separator, a leading separator on the name is dropped
    // ("a/" + "/b" gives "a/b"), and an empty side yields the other side unchanged.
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
    {
        const ScopedEnv overridden("ORVIX_PUBLIC_DIR", "some/where");
        // The override is used as given, with one separator added at the end.
        EXPECT_EQ(publicFolder(), "some/where" + std::string(1, pathSeparator()));
    }
    // With the override gone, the fixed per-system default is expected.
    testing_support::unsetEnv("ORVIX_PUBLIC_DIR");
#if defined(_WIN32)
    EXPECT_EQ(publicFolder(), "C:\\Users\\Public\\");
#else
    EXPECT_EQ(publicFolder(), "/var/tmp/");
#endif
}

TEST(OsFolders, AppDataFollowsTheEnvironment) {
    const ScopedEnv appData("APPDATA", "appdata folder");
    // Unlike publicFolder, the value comes back with no separator appended.
    EXPECT_EQ(appDataFolder(), "appdata folder");
    testing_support::unsetEnv("APPDATA");
#if defined(_WIN32)
    EXPECT_NE(appDataFolder(), "") << "Windows knows the user's roaming folder without %APPDATA% too";
#else
    // On POSIX the fallback order is XDG_CONFIG_HOME, then HOME with "/.config" added.
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(appDataFolder(), "/xdg");
    testing_support::unsetEnv("XDG_CONFIG_HOME");
    const ScopedEnv home("HOME", "/home/editor");
    EXPECT_EQ(appDataFolder(), "/home/editor/.config");
#endif
}

TEST(OsFolders, EnvironmentValuesAreReadWhole) {
    const ScopedEnv set("ORVIX_TEST_VALUE", "C:\\Users\\editor name\\AppData\\Roaming");
    EXPECT_TRUE(hasEnv("ORVIX_TEST_VALUE"));
    EXPECT_EQ(getEnv("ORVIX_TEST_VALUE"), "C:\\Users\\editor name\\AppData\\Roaming");
    testing_support::unsetEnv("ORVIX_TEST_VALUE");
    // hasEnv tells an unset variable apart from one whose value is empty, since getEnv returns ""
    // for both.
    EXPECT_FALSE(hasEnv("ORVIX_TEST_VALUE"));
    EXPECT_EQ(getEnv("ORVIX_TEST_VALUE"), "");
}

TEST(OsFiles, DirectoriesListingRenameAndRemove) {
    TempFolder temp;
    // Both separators in one path, as paths built from settings and joins end up on Windows.
    const std::string nested = joinPath(temp.path, "x/y\\z");
#if !defined(_WIN32)
    // On POSIX a backslash is an ordinary character in a name, so there the folder is spelled with
    // slashes only; on Windows the mixed path itself is created.
    const std::string created = joinPath(temp.path, "x/y/z");
#else
    const std::string created = nested;
#endif
    ASSERT_TRUE(createDirectories(created));
    EXPECT_TRUE(createDirectories(created)) << "an existing folder is success";
    EXPECT_TRUE(isDirectory(created));
    EXPECT_TRUE(isDirectory(joinPath(temp.path, "x")));

    writeFile(joinPath(temp.path, "b.txt"), "new");
    writeFile(joinPath(temp.path, "a.txt"), "old");
    // Three entries: the two files and x; y and z sit below x and are not listed, so the listing
    // is not recursive.
    const std::vector<DirEntry> entries = listDirectory(temp.path);
    ASSERT_EQ(entries.size(), 3u);
    // a.txt comes first although b.txt was written first, so the listing is expected in name
    // order, not creation order.
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(entries[1].name, "b.txt");
    EXPECT_EQ(entries[2].name, "x");
    EXPECT_TRUE(entries[2].isDirectory);
    // A missing folder lists as empty rather than failing.
    EXPECT_TRUE(listDirectory(joinPath(temp.path, "missing")).empty());

    ASSERT_TRUE(renameFile(joinPath(temp.path, "b.txt"), joinPath(temp.path, "a.txt")));
    EXPECT_EQ(readFile(joinPath(temp.path, "a.txt")), "new") << "rename replaces the target";
    EXPECT_FALSE(fileExists(joinPath(temp.path, "b.txt")));
    // Renaming or removing a path that no longer exists reports false.
    EXPECT_FALSE(renameFile(joinPath(temp.path, "b.txt"), joinPath(temp.path, "c.txt")));
    EXPECT_TRUE(removeFile(joinPath(temp.path, "a.txt")));
    EXPECT_FALSE(removeFile(joinPath(temp.path, "a.txt")));
}

TEST(OsProcess, ReadsMergedOutputLinesAndExitCode) {
    const ChildRun run = runChild({"out", "PROGRESS:1/2", "err", "oops", "crlf", "PROGRESS:2/2", "partial", "tail",
                                   "exit", "3"});
    // "oops" went to standard error yet sits between the two standard output lines in the order
    // written; the lines that follow "crlf" and "partial" come back as plain text.
    EXPECT_EQ(run.lines, (std::vector<std::string>{"PROGRESS:1/2", "oops", "PROGRESS:2/2", "tail"}));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(runChild({"exit", "0"}).exitCode, 0);
}

// A child that writes far more than a pipe holds, before the parent reads a line, finishes.
TEST(OsProcess, ManyLinesArriveInOrderWithoutDeadlock) {
    const ChildRun run = runChild({"lines", "20000", "err", "done"});
    // 20,000 lines on standard output plus "done" on standard error: 20,001 in all, with the error
    // line last.
    ASSERT_EQ(run.lines.size(), 20001u);
    EXPECT_EQ(run.lines.front(), "line 0");
    EXPECT_EQ(run.lines[19999], "line 19999");
    EXPECT_EQ(run.lines.back(), "done");
    EXPECT_EQ(run.exitCode, 0);
}

// Each argument reaches the program as one argument, as written: no shell, no splitting, and on
// Windows quoting that survives the C runtime's command-line rules.
TEST(OsProcess, ArgumentsArriveIntact) {
    // Empty, quoted, trailing-backslash, tab and shell-metacharacter arguments; the child echoes
    // each inside brackets, so an empty argument shows as "[]" and any splitting would change the
    // line count.
    const std::vector<std::string> args = {
        "plain",
        "with space",
        "",
        "say \"hi\"",
        "C:\\Program Files\\Quillon\\",
        "back\\\\slashes\\\" and quote",
        "trailing\\",
        "tab\there",
        "$(touch pwned); `id` & | > < %PATH% ^",
    };
    std::vector<std::string> command = {"args"};
    command.insert(command.end(), args.begin(), args.end());
    const ChildRun run = runChild(command);
    ASSERT_EQ(run.lines.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(run.lines[i], "[" + args[i] + "]");
    EXPECT_EQ(run.exitCode, 0);
}

TEST(OsProcess, StandardErrorJoinsThePipeUnlessOnlyStandardOutputIsAskedFor) {
    struct Case {
        ChildOutput output;
        std::vector<std::string> lines;
    };
    // With StdoutOnly, "notice" written to standard error is dropped, not merged.
    const Case cases[] = {
        {ChildOutput::StdoutAndStderr, {"notice", "/chosen"}},
        {ChildOutput::StdoutOnly, {"/chosen"}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto child = ChildProcess::start(ORVIX_TEST_CHILD, {"err", "notice", "out", "/chosen"}, &error, c.output);
        ASSERT_TRUE(child) << error;
        std::vector<std::string> lines;
        for (std::string line; child->readLine(line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(child->wait(), 0);
    }
}

#if !defined(_WIN32)
// The dialog program's GTK notices go to standard error and must never become the chosen path.
TEST(OsDialog, TheChosenPathComesFromTheDialogsStandardOutputOnly) {
    TempFolder temp;
    // A link named zenity placed first on PATH makes openFileDialog run the test helper, which
    // reports the path held in ORVIX_TEST_DIALOG_CHOICE.
    std::filesystem::create_symlink(ORVIX_TEST_CHILD, joinPath(temp.path, "zenity"));
    const ScopedEnv path("PATH", temp.path + ":" + getEnv("PATH"));
    const ScopedEnv choice("ORVIX_TEST_DIALOG_CHOICE", "/music/song one.wav");
    FileDialogRequest request;
    request.title = "Select Audio File";
    request.patterns = {"*.wav"};
    request.filterDescription = "Audio Files (wav)";
    const FileDialogResult result = openFileDialog(request);
    EXPECT_EQ(result.outcome, FileDialogResult::Outcome::Chosen);
    EXPECT_EQ(result.path, "/music/song one.wav");
}
#endif

TEST(OsProcess, MissingProgramFailsWithMessage) {
    TempFolder temp;
    std::string error;
    // No such program exists in the fresh folder: start returns null and the error names the
    // program.
    auto process = ChildProcess::start(joinPath(temp.path, "quillon_audio.exe"), {}, &error);
    EXPECT_FALSE(process);
    EXPECT_NE(error.find("quillon_audio"), std::string::npos) << error;
}

TEST(OsProcess, TerminateEndsABlockedReaderAndReportsAKill) {
    std::string error;
    auto process = ChildProcess::start(ORVIX_TEST_CHILD, {"out", "started", "sleep", "60000", "exit", "0"}, &error);
    ASSERT_TRUE(process) << error;
    std::string line;
    ASSERT_TRUE(process->readLine(line));
    EXPECT_EQ(line, "started");
    // The reader blocks in readLine while the child sleeps; terminate has to end that read, or
    // join never returns.
    std::thread reader([&] {
        std::string rest;
        while (process->readLine(rest)) {
        }
    });
    // The pause gives the reader time to reach its blocking read before terminate comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    process->terminate();
    reader.join();
    EXPECT_EQ(process->wait(), -1) << "a killed process has no exit code";
    EXPECT_EQ(process->wait(), -1) << "asking again gives the same answer";
}

// A process that ended on its own keeps its exit code when terminate() comes late.
TEST(OsProcess, TerminateAfterTheEndKeepsTheExitCode) {
    std::string error;
    auto process = ChildProcess::start(ORVIX_TEST_CHILD, {"exit", "4"}, &error);
    ASSERT_TRUE(process) << error;
    // Draining the output first lets the child reach its own exit before terminate is called.
    for (std::string line; process->readLine(line);) {
    }
    EXPECT_EQ(process->wait(), 4);
    process->terminate();
    EXPECT_EQ(process->wait(), 4);
}

// Members initialise in declaration order, so temp must come before record, which is built from
// temp.path; the two variables point openURL at the test opener and tell it where to record its
// arguments.
class OsUrl : public ::testing::Test {
protected:
    TempFolder temp;
    const std::string record = joinPath(temp.path, "args.txt");
    ScopedEnv opener {"ORVIX_URL_OPENER", ORVIX_TEST_URL_OPENER};
    ScopedEnv recordTo {"ORVIX_TEST_OPENER_RECORD", record};
};

TEST_F(OsUrl, UrlReachesOpenerAsOneArgumentWithoutAShell) {
    const std::string pwned = joinPath(temp.path, "pwned");
    // The URL carries commands that would create pwned if a shell interpreted it; pwned not
    // existing afterwards shows none did.
    const std::string url = "https://example.com/docs/?product=x;touch " + pwned + " $(touch " + pwned +
                            ")&a=`id`|b=\"q\"%PATH%^&c=*";
    EXPECT_TRUE(openURL(url));
    // The record shows the argument count, 1, then the URL, so the whole URL arrived as a single
    // argument.
    EXPECT_EQ(readFile(record), "1\n" + url + "\n");
    EXPECT_FALSE(fileExists(pwned));
    // An empty URL is refused.
    EXPECT_FALSE(openURL(""));
}

TEST_F(OsUrl, AnOpenerThatStaysRunningDoesNotHoldTheCaller) {
    {
        // Like a launcher that starts a browser in the foreground and returns when it is closed.
        const ScopedEnv staysRunning("ORVIX_TEST_OPENER_SLEEP_MS", "20000");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(openURL("https://example.com/docs/"));
        // The opener sleeps 20 seconds, so returning in under 15 shows openURL does not wait for
        // it to finish.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    }
    {
        const ScopedEnv fails("ORVIX_TEST_OPENER_STATUS", "3");
        EXPECT_FALSE(openURL("https://example.com/docs/")) << "an opener that fails is reported";
    }
    const ScopedEnv missing("ORVIX_URL_OPENER", joinPath(temp.path, "missing"));
    // An opener that does not exist is reported as failure.
    EXPECT_FALSE(openURL("https://example.com/docs/"));
}

#if defined(_WIN32)
// The Windows layer keeps the product's own paths.
TEST(OsWindows, ProductPathsAreTheWindowsOnes) {
    EXPECT_EQ(pathSeparator(), '\\');
    EXPECT_EQ(joinPath("C:\\Users\\Public", "orvix_veil_plugin_log.txt"),
              "C:\\Users\\Public\\orvix_veil_plugin_log.txt");
    EXPECT_EQ(ofxPluginFolder(), "C:\\Program Files\\Common Files\\OFX\\Plugins\\");
    const ScopedEnv overridden("ORVIX_PUBLIC_DIR", "D:\\logs");
    EXPECT_EQ(publicFolder(), "D:\\logs\\");
}

TEST(OsWindows, DriveRootsAndExistingPrefixesAreNotCreatedAgain) {
    TempFolder temp;
    // Takes the drive, such as "C:", from the temporary folder's path; that drive's root already
    // exists, and creating it must count as success.
    const std::string drive = temp.path.substr(0, 2);
    ASSERT_EQ(drive[1], ':') << temp.path;
    EXPECT_TRUE(createDirectories(drive + "\\"));
    // A trailing separator and mixed separators must still create a, b and c.
    EXPECT_TRUE(createDirectories(joinPath(temp.path, "a\\b/c\\")));
    EXPECT_TRUE(isDirectory(joinPath(temp.path, "a\\b\\c")));
}

// A profile folder on a network share (\\server\share\...) or in the long-path form (\\?\...)
// starts with prefixes that can never be created ("\\server", "\\?"): they must not stop the
// folders after them. The long form takes the same road and needs no server.
TEST(OsWindows, FoldersBehindUncreatablePrefixesAreCreated) {
    TempFolder temp;
    std::string local = temp.path;
    // The long form only accepts backslashes, so any forward slashes in the temporary path are
    // replaced first.
    std::replace(local.begin(), local.end(), '/', '\\');  // the long form takes backslashes only
    const std::string longForm = "\\\\?\\" + local;
    ASSERT_TRUE(isDirectory(longForm)) << longForm;

    const std::string nested = longForm + "\\devezuzedi\\presets\\ZELK Orvix Veil";
    EXPECT_TRUE(createDirectories(nested)) << nested;
    EXPECT_TRUE(isDirectory(joinPath(local, "devezuzedi\\presets\\ZELK Orvix Veil")));
    EXPECT_TRUE(createDirectories(nested)) << "an existing folder is success";

    // Ignoring the prefixes' failures must not turn a real failure into success.
    writeFile(joinPath(local, "plain.txt"), "a file, not a folder");
    // plain.txt is a file, so no folder can be made below it, and the call must return false.
    EXPECT_FALSE(createDirectories(longForm + "\\plain.txt\\below"));
}
#endif

}  // namespace
