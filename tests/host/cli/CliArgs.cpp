/*
 * Turns the process arguments into a CliOptions, or into a message for anything unusable.
 * parseArguments first takes an optional command word (render, overlay, describe, or a help flag)
 * and then walks the rest once. Single-value options are recorded in a set so that a repeat is
 * refused. Option values come through a local lambda that also refuses empty paths, and numbers go
 * through from_chars helpers that must consume the whole text. Bare NAME=VALUE words are stored
 * unparsed, to be checked against the effect later, and the first other bare word becomes the
 * bundle.
 */
#include "cli/CliArgs.h"

#include <charconv>
#include <cstring>
#include <set>
#include <string>

#include "host/HostConfig.h"

namespace orvix::testhost::cli {

namespace {
// Requires from_chars to consume the whole text and the value to be at least `minimum`: "12x"
// stops at 'x' and fails, "0" fails for minimum 1, and "+5" or "" fail because from_chars takes no
// sign and no empty text. Too large a number fails with result_out_of_range.
bool parseCount(const char* text, int& out, int minimum) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && ptr == end && out >= minimum;
}

// Unlike the parameter parser in ParameterSettings.cpp, this one takes no "true"/"on" words and no
// leading '+'; the whole text must still be one number.
bool parseNumber(const std::string& text, double& out) {
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end && ptr != begin;
}

// "name=1" or "name=0.25,0.75".
bool parseSetting(const std::string& text, std::pair<std::string, std::vector<double>>& out) {
  // "=1" is refused here (equals == 0), so every setting has a name.
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  out.first = text.substr(0, equals);
  out.second.clear();
  // Splits at commas: "w=0.25,0.75" yields {0.25, 0.75}. An empty piece, as in "w=1," or "w=",
  // fails parseNumber, so the whole setting is refused. On failure `out` may be partly filled, and
  // the caller discards it.
  std::string rest = text.substr(equals + 1);
  for (std::size_t start = 0;;) {
    const auto comma = rest.find(',', start);
    double value = 0;
    if (!parseNumber(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start), value))
      return false;
    out.second.push_back(value);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Options that hold one value. Given twice, one of the two would be dropped without a word (a
// script that sets --out and a user who adds another).
bool takesOneValue(const std::string& arg) {
  // Built once on the first call. --set, --text and --press are left out on purpose, because each
  // use adds one more entry.
  static const std::set<std::string> single = {"--host",  "--from",   "--to",   "--out", "--width",
                                               "--height", "--frames", "--time", "--png"};
  return single.count(arg) != 0;
}

// Options that name a file or folder. An empty one is what an unset shell variable gives: taken as
// "not given", it would render the test patterns into the current folder as if all were well.
bool namesAPath(const std::string& arg) { return arg == "--from" || arg == "--to" || arg == "--out" || arg == "--png"; }

}  // namespace

// Returns a string literal, so the caller neither copies nor frees it.
const char* usageText() {
  return "usage:\n"
         "  ofx_test_host [describe] <bundle .ofx or .ofx.bundle> [--host resolve|resolve-late-stream|fusion|flame|nuke|unknown|none]\n"
         "      load the plug-in and print what it declares: every parameter with its default, range\n"
         "      and slider range\n"
         "  ofx_test_host render <bundle> [--from a.png] [--to b.png] [--width W --height H]\n"
         "                       [--frames N] [--out DIR] [--host ...] [--text NAME=VALUE]...\n"
         "                       [--press NAME]... [NAME=VALUE ...]\n"
         "      render the transition from SourceFrom to SourceTo into DIR/frame_NNNN.png\n"
         "      and DIR/contact_sheet.png, written as 8-bit RGBA PNGs (built-in test patterns when\n"
         "      no images are given). First it removes from DIR the files a render writes, and only\n"
         "      those: frame_0001.png to frame_9999.png, frame_10000.png to frame_16384.png and\n"
         "      contact_sheet.png (another program's frame_00001.png or frame_000001.png stays). A\n"
         "      --from or --to picture that is one of those files in DIR (by any path or link) is\n"
         "      refused before anything is removed: copy it elsewhere or give another --out.\n"
         "      Input PNGs (1, 2, 4, 8 or 16 bits) are read as stored and handed over\n"
         "      premultiplied (colour under alpha 0 becomes 0).\n"
         "      The frame size is the --from picture's (else the --to picture's, else 640x360), at\n"
         "      most 16384 a side; a --to picture of another size is refused unless both --width\n"
         "      and --height are given, which scale both pictures to them. An empty path, or an\n"
         "      option other than --text and --press given twice, is refused.\n"
         "      --text and --press act as a user typing a value (a choice takes an option's label)\n"
         "      or pressing a button, in the order given, before the first frame: e.g.\n"
         "      --text preset_name=soft --press save_preset saves a user preset, and\n"
         "      --text preset_list=soft renders with it chosen\n"
         "  NAME=VALUE sets an effect parameter for the whole render, e.g. refraction_strength=300;\n"
         "  NAME=VALUE@FRAME,VALUE@FRAME,... sets keyframes (frames numbered from 1 as the files are),\n"
         "  e.g. ripple_size=0.3@1,0.8@9; components of a vector or colour are joined by ':'.\n"
         "  'describe' lists the names, defaults and ranges.\n"
         "  ofx_test_host overlay <bundle> [--from a.png] [--width W --height H] [--set name=v[,v...]]...\n"
         "                        [--text name=value]... [--time T] [--png FILE] [--host ...]\n"
         "      render one frame, draw the effect's overlay over it and write FILE (out/overlay.png)\n";
}

bool parseArguments(int argc, const char* const* argv, CliOptions& o, std::string& error) {
  // Index 0 is the program name.
  int i = 1;
  std::set<std::string> given;
  // The command word is only recognised as the first argument: a later "render" is taken as the
  // bundle. This also fixes o.command before any --text is routed. "describe" leaves the default
  // command in place.
  if (i < argc && std::strcmp(argv[i], "render") == 0) {
    o.command = CliOptions::Command::Render;
    ++i;
  } else if (i < argc && std::strcmp(argv[i], "overlay") == 0) {
    o.command = CliOptions::Command::Overlay;
    ++i;
  } else if (i < argc && std::strcmp(argv[i], "describe") == 0) {
    ++i;
  } else if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
    // Help returns before the bundle check, so "-h" alone succeeds.
    o.command = CliOptions::Command::Help;
    return true;
  }
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    // Captures i by reference and advances it past the value, so the loop's ++i lands on the next
    // option. Example: {prog, render, b.ofx, --out, dir} at i=3 reads argv[4], i becomes 4, and
    // the loop ends at 5.
    auto value = [&](const char*& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      // Only path options refuse an empty value; an empty --host or --set value goes on to its own
      // check.
      if (namesAPath(arg) && *out == '\0') {
        error = arg + " needs a path, not an empty one";
        return false;
      }
      return true;
    };
    // The repeat check runs before the value is read, so "--out a --out" fails as a repeat rather
    // than as a missing value.
    if (takesOneValue(arg) && !given.insert(arg).second) {
      error = arg + " is given twice; give it once";
      return false;
    }
    const char* v = nullptr;
    // Help given after other arguments still wins, unless an earlier argument has already returned
    // an error.
    if (arg == "--help" || arg == "-h") {
      o.command = CliOptions::Command::Help;
      return true;
    } else if (arg == "--host") {
      if (!value(v)) return false;
      o.host = v;
      // The host name is checked here, so a wrong name fails before anything is loaded, and the
      // message lists every known name.
      HostConfig known;
      if (!HostConfig::byName(o.host, known)) {
        error = "unknown host \"" + o.host + "\"; the hosts are";
        for (const std::string& name : HostConfig::names()) error += " " + name;
        return false;
      }
    } else if (arg == "--from") {
      if (!value(v)) return false;
      o.fromPng = v;
    } else if (arg == "--to") {
      if (!value(v)) return false;
      o.toPng = v;
    } else if (arg == "--out") {
      if (!value(v)) return false;
      o.outDir = v;
    } else if (arg == "--set") {
      if (!value(v)) return false;
      std::pair<std::string, std::vector<double>> setting;
      if (!parseSetting(v, setting)) {
        error = "--set needs name=value[,value...], not \"" + std::string(v) + "\"";
        return false;
      }
      o.settings.push_back(setting);
    } else if (arg == "--text") {
      if (!value(v)) return false;
      const std::string text = v;
      const std::size_t equals = text.find('=');
      if (equals == std::string::npos || equals == 0) {
        error = "--text needs name=value, not \"" + text + "\"";
        return false;
      }
      // The same option feeds two lists: ordered user edits for render, and plain text settings
      // for overlay and describe.
      if (o.command == CliOptions::Command::Render)
        o.userEdits.push_back({CliOptions::UserEdit::Kind::Text, text.substr(0, equals), text.substr(equals + 1)});
      else
        o.textSettings.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    } else if (arg == "--press") {
      if (!value(v)) return false;
      if (o.command != CliOptions::Command::Render) {
        error = "--press belongs to the render command";
        return false;
      }
      o.userEdits.push_back({CliOptions::UserEdit::Kind::Press, v, ""});
    } else if (arg == "--time") {
      // When value() fails, its own message is replaced by this one.
      if (!value(v) || !parseNumber(v, o.time)) {
        error = "--time needs a number";
        return false;
      }
    } else if (arg == "--png") {
      if (!value(v)) return false;
      o.pngFile = v;
    } else if (arg == "--width" || arg == "--height" || arg == "--frames") {
      if (!value(v)) return false;
      int n = 0;
      // Frames are capped by kMaxFrameCount and each side by 16384, which matches the frame-size
      // limit in the usage text.
      const int most = arg == "--frames" ? kMaxFrameCount : 16384;
      if (!parseCount(v, n, 1) || n > most) {
        error = arg + " needs a whole number from 1 to " + std::to_string(most) + ", not \"" + v + "\"";
        return false;
      }
      (arg == "--width" ? o.width : arg == "--height" ? o.height : o.frames) = n;
    } else if (!arg.empty() && arg[0] != '-' && arg.find('=') != std::string::npos) {
      if (o.command != CliOptions::Command::Render) {
        error = "parameter settings (" + arg + ") belong to the render command";
        return false;
      }
      o.parameterSettings.push_back(arg);
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else if (o.bundle.empty()) {
      o.bundle = arg;
    } else {
      error = "unexpected argument " + arg;
      return false;
    }
  }
  if (o.bundle.empty()) {
    error = "no plug-in bundle given";
    return false;
  }
  // Overlay may take --from; only describe refuses the picture options.
  if (o.command == CliOptions::Command::Describe && (!o.fromPng.empty() || !o.toPng.empty())) {
    error = "--from and --to belong to the render command";
    return false;
  }
  return true;
}

}  // namespace orvix::testhost::cli
