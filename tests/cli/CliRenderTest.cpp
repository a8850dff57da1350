// The main command end to end: ofx_test_host render and describe on the shipped bundle, and
// scripts/render.sh --help.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/PngFiles.h"
#include "host/HostConfig.h"
#include "os/Os.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one started command. The status stays -1 when the command could not be started, or,
// on POSIX, when the shell did not exit normally, so a check for 0, 1 or 2 fails instead of
// passing on a default.
struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a
// comparison with expected text fails rather than throwing.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets its own temporary folder and points the plug-in's log at a subfolder of it. The
// log can then be read back, as the kernel build test does, and tests do not share one log.
class CliRender : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = scratch.path;
    fs::create_directories(folder / "log");
    // Set in this process before any command starts, so that every command the test runs inherits
    // it.
    testing_support::setEnv("ORVIX_PUBLIC_DIR", (folder / "log").string());
  }

#if defined(_WIN32)
  // No shell: the program is started directly, its words split at spaces (no argument here holds
  // one), and its standard output and error arrive merged, so both fields hold all of it.
  CommandRun run(const std::string& arguments) {
    std::istringstream words(arguments);
    std::string program;
    // The first word is the program and every later word is one argument, split at whitespace by
    // the stream.
    words >> program;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    CommandRun result;
    std::string error;
    std::unique_ptr<orvix::os::ChildProcess> child = orvix::os::ChildProcess::start(program, args, &error);
    if (!child) {
      result.err = error;
      return result;
    }
    // All output is read until it ends, and only then is the child waited on for its status.
    for (std::string line; child->readLine(line);) result.out += line + "\n";
    result.err = result.out;
    result.status = child->wait();
    return result;
  }
#else
  // Runs the text through the shell with std::system, so tests can use cd, quoting, variables and
  // &&. Standard output and error go to two files in the test folder, and each run overwrites
  // them.
  CommandRun run(const std::string& arguments) {
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = arguments + " > " + out.string() + " 2> " + err.string();
    CommandRun result;
    const int raw = std::system(command.c_str());
    // A shell ended by a signal has no exit code. -1 keeps that case apart from the host's own 0,
    // 1 and 2.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
  }
#endif
  // Renders 3 frames of 40x24 into folder/out, with the settings words appended. An empty settings
  // string gives the defaults. Tests compare frames of two such runs, which holds only because
  // size and frame count are the same in both.
  CommandRun render(const std::string& out, const std::string& settings) {
    return run(std::string(OFX_TEST_HOST_CLI) + " render " + ORVIX_VEIL_BUNDLE_DIR +
               " --width 40 --height 24 --frames 3 --out " + (folder / out).string() + " " + settings);
  }
  // Bytes of frame n in a render's folder, named with four digits, so n=2 reads frame_0002.png. A
  // frame that does not exist reads as an empty string.
  std::string frame(const std::string& out, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", n);
    return slurp(folder / out / name);
  }

  // SetUp copies its path into folder. The TempFolder holds the directory for the test's lifetime.
  testing_support::TempFolder scratch{"orvix_cli_"};
  fs::path folder;
};

bool contains(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

// Writes a width x height PNG whose red rises across it and whose green rises down it. Two calls
// with the same size give the same bytes, which the output folder test relies on. The ASSERT_TRUE
// here returns only from this helper, not from the calling test.
void writePicture(const fs::path& path, int width, int height) {
  orvix::testhost::HostImage image(width, height);
  image.fill([&](int x, int y) { return orvix::testhost::RGBA{x / float(width), y / float(height), 0.5f, 1.0f}; });
  std::string error;
  ASSERT_TRUE(orvix::testhost::cli::writePng(path.string(), image, error)) << error;
}

// Size of a PNG as read back, or {0, 0} when it cannot be read, which matches no expected size.
std::pair<int, int> pictureSize(const fs::path& path) {
  orvix::testhost::HostImage image;
  std::string error;
  if (!orvix::testhost::cli::readPng(path.string(), image, error)) return {0, 0};
  return {image.width(), image.height()};
}

}  // namespace

TEST_F(CliRender, PicturesRenderAtTheirOwnSizeAndTwoSizesAreRefused) {
  writePicture(folder / "portrait_a.png", 12, 20);
  writePicture(folder / "portrait_b.png", 12, 20);
  writePicture(folder / "wide.png", 20, 12);
  // No --width or --height, so the pictures' own size decides the frame size.
  const std::string host = std::string(OFX_TEST_HOST_CLI) + " render " + ORVIX_VEIL_BUNDLE_DIR + " --frames 2";
  const std::string a = (folder / "portrait_a.png").string(), b = (folder / "portrait_b.png").string();
  const std::string wide = (folder / "wide.png").string();

  const CommandRun own = run(host + " --from " + a + " --to " + b + " --out " + (folder / "own").string());
  ASSERT_EQ(own.status, 0) << own.err;
  // frame_0002 is the last of the two frames, and it keeps the pictures' 12x20 with no scaling
  // message.
  EXPECT_EQ(pictureSize(folder / "own" / "frame_0002.png"), std::make_pair(12, 20));
  EXPECT_FALSE(contains(own.out, "scaled")) << own.out;

  const CommandRun mixed = run(host + " --from " + a + " --to " + wide + " --out " + (folder / "mixed").string());
  // Status 2 is a refusal of the arguments. It comes before any render, so the output folder is
  // not even created.
  EXPECT_EQ(mixed.status, 2);
  EXPECT_TRUE(contains(mixed.err, "wide.png is 20x12 but " + a + " is 12x20")) << mixed.err;
  EXPECT_FALSE(fs::exists(folder / "mixed"));

  // A size the user asks for scales both, and says so.
  const CommandRun asked = run(host + " --from " + a + " --to " + wide + " --width 16 --height 16 --out " +
                               (folder / "asked").string());
  ASSERT_EQ(asked.status, 0) << asked.err;
  // With both --width and --height given, each picture is scaled to 16x16 and the run says so for
  // the one whose size differs.
  EXPECT_TRUE(contains(asked.out, "wide.png (20x12) is scaled to 16x16")) << asked.out;
  EXPECT_EQ(pictureSize(folder / "asked" / "frame_0001.png"), std::make_pair(16, 16));

  // Half a size is no size: the pictures would both be stretched to a shape nobody asked for.
  for (const char* half : {" --width 16", " --height 16"}) {
    const CommandRun r = run(host + " --from " + a + " --to " + wide + half + " --out " + (folder / "half").string());
    EXPECT_EQ(r.status, 2) << half;
    EXPECT_TRUE(contains(r.err, "wide.png is 20x12 but " + a + " is 12x20")) << half << ": " << r.err;
    // Every pass uses the folder name half. A refusal never creates it, so the first pass cannot
    // mislead the check in the second.
    EXPECT_FALSE(fs::exists(folder / "half")) << half;
  }
}

// A preset saved by typing its name and pressing Save, then chosen by its label in "My Presets",
// gives the render its values.
TEST_F(CliRender, APresetSavedAndChosenOnTheCommandLineDrivesTheRender) {
  // Presets are found under APPDATA. Pointing it into the test folder makes the saved file's path
  // known and keeps the user's own presets out.
  const testing_support::ScopedEnv appData("APPDATA", (folder / "appdata").string());
  // Both strengths are set to 0 and saved as flat in the run that renders with them, so the frames
  // of 'saved' show the preset's values.
  const CommandRun saved = render("saved", "refraction_strength=0 blur_strength=0 --text preset_name=flat --press save_preset");
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_TRUE(fs::exists(folder / "appdata" / "devezuzedi" / "presets" / "ZELK Orvix Veil" / "flat.xml"));

  const CommandRun chosen = render("chosen", "--text preset_list=flat");
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  const CommandRun plain = render("plain", "");
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Choosing the preset by its label must give the saved frame byte for byte, and a frame
  // different from the defaults. Together these show that the values came from the preset.
  EXPECT_EQ(frame("chosen", 2), frame("saved", 2));
  EXPECT_NE(frame("chosen", 2), frame("plain", 2));
}

// A preset action the plug-in refuses looks like a failure to the user: what the plug-in told the
// host on the console and a non-zero exit, before anything is rendered. A preset that sets nothing
// (its one value cannot be used) is such a refusal; warnings beside values applied are not.
TEST_F(CliRender, AFailedPresetActionIsShownAndExitsNonZero) {
  const testing_support::ScopedEnv appData("APPDATA", (folder / "appdata").string());
  const fs::path presets = folder / "appdata" / "devezuzedi" / "presets" / "ZELK Orvix Veil";
  fs::create_directories(presets);
  // One byte over 16 * 1024 * 1024 = 16777216, the limit named in the expected message.
  std::ofstream(presets / "big.xml", std::ios::binary) << std::string(16 * 1024 * 1024 + 1, ' ');
  // Its only value is 'nan', which is not finite, so loading it would set nothing and counts as a
  // failure.
  std::ofstream(presets / "odd.xml", std::ios::binary)
      << "<preset><parameters><param name='blur_strength' type='string' value='nan'/></parameters></preset>";
  // The same unusable value beside one usable integer. Loading succeeds, and the skipped value is
  // reported as a warning.
  std::ofstream(presets / "partly.xml", std::ios::binary)
      << "<preset><parameters><param name='blur_strength' type='string' value='nan'/>"
         "<param name='ripple_octaves' type='int' value='4'/></parameters></preset>";
  const struct {
    const char* actions;
    const char* says;  // after "failed; the plug-in says:", or for a success what it warns
    bool fails;
  } cases[] = {
      {"--text preset_name=a/b --press save_preset", "  Invalid preset name 'a/b'", true},
      {"--text preset_name=../evil --press save_preset", "  Invalid preset name '../evil'", true},
      {"--text preset_name=con --press save_preset", "  Invalid preset name 'con'", true},
      {"--press save_preset", "  No preset name specified - enter a name in 'Save As' field", true},
      {"--press delete_preset", "  No user preset selected", true},
      {"--text preset_list=big", "(larger than 16777216 bytes", true},
      {"--text preset_list=odd", "  Preset 'odd' has no value this effect takes - nothing loaded", true},
      {"--text preset_list=partly",
       "--text preset_list done with warnings; the plug-in says:\n"
       "  WARNING: Preset parameter 'blur_strength' has the value 'nan', which is not a finite number - skipped\n",
       false},
      {"--text preset_name=fine --press save_preset", "", false},
  };
  // The cases that succeed are listed last. Once one renders, 'acted' exists, and the check that a
  // refusal rendered nothing would no longer hold.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions);
    const CommandRun r = render("acted", c.actions);
    if (!c.fails) {
      EXPECT_EQ(r.status, 0) << r.err;
      // A success may warn on the error stream, but it never prints a line starting with 'error:
      // '.
      EXPECT_FALSE(contains(r.err, "error: ")) << r.err;
      EXPECT_TRUE(contains(r.err, c.says)) << r.err;
      continue;
    }
    // Status 1, not the 2 of a refused argument: the command line was well formed, and the plug-in
    // refused the action.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "failed; the plug-in says:")) << r.err;
    EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    EXPECT_FALSE(fs::exists(folder / "acted")) << "nothing is rendered";
  }
  // fine.xml shows the last case saved. No folder 'a' shows that a/b was not taken as a path into
  // a subfolder.
  EXPECT_TRUE(fs::exists(presets / "fine.xml"));
  EXPECT_FALSE(fs::exists(presets / "a")) << "no folder for a name with a separator";
#if !defined(_WIN32)
  // A FIFO nobody writes, chosen in the list: refused at once, never waited on.
  ASSERT_EQ(::mkfifo((presets / "pipe.xml").c_str(), 0600), 0);
  // Opening a FIFO for reading blocks until a writer appears. With none, the run can finish only
  // if the file's type is checked before it is opened.
  const CommandRun pipe = render("acted", "--text preset_list=pipe");
  EXPECT_EQ(pipe.status, 1) << pipe.err;
  EXPECT_TRUE(contains(pipe.err, "(not a regular file)")) << pipe.err;
#endif
}

TEST_F(CliRender, AnUnknownKernelBuildNameIsLoggedAsIgnored) {
  // A value that names no kernel build does not stop the render. It is only noted in the plug-in
  // log, which SetUp put in folder/log.
  const testing_support::ScopedEnv isa("ORVIX_KERNEL_ISA", "avx9000");
  const CommandRun r = render("isa", "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = slurp(folder / "log" / "orvix_veil_plugin_log.txt");
  EXPECT_TRUE(contains(log, "ORVIX_KERNEL_ISA=\"avx9000\" is not a kernel build name")) << log;
}

TEST_F(CliRender, EffectParametersReachTheRenderAsConstantsOrKeyframes) {
  ASSERT_EQ(render("default", "").status, 0);
  const CommandRun constant = render("constant", "refraction_strength=0 blur_strength=0");
  ASSERT_EQ(constant.status, 0) << constant.err;
  // Refraction is keyed at 0 on frames 1 and 3, and blur at 0 on frames 1 and 2. Every frame
  // between equal keys holds 0, just as the constant render does.
  const CommandRun keyed = render("keyed", "refraction_strength=0@1,0@3 blur_strength=0@1,0@2");
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  // Blur goes from 0 at frame 1 to 20 at frame 3. Frame 2 lies between those keys, so it differs
  // from the constant render only if the value is interpolated.
  const CommandRun ramp = render("ramp", "refraction_strength=0@1,0@3 blur_strength=0@1,20@3");
  ASSERT_EQ(ramp.status, 0) << ramp.err;

  EXPECT_NE(frame("constant", 2), frame("default", 2)) << "the settings changed nothing";
  EXPECT_EQ(frame("keyed", 2), frame("constant", 2)) << "keyframes at 0 hold 0 between them";
  EXPECT_NE(frame("ramp", 2), frame("constant", 2)) << "the second key must be interpolated toward";
  // The ends show one clip whatever the settings.
  EXPECT_EQ(frame("constant", 1), frame("default", 1));
}

TEST_F(CliRender, UnknownNamesAndValuesOutOfRangeAreRefusedBeforeRendering) {
  const struct {
    const char* settings;
    const char* says;
  } cases[] = {
      {"ripple_sise=0.4", "the effect has no parameter \"ripple_sise\""},
      {"refraction_strength=5000", "refraction_strength (Double) value 5000 is out of its range [0 .. 2000]"},
      {"ripple_octaves=2.5", "ripple_octaves (Integer) takes whole numbers"},
      {"ripple_size=0.2@1,0.5@7", "keyframe at frame 7, but the render has 3 frames"},
      {"ripple_size=big", "\"big\" is not a number"},
      {"ripple_size=0.2 blur_strength=1 ripple_size=0.3", "ripple_size is given twice"},
      {"ripple_size=0.2@1,0.5@2,0.3@1", "ripple_size: two keyframes at frame 1"},
      {"--press ripple_size", "--press ripple_size: it is not a button"},
      {"--text preset_list=no_such_preset", "--text preset_list: no option \"no_such_preset\""},
      {"--text ripple_size=big", "--text ripple_size: it takes no text"},
  };
  // Each case is one mistake. For example, ripple_size=0.2@1,0.5@7 keys frame 7 while render()
  // asks for 3 frames. Every case must end with status 2 and no output folder, because the checks
  // come before rendering.
  for (const auto& c : cases) {
    const CommandRun r = render("refused", c.settings);
    EXPECT_EQ(r.status, 2) << c.settings;
    EXPECT_TRUE(contains(r.err, c.says)) << c.settings << ": " << r.err;
    EXPECT_FALSE(fs::exists(folder / "refused")) << "nothing is rendered";
  }
  // An unknown name lists what the effect has, with defaults and ranges.
  const CommandRun r = render("refused", "ripple_sise=0.4");
  EXPECT_TRUE(contains(r.err, "  ripple_size (Double), default 0.5, range [0 .. 1]\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "  ripple_octaves (Integer), default 3, range [1 .. 8]\n")) << r.err;
}

TEST_F(CliRender, SaysWhichFrameIsRenderingAndHowLongItTook) {
  const CommandRun r = render("progress", "");
  ASSERT_EQ(r.status, 0) << r.err;
  // Each frame is announced before its render starts (the line is flushed), then timed.
  const std::regex line("frame 2/3 \\(Transition 0\\.5\\) rendering\\.\\.\\. [0-9]+\\.[0-9]{2} s -> [^\n]*frame_0002\\.png\n");
  EXPECT_TRUE(std::regex_search(r.out, line)) << r.out;
  EXPECT_TRUE(contains(r.out, "rendering 3 frames of 40x24")) << r.out;
  // A single frame must be announced in the singular: 1 frame, not 1 frames.
  const CommandRun one = run(std::string(OFX_TEST_HOST_CLI) + " render " + ORVIX_VEIL_BUNDLE_DIR +
                             " --width 40 --height 24 --frames 1 --out " + (folder / "one").string());
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(contains(one.out, "rendering 1 frame of 40x24")) << one.out;
}

// A frame that cannot be written (a folder holds its name) ends the render; its progress line is
// ended first, so that the error stands on a line of its own.
TEST_F(CliRender, AFailedWriteEndsTheProgressLineBeforeItsError) {
  // A folder named frame_0002.png makes writing frame 2 fail after frame 1 was written.
  fs::create_directories(folder / "blocked" / "frame_0002.png");
  const CommandRun r = render("blocked", "");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "error: cannot write ")) << r.err;
  // The progress line ends with 'failed' and a newline before the error is printed, so the two
  // never run together on one line.
  EXPECT_TRUE(contains(r.out, "frame 2/3 (Transition 0.5) rendering... failed\n")) << r.out;
  EXPECT_FALSE(contains(r.out + r.err, "rendering...error")) << r.out << r.err;
  // A render that stops at a failed frame writes no contact sheet.
  EXPECT_FALSE(fs::exists(folder / "blocked" / "contact_sheet.png"));
}

// A render removes exactly the names a render writes: frame_0001.png to frame_9999.png, from 10000
// on a fifth digit without a leading zero, up to the largest frame count, and the contact sheet.
// Another program's sequences beside them (five, six, seven digits) are its user's files.
TEST_F(CliRender, OnlyTheFilesARenderWritesAreRemovedFromTheOutputFolder) {
  const struct {
    const char* name;
    bool removed;
  } cases[] = {
      {"frame_0002.png", true},     {"frame_0007.png", true},     {"frame_9999.png", true},
      {"frame_10000.png", true},    {"frame_16384.png", true},    {"contact_sheet.png", true},
      {"frame_0000.png", false},    {"frame_00001.png", false},   {"frame_000001.png", false},
      {"frame_0000003.png", false}, {"frame_09999.png", false},   {"frame_016384.png", false},
      {"frame_16385.png", false},   {"frame_99999.png", false},   {"frame_123456.png", false},
      {"frame_07.png", false},      {"notes.txt", false},
  };
  fs::create_directories(folder / "reused");
  int removed = 0;
  for (const auto& c : cases) {
    // Each file holds 'older', so a kept file can be told from one this render wrote. removed
    // counts the names the render must delete: here 6, the four frame names, frame_16384 and the
    // contact sheet.
    std::ofstream(folder / "reused" / c.name) << "older";
    removed += c.removed;
  }
  const CommandRun r = render("reused", "");
  ASSERT_EQ(r.status, 0) << r.err;
  // The printed count covers names this 3-frame render never writes, frame_9999 and frame_16384
  // among them, so clean-up goes by name and not by frame count.
  EXPECT_TRUE(contains(r.out, "removed " + std::to_string(removed) + " file(s) of an earlier render")) << r.out;
  for (const auto& c : cases) {
    const fs::path path = folder / "reused" / c.name;
    // frame_0002 and the contact sheet exist again after the render, because it writes them. A
    // name counts as kept only if it exists with its old content, and that is compared with
    // !removed.
    EXPECT_EQ(fs::exists(path) && slurp(path) == "older", !c.removed) << c.name;
  }
  // The frame written now has replaced the earlier content.
  EXPECT_NE(frame("reused", 2), "older");
}

// The pictures a render is given are never lost to its clean-up or its writing: one that is a file
// the render removes or writes, however its path is spelled or linked, is refused before anything
// in the folder is touched.
TEST_F(CliRender, APictureFromTheOutputFolderIsRefusedBeforeAnythingIsRemoved) {
  const fs::path out = folder / "out";
  const std::string host = std::string(OFX_TEST_HOST_CLI) + " render " + ORVIX_VEIL_BUNDLE_DIR + " --frames 2";
  const std::string frame1 = (out / "frame_0001.png").string(), frame2 = (out / "frame_0002.png").string();
  const std::string sheet = (out / "contact_sheet.png").string();
  const std::string elsewhere = (folder / "elsewhere" / "frame_0002.png").string();
  fs::create_directories(folder / "elsewhere");
  writePicture(elsewhere, 8, 6);
  const struct {
    std::string what;
    std::string command;
    std::string says;  // empty: rendered
  } cases[] = {
      {"a frame and the sheet", host + " --from " + frame2 + " --to " + sheet + " --out " + out.string(),
       "--from " + frame2 + " is frame_0002.png in the output folder " + out.string()},
      {"the sheet", host + " --to " + sheet + " --out " + out.string(),
       "--to " + sheet + " is contact_sheet.png in the output folder"},
      {"a path through .. and .",
       host + " --from " + (folder / "elsewhere" / ".." / "out" / "." / "frame_0001.png").string() + " --out " +
           (folder / "." / "out").string(),
       "is frame_0001.png in the output folder"},
      {"a picture of that name elsewhere", host + " --from " + elsewhere + " --to " + elsewhere + " --out " + out.string(),
       ""},
      {"a picture of another name in the folder", host + " --from " + (out / "mine.png").string() + " --out " + out.string(),
       ""},
#if !defined(_WIN32)
      {"a link to a frame", host + " --from " + (folder / "link.png").string() + " --out " + out.string(),
       "--from " + (folder / "link.png").string() + " is frame_0002.png in the output folder"},
      {"the folder through a link", host + " --from " + frame1 + " --out " + (folder / "linked").string(),
       "--from " + frame1 + " is frame_0001.png in the output folder " + (folder / "linked").string()},
      {"a chained render into the default folder", "cd " + folder.string() + " && " + host + " --from out/frame_0003.png",
       "--from out/frame_0003.png is frame_0003.png in the output folder out"},
#endif
  };
#if !defined(_WIN32)
  // link.png points at out/frame_0002.png and linked points at out. Both reach files the render
  // would remove, through paths that do not name out directly.
  fs::create_symlink(out / "frame_0002.png", folder / "link.png");
  fs::create_directory_symlink(out, folder / "linked");
#endif
  // What an earlier 3-frame render leaves behind. All four are written as 8x6 pictures of the same
  // bytes, so frame_0001 serves as the reference for each.
  const char* earlier[] = {"frame_0001.png", "frame_0002.png", "frame_0003.png", "contact_sheet.png"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilt before every case, since a case that renders removes frame_0003 and rewrites the
    // others.
    fs::create_directories(out);
    for (const char* name : earlier) writePicture(out / name, 8, 6);
    writePicture(out / "mine.png", 8, 6);
    const std::string before = slurp(out / "frame_0001.png");
    // The chained case has no --out. After cd into the test folder, the default folder resolves to
    // out there, and the relative --from path must be seen as inside it.
    const CommandRun r = run(c.command);
    if (c.says.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      // Two frames are rendered, so the earlier frame_0003, which is not rewritten, must have been
      // removed.
      EXPECT_FALSE(fs::exists(out / "frame_0003.png")) << "an earlier render's frame stays";
      // The pictures given to the render keep their size: elsewhere shares only a name with a
      // frame, and mine.png is not a name a render writes.
      EXPECT_EQ(pictureSize(elsewhere), std::make_pair(8, 6));
      EXPECT_EQ(pictureSize(out / "mine.png"), std::make_pair(8, 6));
      continue;
    }
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    // A refusal comes before clean-up, so no 'removed' line appears and all four earlier files
    // keep their bytes.
    EXPECT_FALSE(contains(r.out, "removed")) << r.out;
    for (const char* name : earlier) EXPECT_TRUE(slurp(out / name) == before) << name << " is kept as it was";
  }
}

TEST_F(CliRender, AnInputThatIsNotAPngIsNamed) {
  // Bytes that are not a PNG. The refusal must name the file.
  std::ofstream(folder / "clip.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0 jpeg";
  const CommandRun r = run(std::string(OFX_TEST_HOST_CLI) + " render " + ORVIX_VEIL_BUNDLE_DIR + " --from " +
                    (folder / "clip.jpg").string() + " --out " + (folder / "out").string());
  // Status 1 from the host itself. render.sh, which checks before it builds, refuses the same file
  // with 2 in a later test.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "clip.jpg is not a PNG file")) << r.err;
}

TEST_F(CliRender, DescribeListsEveryEffectParameterWithDefaultAndRange) {
  const CommandRun r = run(std::string(OFX_TEST_HOST_CLI) + " describe " + ORVIX_VEIL_BUNDLE_DIR);
  ASSERT_EQ(r.status, 0) << r.err;
  // Each line gives the OFX type, label, default and range, and the two doubles here also give a
  // slider range. The integer and curve lines are matched only up to ' in ', and what follows is
  // not checked.
  for (const char* expected :
       {"refraction_strength (OfxParamTypeDouble) label \"Refraction Strength\" default 500 range [0 .. 2000] "
        "slider [0 .. 1000]",
        "ripple_speed (OfxParamTypeDouble) label \"Ripple Speed\" default 5 range [0 .. 20] slider [0 .. 10]",
        "ripple_octaves (OfxParamTypeInteger) label \"Ripple Octaves\" default 3 range [1 .. 8] in ",
        "effect_curve (OfxParamTypeDouble) label \"Effect Curve\" default 2 range [0.5 .. 5] in "})
    EXPECT_TRUE(contains(r.out, expected)) << expected << "\n" << r.out;
}

// Run from the pictures' own folder, the script takes every path from there.
TEST_F(CliRender, RenderScriptTakesPathsFromTheCallersFolderAndKeepsThePictureSize) {
#if defined(_WIN32)
  GTEST_SKIP() << "scripts/render.sh is a bash script for the machine that builds";
#endif
  // A folder whose name holds a space, quoted in the cd. The relative a.png, b.png and mine must
  // resolve inside it, not in the source tree where the script lives.
  const fs::path pictures = folder / "my pictures";
  fs::create_directories(pictures);
  writePicture(pictures / "a.png", 10, 18);
  writePicture(pictures / "b.png", 10, 18);
  const CommandRun r = run("cd '" + pictures.string() + "' && BUILD_DIR=" + ORVIX_BUILD_DIR + " bash " +
                           ORVIX_SOURCE_DIR + "/scripts/render.sh --from a.png --to b.png --frames 2 --out mine");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(pictureSize(pictures / "mine" / "frame_0002.png"), std::make_pair(10, 18));
  EXPECT_TRUE(fs::exists(pictures / "mine" / "contact_sheet.png"));
  EXPECT_FALSE(fs::exists(fs::path(ORVIX_SOURCE_DIR) / "mine"));
}

// A build folder the user configured (with make rather than Ninja, say) is built as it is. A stand-in
// project with the two targets and a stand-in test host keeps this from building the plug-in again.
TEST_F(CliRender, RenderScriptReusesABuildFolderConfiguredWithAnotherGenerator) {
#if defined(_WIN32)
  GTEST_SKIP() << "scripts/render.sh is a bash script for the machine that builds";
#endif
  // A project that only declares the two target names the script builds. Building it does nothing,
  // so the test takes seconds. Its option defaults to ON, and one case turns it OFF.
  const fs::path project = folder / "project";
  fs::create_directories(project);
  std::ofstream(project / "CMakeLists.txt") << "cmake_minimum_required(VERSION 3.16)\nproject(standin NONE)\n"
                                               "option(ORVIX_BUILD_TESTS \"\" ON)\n"
                                               "add_custom_target(orvix_veil)\nadd_custom_target(ofx_test_host)\n";
  const struct {
    const char* what;
    const char* options;
    int status;
    const char* says;
  } cases[] = {
      {"make", "", 0, "render.sh-standin render "},
      {"no test host", "-DORVIX_BUILD_TESTS=OFF", 2, "is configured with ORVIX_BUILD_TESTS=OFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path build = folder / "user build";
    // Removed first, so each case configures a fresh folder with its own options.
    fs::remove_all(build);
    const CommandRun configured = run("cmake -S '" + project.string() + "' -B '" + build.string() +
                                      "' -G 'Unix Makefiles' " + c.options);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    fs::create_directories(build / "tests" / "host");
    const fs::path standIn = build / "tests" / "host" / "ofx_test_host";
    // An executable at the path the script runs from the build folder. It only echoes its
    // arguments, so 'render.sh-standin render ' in the output shows the script called it with
    // render.
    std::ofstream(standIn) << "#!/bin/sh\necho \"render.sh-standin $*\"\n";
    // owner_all gives the owner execute permission as well, so the script can run the file.
    fs::permissions(standIn, fs::perms::owner_all);
    const CommandRun r = run("BUILD_DIR='" + build.string() + "' bash " + ORVIX_SOURCE_DIR + "/scripts/render.sh --frames 2");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(contains(r.out + r.err, c.says)) << r.out << r.err;
    // With a make-based build folder, no message about a mismatch may appear: the folder is used
    // as configured.
    EXPECT_FALSE(contains(r.err, "does not match")) << r.err;
  }
}

TEST_F(CliRender, RenderScriptRefusesAnUnknownOptionWithItsOwnUsage) {
#if defined(_WIN32)
  GTEST_SKIP() << "scripts/render.sh is a bash script for the machine that builds";
#endif
  // Passed as BUILD_DIR. It does not exist afterwards, which shows the script answered before it
  // configured or built anything.
  const fs::path build = folder / "never_built";
  const CommandRun r = run("BUILD_DIR=" + build.string() + " bash " + ORVIX_SOURCE_DIR + "/scripts/render.sh --form a.png");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "render.sh: unknown option --form")) << r.err;
  EXPECT_TRUE(contains(r.err, "usage: bash scripts/render.sh")) << r.err;
  EXPECT_FALSE(fs::exists(build));
}

// What the script can tell without the plug-in it tells before a build of many minutes.
TEST_F(CliRender, RenderScriptRefusesBadArgumentsBeforeBuilding) {
#if defined(_WIN32)
  GTEST_SKIP() << "scripts/render.sh is a bash script for the machine that builds";
#endif
  const fs::path build = folder / "never_built";
  writePicture(folder / "a.png", 8, 8);
  std::ofstream(folder / "clip.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0 jpeg";
#if !defined(_WIN32)
  // A FIFO with no writer, which the script must name as a named pipe rather than try to read.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
#endif
  const std::string a = (folder / "a.png").string();
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--frames 0", "--frames needs a whole number from 1 to 16384, not \"0\""},
      {"--width 640x", "--width needs a whole number from 1 to 16384, not \"640x\""},
      {"--height 20000", "--height needs a whole number from 1 to 16384"},
      {"--from ''", "--from needs a path, not an empty one"},
      {"--from " + a + " --to \"$UNSET_VARIABLE\"", "--to needs a path, not an empty one"},
      {"--out ''", "--out needs a path, not an empty one"},
      {"--from " + (folder / "missing.png").string(), "missing.png: no such file"},
      {"--from " + folder.string(), "--from " + folder.string() + " is a folder, not a picture file"},
      {"--to " + (folder / "pipe").string(), "pipe is a FIFO (named pipe), not a picture file"},
      {"--from /dev/null", "--from /dev/null is a device, not a picture file"},
      {"--from " + (folder / "clip.jpg").string(), "clip.jpg is not a PNG file"},
      {"--from " + a + " --from " + a, "--from is given twice; give it once"},
      {"--frames 3 --frames 4", "--frames is given twice; give it once"},
      {"--host avid", "unknown host \"avid\""},
      {"--text =soft", "--text needs NAME=VALUE, not \"=soft\""},
      {"ripple_size=0.3 ripple_size=0.4", "ripple_size is given twice"},
      {"ripple_size=", "unexpected argument ripple_size="},
  };
  // Every case must end with status 2, a message prefixed with 'render.sh: ', and no build folder.
  // For example, --height 20000 is above the limit of 16384, and a --to given as an unset variable
  // arrives empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun r = run("BUILD_DIR=" + build.string() + " bash " + ORVIX_SOURCE_DIR + "/scripts/render.sh " + c.args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "render.sh: ")) << r.err;
    EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    EXPECT_FALSE(fs::exists(build)) << "nothing is built";
  }
}

// The script's help must answer on a fresh clone, before anything is built.
TEST_F(CliRender, RenderScriptHelpAnswersWithoutBuilding) {
#if defined(_WIN32)
  GTEST_SKIP() << "scripts/render.sh is a bash script for the machine that builds; Windows runs the built "
                  "test host only";
#endif
  const fs::path build = folder / "never_built";
  const CommandRun r = run("BUILD_DIR=" + build.string() + " bash " + ORVIX_SOURCE_DIR + "/scripts/render.sh --help");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "NAME=VALUE")) << r.out;
  EXPECT_TRUE(contains(r.out, "--frames")) << r.out;
  // Every host name HostConfig knows must appear as a whole word in the help: a space before it,
  // and a space, comma or newline after it. A name found only inside a longer word does not count.
  for (const std::string& host : orvix::testhost::HostConfig::names())
    EXPECT_TRUE(contains(r.out, " " + host + " ") || contains(r.out, " " + host + ",") ||
                contains(r.out, " " + host + "\n"))
        << "the help lists every host the test host takes: " << host << "\n" << r.out;
  EXPECT_FALSE(fs::exists(build));
}
