// The analysis program's contract: its location, the analysis file's name, the command line and
// argument vector, the audio paths it may be given, and the reading of its output.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "audio/AnalysisProgram.h"
#include "audio/AudioToolManager.h"
#include "audio/ToolOutput.h"
#include "os/Os.h"
#include "support/AudioTestSupport.h"

// The stem is cut at the last dot anywhere in the path, not just in the file name. So
// "C:\\my.folder\\track" loses ".folder\\track" and becomes "C:\\my.quillon_audio". A path with no
// dot, even an empty one, gets the suffix appended.
TEST(AnalysisProgram, SidecarPathReplacesTheLastDotOfTheWholePath) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\music\\song.wav", "C:\\music\\song.quillon_audio"},
        {"C:\\my.folder\\track", "C:\\my.quillon_audio"},
        {"/music/song.final.WAV", "/music/song.final.quillon_audio"},
        {"noext", "noext.quillon_audio"},
        {"", ".quillon_audio"},
    };
    for (const auto& [audio, sidecar] : cases) EXPECT_EQ(getSidecarPath(audio), sidecar) << audio;
}

TEST(AnalysisProgram, LocationFollowsAppData) {
    audio_test::ScratchFolder folder;
    // Pointing APPDATA at the scratch folder makes the expected location, and the install check,
    // depend only on what this test puts there.
    audio_test::setEnv("APPDATA", folder.path);
    using orvix::os::joinPath;
    EXPECT_EQ(analysisProgramLocation(),
              joinPath(joinPath(joinPath(folder.path, "devezuzedi"), "tools"), "quillon_audio.exe"));
    EXPECT_FALSE(AudioToolManager::isToolInstalled());  // nothing there yet
    audio_test::installFakeProgram(folder.path);
    EXPECT_TRUE(AudioToolManager::isToolInstalled());
    // Without APPDATA: nothing on Windows; elsewhere the XDG folder, here an empty one.
    audio_test::unsetEnv("APPDATA");
    // The XDG folder is a path inside the scratch folder that is never created, so no program can
    // be found there.
    audio_test::setEnv("XDG_CONFIG_HOME", folder.file("xdg"));
    EXPECT_FALSE(AudioToolManager::isToolInstalled());
}

TEST(AnalysisProgram, CommandLineAndArgumentsOfEachCaller) {
    // Only strings are built here, so the program path does not need to exist.
    const std::string program = "C:\\Users\\me\\AppData\\Roaming\\devezuzedi\\tools\\quillon_audio.exe";
    struct Case {
        std::string audio;
        std::string extra;
        std::string commandLine;
        std::vector<std::string> arguments;
    };
    // A path with a space is quoted in the command line but stays one element in the argument
    // vector. Extra options are split on spaces into separate arguments.
    const std::vector<Case> cases = {
        {"C:\\music\\a b.wav", "", "\"" + program + "\" --input \"C:\\music\\a b.wav\"", {"--input", "C:\\music\\a b.wav"}},
        {"C:\\music\\a.wav", "--stems --model htdemucs_ft",
         "\"" + program + "\" --input \"C:\\music\\a.wav\" --stems --model htdemucs_ft",
         {"--input", "C:\\music\\a.wav", "--stems", "--model", "htdemucs_ft"}},
        {"C:\\music\\a.wav", "--analyze-stems --incremental",
         "\"" + program + "\" --input \"C:\\music\\a.wav\" --analyze-stems --incremental",
         {"--input", "C:\\music\\a.wav", "--analyze-stems", "--incremental"}},
        // A trailing backslash run is doubled so the closing quote stays a quote.
        {"C:\\odd\\name\\\\", "", "\"" + program + "\" --input \"C:\\odd\\name\\\\\\\\\"", {"--input", "C:\\odd\\name\\\\"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildAnalysisCommandLine(program, c.audio, c.extra), c.commandLine);
        EXPECT_EQ(buildAnalysisArguments(c.audio, c.extra), c.arguments);
    }
}

// The song's name holds a space, and writing one byte makes it an existing regular file.
TEST(AnalysisProgram, OnlyExistingRegularFilesWithoutQuotesOrControlsAreHandedOver) {
    audio_test::ScratchFolder folder;
    const std::string song = folder.file("song one.wav");
    audio_test::writeFile(song, "x");
    struct Case {
        std::string given;
        std::string accepted;  // "" when refused
        std::string error;
    };
    // The tab case is never created, yet it reports the quote-or-control error and not "not
    // found", so the character check comes before the existence check. Surrounding spaces, CR and
    // LF are trimmed before any check, so whitespace alone counts as no file.
    const std::vector<Case> cases = {
        {song, song, ""},
        {"  " + song + " \r\n", song, ""},
        {song + "\" --evil \"", "", "the audio file path holds a double quote or a control character"},
        {folder.file("x\tb.wav"), "", "the audio file path holds a double quote or a control character"},
        {folder.file("missing.wav"), "", "audio file not found: " + folder.file("missing.wav")},
        {folder.path, "", "not a regular file: " + folder.path},
        {" \r\n", "", "no audio file given"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The accepted path comes back trimmed, or empty on refusal, and `error` is cleared on
        // success.
        EXPECT_EQ(checkedAudioPathForProgram(c.given, error), c.accepted) << c.given;
        EXPECT_EQ(error, c.error) << c.given;
    }
}

// Only a line that starts with "PROGRESS:" and carries both numbers reports progress. Every line
// is collected either way, with one CR before its LF removed.
TEST(ToolOutput, ProgressLinesFromChunks) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::pair<int, int>> reports;
        std::string collected;
    };
    // "split over reads" shows a partial line waits for its LF across appends. In the zero-byte
    // case, nothing after the NUL in that chunk reaches either the reports or the collected text.
    const std::vector<Case> cases = {
        {"CRLF", {"PROGRESS:3/10\r\n"}, {{3, 10}}, "PROGRESS:3/10\n"},
        {"split over reads", {"PROGRESS:3", "/10\n"}, {{3, 10}}, "PROGRESS:3/10\n"},
        {"numbers missing", {"PROGRESS:3\nPROGRESS:\n"}, {}, "PROGRESS:3\nPROGRESS:\n"},
        {"not at the start", {"xPROGRESS:3/10\n"}, {}, "xPROGRESS:3/10\n"},
        {"several in one read", {"a\nPROGRESS:1/4\nPROGRESS:2/4\nb"}, {{1, 4}, {2, 4}}, "a\nPROGRESS:1/4\nPROGRESS:2/4\nb"},
        {"zero byte cuts the chunk", {std::string("PROGRESS:1/2\n\0PROGRESS:2/2\n", 27)}, {{1, 2}}, "PROGRESS:1/2\n"},
        {"only one CR dropped", {"a\r\r\n"}, {}, "a\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> reports;
        // The callback runs inside append, so reports are complete as soon as the appends return.
        ToolOutput output([&](int current, int total) { reports.emplace_back(current, total); });
        for (const std::string& chunk : c.chunks) output.append(chunk.data(), chunk.size());
        EXPECT_EQ(reports, c.reports) << c.what;
        EXPECT_EQ(output.collected(), c.collected) << c.what;
    }
}

TEST(ToolOutput, LongLinesAreCutAndOnlyTheTailIsKept) {
    // A null callback is accepted, and progress lines are then only collected.
    ToolOutput output(nullptr);
    const std::string noLineFeed(10000, 'x');
    output.append(noLineFeed.data(), noLineFeed.size());
    output.append("y\nPROGRESS:1/2\n", 15);
    // The 4 KiB head of the long line stands as a line; its rest up to the line feed is dropped.
    EXPECT_EQ(output.collected(), std::string(ToolOutput::kMaxLineBytes, 'x') + "\nPROGRESS:1/2\n");

    // 5000 short lines are appended to push the collected text past its bound, so that the oldest
    // lines have to be dropped.
    ToolOutput many(nullptr);
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        many.append(line.data(), line.size());
    }
    const std::string kept = many.collected();
    EXPECT_LE(kept.size(), ToolOutput::kMaxCollectedBytes);
    EXPECT_EQ(kept.rfind("line 4999\n"), kept.size() - 10);
    // rfind from position 0 only matches at the start, showing that trimming drops whole lines and
    // not part of one.
    EXPECT_EQ(kept.rfind("line ", 0), 0u);  // starts at a line
}
