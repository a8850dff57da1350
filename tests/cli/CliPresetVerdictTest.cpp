// The verdict on a preset action rests on the run's own outcome: other runs writing the same log
// at the same moment do not change it, and a log that cannot be written does not hide a failure.
// Runs are started by the shell, many at once or under a file size limit.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool contains(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

class CliPresetVerdict : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = scratch.path;
    fs::create_directories(folder / "log");
    appData = folder / "appdata";
    presets = appData / "devezuzedi" / "presets" / "ZELK Orvix Veil";
  }
  // The render command line, its output into `out` beside the others; the environment is given
  // on the command line so that runs started at once each get their own.
  std::string command(const std::string& out, const std::string& logFolder, const std::string& actions) const {
    return "ORVIX_PUBLIC_DIR='" + logFolder + "' APPDATA='" + appData.string() + "' " + OFX_TEST_HOST_CLI +
           " render " + ORVIX_VEIL_BUNDLE_DIR + " --width 16 --height 8 --frames 2 --out '" + (folder / out).string() +
           "' " + actions;
  }
  // Runs a shell script; its standard output and error.
  std::string shell(const std::string& script) const {
    const fs::path file = folder / "script.sh", said = folder / "said.txt";
    std::ofstream(file) << script;
    std::system(("sh " + file.string() + " > " + said.string() + " 2>&1").c_str());
    return slurp(said);
  }

  testing_support::TempFolder scratch{"orvix_cli_verdict_"};
  fs::path folder;
  fs::path appData;
  fs::path presets;
};

}  // namespace

// Eight runs save good names while eight try a name that cannot be saved, all into one log: each
// run's exit status says what became of its own save.
TEST_F(CliPresetVerdict, RunsSavingAtOnceIntoOneLogEachGetTheirOwnVerdict) {
  const int runs = 8;
  std::string script;
  for (int i = 0; i < runs; ++i) {
    const std::string n = std::to_string(i);
    script += "(" + command("good" + n, (folder / "log").string(), "--text preset_name=good" + n + " --press save_preset") +
              " > '" + (folder / ("good" + n + ".txt")).string() + "' 2>&1; echo $? > '" +
              (folder / ("good" + n + ".status")).string() + "') &\n";
    script += "(" + command("bad" + n, (folder / "log").string(), "--text preset_name=bad/name --press save_preset") +
              " > '" + (folder / ("bad" + n + ".txt")).string() + "' 2>&1; echo $? > '" +
              (folder / ("bad" + n + ".status")).string() + "') &\n";
  }
  script += "wait\n";
  shell(script);
  for (int i = 0; i < runs; ++i) {
    const std::string n = std::to_string(i);
    SCOPED_TRACE("run " + n);
    EXPECT_EQ(slurp(folder / ("good" + n + ".status")), "0\n") << slurp(folder / ("good" + n + ".txt"));
    EXPECT_TRUE(fs::exists(presets / ("good" + n + ".xml")));
    EXPECT_EQ(slurp(folder / ("bad" + n + ".status")), "1\n") << slurp(folder / ("bad" + n + ".txt"));
    EXPECT_TRUE(contains(slurp(folder / ("bad" + n + ".txt")), "Invalid preset name 'bad/name'"));
  }
  EXPECT_FALSE(fs::exists(presets / "bad"));
}

// No log to read: a failed action is still a failure, and says why.
TEST_F(CliPresetVerdict, AFailedSaveFailsWhenTheLogCannotBeWritten) {
  // A link planted where the log goes: the plug-in refuses to follow it.
  fs::create_directories(folder / "linked");
  fs::create_symlink(folder / "elsewhere.txt", folder / "linked" / "orvix_veil_plugin_log.txt");
  const struct {
    const char* what;
    fs::path logFolder;
  } cases[] = {
      {"no log folder", folder / "missing"},
      {"a link at the log's path", folder / "linked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string said =
        shell(command("out", c.logFolder.string(), "--text preset_name=bad/name --press save_preset") +
              "\necho \"exit=$?\"\n");
    EXPECT_TRUE(contains(said, "exit=1")) << said;
    EXPECT_TRUE(contains(said, "error: --press save_preset failed; the plug-in says:")) << said;
    EXPECT_TRUE(contains(said, "Invalid preset name 'bad/name'")) << said;
    EXPECT_FALSE(fs::exists(folder / "out")) << "nothing is rendered";
  }
  EXPECT_FALSE(fs::exists(folder / "elsewhere.txt"));
}

// A full disk: neither the log nor the preset can be written. The save is not reported as done.
TEST_F(CliPresetVerdict, ASaveOnAFullDiskFailsAndSaysWhy) {
  // Under a file size limit of 0 every write to a file fails as on a full disk; the run writes
  // its console into a pipe, which the limit does not touch.
  const std::string said = shell("(trap '' XFSZ; ulimit -f 0 || exit 99; " +
                                 command("out", (folder / "log").string(),
                                         "--text preset_name=look --press save_preset") +
                                 "; echo \"exit=$?\") 2>&1 | cat\n");
  if (contains(said, "exit=99")) GTEST_SKIP() << "no file size limit here";
  EXPECT_TRUE(contains(said, "exit=1")) << said;
  EXPECT_TRUE(contains(said, "error: --press save_preset failed; the plug-in says:")) << said;
  EXPECT_TRUE(contains(said, "Failed to save preset: ")) << said;
  EXPECT_FALSE(fs::exists(presets / "look.xml"));
  EXPECT_FALSE(fs::exists(folder / "out")) << "nothing is rendered";
}

#endif
