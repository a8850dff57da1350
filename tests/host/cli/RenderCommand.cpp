// Renders the transition across its length into a numbered PNG sequence and a contact sheet.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/FrameMemory.h"
#include "cli/ParameterSettings.h"
#include "cli/PngFiles.h"
#include "cli/RenderOutputFiles.h"
#include "host/TestHost.h"
#include "ofxParam.h"
#include "os/LogFile.h"
#include "os/Os.h"
#include "os/RegularFile.h"
#include "os/SystemMemory.h"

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

// The size of a frame's thumbnail on a sheet of `count` frames: shrunk so the sheet stays a
// sensible size.
std::pair<int, int> thumbnailSize(int width, int height, int count) {
  const int scale = std::max(1, (width * count) / 1600 + 1);
  return {std::max(1, width / scale), std::max(1, height / scale)};
}

// The thumbnails side by side. Only thumbnails are kept while rendering, never whole frames.
HostImage contactSheet(const std::vector<HostImage>& thumbs) {
  const int gutter = 4;
  const int tw = thumbs.front().width(), th = thumbs.front().height();
  HostImage sheet(gutter + static_cast<int>(thumbs.size()) * (tw + gutter), th + 2 * gutter);
  sheet.fill(RGBA{0.1f, 0.1f, 0.1f, 1.f});
  for (std::size_t i = 0; i < thumbs.size(); ++i) {
    const int x0 = gutter + static_cast<int>(i) * (tw + gutter);
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) sheet.at(x0 + x, gutter + y) = thumbs[i].at(x, y);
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
  return (std::filesystem::path(dir) / frameFileName(index)).string();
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

// A picture the render is given must outlive it: one that is an earlier render's frame or sheet in
// the output folder would be removed or overwritten before it is read again. Refused with what it
// is; false then.
bool picturesOutsideTheOutput(const CliOptions& options) {
  const std::pair<const char*, const std::string*> pictures[] = {{"--from", &options.fromPng},
                                                                  {"--to", &options.toPng}};
  for (const auto& [option, path] : pictures) {
    if (path->empty()) continue;
    const std::string name = renderOutputHolding(options.outDir, options.frames, *path);
    if (name.empty()) continue;
    std::cerr << "error: " << option << " " << *path << " is " << name << " in the output folder " << options.outDir
              << ", which this render would remove or overwrite (it first removes frame_0001.png to frame_"
              << kMaxFrameCount << ".png and contact_sheet.png there); copy the picture elsewhere or give "
              << "another --out\n";
    return false;
  }
  return true;
}

std::uint64_t logSize(const std::string& logPath);
std::vector<std::string> pluginErrorLines(const std::string& logPath, std::uint64_t from);

// A plug-in answers a user's action with OK whatever became of it; what failed it tells the user
// through the message suite, as a host shows it. The verdict rests on this process's own messages
// only (never on the shared log, which other processes write too): an error message makes the
// action a failure, warnings alone (a preset value skipped or clamped) leave it a success.
bool reportActionMessages(const CliOptions::UserEdit& edit, const std::vector<Message>& messages) {
  std::vector<const Message*> said;
  bool failed = false;
  for (const Message& message : messages) {
    const std::string type = message.type.rfind("persistent:", 0) == 0 ? message.type.substr(11) : message.type;
    if (type == kOfxMessageLog) continue;
    failed = failed || type == kOfxMessageError || type == kOfxMessageFatal;
    said.push_back(&message);
  }
  if (said.empty()) return true;
  std::cerr << (failed ? "error: " : "") << (edit.kind == CliOptions::UserEdit::Kind::Press ? "--press " : "--text ")
            << edit.name << (failed ? " failed" : " done with warnings") << "; the plug-in says:\n";
  for (const Message* message : said) {
    std::istringstream lines(message->text);
    for (std::string line; std::getline(lines, line);) std::cerr << "  " << line << "\n";
  }
  return !failed;
}

enum class EditsResult { Done, Refused, Failed };

// What a user types or presses, as the host would pass it on: a value change or a button press
// with InstanceChanged, reason user edit. A choice is set by the label of one of its options.
// Refused: an edit the effect cannot take (nothing was done); Failed: the plug-in reported an
// error for it.
EditsResult applyUserEdits(const CliOptions& options, TestHost& host, EffectInstance& instance) {
  for (const CliOptions::UserEdit& edit : options.userEdits) {
    const Param* param = instance.effect().findParam(edit.name);
    if (param == nullptr) {
      std::cerr << "error: the effect has no parameter \"" << edit.name << "\"\n";
      return EditsResult::Refused;
    }
    const std::size_t messagesBefore = host.messages().size();
    OfxStatus status = kOfxStatOK;
    if (edit.kind == CliOptions::UserEdit::Kind::Press) {
      if (param->type != kOfxParamTypePushButton) {
        std::cerr << "error: --press " << edit.name << ": it is not a button\n";
        return EditsResult::Refused;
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
        return EditsResult::Refused;
      }
      status = instance.userEdit(edit.name, std::vector<double>{double(chosen)});
    } else {
      std::cerr << "error: --text " << edit.name << ": it takes no text (numbers are given as NAME=VALUE)\n";
      return EditsResult::Refused;
    }
    if (status != kOfxStatOK && status != kOfxStatReplyDefault) {
      std::cerr << "error: the plug-in answered the change of " << edit.name << " with status " << status << "\n";
      return EditsResult::Failed;
    }
    const std::vector<Message> messages = host.messages();
    if (!reportActionMessages(edit, std::vector<Message>(messages.begin() + messagesBefore, messages.end())))
      return EditsResult::Failed;
  }
  return EditsResult::Done;
}

// The plug-in says why in its own log: its folder is the OS layer's public folder, its name the
// binary's (the effect id) followed by "_plugin_log.txt". Where that shared log belongs to another
// user who does not let this one write it, the plug-in keeps the user's own log instead, as here.
std::string pluginLogPath(const std::string& binaryPath) {
  const std::string name = std::filesystem::path(binaryPath).stem().string() + "_plugin_log.txt";
  const std::string shared = os::publicFolder() + name;
  os::LogOpenFailure failure = os::LogOpenFailure::None;
  os::AppendOnlyFile::open(shared, &failure);
  const std::string own = os::userLogFolder();
  return failure == os::LogOpenFailure::Denied && !own.empty() ? os::joinPath(own, name) : shared;
}

std::uint64_t logSize(const std::string& logPath) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(logPath, ec);
  return ec ? 0 : size;
}

// The distinct ERROR entries the plug-in wrote from `from` (the log's size before the action or
// render) on; from the current session's start when the log was rotated since.
std::vector<std::string> pluginErrorLines(const std::string& logPath, std::uint64_t from) {
  std::string content;
  if (os::readRegularFile(logPath, 16u << 20, content) != os::FileReadStatus::Ok) return {};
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
  return errors;
}

void reportPluginErrors(const std::string& logPath, std::uint64_t from) {
  if (!os::isReadableRegularFile(logPath)) {
    std::cerr << "(no plug-in log at " << logPath << ")\n";
    return;
  }
  const std::vector<std::string> errors = pluginErrorLines(logPath, from);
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
  // The headers first: sizes and memory are checked before any picture is decoded.
  PngFile fromFile, toFile;
  if (!options.fromPng.empty() && !openPng(options.fromPng, fromFile, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  if (!options.toPng.empty() && !openPng(options.toPng, toFile, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  if (!picturesOutsideTheOutput(options)) return 2;
  const bool hasFrom = !options.fromPng.empty(), hasTo = !options.toPng.empty();
  // The pictures are rendered at their own size; only a whole size the user asked for scales two
  // pictures of different sizes.
  const bool sizeGiven = options.width != 0 && options.height != 0;
  if (!sizeGiven && hasFrom && hasTo && (fromFile.width != toFile.width || fromFile.height != toFile.height)) {
    std::cerr << "error: " << options.toPng << " is " << toFile.width << "x" << toFile.height << " but "
              << options.fromPng << " is " << fromFile.width << "x" << fromFile.height
              << "; give two pictures of one size, or both --width and --height to scale both\n";
    return 2;
  }
  const int width = options.width ? options.width : hasFrom ? fromFile.width : hasTo ? toFile.width : 640;
  const int height = options.height ? options.height : hasFrom ? fromFile.height : hasTo ? toFile.height : 360;
  const std::uint64_t decodeBytes = (hasFrom ? fromFile.bytes.size() + decodeMemoryBytes(fromFile) : 0) +
                                    (hasTo ? toFile.bytes.size() + decodeMemoryBytes(toFile) : 0);
  const std::string refusal =
      memoryRefusal(width, height, renderMemoryBytes(width, height, decodeBytes), os::availableMemoryBytes());
  if (!refusal.empty()) {
    std::cerr << "error: " << refusal << "\n";
    return 1;
  }
  HostImage from, to;
  if (hasFrom && !decodePng(fromFile, from, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  if (hasTo && !decodePng(toFile, to, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  fromFile = PngFile{};
  toFile = PngFile{};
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
  const std::string logPath = pluginLogPath(host.binaryPath());
  if (const EditsResult edits = applyUserEdits(options, host, *instance); edits != EditsResult::Done)
    return edits == EditsResult::Refused ? 2 : 1;
  instance->getClipPreferences();

  std::error_code ec;
  std::filesystem::create_directories(options.outDir, ec);
  if (ec) {
    std::cerr << "error: cannot create " << options.outDir << ": " << ec.message() << "\n";
    return 1;
  }
  if (const int removed = removeEarlierRender(options.outDir); removed > 0)
    std::cout << "removed " << removed << " file(s) of an earlier render from " << options.outDir << "\n";

  const int frames = options.frames;
  const int sheetFrames = std::min(frames, 5);
  std::vector<int> sheetIndices;
  for (int k = 0; k < sheetFrames; ++k)
    sheetIndices.push_back(sheetFrames == 1 ? 0 : k * (frames - 1) / (sheetFrames - 1));
  std::vector<HostImage> sheet;
  const auto [thumbWidth, thumbHeight] = thumbnailSize(width, height, sheetFrames);

  std::cout << "rendering " << frames << (frames == 1 ? " frame" : " frames") << " of " << width << "x" << height << " with "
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
      std::cout << " failed" << std::endl;
      std::cerr << "error: " << error << "\n";
      return 1;
    }
    if (std::find(sheetIndices.begin(), sheetIndices.end(), i) != sheetIndices.end())
      sheet.push_back(resized(instance->output(), thumbWidth, thumbHeight));
    char took[32];
    std::snprintf(took, sizeof took, "%.2f", seconds);
    std::cout << " " << took << " s -> " << path << "\n";
  }
  instance->endSequenceRender(0, frames - 1, options1);
  // A sheet with frames missing would pass for this render's result.
  if (failures == 0 && !sheet.empty()) {
    const std::string path = (std::filesystem::path(options.outDir) / kContactSheetName).string();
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
