// Renders the transition across its length into a numbered PNG sequence and a contact sheet.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>

#include "cli/Commands.h"
#include "cli/ParameterSettings.h"
#include "cli/PngFiles.h"
#include "host/TestHost.h"
#include "ofxParam.h"
#include "os/LogFile.h"
#include "os/Os.h"
#include "os/RegularFile.h"

namespace orvix::testhost::cli {

namespace {

HostImage resized(const HostImage& source, int width, int height) {
  if (source.width() == width && source.height() == height) return source;
  HostImage out(width, height);
  const OfxRectI b = source.bounds();
  out.fill([&](int x, int y) {
    const int sx = b.x1 + std::min(source.width() - 1, x * source.width() / width);
    const int sy = b.y1 + std::min(source.height() - 1, y * source.height() / height);
    return source.at(sx, sy);
  });
  return out;
}

// Several frames side by side, each shrunk so the sheet stays a sensible size.
HostImage contactSheet(const std::vector<HostImage>& frames) {
  const int gutter = 4;
  const int w = frames.front().width(), h = frames.front().height();
  const int scale = std::max(1, (w * static_cast<int>(frames.size())) / 1600 + 1);
  const int tw = std::max(1, w / scale), th = std::max(1, h / scale);
  HostImage sheet(gutter + static_cast<int>(frames.size()) * (tw + gutter), th + 2 * gutter);
  sheet.fill(RGBA{0.1f, 0.1f, 0.1f, 1.f});
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const HostImage thumb = resized(frames[i], tw, th);
    const int x0 = gutter + static_cast<int>(i) * (tw + gutter);
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) sheet.at(x0 + x, gutter + y) = thumb.at(x, y);
  }
  return sheet;
}

std::string sizeText(const HostImage& image) {
  return std::to_string(image.width()) + "x" + std::to_string(image.height());
}

HostImage scaledWithNote(const HostImage& image, const std::string& path, int width, int height) {
  if (image.width() == width && image.height() == height) return image;
  std::cout << "note: " << path << " (" << sizeText(image) << ") is scaled to " << width << "x" << height
            << " (nearest neighbour)\n";
  return resized(image, width, height);
}

std::string framePath(const std::string& dir, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.png", index);
  return (std::filesystem::path(dir) / name).string();
}

// The settings, checked against what the plug-in described in the transition context. False
// with a message on the first that names no parameter or gives values it does not take.
bool checkedSettings(const CliOptions& options, TestHost& host, std::vector<ParameterSetting>& settings) {
  const std::string context = kOfxImageEffectContextTransition;
  std::vector<const Param*> described;
  for (const std::string& name : host.paramNames(context)) described.push_back(&host.param(context, name));
  for (const std::string& text : options.parameterSettings) {
    ParameterSetting setting;
    std::string error;
    if (!parseParameterSetting(text, setting, error)) {
      std::cerr << "error: " << error << "\n";
      return false;
    }
    for (const ParameterSetting& earlier : settings) {
      if (earlier.name == setting.name) {
        std::cerr << "error: " << setting.name << " is given twice; give it once (value@frame,... for keyframes)\n";
        return false;
      }
    }
    const auto found = std::find_if(described.begin(), described.end(),
                                    [&](const Param* p) { return p->name == setting.name; });
    if (found == described.end()) {
      std::cerr << "error: the effect has no parameter \"" << setting.name << "\"; it has:\n";
      for (const std::string& line : settableParameters(described)) std::cerr << "  " << line << "\n";
      return false;
    }
    if (!checkParameterSetting(setting, **found, options.frames, error)) {
      std::cerr << "error: " << error << "\n";
      return false;
    }
    settings.push_back(setting);
  }
  return true;
}

// Frames of an earlier render into the same folder would otherwise mix with this one's.
int removeOlderFrames(const std::string& dir) {
  static const std::regex ours("frame_[0-9]{4}\\.png");
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec) || !std::regex_match(entry.path().filename().string(), ours)) continue;
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

// What a user types or presses, as the host would pass it on: a value change or a button press
// with InstanceChanged, reason user edit. A choice is set by the label of one of its options.
bool applyUserEdits(const CliOptions& options, EffectInstance& instance) {
  for (const CliOptions::UserEdit& edit : options.userEdits) {
    const Param* param = instance.effect().findParam(edit.name);
    if (param == nullptr) {
      std::cerr << "error: the effect has no parameter \"" << edit.name << "\"\n";
      return false;
    }
    OfxStatus status = kOfxStatOK;
    if (edit.kind == CliOptions::UserEdit::Kind::Press) {
      if (param->type != kOfxParamTypePushButton) {
        std::cerr << "error: --press " << edit.name << ": it is not a button\n";
        return false;
      }
      status = instance.pressButton(edit.name);
    } else if (param->type == kOfxParamTypeString) {
      status = instance.userEdit(edit.name, edit.text);
    } else if (param->type == kOfxParamTypeChoice) {
      const int count = param->props.has(kOfxParamPropChoiceOption) ? param->props.dimension(kOfxParamPropChoiceOption) : 0;
      int chosen = -1;
      for (int i = 0; i < count && chosen < 0; ++i)
        if (param->props.getString(kOfxParamPropChoiceOption, i) == edit.text) chosen = i;
      if (chosen < 0) {
        std::cerr << "error: --text " << edit.name << ": no option \"" << edit.text << "\"; the options are:\n";
        for (int i = 0; i < count; ++i) std::cerr << "  " << param->props.getString(kOfxParamPropChoiceOption, i) << "\n";
        return false;
      }
      status = instance.userEdit(edit.name, std::vector<double>{double(chosen)});
    } else {
      std::cerr << "error: --text " << edit.name << ": it takes no text (numbers are given as NAME=VALUE)\n";
      return false;
    }
    if (status != kOfxStatOK && status != kOfxStatReplyDefault) {
      std::cerr << "error: the plug-in answered the change of " << edit.name << " with status " << status << "\n";
      return false;
    }
  }
  return true;
}

// The plug-in says why in its own log: its folder is the OS layer's public folder, its name the
// binary's (the effect id) followed by "_plugin_log.txt". Where that shared log belongs to another
// user who does not let this one write it, the plug-in keeps the user's own log instead, as here.
std::string pluginLogPath(const std::string& binaryPath) {
  const std::string name = std::filesystem::path(binaryPath).stem().string() + "_plugin_log.txt";
  const std::string shared = os::publicFolder() + name;
  os::LogOpenFailure failure = os::LogOpenFailure::None;
  os::AppendOnlyFile::open(shared, false, &failure);
  const std::string own = os::userLogFolder();
  return failure == os::LogOpenFailure::Denied && !own.empty() ? os::joinPath(own, name) : shared;
}

std::uint64_t logSize(const std::string& logPath) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(logPath, ec);
  return ec ? 0 : size;
}

// The ERROR entries the plug-in wrote from `from` (the log's size before the failed render) on;
// from the current session's start when the log was rotated since.
void reportPluginErrors(const std::string& logPath, std::uint64_t from) {
  std::string content;
  if (os::readRegularFile(logPath, 16u << 20, content) != os::FileReadStatus::Ok) {
    std::cerr << "(no plug-in log at " << logPath << ")\n";
    return;
  }
  if (from > content.size()) {
    const std::size_t session = content.rfind("Plugin Session Started ===");
    from = session == std::string::npos ? 0 : session;
  }
  std::istringstream lines(content.substr(from));
  std::vector<std::string> errors;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[ERROR] ", 0) != 0) continue;
    if (std::find(errors.begin(), errors.end(), line) == errors.end()) errors.push_back(line);
  }
  if (errors.empty()) {
    std::cerr << "the plug-in's log (" << logPath << ") names no error\n";
    return;
  }
  const std::size_t shown = std::min<std::size_t>(errors.size(), 8);
  std::cerr << "the plug-in's log (" << logPath << ") says:\n";
  for (std::size_t i = 0; i < shown; ++i) std::cerr << "  " << errors[i] << "\n";
}

}  // namespace

int runRender(const CliOptions& options) {
  HostConfig config;
  if (!HostConfig::byName(options.host, config)) {
    std::cerr << "unknown host \"" << options.host << "\"\n";
    return 2;
  }
  std::string error;
  HostImage from, to;
  if (!options.fromPng.empty() && !readPng(options.fromPng, from, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  if (!options.toPng.empty() && !readPng(options.toPng, to, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  // The pictures are rendered at their own size; only a size the user asked for scales them.
  const bool sizeGiven = options.width != 0 || options.height != 0;
  if (!sizeGiven && !from.empty() && !to.empty() &&
      (from.width() != to.width() || from.height() != to.height())) {
    std::cerr << "error: " << options.toPng << " is " << sizeText(to) << " but " << options.fromPng << " is "
              << sizeText(from) << "; give two pictures of one size, or --width and --height to scale both\n";
    return 2;
  }
  const int width = options.width ? options.width : !from.empty() ? from.width() : !to.empty() ? to.width() : 640;
  const int height =
      options.height ? options.height : !from.empty() ? from.height() : !to.empty() ? to.height() : 360;
  from = from.empty() ? gradientCheckerPattern(width, height) : scaledWithNote(from, options.fromPng, width, height);
  to = to.empty() ? radialStripePattern(width, height) : scaledWithNote(to, options.toPng, width, height);

  TestHost host(config);
  if (!host.loadBinary(options.bundle, &error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  if (host.pluginCount() < 1) {
    std::cerr << "error: " << host.binaryPath() << " offers no plug-ins to this host\n";
    return 1;
  }
  if (const OfxStatus status = host.describeAll(); status != kOfxStatOK) {
    std::cerr << "error: describing the plug-in failed with status " << status << "\n";
    return 1;
  }
  std::vector<ParameterSetting> settings;
  if (!checkedSettings(options, host, settings)) return 2;
  OfxStatus status = kOfxStatOK;
  auto instance = host.createInstance(kOfxImageEffectContextTransition, &status);
  if (!instance) {
    std::cerr << "error: no transition instance (status " << status << ")\n";
    return 1;
  }
  instance->setFrameSize(width, height);
  instance->setInputImage(kOfxImageEffectTransitionSourceFromClipName, from);
  instance->setInputImage(kOfxImageEffectTransitionSourceToClipName, to);
  for (const ParameterSetting& setting : settings) applyParameterSetting(*instance, setting);
  if (!applyUserEdits(options, *instance)) return 2;
  instance->getClipPreferences();

  std::error_code ec;
  std::filesystem::create_directories(options.outDir, ec);
  if (ec) {
    std::cerr << "error: cannot create " << options.outDir << ": " << ec.message() << "\n";
    return 1;
  }
  if (const int removed = removeOlderFrames(options.outDir); removed > 0)
    std::cout << "removed " << removed << " older frame(s) from " << options.outDir << "\n";

  const int frames = options.frames;
  const int sheetFrames = std::min(frames, 5);
  std::vector<int> sheetIndices;
  for (int k = 0; k < sheetFrames; ++k)
    sheetIndices.push_back(sheetFrames == 1 ? 0 : k * (frames - 1) / (sheetFrames - 1));
  std::vector<HostImage> sheet;

  std::cout << "rendering " << frames << " frames of " << width << "x" << height << " with "
            << host.plugins()[0].identifier << " as " << config.name << "\n";
  RenderRequest options1;
  options1.sequential = true;
  const OfxStatus begun = instance->beginSequenceRender(0, frames - 1, options1);
  if (begun != kOfxStatOK && begun != kOfxStatReplyDefault) {
    std::cerr << "error: begin sequence render failed\n";
    return 1;
  }
  int failures = 0;
  std::vector<int> failedFrames;
  const std::string logPath = pluginLogPath(host.binaryPath());
  std::uint64_t lastFailureLogStart = 0;
  for (int i = 0; i < frames; ++i) {
    const double t = frames == 1 ? 0.5 : double(i) / double(frames - 1);
    instance->setValue(kOfxImageEffectTransitionParamName, t);
    RenderRequest request;
    request.time = i;
    request.sequential = true;
    // Said before the render starts: a large frame on the CPU stand-in takes minutes.
    std::cout << "frame " << i + 1 << "/" << frames << " (Transition " << t << ") rendering..." << std::flush;
    const std::uint64_t logBefore = logSize(logPath);
    const auto started = std::chrono::steady_clock::now();
    status = instance->render(request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string path = framePath(options.outDir, i + 1);
    if (status != kOfxStatOK) {
      std::cout << " failed\n";
      std::cerr << "frame " << i + 1 << "/" << frames << ": render failed with status " << status << "\n";
      ++failures;
      failedFrames.push_back(i + 1);
      lastFailureLogStart = logBefore;
      continue;
    }
    if (!writePng(path, instance->output(), error)) {
      std::cerr << "error: " << error << "\n";
      return 1;
    }
    if (std::find(sheetIndices.begin(), sheetIndices.end(), i) != sheetIndices.end())
      sheet.push_back(instance->output());
    char took[32];
    std::snprintf(took, sizeof took, "%.2f", seconds);
    std::cout << " " << took << " s -> " << path << "\n";
  }
  instance->endSequenceRender(0, frames - 1, options1);
  if (!sheet.empty()) {
    const std::string path = (std::filesystem::path(options.outDir) / "contact_sheet.png").string();
    if (!writePng(path, contactSheet(sheet), error)) {
      std::cerr << "error: " << error << "\n";
      return 1;
    }
    std::cout << "contact sheet -> " << path << "\n";
  }
  if (!host.violations().empty()) std::cerr << "host-side violations:\n" << host.violations().describe();
  const std::string outDir = std::filesystem::absolute(options.outDir).string();
  if (failures == 0) {
    std::cout << "frames written to " << outDir << "\n";
    return 0;
  }
  if (failures == frames) {
    std::cerr << "error: no frame was written: every frame failed to render\n";
  } else {
    std::cerr << "error: frame(s)";
    for (int frame : failedFrames) std::cerr << " " << frame;
    std::cerr << " failed to render and were not written; the other " << frames - failures << " are in " << outDir
              << "\n";
  }
  reportPluginErrors(logPath, lastFailureLogStart);
  return 1;
}

}  // namespace orvix::testhost::cli
