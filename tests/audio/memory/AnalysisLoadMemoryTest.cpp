// What loading an analysis costs in memory: tiny files that declare huge matrices are refused
// before those are allocated, and a real analysis costs about what its matrices hold, as plain
// JSON and as a sidecar. The peak is counted by this program's own operator new.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioDataCache.h"
#include "memory/AllocationPeak.h"
#include "support/AudioTestSupport.h"

namespace {

const std::string kHead = R"({"format":"quillon_vfx_audio_analysis")";

std::string repeated(const std::string& piece, std::size_t count, const char* separator = ",") {
    std::string text;
    text.reserve((piece.size() + 1) * count);
    for (std::size_t i = 0; i < count; ++i) text += (i ? separator : "") + piece;
    return text;
}

std::string emptyFrames(std::size_t channels, std::size_t frames) {
    return kHead + R"(,"channel_order":[)" + repeated("\"\"", channels) + R"(],"frames":[)" + repeated("[]", frames) + "]}";
}

// `stems` distinct stems of `frames` rows of `channels` short values each.
std::string stemAnalysis(int stems, int frames, int channels, bool declareFrames) {
    std::string names;
    std::string matrices;
    std::string row = "[";
    for (int c = 0; c < channels; ++c) row += (c ? "," : "") + std::to_string(c % 10) + ".5";
    row += "]";
    const std::string rows = repeated(row, static_cast<std::size_t>(frames));
    for (int s = 0; s < stems; ++s) {
        const std::string name = s == 0 ? "mix" : "stem" + std::to_string(s);
        names += (s ? "," : "") + ("\"" + name + "\"");
        matrices += (s ? "," : "") + ("\"" + name + "\":[" + rows + "]");
    }
    std::string channelNames;
    for (int c = 0; c < channels; ++c) channelNames += (c ? "," : "") + ("\"c" + std::to_string(c) + "\"");
    const std::string timing = declareFrames ? R"("timing":{"analysis_rate":86,"total_frames":)" +
                                                   std::to_string(frames) + "},"
                                             : "";
    return kHead + "," + timing + R"("channel_order":[)" + channelNames + R"(],"stems":[)" + names +
           R"(],"frames":{)" + matrices + "}}";
}

struct Outcome {
    bool loaded;
    std::string error;
    std::uint64_t peak;
};

Outcome loadMeasured(const std::string& path) {
    allocation_peak::restart();
    AudioDataCache cache;
    const bool loaded = cache.load(path);
    return {loaded, cache.getLastError(), allocation_peak::peakSinceRestart()};
}

constexpr std::uint64_t kMiB = 1024 * 1024;
// What a load holds beyond its matrices, as the README states it: the last block of the matrix
// being built (1 MiB) and the buffers the text is read through.
constexpr std::uint64_t kAllowance = 2 * kMiB;

}  // namespace

TEST(AnalysisLoadMemory, FilesDeclaringHugeMatricesAreRefusedWithASmallPeak) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "analysis_load_memory");
    struct Case {
        const char* what;
        std::string content;
        std::string error;  // part of the message
        std::uint64_t most = 4 * kMiB;
    };
    std::string stemMatrices;
    for (int s = 0; s < 256; ++s) {
        stemMatrices += (s ? ",\"" : "\"") + std::to_string(s) + "\":[" + repeated("[]", 1100) + "]";
    }
    std::string stemNames;
    for (int s = 0; s < 256; ++s) stemNames += (s ? ",\"" : "\"") + std::to_string(s) + "\"";
    const std::vector<Case> cases = {
        // About 16 GB once padded, from a sidecar of well under a kilobyte.
        {"200,000 empty channel names and 20,000 empty frames", audio_test::packedSidecar(emptyFrames(200000, 20000)),
         "Analysis refused: more than 1024 channels"},
        {"1,024 channels and 300,000 empty frames", audio_test::packedSidecar(emptyFrames(1024, 300000)),
         "Analysis refused: its frames pad out to more than 16 bytes of values per byte of text"},
        // Read first for the eleven default channels, then again once the channels are known.
        {"300,000 empty frames, then 1,024 channels",
         audio_test::packedSidecar(kHead + R"(,"frames":[)" + repeated("[]", 300000) + R"(],"channel_order":[)" +
                                   repeated("\"\"", 1024) + "]}"),
         // The first reading only finds the channels; nothing is padded for an assumed eleven.
         "Analysis refused: its frames pad out to more than 16 bytes of values per byte of text"},
        {"256 stems of 1,100 empty frames at 1,024 channels",
         audio_test::packedSidecar(kHead + R"(,"channel_order":[)" + repeated("\"\"", 1024) + R"(],"stems":[)" +
                                   stemNames + R"(],"frames":{)" + stemMatrices + "}}"),
         "Analysis refused: its frames pad out to more than 16 bytes of values per byte of text"},
        {"one stem named 100,000 times",
         audio_test::packedSidecar(kHead + R"(,"stems":[)" + repeated("\"mix\"", 100000) +
                                   R"(],"frames":{"mix":[)" + repeated("[1]", 1000) + "]}}"),
         "Analysis refused: more than 256 stems"},
        {"255 kB of nested [", std::string(255 * 1024, '['), "Analysis refused: the JSON is nested deeper than 64 levels"},
        {"255 kB of nested [ as a frame", kHead + R"(,"frames":)" + std::string(255 * 1024, '['),
         "Analysis refused: the JSON is nested deeper than 64 levels"},
        {"a 2 MB string", audio_test::packedSidecar(kHead + R"(,"metadata":{"source_file":")" +
                                                    std::string(2 * kMiB, 'a') + "\"}}"),
         "longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("analysis.quillon_audio");
        audio_test::writeFile(path, c.content);
        const Outcome outcome = loadMeasured(path);
        EXPECT_FALSE(outcome.loaded) << c.what;
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.what << ": " << outcome.error;
        EXPECT_LT(outcome.peak, c.most) << c.what << " (" << c.content.size() << " bytes on disk)";
    }
    EXPECT_NE(audio_test::logText().find("AudioDataCache: Analysis refused: more than 1024 channels"), std::string::npos);
}

TEST(AnalysisLoadMemory, ARealAnalysisCostsAboutItsMatrices) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "analysis_load_memory");
    // Seven stems of 40,000 frames x 11 channels: 1.76 MB each, the mix held once.
    const std::uint64_t matrices = 7ull * 40000 * 11 * sizeof(float);
    struct Case {
        const char* what;
        std::string content;
        std::uint64_t most;
    };
    const std::string declared = stemAnalysis(7, 40000, 11, true);
    const std::string undeclared = stemAnalysis(7, 40000, 11, false);
    const std::vector<Case> cases = {
        {"plain JSON declaring its frames", declared, matrices + kAllowance},
        {"packed sidecar declaring its frames", audio_test::packedSidecar(declared), matrices + kAllowance},
        {"stored sidecar declaring its frames", audio_test::packedSidecar(declared, 0), matrices + kAllowance},
        // Without a frame count the matrices grow in blocks that are never copied.
        {"plain JSON without a frame count", undeclared, matrices + kAllowance},
        // A frame count the text cannot hold reserves nothing for it.
        {"a tiny file declaring 20,000,000 frames",
         kHead + R"(,"timing":{"total_frames":20000000},"frames":[[1,2,3,4,5,6,7,8,9,10,11]]})", kMiB},
        // 255 kB of empty frames: 87,000 rows padded to the eleven default channels.
        {"255 kB of empty frames", kHead + R"(,"frames":[)" + repeated("[]", 87000) + "]}",
         87000ull * 11 * sizeof(float) + kAllowance},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("analysis.json");
        audio_test::writeFile(path, c.content);
        const Outcome outcome = loadMeasured(path);
        EXPECT_TRUE(outcome.loaded) << c.what << ": " << outcome.error;
        EXPECT_LE(outcome.peak, c.most) << c.what << " (" << c.content.size() << " bytes)";
    }
}

// Blanks, row shapes and what a packed file announces cost no more than the matrices the text
// really builds: blanks are never held, short rows are padded where they are read, padding is
// bounded by the text it comes from, and only verified lengths size anything.
TEST(AnalysisLoadMemory, BlanksRowShapesAndAnnouncedLengthsCostNoMoreThanTheMatrices) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "analysis_load_memory");
    struct Case {
        const char* what;
        std::string content;
        const char* error;  // nullptr: it loads
        std::uint64_t most;
    };
    const std::size_t rows = 200000;
    const std::uint64_t shortRowMatrix = rows * 11 * sizeof(float);
    // A tiny packed file that announces an inflated length far beyond its payload, and frames to match.
    std::string announced = audio_test::packedSidecar(
        kHead + R"(,"timing":{"total_frames":134217728},"channel_order":["a","b"],"frames":[[1,2]]})");
    for (int i = 0; i < 4; ++i) announced[12 + i] = static_cast<char>(i == 3 ? 0x7f : 0xff);
    // A real analysis whose CRC is wrong: refused before anything is built from it.
    std::string damaged = audio_test::packedSidecar(stemAnalysis(7, 40000, 11, true));
    damaged[16] = static_cast<char>(damaged[16] ^ 1);
    const std::vector<Case> cases = {
        {"a large analysis whose CRC is wrong", damaged, "sidecar CRC32 mismatch", kMiB},
        {"one frame and 64 MiB of blanks",
         audio_test::packedSidecar(kHead + R"(,"frames":[[1])" + std::string(64 * kMiB, ' ') + "]}"), nullptr, kMiB},
        {"200,000 short rows declared, then 32 MiB of blanks",
         audio_test::packedSidecar(kHead + R"(,"timing":{"total_frames":200000},"frames":[)" + repeated("[1]", rows) +
                                   std::string(32 * kMiB, '\n') + "]}"),
         nullptr, shortRowMatrix + kAllowance},
        {"262,144 empty rows under 1,024 empty names", audio_test::packedSidecar(emptyFrames(1024, 262144)),
         "Analysis refused: its frames pad out to more than 16 bytes of values per byte of text", 4 * kMiB},
        {"an announced inflated length beyond the payload", announced, "cannot inflate to the announced", 4 * kMiB},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("analysis.quillon_audio");
        audio_test::writeFile(path, c.content);
        const Outcome outcome = loadMeasured(path);
        if (c.error == nullptr) {
            EXPECT_TRUE(outcome.loaded) << c.what << ": " << outcome.error;
        } else {
            EXPECT_FALSE(outcome.loaded) << c.what;
            EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.what << ": " << outcome.error;
        }
        EXPECT_LE(outcome.peak, c.most) << c.what << " (" << c.content.size() << " bytes on disk)";
    }
}

// Whatever the shape of the text, a load holds its matrices, a fixed allowance for the buffers it
// reads through and the last chunk of the matrix being built, and nothing that grows with
// the text: runs of empty arrays or deep nesting between values, frames read before the channel
// list that shapes them, and matrices of unknown length growing as their rows arrive.
TEST(AnalysisLoadMemory, EveryFileShapeCostsItsMatricesAndAFixedAllowance) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "analysis_load_memory");
    struct Case {
        const char* what;
        std::string content;
        std::uint64_t matrices;  // the loaded matrices' bytes
    };
    const std::string oneFrame = R"("frames":[[1,2,3,4,5,6,7,8,9,10,11]])";
    std::string nested;
    for (int i = 0; i < 60; ++i) nested += '[';
    for (int i = 0; i < 60; ++i) nested += ']';
    const std::size_t lateRows = 2000000;
    const std::size_t growingRows = 1000000;
    const std::vector<Case> cases = {
        {"16,000,000 empty arrays under an ignored member, then one frame",
         audio_test::packedSidecar(kHead + R"(,"ignored":[)" + repeated("[]", 16000000) + "]," + oneFrame + "}"),
         11 * sizeof(float)},
        {"150,000 groups nested 60 deep under an ignored member, then one frame",
         audio_test::packedSidecar(kHead + R"(,"ignored":[)" + repeated(nested, 150000) + "]," + oneFrame + "}"),
         11 * sizeof(float)},
        {"2,000,000 empty rows, then a channel list of one",
         audio_test::packedSidecar(kHead + R"(,"frames":[)" + repeated("[]", lateRows) + R"(],"channel_order":["a"]})"),
         lateRows * sizeof(float)},
        {"1,000,000 rows and no frame count", kHead + R"(,"frames":[)" + repeated("[1]", growingRows) + "]}",
         growingRows * 11 * sizeof(float)},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("analysis.quillon_audio");
        audio_test::writeFile(path, c.content);
        const Outcome outcome = loadMeasured(path);
        EXPECT_TRUE(outcome.loaded) << c.what << ": " << outcome.error;
        EXPECT_LE(outcome.peak, c.matrices + kAllowance)
            << c.what << " (" << c.content.size() << " bytes on disk, " << c.matrices << " bytes of matrices)";
    }
}
