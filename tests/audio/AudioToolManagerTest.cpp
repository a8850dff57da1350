// The analysis runner with the fake analysis program: progress, success and failure, a missing
// program, the command line and the arguments the program receives, and bounded stopping (also
// when the program leaves a process behind that holds its output open).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/AnalysisProgram.h"
#include "audio/AudioDataCache.h"
#include "audio/AudioToolManager.h"
#include "support/AudioTestSupport.h"
#include "support/ProcessThreads.h"

namespace {

using Clock = std::chrono::steady_clock;
using audio_test::readFile;

// What the callbacks of one or more runs reported.
class Reports {
public:
    // Returns a callback that records each (current, total) pair in arrival order. It takes the
    // mutex because a runner can call it from its own worker thread. The callback captures this,
    // so a Reports must outlive every run that can still report to it.
    AudioToolProgressCallback progress() {
        return [this](int current, int total) {
            std::lock_guard<std::mutex> lock(mutex);
            steps.emplace_back(current, total);
        };
    }
    // Besides the result, it records which thread reported. A failure that start reports before
    // returning therefore shows the caller's own thread id. It wakes every waiter on each
    // completion.
    AudioToolCompletionCallback completion() {
        return [this](bool success) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(success);
            completionThread = std::this_thread::get_id();
            changed.notify_all();
        };
    }
    // Waits (generously) for the n-th completion; its result.
    bool waitForCompletion(std::size_t n = 1) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers completions reported before the wait began and spurious
        // wakeups. A timeout after 60 s fails the test, but the call still returns.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return results.size() >= n; }));
        // Returns false both on a timeout and on a failed run. For example, with results {true,
        // false} and n = 2 it returns false, and with n = 1 it returns true.
        return results.size() >= n && results[n - 1];
    }
    // Returns a copy taken under the lock, so the caller gets a snapshot while a run may still be
    // appending.
    std::vector<std::pair<int, int>> progressSteps() {
        std::lock_guard<std::mutex> lock(mutex);
        return steps;
    }
    std::size_t completions() {
        std::lock_guard<std::mutex> lock(mutex);
        return results.size();
    }
    // Stays a default thread id until the first completion is recorded.
    std::thread::id lastCompletionThread() {
        std::lock_guard<std::mutex> lock(mutex);
        return completionThread;
    }

private:
    // Guards steps, results and completionThread. The callbacks write them on the runner's thread,
    // and the test thread reads them.
    std::mutex mutex;
    // Notified on each completion; waitForCompletion waits on it.
    std::condition_variable changed;
    std::vector<std::pair<int, int>> steps;
    std::vector<bool> results;
    std::thread::id completionThread;
};

// Each test gets its own scratch folder and log, with the fake program installed. Tests that need
// a missing or broken program change the environment or overwrite the installed file themselves.
class AnalysisRunner : public ::testing::Test {
protected:
    void SetUp() override {
        audio_test::startLog(folder.path, "audio_runner");
        // Installs the fake program beneath the scratch folder, so removing or replacing it stays
        // within this test's files.
        audio_test::installFakeProgram(folder.file("appdata"));
    }

    // An "audio" file of directives for the fake program.
    std::string audioFile(const std::string& name, const std::string& directives) {
        const std::string path = folder.file(name);
        audio_test::writeFile(path, directives);
        return path;
    }

    // Polls every 2 ms for up to 30 s. A runner still running after that fails the test, but the
    // call returns either way.
    static void waitUntilIdle(AudioToolManager& runner) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (runner.isRunning() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(runner.isRunning());
    }

    // Returns -1 for empty content, which callers treat as no process, as the pid > 0 check below
    // does. Content that is not a number makes std::stol throw.
    static long readPid(const std::string& path) {
        const std::string text = readFile(path);
        return text.empty() ? -1 : std::stol(text);
    }

    // Treats empty content as not written yet. It returns false after 30 s so the caller's ASSERT
    // can end the test instead of hanging.
    static bool waitForFile(const std::string& path) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            if (!readFile(path).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Owns every path a test uses: the audio files, their analyses, the per-directive output files
    // and the program's folder.
    audio_test::ScratchFolder folder;
};

}  // namespace

TEST_F(AnalysisRunner, SuccessReportsProgressAndLeavesAReadableAnalysis) {
    const std::string song = audioFile("song.wav", "progress 1 4\nprogress-split 2 4\nprint hello\nwrite zpk1\nexit 0\n");
    Reports reports;
    AudioToolManager runner;
    runner.start(song, "", reports.progress(), reports.completion());
    EXPECT_TRUE(reports.waitForCompletion());
    waitUntilIdle(runner);
    // The plain and the split progress lines each arrive as exactly one step, in order, and the
    // print line adds none.
    EXPECT_EQ(reports.progressSteps(), (std::vector<std::pair<int, int>> {{1, 4}, {2, 4}}));

    AudioDataCache analysis;
    // The result is read back through the path getSidecarPath derives from the audio file.
    ASSERT_TRUE(analysis.load(getSidecarPath(song))) << analysis.getLastError();
    EXPECT_EQ(analysis.getTotalFrames(), 20);
    EXPECT_EQ(analysis.getAnalysisRate(), 10.0);
    EXPECT_EQ(analysis.getBeatCount(1.0), 2);
    const std::string log = audio_test::logText();
    // The logged command quotes both the program and the audio path.
    EXPECT_NE(log.find("[INFO] AudioToolManager: launching: \"" + analysisProgramLocation() + "\" --input \"" + song + "\"\n"),
              std::string::npos);
    EXPECT_NE(log.find("[INFO] AudioToolManager: complete"), std::string::npos);
}

TEST_F(AnalysisRunner, NonZeroExitFailsAndLogsTheOutput) {
    const std::string song = audioFile("fail.wav", "print first line\nprogress 1 2\nprint second\nexit 2\n");
    Reports reports;
    AudioToolManager runner;
    runner.start(song, "", reports.progress(), reports.completion());
    // A nonzero exit is reported as a failed completion.
    EXPECT_FALSE(reports.waitForCompletion());
    waitUntilIdle(runner);
    // The program's output is kept in one entry: its line ends are written escaped, so it cannot
    // pass for entries of its own.
    EXPECT_NE(audio_test::logText().find(
                  "[ERROR] AudioToolManager: failed (exit 2): first line\\nPROGRESS:1/2\\nsecond\\n\n"),
              std::string::npos)
        << audio_test::logText();
}

TEST_F(AnalysisRunner, MissingProgramFailsAtOnceWithoutAProcess) {
    const std::string song = audioFile("none.wav", "pid\n");
    // Covers both ways the program's folder is found: APPDATA pointing at an empty folder, and
    // APPDATA unset with XDG_CONFIG_HOME pointing at an empty folder.
    for (const bool appDataSet : {false, true}) {
        if (appDataSet) {
            audio_test::setEnv("APPDATA", folder.file("empty_appdata"));
        } else {
            // Elsewhere than on Windows the XDG folder stands in for APPDATA: an empty one here.
            audio_test::unsetEnv("APPDATA");
            audio_test::setEnv("XDG_CONFIG_HOME", folder.file("empty_xdg"));
        }
        EXPECT_FALSE(AudioToolManager::isToolInstalled());
        Reports reports;
        AudioToolManager runner;
        runner.start(song, "", reports.progress(), reports.completion());
        // start has already reported the failure before returning, so the count is 1 without any
        // waiting.
        EXPECT_EQ(reports.completions(), 1u);  // already reported, on this thread
        EXPECT_FALSE(reports.waitForCompletion());
        EXPECT_EQ(reports.lastCompletionThread(), std::this_thread::get_id());
        EXPECT_FALSE(runner.isRunning());
    }
    // The pid directive would have written this file, so an empty read shows no process ever ran.
    EXPECT_EQ(readFile(song + ".pid"), "");
    EXPECT_NE(audio_test::logText().find("[ERROR] AudioToolManager: quillon_audio not installed"), std::string::npos);
}

TEST_F(AnalysisRunner, AProgramThatCannotBeStartedFailsTheRun) {
    // Leaves a file in the program's place that exists but cannot be executed, so the failure
    // comes at process start rather than from the installed check.
    audio_test::writeFile(analysisProgramLocation(), "not a program\n");
    const std::string song = audioFile("x.wav", "exit 0\n");
    Reports reports;
    AudioToolManager runner;
    runner.start(song, "", reports.progress(), reports.completion());
    EXPECT_FALSE(reports.waitForCompletion());
    waitUntilIdle(runner);
#ifdef _WIN32
    EXPECT_NE(audio_test::logText().find("[ERROR] AudioToolManager: CreateProcess failed (error "), std::string::npos);
#else
    // In this system's words: the program and why it could not be started.
    EXPECT_NE(audio_test::logText().find("[ERROR] AudioToolManager: cannot start " + analysisProgramLocation() + ": "),
              std::string::npos);
    // On this system the message must not borrow the Windows wording.
    EXPECT_EQ(audio_test::logText().find("CreateProcess"), std::string::npos);
#endif
}

// Looking for the program never blocks: a FIFO in its place is no program.
TEST_F(AnalysisRunner, AFifoWhereTheProgramShouldBeCountsAsNotInstalled) {
    const std::string program = analysisProgramLocation();
    // Clears the installed program so a FIFO can be made at its path.
    std::remove(program.c_str());
    if (!audio_test::makeFifo(program)) GTEST_SKIP() << "no FIFOs on this system";
    // Runs the check on another thread, so a check that blocks on the FIFO cannot hang the test
    // thread.
    std::future<bool> installed = std::async(std::launch::async, [] { return AudioToolManager::isToolInstalled(); });
    const bool prompt = installed.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(prompt) << "blocked on the FIFO";
    // The future's destructor would wait for the task. Releasing the FIFO's readers lets a blocked
    // check finish, so the test ends either way.
    while (installed.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        audio_test::releaseFifoReaders(program);
    }
    EXPECT_FALSE(installed.get());
}

// Told apart by what failed, not by how the system words it.
TEST_F(AnalysisRunner, APipeThatCannotBeCreatedFailsTheRunWithItsOwnMessage) {
    const std::string song = audioFile("scarce.wav", "pid\n");
    Reports reports;
    AudioToolManager runner;
    {
#if defined(__SANITIZE_ADDRESS__)
        // UBSan's type checks probe memory through a pipe of their own, which this test leaves
        // no descriptor for: every check would then report a false fault.
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
        // While scarce lives only one descriptor is free, so a run cannot get both ends of its
        // pipe.
        audio_test::OneDescriptorLeft scarce;
        if (!scarce.active()) GTEST_SKIP() << "descriptors cannot be made scarce here";
        // The run starts inside the scope so the descriptor shortage applies to it. The shortage
        // ends before the log is read.
        runner.start(song, "", reports.progress(), reports.completion());
        EXPECT_FALSE(reports.waitForCompletion());
        waitUntilIdle(runner);
    }
    const std::string log = audio_test::logText();
    EXPECT_NE(log.find("[ERROR] AudioToolManager: Failed to create pipe"), std::string::npos) << log;
    // The run must stop at the pipe, before any attempt to start a process.
    EXPECT_EQ(log.find("CreateProcess failed"), std::string::npos);
    // No process ran, so the pid directive wrote nothing.
    EXPECT_EQ(readFile(song + ".pid"), "");
}

TEST_F(AnalysisRunner, EachCallerHandsTheProgramItsArguments) {
    // A space, an apostrophe and a dollar sign: the path must reach the program as one argument.
    const std::string song = audioFile("it's a $song.mp3", "echo-argv\n");
    struct Case {
        std::string extra;
        std::string argv;
    };
    // The argv file lists one argument per line. Each extra string must arrive split at its spaces
    // into separate arguments after --input and the path.
    const std::vector<Case> cases = {
        {"", "--input\n" + song + "\n"},
        {"--stems --model htdemucs_6s", "--input\n" + song + "\n--stems\n--model\nhtdemucs_6s\n"},
        {"--analyze-stems --incremental", "--input\n" + song + "\n--analyze-stems\n--incremental\n"},
    };
    // One runner serves all three runs in turn. waitUntilIdle before the next start ensures no run
    // is still in progress.
    AudioToolManager runner;
    for (const Case& c : cases) {
        Reports reports;
        runner.start(song, c.extra, reports.progress(), reports.completion());
        EXPECT_TRUE(reports.waitForCompletion()) << c.extra;
        waitUntilIdle(runner);
        EXPECT_EQ(readFile(song + ".argv"), c.argv);
        // The logged command must equal what buildAnalysisCommandLine builds for the same program,
        // path and extras.
        EXPECT_NE(audio_test::logText().find("AudioToolManager: launching: " +
                                             buildAnalysisCommandLine(analysisProgramLocation(), song, c.extra) + "\n"),
                  std::string::npos)
            << c.extra;
    }
}

TEST_F(AnalysisRunner, RefusedAudioPathStartsNothing) {
    const std::string song = audioFile("q.wav", "pid\n");
    Reports reports;
    AudioToolManager runner;
    // The trailing quote would let the path break out of its quoting, so start refuses it and
    // reports on the caller's thread.
    runner.start(song + "\" --x \"", "", reports.progress(), reports.completion());
    EXPECT_FALSE(reports.waitForCompletion());
    EXPECT_EQ(reports.lastCompletionThread(), std::this_thread::get_id());
    EXPECT_NE(audio_test::logText().find("AudioToolManager: refusing to start: the audio file path holds a double quote"),
              std::string::npos);
}

TEST_F(AnalysisRunner, StartThenStopFiftyTimesEndsEveryProcessPromptly) {
#if defined(_WIN32)
    GTEST_SKIP() << "checks the programs' ends by process id, and Windows hands a freed id to the next "
                    "process at once (seen under Wine with tests in parallel); it also hung once there";
#endif
    // The sleep keeps each program alive for a minute unless the runner ends it.
    const std::string song = audioFile("silent.wav", "pid\nsleep 60000\n");
    // These baselines are taken before any run, so leaked threads or handles show up at the end.
    const std::size_t threadsBefore = testing_support::threadsInProcess();
    const long handlesBefore = audio_test::openHandleCount();
    Reports reports;
    std::vector<long> pids;
    {
        AudioToolManager runner;
        for (int i = 0; i < 50; ++i) {
            // Removing the old pid file ensures readPid below sees only this run's process.
            std::remove((song + ".pid").c_str());
            runner.start(song, "", reports.progress(), reports.completion());
            // Every other run is stopped once the program is surely up; the rest at once, which
            // can come before the worker has even stored the process.
            if (i % 2 == 1) {
                ASSERT_TRUE(waitForFile(song + ".pid"));
            }
            const Clock::time_point before = Clock::now();
            runner.stop();
            const auto took = Clock::now() - before;
            // Even a program in its minute-long sleep must be ended within a second.
            EXPECT_LT(took, std::chrono::seconds(1)) << "run " << i;
            EXPECT_FALSE(runner.isRunning());
            // By the time stop returns, this run's completion has been reported, exactly once.
            EXPECT_EQ(reports.completions(), static_cast<std::size_t>(i + 1));
            const long pid = readPid(song + ".pid");
            if (pid > 0) pids.push_back(pid);
        }
    }
    // The 25 odd runs waited for the pid file, so each gives a pid. The even runs add one only if
    // their program got far enough to write it.
    EXPECT_GE(pids.size(), 25u);
    for (long pid : pids) EXPECT_TRUE(audio_test::processEnded(pid)) << pid;
    // Every stopped run counts as a failure.
    for (std::size_t i = 0; i < 50; ++i) EXPECT_FALSE(reports.waitForCompletion(i + 1));
    // A negative baseline means handles cannot be counted here, so that check is skipped.
    if (handlesBefore >= 0) {
        EXPECT_EQ(audio_test::openHandleCount(), handlesBefore);
    }
    EXPECT_EQ(testing_support::threadsInProcessOnceEnded(threadsBefore), threadsBefore);
}

TEST_F(AnalysisRunner, AProgramInheritsOnlyItsOwnPipe) {
    // While one run's pipe exists, a second run starts: its program must not hold the first pipe,
    // or the first run's output could not end before the second program does.
    const std::string first = audioFile("first.wav", "pipes\nsleep 60000\n");
    const std::string second = audioFile("second.wav", "pipes\nexit 0\n");
    Reports firstReports;
    Reports secondReports;
    AudioToolManager firstRunner;
    AudioToolManager secondRunner;
    firstRunner.start(first, "", firstReports.progress(), firstReports.completion());
    // Once this file is written, the first program is running with its pipe open when the second
    // run starts.
    ASSERT_TRUE(waitForFile(first + ".pipes"));
    secondRunner.start(second, "", secondReports.progress(), secondReports.completion());
    EXPECT_TRUE(secondReports.waitForCompletion());
    firstRunner.stop();
    const std::string firstPipes = readFile(first + ".pipes");
    const std::string secondPipes = readFile(second + ".pipes");
    // The program writes "unknown" when this system cannot list its pipes, so nothing can be
    // compared.
    if (firstPipes == "unknown") GTEST_SKIP() << "this system does not list a process's pipes";
    // "1 pipe:[N]": the first program's output.
    const std::size_t space = firstPipes.find(' ');
    const std::size_t end = firstPipes.find('\n');
    // The first line must be descriptor 1's entry, the program's output.
    ASSERT_EQ(firstPipes.rfind("1 ", 0), 0u) << firstPipes;
    // Takes the text between the first space and the line end. For "1 pipe:[123]\n", space is 1
    // and end is 12, giving substr(2, 10) = "pipe:[123]".
    const std::string firstOutput = firstPipes.substr(space + 1, end - space - 1);
    // The second program must not list the first run's output pipe among its own.
    EXPECT_EQ(secondPipes.find(firstOutput), std::string::npos) << secondPipes;
}

TEST_F(AnalysisRunner, ALeftBehindProcessHoldingTheOutputDoesNotHoldTheRun) {
    // The program succeeds at once but leaves a process that keeps its output open for a minute.
    const std::string song = audioFile("linger.wav", "grandchild 60000\nwrite json\nexit 0\n");
    Reports reports;
    AudioToolManager runner;
    const Clock::time_point before = Clock::now();
    runner.start(song, "", reports.progress(), reports.completion());
    EXPECT_TRUE(reports.waitForCompletion());
    // Completion must not wait for the left-behind process, which holds the output open for 60 s.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(20));
    waitUntilIdle(runner);
    const long grandchild = readPid(song + ".grandpid");
    ASSERT_GT(grandchild, 0);
    // After the run ends, the left-behind process must also end within 10 s.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (!audio_test::processEnded(grandchild) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(audio_test::processEnded(grandchild));
}

TEST_F(AnalysisRunner, StoppingEndsTheWholeProcessTree) {
    const std::string song = audioFile("tree.wav", "pid\ngrandchild 60000\nsleep 60000\n");
    Reports reports;
    // Held by pointer so the runner can be destroyed mid-run, while Reports, declared earlier,
    // lives on.
    auto runner = std::make_unique<AudioToolManager>();
    runner->start(song, "", reports.progress(), reports.completion());
    // The grandchild directive follows pid, so once the grandchild's file exists both pids can be
    // read.
    ASSERT_TRUE(waitForFile(song + ".grandpid"));
    const long child = readPid(song + ".pid");
    const long grandchild = readPid(song + ".grandpid");
    // Destroying the runner mid-run stops it.
    const Clock::time_point before = Clock::now();
    // Destroying the runner must stop the run and end its processes within a second.
    runner.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
    // The run cut short by destruction is still reported, as a failure.
    EXPECT_FALSE(reports.waitForCompletion());
    EXPECT_TRUE(audio_test::processEnded(child));
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    // The grandchild may take a moment to end after the tree is stopped, so it is polled for up to
    // 10 s.
    while (!audio_test::processEnded(grandchild) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(audio_test::processEnded(grandchild));
}
