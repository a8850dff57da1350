// ofx_test_host's argument parsing, and the renderer run on the fake plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cli/CliArgs.h"
#include "host/HostConfig.h"
#include "os/Os.h"
#include "support/TestEnvironment.h"

using namespace orvix::testhost::cli;
namespace fs = std::filesystem;

namespace {

// Runs the test host's program directly (no shell) and returns its exit code; its output is read
// and dropped.
int runCli(const std::vector<std::string>& args) {
  // Starts the program without a shell. It returns -1, and the test fails, when the program cannot
  // be started.
  std::string error;
  std::unique_ptr<orvix::os::ChildProcess> cli = orvix::os::ChildProcess::start(OFX_TEST_HOST_CLI, args, &error);
  EXPECT_TRUE(cli) << error;
  if (!cli) return -1;
  // Lines are read until readLine reports no more, and only then does wait give the exit code.
  for (std::string line; cli->readLine(line);) {
  }
  return cli->wait();
}

bool parse(std::vector<const char*> args, CliOptions& options, std::string& error) {
  // parseArguments takes argv[0] as the program name, so the cases list only the words after it.
  args.insert(args.begin(), "ofx_test_host");
  return parseArguments(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(CliArgs, RenderOptionsAreRead) {
  CliOptions o;
  std::string error;
  // The bundle follows the command. The options may come in any order after it.
  ASSERT_TRUE(parse({"render", "x.ofx.bundle", "--from", "a.png", "--to", "b.png", "--width", "320", "--height",
                     "200", "--frames", "7", "--out", "dir", "--host", "nuke"},
                    o, error))
      << error;
  EXPECT_EQ(o.command, CliOptions::Command::Render);
  EXPECT_EQ(o.bundle, "x.ofx.bundle");
  EXPECT_EQ(o.fromPng, "a.png");
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 200);
  EXPECT_EQ(o.frames, 7);
  EXPECT_EQ(o.outDir, "dir");
  EXPECT_EQ(o.host, "nuke");
}

// The cases are no arguments, render without a bundle, zero frames, a width with trailing
// characters, an option missing its value, an unknown option, two bundles, and --from on describe,
// where a first word that is not a command is taken as the bundle. Each case must be refused with
// a non-empty message.
TEST(CliArgs, UnusableArgumentsAreRefused) {
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"render"},
      {"render", "b", "--frames", "0"},
      {"render", "b", "--width", "12x"},
      {"render", "b", "--frames"},
      {"b", "--bogus"},
      {"b", "c"},
      {"b", "--from", "a.png"},
  };
  for (const auto& args : cases) {
    CliOptions o;
    std::string error;
    // The last argument names the failing case, and "(none)" names the empty one.
    EXPECT_FALSE(parse(args, o, error)) << (args.empty() ? "(none)" : args.back());
    EXPECT_FALSE(error.empty());
  }
}

// An unset shell variable gives an empty path: taken as "not given", --from "" rendered the
// built-in patterns and --out "" wrote into the current folder, both as a success. An option given
// twice would keep one of its values without a word, as a parameter given twice does not.
TEST(CliArgs, EmptyPathsAndOptionsGivenTwiceAreRefused) {
  const struct {
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{"render", "b", "--from", ""}, "--from needs a path, not an empty one"},
      {{"render", "b", "--from", "a.png", "--to", ""}, "--to needs a path, not an empty one"},
      {{"render", "b", "--out", ""}, "--out needs a path, not an empty one"},
      {{"overlay", "b", "--png", ""}, "--png needs a path, not an empty one"},
      {{"render", "b", "--from", "a.png", "--from", "b.png"}, "--from is given twice; give it once"},
      {{"render", "b", "--to", "a.png", "--to", "a.png"}, "--to is given twice; give it once"},
      {{"render", "b", "--out", "x", "--frames", "3", "--out", "y"}, "--out is given twice; give it once"},
      {{"render", "b", "--frames", "3", "--frames", "5"}, "--frames is given twice; give it once"},
      {{"render", "b", "--width", "64", "--height", "32", "--width", "64"}, "--width is given twice"},
      {{"render", "b", "--height", "32", "--height", "32"}, "--height is given twice"},
      {{"render", "b", "--host", "nuke", "--host", "flame"}, "--host is given twice"},
      {{"overlay", "b", "--time", "1", "--time", "2"}, "--time is given twice"},
      {{"overlay", "b", "--png", "a.png", "--png", "b.png"}, "--png is given twice"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const char* arg : c.args) trace += std::string("[") + arg + "] ";
    SCOPED_TRACE(trace);
    CliOptions o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error));
    // rfind with position 0 returns 0 only when the error starts with the expected text.
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
  }
}

// The message must name the unknown host and every known name after a space. Each known name must
// resolve through byName.
TEST(CliArgs, AnUnknownHostIsRefusedWithTheNamesThatExist) {
  CliOptions o;
  std::string error;
  EXPECT_FALSE(parse({"render", "b", "--host", "avid"}, o, error));
  EXPECT_NE(error.find("unknown host \"avid\""), std::string::npos) << error;
  // Joined with "|", the names must appear as "[--host a|b|c]" in the usage text.
  std::string hostChoices;  // as the usage text lists them
  for (const std::string& name : orvix::testhost::HostConfig::names()) {
    hostChoices += (hostChoices.empty() ? "" : "|") + name;
    EXPECT_NE(error.find(" " + name), std::string::npos) << name << ": " << error;
    orvix::testhost::HostConfig config;
    EXPECT_TRUE(orvix::testhost::HostConfig::byName(name, config)) << name;
  }
  EXPECT_NE(std::string(usageText()).find("[--host " + hostChoices + "]"), std::string::npos) << "the usage lists " << hostChoices;
}

TEST(CliArgs, TextAndPressOnRenderAreUserEditsInTheirOrder) {
  CliOptions o;
  std::string error;
  // --text splits at the first '='. "a=b=c" gives the name "a" and the text "b=c". The edits keep
  // their command-line order.
  ASSERT_TRUE(parse({"render", "b", "--text", "preset_name=soft", "--press", "save_preset", "--text", "a=b=c"}, o,
                    error))
      << error;
  ASSERT_EQ(o.userEdits.size(), 3u);
  EXPECT_EQ(o.userEdits[0].kind, CliOptions::UserEdit::Kind::Text);
  EXPECT_EQ(o.userEdits[0].text, "soft");
  EXPECT_EQ(o.userEdits[1].kind, CliOptions::UserEdit::Kind::Press);
  EXPECT_EQ(o.userEdits[1].name, "save_preset");
  EXPECT_EQ(o.userEdits[2].name, "a");
  EXPECT_EQ(o.userEdits[2].text, "b=c");
  // With no command word the bundle is described, and --press is refused there.
  EXPECT_FALSE(parse({"b", "--press", "save_preset"}, o, error)) << "describe presses nothing";
}

#if OFX_TEST_HOST_HAS_PNG
// Three frames give frame_0001 to frame_0003 and the contact sheet, each non-empty. No fourth
// frame may be written.
TEST(CliRender, WritesTheFrameSequenceAndContactSheet) {
  testing_support::TempFolder folder("orvix_cli_render_");
  const fs::path out = fs::path(folder.path) / "frames";
  ASSERT_EQ(runCli({"render", FAKE_CROSSDISSOLVE_BUNDLE, "--width", "32", "--height", "20", "--frames", "3", "--out",
                    out.string()}),
            0);
  for (const char* name : {"frame_0001.png", "frame_0002.png", "frame_0003.png", "contact_sheet.png"})
    EXPECT_GT(fs::file_size(out / name), 0u) << name;
  EXPECT_FALSE(fs::exists(out / "frame_0004.png"));
}
#endif

TEST(CliDescribe, FailsForAMissingBundle) {
  // A single path argument runs describe. A bundle that does not exist must give a non-zero exit
  // code.
  EXPECT_NE(runCli({"/nonexistent/None.ofx.bundle"}), 0);
}

}  // namespace
