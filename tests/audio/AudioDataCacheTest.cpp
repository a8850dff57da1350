// The analysis data: load rules and messages, interpolation, the windowed mean, the beat count,
// and rates that must not break the index arithmetic.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/AudioDataCache.h"
#include "support/AudioTestSupport.h"

namespace {

const std::string kFormat = R"("format":"quillon_vfx_audio_analysis")";

// A document with the format line and the given members.
std::string doc(const std::string& members) {
    return "{" + kFormat + (members.empty() ? "" : "," + members) + "}";
}

// Frame values 0, 1, 2, ... in one channel at 86 frames a second.
std::string ramp(int frames, const std::string& timing = R"("timing":{"analysis_rate":86})") {
    std::string list;
    for (int i = 0; i < frames; ++i) list += (i ? "," : "") + std::string("[") + std::to_string(i) + "]";
    return doc(timing + R"(,"channel_order":["v"],"frames":[)" + list + "]");
}

AudioDataCache loaded(const std::string& text) {
    AudioDataCache cache;
    EXPECT_TRUE(cache.loadFromText(text)) << cache.getLastError();
    return cache;
}

}  // namespace

TEST(AudioDataCache, LoadRulesAndMessages) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // "" for success
    };
    const std::vector<Case> cases = {
        {"no format", R"({"frames":[[1]]})", "Invalid format: expected quillon_vfx_audio_analysis"},
        {"other format", R"({"format":"other","frames":[[1]]})", "Invalid format: expected quillon_vfx_audio_analysis"},
        {"format of another type", R"({"format":7,"frames":[[1]]})", "Invalid format: expected quillon_vfx_audio_analysis"},
        {"root not an object", R"([1,2])", "Invalid format: expected quillon_vfx_audio_analysis"},
        {"empty channel order", doc(R"("channel_order":[],"frames":[[1]])"), "No channels defined in JSON"},
        {"no frames", doc(""), "No frame data in JSON"},
        {"frames object without stems", doc(R"("frames":{"mix":[[1]]})"), "No frame data in JSON"},
        {"string in a frame", doc(R"("frames":[[1,"x"]])"), "JSON parse error: "},
        {"frame not an array", doc(R"("frames":[1])"), "JSON parse error: "},
        {"boolean beat", doc(R"("frames":[[1]],"beat_times":[true])"), "JSON parse error: "},
        {"channel name not a string", doc(R"("channel_order":[1],"frames":[[1]])"), "JSON parse error: "},
        {"broken text", "{\"format\":", "JSON parse error: "},
        {"empty file", "", "JSON parse error: "},
        {"comments are not allowed", "/* c */" + doc(R"("frames":[[1]])"), "JSON parse error: "},
        {"minimal", doc(R"("frames":[[1]])"), ""},
    };
    for (const Case& c : cases) {
        AudioDataCache cache;
        const bool ok = cache.loadFromText(c.text);
        EXPECT_EQ(ok, c.error.empty()) << c.what;
        EXPECT_EQ(cache.isLoaded(), ok) << c.what;
        if (!c.error.empty()) {
            EXPECT_EQ(cache.getLastError().rfind(c.error, 0), 0u) << c.what << ": " << cache.getLastError();
        }
    }
}

TEST(AudioDataCache, TimingChannelsAndStems) {
    {
        const AudioDataCache c = loaded(doc(R"("timing":{"fps":24},"frames":[[1]])"));
        EXPECT_EQ(c.getAnalysisRate(), 24.0);
        EXPECT_EQ(c.getChannelCount(), 11);
        EXPECT_EQ(c.getChannelIndex("spectral_centroid"), 10);
        EXPECT_EQ(c.getChannelIndex("nothing"), -1);
        EXPECT_EQ(c.getVersion(), "1.0");
    }
    EXPECT_EQ(loaded(doc(R"("timing":{},"frames":[[1]])")).getAnalysisRate(), 86.0);
    {
        // 860 frames at 86 a second and no duration: 10 s.
        const AudioDataCache c = loaded(ramp(860));
        EXPECT_EQ(c.getTotalFrames(), 860);
        EXPECT_DOUBLE_EQ(c.getDurationSeconds(), 10.0);
    }
    {
        const AudioDataCache c = loaded(doc(R"("frames":[[1]])"));
        ASSERT_EQ(c.getStemNames(), std::vector<std::string>({"mix"}));
        EXPECT_EQ(c.getMixStemIndex(), 0);
    }
    {
        const AudioDataCache c = loaded(doc(R"("stems":["drums","mix"],"frames":{"drums":[[1]],"mix":[[2],[3]]})"));
        EXPECT_EQ(c.getMixStemIndex(), 1);
        EXPECT_EQ(c.getTotalFrames(), 2);
        EXPECT_EQ(c.getFrameValue(0, 0, 0), 1.0f);
        EXPECT_EQ(c.getFrameValue(1, 1, 0), 3.0f);
        EXPECT_EQ(c.getStemFrameCount(0), 1);
    }
    {
        // A later duplicate name wins the index; rows are cut or padded to the channel count.
        const AudioDataCache c =
            loaded(doc(R"("channel_order":["a","b","a"],"frames":[[0.5],[1,2,3,4,5],[true,false,1]])"));
        EXPECT_EQ(c.getChannelIndex("a"), 2);
        EXPECT_EQ(c.getFrameValue(0, 0, 0), 0.5f);
        EXPECT_EQ(c.getFrameValue(0, 0, 2), 0.0f);
        EXPECT_EQ(c.getFrameValue(0, 1, 2), 3.0f);
        EXPECT_EQ(c.getFrameValue(0, 1, 3), 0.0f);  // beyond the channels
        EXPECT_EQ(c.getFrameValue(0, 2, 0), 1.0f);
        EXPECT_EQ(c.getFrameValue(1, 0, 0), 0.0f);  // no such stem
        EXPECT_EQ(c.getFrameValue(0, -1, 0), 0.0f);
    }
}

TEST(AudioDataCache, InterpolationAndWindowAt86FramesPerSecond) {
    // Frame values 0, 1, 2, ..., 85: one second.
    const AudioDataCache c = loaded(ramp(86));
    const double frame = 1.0 / 86.0;
    struct Case {
        double t;
        double window;
        float expected;
    };
    const std::vector<Case> cases = {
        {0.5 * frame, 0.0, 0.5f},        // between frames 0 and 1
        {10.25 * frame, 0.0, 10.25f},
        {85 * frame, 0.0, 85.0f},        // exactly the last frame
        {85.5 * frame, 0.0, 85.0f},      // after the last frame, before the end
        {86.5 * frame, 0.0, 0.0f},       // after the end
        {-0.1, 0.0, 0.0f},
        {10.25 * frame, -1.0, 10.25f},   // no window: the interpolated value
        {2 * frame, 5 * frame, 3.5f},    // frames 0..7 (the window reaches before 0)
        {40 * frame, 2 * frame, 40.0f},  // frames 38..42
        {0.99, 0.1, 80.5f},              // frames 76..85: ends at the duration
    };
    for (const Case& k : cases) {
        const float value = k.window == 0.0 ? c.getValueAtTime(0, k.t, 0) : c.getWindowedValue(0, k.t, 0, k.window);
        EXPECT_NEAR(value, k.expected, 1e-3) << "t=" << k.t << " window=" << k.window;
    }
    EXPECT_EQ(c.getValueAtTime(1, 0.1, 0), 0.0f);
    EXPECT_EQ(c.getValueAtTime(0, 0.1, 1), 0.0f);
    EXPECT_EQ(c.getWindowedValue(0, 0.1, -1, 0.5), 0.0f);
}

TEST(AudioDataCache, BeatCountIncludesABeatExactlyAtT) {
    const AudioDataCache c = loaded(doc(R"("frames":[[1]],"beat_times":[0.5,1,1.5])"));
    EXPECT_EQ(c.getBeatCount(0.49), 0);
    EXPECT_EQ(c.getBeatCount(1.0), 2);
    EXPECT_EQ(c.getBeatCount(9.0), 3);
    EXPECT_EQ(loaded(doc(R"("frames":[[1]])")).getBeatCount(5.0), 0);
}

TEST(AudioDataCache, UnusableRatesFallBackAndNoTimeBreaksTheIndexArithmetic) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "audio_cache_rates");
    for (const char* rate : {"0", "-86", "1e308"}) {
        const AudioDataCache c = loaded(ramp(86, std::string(R"("timing":{"analysis_rate":)") + rate + "}"));
        const double expectedRate = std::string(rate) == "1e308" ? 1e308 : 86.0;
        EXPECT_EQ(c.getAnalysisRate(), expectedRate) << rate;
        for (double t : {0.0, 0.5, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
            for (double window : {0.0, 0.25, 1e300, std::numeric_limits<double>::infinity()}) {
                const float v = window == 0.0 ? c.getValueAtTime(0, t, 0) : c.getWindowedValue(0, t, 0, window);
                EXPECT_TRUE(std::isfinite(v)) << rate << " t=" << t << " window=" << window;
                EXPECT_GE(v, 0.0f);
                EXPECT_LE(v, 85.0f);
            }
        }
    }
    EXPECT_NE(audio_test::logText().find("AudioDataCache: analysis rate -86 is not usable, using 86.0"), std::string::npos);
    // Frame counts and values beyond the int and float ranges are clamped, not converted blindly.
    const AudioDataCache huge = loaded(doc(R"("timing":{"total_frames":1e300},"channel_order":["v"],"frames":[[1e300],[-1e300]])"));
    EXPECT_EQ(huge.getTotalFrames(), 2);  // what the file holds, not what it declares
    EXPECT_EQ(huge.getFrameValue(0, 0, 0), std::numeric_limits<float>::max());
    EXPECT_EQ(huge.getFrameValue(0, 1, 0), -std::numeric_limits<float>::max());
}

TEST(AudioDataCache, LoadsFilesThroughTheReaderAndReportsItsErrors) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "audio_cache_files");
    audio_test::writeFile(folder.file("a.json"), doc(R"("frames":[[1]])"));
    AudioDataCache cache;
    EXPECT_TRUE(cache.load(folder.file("a.json") + " \r\n"));  // trailing blanks are not part of the path
    AudioDataCache missing;
    EXPECT_FALSE(missing.load(folder.file("none.json")));
    EXPECT_EQ(missing.getLastError(), "Failed to load analysis: could not open analysis file: " + folder.file("none.json"));
    EXPECT_NE(audio_test::logText().find("AudioDataCache: Failed to load analysis: could not open analysis file: "),
              std::string::npos);
}

// What is logged and shown is what is true and of a sane length: the frames the file holds (not
// a count it declares), an error quoting the file cut short, and plain JSON not called a sidecar.
TEST(AudioDataCache, MessagesSayWhatIsTrueAtASaneLength) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "audio_cache_messages");
    AudioDataCache declared;
    ASSERT_TRUE(declared.loadFromText(doc(R"("timing":{"analysis_rate":86,"total_frames":2147483647},"channel_order":["v"],"frames":[[1],[2]])")));
    EXPECT_EQ(declared.getTotalFrames(), 2);
    EXPECT_NEAR(declared.getDurationSeconds(), 2.0 / 86.0, 1e-9);
    EXPECT_NE(audio_test::logText().find("\xE2\x80\x94 2 frames, 1 channels"), std::string::npos);

    AudioDataCache longNumber;
    EXPECT_FALSE(longNumber.loadFromText(doc(R"("frames":[[)" + std::string(61000, '7') + "x]]")));
    EXPECT_EQ(longNumber.getLastError().rfind("JSON parse error: ", 0), 0u);
    EXPECT_LT(longNumber.getLastError().size(), 700u);

    struct Case {
        const char* name;
        std::string content;
        const char* error;
    };
    const Case cases[] = {
        {"folder", "", "Failed to load analysis: could not open analysis file: "},
        {"bad.quillon_audio", audio_test::packedSidecar(doc(R"("frames":[[1]])")).substr(0, 40),
         "Failed to load sidecar: sidecar truncated: "},
    };
    for (const Case& c : cases) {
        if (!c.content.empty()) audio_test::writeFile(folder.file(c.name), c.content);
        AudioDataCache cache;
        EXPECT_FALSE(cache.load(folder.file(c.name)));
        EXPECT_EQ(cache.getLastError().rfind(c.error, 0), 0u) << cache.getLastError();
    }
}

TEST(AudioDataCache, KeysInAnyOrderAndStemsNamedTwice) {
    struct Case {
        const char* what;
        std::string text;
    };
    // The same analysis whatever the order of its members: channels and stems after the frames
    // decide their shape all the same.
    const std::vector<Case> cases = {
        {"header first", doc(R"("channel_order":["a","b"],"stems":["drums","mix"],"frames":{"drums":[[1,2]],"mix":[[3],[5,6,7]]})")},
        {"frames first", R"({"frames":{"mix":[[3],[5,6,7]],"drums":[[1,2]]},"stems":["drums","mix"],"channel_order":["a","b"],)" + kFormat + "}"},
        {"channels last", doc(R"("stems":["drums","mix"],"frames":{"drums":[[1,2]],"mix":[[3],[5,6,7]]},"channel_order":["a","b"])")},
        {"an earlier frames member is replaced", doc(R"("frames":[[9]],"channel_order":["a","b"],"stems":["drums","mix"],"frames":{"drums":[[1,2]],"mix":[[3],[5,6,7]]})")},
    };
    for (const Case& c : cases) {
        AudioDataCache cache;
        ASSERT_TRUE(cache.loadFromText(c.text)) << c.what << ": " << cache.getLastError();
        EXPECT_EQ(cache.getChannelCount(), 2) << c.what;
        EXPECT_EQ(cache.getMixStemIndex(), 1) << c.what;
        EXPECT_EQ(cache.getTotalFrames(), 2) << c.what;
        const std::vector<float> mix = {cache.getFrameValue(1, 0, 0), cache.getFrameValue(1, 0, 1),
                                        cache.getFrameValue(1, 1, 0), cache.getFrameValue(1, 1, 1)};
        EXPECT_EQ(mix, std::vector<float>({3, 0, 5, 6})) << c.what;
        EXPECT_EQ(cache.getFrameValue(0, 0, 1), 2.0f) << c.what;
    }
    // A stem listed twice reads its frames once and both indices see them.
    const AudioDataCache twice = loaded(doc(R"("stems":["mix","bass","mix"],"frames":{"mix":[[1],[2]],"bass":[[4]]})"));
    EXPECT_EQ(twice.getStemCount(), 3);
    EXPECT_EQ(twice.getMixStemIndex(), 2);
    EXPECT_EQ(twice.getFrameValue(0, 1, 0), 2.0f);
    EXPECT_EQ(twice.getFrameValue(2, 1, 0), 2.0f);
    EXPECT_EQ(twice.getStemFrameCount(1), 1);
}

TEST(AudioDataCache, StemCountsOverTheLimitAreRefusedAndLongListsAreCutInTheLog) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "audio_cache_stems");
    const auto withStems = [](int count) {
        std::string names;
        for (int i = 0; i < count; ++i) names += (i ? ",\"" : "\"") + std::string("stem number ") + std::to_string(i) + "\"";
        return doc(R"("stems":[)" + names + R"(],"frames":{"stem number 0":[[1]]})");
    };
    AudioDataCache tooMany;
    EXPECT_FALSE(tooMany.loadFromText(withStems(100000)));
    EXPECT_EQ(tooMany.getLastError(), "Analysis refused: more than 256 stems");
    EXPECT_FALSE(tooMany.loadFromText(withStems(257)));

    const AudioDataCache most = loaded(withStems(256));
    EXPECT_EQ(most.getStemCount(), 256);
    const std::string log = audio_test::logText();
    const std::size_t line = log.find("AudioDataCache: Stems: stem number 0, stem number 1");
    ASSERT_NE(line, std::string::npos);
    const std::string stemsLine = log.substr(line, log.find('\n', line) - line);
    EXPECT_LT(stemsLine.size(), 700u);
    EXPECT_NE(stemsLine.find(" more]"), std::string::npos) << stemsLine;
    EXPECT_EQ(stemsLine.find("stem number 255"), std::string::npos);
}

TEST(AudioDataCache, AFileWhoseTopLevelIsAnArrayGetsTheLoadersMessage) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "audio_cache_array");
    audio_test::writeFile(folder.file("list.json"), "  [1, 2, 3, 4]\n");
    AudioDataCache cache;
    EXPECT_FALSE(cache.load(folder.file("list.json")));
    EXPECT_EQ(cache.getLastError(), "Invalid format: expected quillon_vfx_audio_analysis");
}

// An analysis of `frames` rows of two channels all holding `value`, its channel list after the
// frames, so it is read twice.
namespace {
std::string channelsLastAnalysis(const char* source, int frames, int value) {
    std::string text = "{" + kFormat + R"(,"metadata":{"source_file":")" + source + R"("},"frames":[)";
    const std::string row = "[" + std::to_string(value) + "," + std::to_string(value) + "]";
    text.reserve(text.size() + static_cast<std::size_t>(frames) * (row.size() + 1));
    for (int i = 0; i < frames; ++i) text += (i ? "," : "") + row;
    return text + R"(],"channel_order":["x","y"]})";
}
}  // namespace

// An analysis read twice (its channels come after its frames) is read twice from the same open
// file: one replaced meanwhile, as a run rewriting it does, never gives one file's header with
// the other's frames.
TEST(AudioDataCache, AFileReplacedBetweenItsTwoReadingsGivesOneWholeAnalysis) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "audio_cache_replaced");
    const int framesOfA = 1500000;
    const std::string path = folder.file("song.quillon_audio");
    audio_test::writeFile(path, channelsLastAnalysis("a.wav", framesOfA, 1));
    audio_test::writeFile(folder.file("b.tmp"), channelsLastAnalysis("b.wav", 3, 2));
    AudioDataCache cache;
    std::error_code renameError;
    std::thread replacer([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::filesystem::rename(folder.file("b.tmp"), path, renameError);
    });
    const bool loaded = cache.load(path);
    replacer.join();
#if !defined(_WIN32)
    EXPECT_FALSE(renameError) << renameError.message();
#endif
    // Windows may refuse to replace a file another handle has open: then A stays whole.
    if (!loaded) {
        EXPECT_NE(cache.getLastError().find("changed while it was read"), std::string::npos) << cache.getLastError();
        return;
    }
    const bool wholeA = cache.getSourceFile() == "a.wav" && cache.getTotalFrames() == framesOfA && cache.getFrameValue(0, 0, 0) == 1.0f;
    const bool wholeB = cache.getSourceFile() == "b.wav" && cache.getTotalFrames() == 3 && cache.getFrameValue(0, 0, 0) == 2.0f;
    EXPECT_TRUE(wholeA || wholeB) << "'" << cache.getSourceFile() << "' with " << cache.getTotalFrames() << " frames";
}

// The same, with the file rewritten in place (same length, same open file) while it is read: the
// second reading sees that it changed and never adds the new frames to the old header.
TEST(AudioDataCache, AFileRewrittenInPlaceBetweenItsTwoReadingsGivesOneWholeAnalysis) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "audio_cache_rewritten");
    const int frames = 3000000;
    const std::string path = folder.file("song.quillon_audio");
    audio_test::writeFile(path, channelsLastAnalysis("a.wav", frames, 1));
    const std::string rewritten = channelsLastAnalysis("b.wav", frames, 2);
    AudioDataCache cache;
    std::thread rewriter([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.write(rewritten.data(), static_cast<std::streamsize>(rewritten.size()));
    });
    const bool loaded = cache.load(path);
    rewriter.join();
    if (!loaded) {
        EXPECT_NE(cache.getLastError().find("changed while it was read"), std::string::npos) << cache.getLastError();
        return;
    }
    const float first = cache.getFrameValue(0, 0, 0);
    const float last = cache.getFrameValue(0, frames - 1, 1);
    const bool wholeA = cache.getSourceFile() == "a.wav" && first == 1.0f && last == 1.0f;
    const bool wholeB = cache.getSourceFile() == "b.wav" && first == 2.0f && last == 2.0f;
    EXPECT_TRUE(wholeA || wholeB) << "'" << cache.getSourceFile() << "' with values " << first << " and " << last;
}

// An analysis that starts with a UTF-8 byte-order mark (as some editors save it) loads, from a
// file as from text.
TEST(AudioDataCache, AnAnalysisStartingWithAByteOrderMarkLoads) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "audio_cache_bom");
    const std::string text = "\xEF\xBB\xBF" + doc(R"("channel_order":["v"],"frames":[[1],[2]])");
    audio_test::writeFile(folder.file("bom.json"), text);
    AudioDataCache fromFile;
    EXPECT_TRUE(fromFile.load(folder.file("bom.json"))) << fromFile.getLastError();
    EXPECT_EQ(fromFile.getTotalFrames(), 2);
    AudioDataCache fromText;
    EXPECT_TRUE(fromText.loadFromText(text)) << fromText.getLastError();
}

// A syntax error is reported where it sits in the file as stored, blanks, tabs and line ends
// included, as plain JSON and unpacked from a sidecar.
TEST(AudioDataCache, ParseErrorsNameTheLineAndColumnOfTheFileAsStored) {
    audio_test::ScratchFolder folder;
    const std::string text = "{\n"
                             "  \"format\": \"quillon_vfx_audio_analysis\",\n"
                             "  \"version\": \"1.0\",\n"
                             "\t\"timing\": {\"analysis_rate\": 86},\n"
                             "  \"channel_order\": [\"a\",\r\n"
                             "                    \"b\"],\n"
                             "  \"frames\": [1 2]\n"  // the '2' is on line 7, column 16
                             "  ]\n"
                             "}\n";
    const std::string unclosed = "{\"format\":\n\n   \"quillon";
    struct Case {
        const char* what;
        std::string content;
        const char* position;
    };
    const std::vector<Case> cases = {
        {"plain", text, "line 7, column 16"},
        {"sidecar", audio_test::packedSidecar(text), "line 7, column 16"},
        {"a byte order mark does not count", "\xEF\xBB\xBF" + text, "line 7, column 16"},
        {"end of text inside a string", unclosed, "line 3, column 12"},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("analysis.quillon_audio");
        audio_test::writeFile(path, c.content);
        AudioDataCache cache;
        EXPECT_FALSE(cache.load(path)) << c.what;
        EXPECT_EQ(cache.getLastError().rfind("JSON parse error: ", 0), 0u) << c.what << ": " << cache.getLastError();
        EXPECT_NE(cache.getLastError().find(c.position), std::string::npos) << c.what << ": " << cache.getLastError();
    }
}

// The analysis text is read by a parser of our own; it takes exactly what the JSON library takes
// (RFC 8259: strings with escapes, surrogate pairs and only well-formed UTF-8, numbers of every
// form) and decodes strings and numbers alike.
TEST(AudioDataCache, TheStreamingParserAcceptsWhatTheJsonLibraryAccepts) {
    const std::vector<std::string> values = {
        R"("plain")", R"("esc \" \\ \/ \b \f \n \r \t")", R"("\u00e9\u20AC\ud83d\ude00")", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
        R"("\ud83d")", R"("\ude00")", R"("\ud83dx")", R"("\u12")", R"("\x")", "\"a\tb\"", "\"\x7f\"",
        "\"\xC0\x80\"", "\"\xE0\x80\x80\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF5\"", "\"\xC3\"", "\"\x80\"",
        "0", "-0", "12", "-12", "1.5", "1e3", "1E+3", "1.5e-3", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "1e400", "1e-400", "-1e-400", "0.000001e-330",
        "01", "-", "1.", ".5", "1e", "1e+", "+1", "- 1", "0x10", "1.5.2",
        "true", "false", "null", "tru", "nul", "truex", "True",
        "[]", "{}", "[1,]", "[,1]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "[1 2]", "{\"a\":1}", "[[[]]]",
    };
    for (const std::string& value : values) {
        const std::string text = "{" + kFormat + R"(,"metadata":{"source_file":)" + value + R"(},"frames":[[1]]})";
        const bool accepted = nlohmann::json::accept(text);
        AudioDataCache cache;
        const bool loaded = cache.loadFromText(text);
        const std::string& error = cache.getLastError();
        const bool parsed = loaded || (error.find("parse_error") == std::string::npos &&
                                       error.find("out_of_range") == std::string::npos);
        EXPECT_EQ(parsed, accepted) << value << ": " << cache.getLastError();
        if (!accepted || !nlohmann::json::parse(value).is_string()) continue;
        EXPECT_TRUE(loaded) << value << ": " << cache.getLastError();
        EXPECT_EQ(cache.getSourceFile(), nlohmann::json::parse(value).get<std::string>()) << value;
    }
    // Numbers read as the library reads them, as frame values.
    for (const char* number : {"0", "-0", "12", "-12", "1.5", "1e3", "1.5e-3", "18446744073709551616", "1e-400", "3.4e38"}) {
        AudioDataCache cache;
        ASSERT_TRUE(cache.loadFromText(doc(std::string(R"("channel_order":["v"],"frames":[[)") + number + "]]"))) << number;
        EXPECT_EQ(cache.getFrameValue(0, 0, 0), nlohmann::json::parse(number).get<float>()) << number;
    }
}

// A long matrix is held in blocks; every row reads back as written, on both sides of a block's
// edge and at the end, with and without a declared frame count.
TEST(AudioDataCache, LongMatricesReadBackAcrossTheirBlocks) {
    for (const std::string& timing : {std::string(R"("timing":{"analysis_rate":86})"),
                                      std::string(R"("timing":{"analysis_rate":86,"total_frames":300000})")}) {
        const AudioDataCache c = loaded(ramp(300000, timing));
        ASSERT_EQ(c.getStemFrameCount(0), 300000);
        for (std::int32_t frame : {0, 1, 262143, 262144, 262145, 299999}) {
            EXPECT_EQ(c.getFrameValue(0, frame, 0), static_cast<float>(frame)) << frame;
        }
        EXPECT_FLOAT_EQ(c.getValueAtTime(0, 262143.5 / 86.0, 0), 262143.5f);
    }
}
