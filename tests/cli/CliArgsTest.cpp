// What the command line refuses before anything is loaded: options that would otherwise be
// dropped or taken as "not given" without a word.
#include "cli/CliArgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orvix::testhost::cli::CliOptions;
using orvix::testhost::cli::parseArguments;

namespace {

bool parse(std::vector<std::string> words, CliOptions& options, std::string& error) {
  words.insert(words.begin(), "ofx_test_host");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return parseArguments(static_cast<int>(argv.size()), argv.data(), options, error);
}

}  // namespace

// An unset shell variable gives an empty path: taken as "not given", --from "" rendered the
// built-in patterns and --out "" wrote into the current folder, both with a success.
TEST(CliArgs, EmptyPathsAndOptionsGivenTwiceAreRefused) {
  const struct {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"render", "b.ofx.bundle", "--from", ""}, "--from needs a path, not an empty one"},
      {{"render", "b.ofx.bundle", "--from", "a.png", "--to", ""}, "--to needs a path, not an empty one"},
      {{"render", "b.ofx.bundle", "--out", ""}, "--out needs a path, not an empty one"},
      {{"overlay", "b.ofx.bundle", "--png", ""}, "--png needs a path, not an empty one"},
      {{"render", "b.ofx.bundle", "--from", "a.png", "--from", "b.png"}, "--from is given twice; give it once"},
      {{"render", "b.ofx.bundle", "--to", "a.png", "--to", "a.png"}, "--to is given twice; give it once"},
      {{"render", "b.ofx.bundle", "--out", "x", "--frames", "3", "--out", "y"}, "--out is given twice; give it once"},
      {{"render", "b.ofx.bundle", "--frames", "3", "--frames", "5"}, "--frames is given twice; give it once"},
      {{"render", "b.ofx.bundle", "--width", "64", "--height", "32", "--width", "64"}, "--width is given twice"},
      {{"render", "b.ofx.bundle", "--height", "32", "--height", "32"}, "--height is given twice"},
      {{"render", "b.ofx.bundle", "--host", "nuke", "--host", "flame"}, "--host is given twice"},
      {{"overlay", "b.ofx.bundle", "--time", "1", "--time", "2"}, "--time is given twice"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& word : c.words) trace += "[" + word + "] ";
    SCOPED_TRACE(trace);
    CliOptions options;
    std::string error;
    EXPECT_FALSE(parse(c.words, options, error));
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
  }
}

// What a user does step by step stays repeatable: each --text and --press is an edit of its own.
TEST(CliArgs, EditsMayRepeatAndEveryOptionOnceIsTaken) {
  CliOptions options;
  std::string error;
  ASSERT_TRUE(parse({"render", "b.ofx.bundle", "--from", "a.png", "--to", "b.png", "--out", "o", "--frames", "4",
                     "--width", "8", "--height", "6", "--host", "nuke", "--text", "preset_name=a", "--press",
                     "save_preset", "--text", "preset_name=b", "--press", "save_preset", "ripple_size=0.4"},
                    options, error))
      << error;
  EXPECT_EQ(options.fromPng, "a.png");
  EXPECT_EQ(options.toPng, "b.png");
  EXPECT_EQ(options.outDir, "o");
  EXPECT_EQ(options.frames, 4);
  EXPECT_EQ(options.userEdits.size(), 4u);
  EXPECT_EQ(options.parameterSettings.size(), 1u);
}
